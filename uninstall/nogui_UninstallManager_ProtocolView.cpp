// Reads an installation log into the viewer's tree and computes the live state of the
// files and values it names.
#include "nogui_UninstallManager_ProtocolView.h"

#include "InstallationLog.h"
#include "ProjectMessages.h"
#include "SkinAll.h"
#include "VirtualDrawTree.h"
#include "debug_output.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using zq::ui::PVirtualNode;
using zq::ui::TVirtualDrawTree;

namespace {

// An [Info] key as the system's INI reader gives it; -1 when missing or no number.
int64_t ReadInfoNumber(const std::wstring& logPath, const wchar_t* key) {
    wchar_t buffer[64] = {};
    ::GetPrivateProfileStringW(L"Info", key, L"", buffer, 64, logPath.c_str());
    int64_t value = -1;
    if (!Text_ToInt64(Text_Trim(buffer), value)) return -1;
    return value;
}

std::wstring Joined(const std::wstring& label, const std::wstring& value) { return label + L" : " + value; }

class Timer {
public:
    explicit Timer(const wchar_t* what) : what_(what), start_(::GetTickCount()) {}
    ~Timer() { DebugLine(what_ + std::to_wstring(::GetTickCount() - start_)); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    std::wstring what_;
    DWORD start_;
};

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

std::wstring RegistryText(const std::vector<BYTE>& data) {
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

}  // namespace

// ---- Reader ---------------------------------------------------------------------------

TProtocolView::TProtocolView(TVirtualDrawTree& tree) : tree_(tree) { tree_.SetNodeDataType<TTreeData_ProtocolView*>(); }

void TProtocolView::Clear() {
    Timer t(L"Liste.Free took ms = ");
    tree_.Clear();
    elements_.clear();
    records_.clear();
}

TTreeData_ProtocolView* TProtocolView::RecordOf(const TVirtualDrawTree& tree, zq::ui::TVirtualNode* node) {
    auto* slot = tree.GetNodeData<TTreeData_ProtocolView*>(node);
    return slot ? *slot : nullptr;
}

PVirtualNode TProtocolView::AddNode(PVirtualNode parent, TTreeData_ProtocolView record) {
    records_.push_back(std::move(record));
    PVirtualNode node = tree_.AddChild(parent);
    *tree_.GetNodeData<TTreeData_ProtocolView*>(node) = &records_.back();
    return node;
}

void TProtocolView::Pump(size_t count) {
    if (count % 10 != 0) return;
    if (Work) {
        Work->PumpNow();
    } else {
        WorkContext own;
        own.PumpNow();
    }
}

TTreeData_ProtocolView& TProtocolView::AddHeader(const std::wstring& text) {
    TTreeData_ProtocolView record;
    record.text = text;
    record.IsHeader = true;
    return *RecordOf(tree_, AddNode(nullptr, std::move(record)));
}

TTreeData_ProtocolView& TProtocolView::AddPath(const std::wstring& path, const std::wstring& leafText,
                                               int32_t leafKind, int32_t pathKind, const std::wstring& stateText) {
    PVirtualNode current = nullptr;
    size_t start = 0;
    for (size_t slash = path.find(L'\\'); slash != std::wstring::npos; slash = path.find(L'\\', start)) {
        std::wstring element = path.substr(start, slash - start);
        start = slash + 1;
        if (element.empty()) continue;
        auto key = std::make_pair(current, element);
        auto found = elements_.find(key);
        if (found != elements_.end()) {
            current = found->second;
            continue;
        }
        TTreeData_ProtocolView record;
        record.text = element;
        record.IsPathElement = true;
        record.Kind = pathKind;
        current = AddNode(current, std::move(record));
        elements_.emplace(std::move(key), current);
    }
    TTreeData_ProtocolView leaf;
    leaf.text = leafText;
    leaf.Kind = leafKind;
    leaf.StateText = stateText;
    return *RecordOf(tree_, AddNode(current, std::move(leaf)));
}

void TProtocolView::AddInfoLines(const std::wstring& logPath) {
    auto info = [this](const std::wstring& text) {
        TTreeData_ProtocolView record;
        record.text = text;
        AddNode(nullptr, std::move(record));
    };
    for (const auto& name : InstallLog_ReadSectionStream(logPath, L"DisplayNames"))
        info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_DISPLAYNAME, name));
    for (const auto& key : InstallLog_ReadSectionStream(logPath, L"UninstallFullKeys"))
        info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_UNINSTALLKEY, key));
    const int64_t tookMs = ReadInfoNumber(logPath, L"Install took ms");
    info(Msg_Format(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_TOOKMS,
                    {std::to_wstring(tookMs), std::to_wstring(std::llround(static_cast<double>(tookMs) / 1000.0))}));
    info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_REGVALUES, std::to_wstring(ReadInfoNumber(logPath, L"RegistryValues"))));
    const int64_t files = ReadInfoNumber(logPath, L"FileCount");
    const int64_t renames = ReadInfoNumber(logPath, L"FileCount_RenameOnReboot");
    info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_FILECOUNT, std::to_wstring(files + renames)));
    const int64_t bytes = ReadInfoNumber(logPath, L"TotalBytes");
    info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_BYTES,
                std::to_wstring(bytes) + L" Bytes (" + zq::ui::Text_FormatByteCount(bytes) + L")"));
    auto yesNo = [](int64_t flag) { return flag > 0 ? MESSAGE_YES : MESSAGE_NO; };
    info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_IMPORTED, yesNo(ReadInfoNumber(logPath, L"ImportedFromZQ4"))));
    info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_FROMSNAPSHOTS, yesNo(ReadInfoNumber(logPath, L"CreatedFromSnapshots"))));
}

