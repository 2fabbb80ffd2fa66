// Puts the log reader's records into the viewer's tree and computes the texts a row draws.
#include "view_ProtocolView.h"

#include "ProjectMessages.h"
#include "SkinAll.h"
#include "VirtualDrawTree.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

#include <unordered_map>

using zq::ui::PVirtualNode;
using zq::ui::TVirtualDrawTree;

namespace {

// Date and time in the user's short date and long time forms.
std::wstring LocalDateTimeText(const FILETIME& utc) {
    FILETIME local{};
    SYSTEMTIME st{};
    if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &st)) return {};
    wchar_t date[128] = {}, time[128] = {};
    if (!::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 128)) return {};
    if (!::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 128)) return {};
    return std::wstring(date) + L" " + time;
}

bool FileAttributes(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
           !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::unique_ptr<TProtocolView> ProtocolView_NewReader() {
    return std::make_unique<TProtocolView>([](int64_t bytes) { return zq::ui::Text_FormatByteCount(bytes); });
}

void ProtocolView_FillTree(TVirtualDrawTree& tree, const TProtocolView& reader) {
    tree.BeginUpdate();
    tree.Clear();
    tree.SetNodeDataType<const TProtocolView::Node*>();
    // Parents come before their children, so each parent's tree node is known when needed.
    std::unordered_map<const TProtocolView::Node*, PVirtualNode> shown;
    shown.reserve(reader.Nodes().size());
    for (const TProtocolView::Node& node : reader.Nodes()) {
        const auto parent = node.Parent ? shown.find(node.Parent) : shown.end();
        PVirtualNode added = tree.AddChild(parent == shown.end() ? nullptr : parent->second);
        *tree.GetNodeData<const TProtocolView::Node*>(added) = &node;
        shown.emplace(&node, added);
    }
    tree.EndUpdate();
}

const TProtocolView::Node* ProtocolView_NodeOf(const TVirtualDrawTree& tree, zq::ui::TVirtualNode* node) {
    auto* slot = tree.GetNodeData<const TProtocolView::Node*>(node);
    return slot ? *slot : nullptr;
}

const TTreeData_ProtocolView* ProtocolView_RecordOf(const TVirtualDrawTree& tree, zq::ui::TVirtualNode* node) {
    const TProtocolView::Node* shown = ProtocolView_NodeOf(tree, node);
    return shown ? &shown->Data : nullptr;
}

std::wstring ProtocolView_NodeText(const TVirtualDrawTree& tree, zq::ui::TVirtualNode* node) {
    const TProtocolView::Node* shown = ProtocolView_NodeOf(tree, node);
    return shown ? ProtocolView_NodeText(*shown) : std::wstring();
}

std::wstring ProtocolView_StateText(const TTreeData_ProtocolView& record) {
    if (record.Kind == PROTOCOLVIEW_FILE) return ProtocolView_FileState(record.Path);
    if (record.Kind == PROTOCOLVIEW_VALUE) return ProtocolView_ValueState(record.Root, record.Path, record.ValueName);
    return record.StateText;
}

std::wstring ProtocolView_FileState(const std::wstring& path) {
    // Logs can be written by others and rows are drawn as administrator: a file of another
    // computer is not looked at (its name would be resolved with the viewer's credentials).
    if (!Path_IsOnLocalFixedDrive(path)) return MESSAGE_UNKNOWN;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    bool found = FileAttributes(path, data);
    if (!found && Wow64_IsWow64Process()) {
        // A 32-bit build looks at the native System folder too, where 64-bit setups write.
        void* old = nullptr;
        if (Wow64_DisableFsRedirection(old)) {
            found = FileAttributes(path, data);
            Wow64_RevertFsRedirection(old);
        }
    }
    if (!found) return MESSAGE_ZQ5_PROTOKOLLVIEW_OBJECT_NOTFOUND;
    const int64_t size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    const std::wstring sizeText = zq::ui::Text_FormatByteCount(size);
    const std::wstring time = LocalDateTimeText(data.ftLastWriteTime);
    return time.empty() ? sizeText : time + L", " + sizeText;
}