void TProtocolView::AddFiles(const std::wstring& logPath) {
    std::vector<std::wstring> files;
    {
        Timer t(L"(files) FastAdd_WholeSection_To_StringList took ms = ");
        files = InstallLog_ReadSectionStream(logPath, L"Files_Added");
        for (auto& f : InstallLog_ReadSectionStream(logPath, L"ReplaceFilesOnReboot")) files.push_back(std::move(f));
    }
    Timer t(L"Files took ms = ");
    tree_.BeginUpdate();
    size_t count = 0;
    for (const auto& path : files) {
        Pump(++count);
        const size_t slash = path.find_last_of(L'\\');
        const std::wstring leaf = slash == std::wstring::npos ? path : path.substr(slash + 1);
        AddPath(path, leaf, PROTOCOLVIEW_FILE, PROTOCOLVIEW_FOLDER, {}).Path = path;
    }
    tree_.EndUpdate();
}

void TProtocolView::AddRegistry(const std::wstring& logPath) {
    std::vector<std::wstring> items;
    {
        Timer t(L"(reg) FastAdd_WholeSection_To_StringList took ms = ");
        items = InstallLog_ReadSectionStream(logPath, L"Registry");
    }
    Timer t(L"Registry took ms = ");
    tree_.BeginUpdate();
    size_t count = 0;
    for (const auto& item : items) {
        Pump(++count);
        const std::wstring upper = Text_Upper(item);
        std::wstring prefixedKey, valueName;
        if (!InstallLog_SplitRegistryItem(upper, prefixedKey, valueName)) continue;
        // Every root the log format and the older writers use, by short or long name; a
        // root not known here is shown as the log wrote it and never looked up.
        HKEY root = nullptr;
        std::wstring key;
        std::wstring path;
        if (Reg_SplitRootPath(prefixedKey, root, key)) {
            path = Reg_RootKeyName(root) + L"\\" + key + L"\\";
        } else {
            root = nullptr;
            key = prefixedKey;
            path = prefixedKey + L"\\";
        }
        TTreeData_ProtocolView& leaf = AddPath(path, valueName, PROTOCOLVIEW_VALUE, PROTOCOLVIEW_KEY, {});
        leaf.Root = root;
        leaf.Path = key;
        leaf.ValueName = valueName;
    }
    tree_.EndUpdate();
}

void TProtocolView::Fill(const std::wstring& logPath) {
    Clear();
    tree_.BeginUpdate();
    AddHeader(MESSAGE_ZQ5_PROTOKOLLVIEW_HEADER_INFO);
    AddInfoLines(logPath);
    AddHeader({});
    AddHeader(MESSAGE_ZQ5_PROTOKOLLVIEW_HEADER_FILESYSTEM);
    AddFiles(logPath);
    AddHeader({});
    AddHeader(MESSAGE_ZQ5_PROTOKOLLVIEW_HEADER_REGISTRY);
    AddRegistry(logPath);
    tree_.EndUpdate();
}

// ---- Drawing texts --------------------------------------------------------------------

std::wstring ProtocolView_NodeText(const TVirtualDrawTree& tree, zq::ui::TVirtualNode* node) {
    const TTreeData_ProtocolView* record = TProtocolView::RecordOf(tree, node);
    if (!record) return {};
    if (record->Kind == PROTOCOLVIEW_KEY && tree.GetNodeLevel(node) == 0) {
        if (record->text == L"MACHINE") return L"HKEY_LOCAL_MACHINE";
        if (record->text == L"USER") return L"HKEY_USERS";
        if (record->text == L"CLASSES") return L"HKEY_CLASSES_ROOT";
    }
    return record->text;
}

std::wstring ProtocolView_StateText(const TTreeData_ProtocolView& record) {
    if (record.Kind == PROTOCOLVIEW_FILE) return ProtocolView_FileState(record.Path);
    if (record.Kind == PROTOCOLVIEW_VALUE) return ProtocolView_ValueState(record.Root, record.Path, record.ValueName);
    return record.StateText;
}

int ProtocolView_IconIndex(const TTreeData_ProtocolView& record) {
    if (record.IsHeader) return -1;
    switch (record.Kind) {
    case PROTOCOLVIEW_FOLDER: return 0;
    case PROTOCOLVIEW_FILE: return 1;
    case PROTOCOLVIEW_KEY: return 2;
    case PROTOCOLVIEW_VALUE: return 3;
    default: return 4;
    }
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

std::wstring ProtocolView_ValueState(HKEY root, const std::wstring& key, const std::wstring& valueName) {
    if (!root) return MESSAGE_UNKNOWN;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!Reg_ReadRaw(root, key, valueName, type, data)) return MESSAGE_ZQ5_PROTOKOLLVIEW_OBJECT_NOTFOUND;
    switch (type) {
    case REG_SZ: return L"REG_SZ \"" + RegistryText(data) + L"\"";
    case REG_EXPAND_SZ: return L"REG_EXPAND_SZ \"" + RegistryText(data) + L"\"";
    case REG_DWORD: {
        DWORD v = 0;
        std::memcpy(&v, data.data(), std::min(data.size(), sizeof(v)));
        return L"REG_DWORD " + std::to_wstring(v);
    }
    case REG_QWORD: {
        uint64_t v = 0;
        std::memcpy(&v, data.data(), std::min(data.size(), sizeof(v)));
        return L"REG_QWORD " + std::to_wstring(v);
    }
    case REG_BINARY: return L"REG_BINARY ; " + std::to_wstring(data.size()) + L" Bytes";
    default: return L"REG_UNKNOWN ; " + std::to_wstring(data.size()) + L" Bytes";
    }
}
