// Reads an installation log into the viewer's tree and computes the live state of the
// files and values it names.
#include "nogui_UninstallManager_ProtocolView.h"

#include "InstallationLog.h"
#include "ProjectMessages.h"
#include "debug_output.h"
#include "reg_script.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An [Info] key as the system's INI reader gives it; -1 when missing or no number.
int64_t ReadInfoNumber(const std::wstring& logPath, const wchar_t* key) {
    // The 64-character buffer caps the value that is read, so longer text is cut before it is
    // parsed; a missing key yields the empty default, which fails the parse and gives -1.
    wchar_t buffer[64] = {};
    ::GetPrivateProfileStringW(L"Info", key, L"", buffer, 64, logPath.c_str());
    int64_t value = -1;
    if (!Text_ToInt64(Text_Trim(buffer), value)) return -1;
    return value;
}

std::wstring Joined(const std::wstring& label, const std::wstring& value) { return label + L" : " + value; }

// Writes the label followed by the elapsed milliseconds to the debug output when the object leaves
// its scope, so a block is timed just by declaring one.
class Timer {
public:
    explicit Timer(const wchar_t* what) : what_(what), start_(::GetTickCount()) {}
    // The DWORD subtraction is unsigned, so the difference stays correct across one wrap of
    // GetTickCount.
    ~Timer() { DebugLine(what_ + std::to_wstring(::GetTickCount() - start_)); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    std::wstring what_;
    DWORD start_;
};

// Reads the bytes as UTF-16 units; an odd trailing byte is dropped by the division (7 bytes give 3
// characters), and terminating NULs are stripped so they do not appear inside the quotes.
std::wstring RegistryText(const std::vector<BYTE>& data) {
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    // The copy is skipped for empty data, so an empty vector is never read.
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

}  // namespace

// ---- Reader ---------------------------------------------------------------------------

TProtocolView::TProtocolView(ByteCountText byteCountText) : byteCountText_(std::move(byteCountText)) {}

void TProtocolView::Clear() {
    Timer t(L"Liste.Free took ms = ");
    // elements_ holds pointers into nodes_, so both are cleared together; clearing only nodes_
    // would leave keys a later AddPath could match against freed nodes.
    elements_.clear();
    nodes_.clear();
}

TProtocolView::Node* TProtocolView::AddNode(const Node* parent, TTreeData_ProtocolView record) {
    // A deque's push_back leaves existing elements in place, so Parent pointers, elements_ entries
    // and returned references stay valid until Clear.
    nodes_.push_back(Node{std::move(record), parent});
    return &nodes_.back();
}

TTreeData_ProtocolView& TProtocolView::AddHeader(const std::wstring& text) {
    TTreeData_ProtocolView record;
    record.text = text;
    record.IsHeader = true;
    return AddNode(nullptr, std::move(record))->Data;
}

TTreeData_ProtocolView& TProtocolView::AddPath(const std::wstring& path, const std::wstring& leafText,
                                               int32_t leafKind, int32_t pathKind, const std::wstring& stateText) {
    // Starting at the top level, each backslash-terminated part becomes an element; the text after
    // the last backslash is not walked, because the caller supplies the leaf text. For example,
    // "C:\Prog\a.exe" walks "C:" and "Prog".
    const Node* current = nullptr;
    size_t start = 0;
    for (size_t slash = path.find(L'\\'); slash != std::wstring::npos; slash = path.find(L'\\', start)) {
        std::wstring element = path.substr(start, slash - start);
        start = slash + 1;
        // Empty parts from a leading or doubled backslash are skipped, so no empty-named nodes
        // appear.
        if (element.empty()) continue;
        // The key pairs the parent with the exact text, so equal names under different parents
        // stay distinct, and matching is case-sensitive.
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
    // Leaves are never merged, so a path logged twice gives two leaf rows under one folder.
    return AddNode(current, std::move(leaf))->Data;
}

void TProtocolView::AddInfoLines(const std::wstring& logPath) {
    auto info = [this](const std::wstring& text) {
        TTreeData_ProtocolView record;
        record.text = text;
        // Information lines sit on the top level with the default INFO kind.
        AddNode(nullptr, std::move(record));
    };
    for (const auto& name : InstallLog_ReadSectionStream(logPath, L"DisplayNames"))
        info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_DISPLAYNAME, name));
    for (const auto& key : InstallLog_ReadSectionStream(logPath, L"UninstallFullKeys"))
        info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_UNINSTALLKEY, key));
    const int64_t tookMs = ReadInfoNumber(logPath, L"Install took ms");
    // The seconds are rounded half away from zero, so 1500 ms gives 2 s; a missing key (-1) gives
    // 0 s.
    const int64_t tookSeconds = std::llround(static_cast<double>(tookMs) / 1000.0);
    info(Msg_Format(Msg_ForCounts(static_cast<uint64_t>(tookMs), static_cast<uint64_t>(tookSeconds),
                                  MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_TOOKMS, MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_TOOKMS_ONE,
                                  MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_TOOKMS_ONESECOND),
                    {std::to_wstring(tookMs), std::to_wstring(tookSeconds)}));
    info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_REGVALUES, std::to_wstring(ReadInfoNumber(logPath, L"RegistryValues"))));
    const int64_t files = ReadInfoNumber(logPath, L"FileCount");
    const int64_t renames = ReadInfoNumber(logPath, L"FileCount_RenameOnReboot");
    // AddFiles lists both sections, so the count shown is their sum.
    info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_FILECOUNT, std::to_wstring(files + renames)));
    const int64_t bytes = ReadInfoNumber(logPath, L"TotalBytes");
    // With 5242880 bytes this reads "5242880 Bytes (" plus the constructor's formatter text plus
    // ")".
    info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_BYTES,
                std::to_wstring(bytes) + L" Bytes (" + byteCountText_(bytes) + L")"));
    // Only a positive flag counts as yes; both 0 and a missing key (-1) give no.
    auto yesNo = [](int64_t flag) { return flag > 0 ? MESSAGE_YES : MESSAGE_NO; };
    info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_IMPORTED, yesNo(ReadInfoNumber(logPath, L"ImportedFromZQ4"))));
    info(Joined(MESSAGE_ZQ5_PROTOKOLLVIEW_INFO_FROMSNAPSHOTS, yesNo(ReadInfoNumber(logPath, L"CreatedFromSnapshots"))));
}

void TProtocolView::AddFiles(const std::wstring& logPath, WorkContext& work) {
    std::vector<std::wstring> files;
    {
        Timer t(L"(files) FastAdd_WholeSection_To_StringList took ms = ");
        files = InstallLog_ReadSectionStream(logPath, L"Files_Added");
        // Rename-on-reboot entries follow the added files, so they appear after them in the same
        // folder tree.
        for (auto& f : InstallLog_ReadSectionStream(logPath, L"ReplaceFilesOnReboot")) files.push_back(std::move(f));
    }
    Timer t(L"Files took ms = ");
    size_t count = 0;
    for (const auto& path : files) {
        // The counter is incremented before the test, so the first pump comes after the 10th item.
        if (++count % 10 == 0) work.PumpNow();
        const size_t slash = path.find_last_of(L'\\');
        // A path without a backslash becomes its own leaf on the top level, because AddPath then
        // finds no elements.
        const std::wstring leaf = slash == std::wstring::npos ? path : path.substr(slash + 1);
        // The full path is kept on the leaf, so the file's state can be looked up when its row is
        // drawn.
        AddPath(path, leaf, PROTOCOLVIEW_FILE, PROTOCOLVIEW_FOLDER, {}).Path = path;
    }
}

void TProtocolView::AddRegistry(const std::wstring& logPath, WorkContext& work) {
    std::vector<std::wstring> items;
    {
        Timer t(L"(reg) FastAdd_WholeSection_To_StringList took ms = ");
        items = InstallLog_ReadSectionStream(logPath, L"Registry");
    }
    Timer t(L"Registry took ms = ");
    size_t count = 0;
    for (const auto& item : items) {
        if (++count % 10 == 0) work.PumpNow();
        // Upper-casing makes key elements merge regardless of case, because AddPath compares exact
        // text. Registry names are case-insensitive, so the lookup still works.
        const std::wstring upper = Text_Upper(item);
        std::wstring prefixedKey, valueName;
        // Items that cannot be split into key and value name are skipped without a row.
        if (!InstallLog_SplitRegistryItem(upper, prefixedKey, valueName)) continue;
        // Every root the log format and the older writers use, by short or long name; a
        // root not known here is shown as the log wrote it and never looked up.
        HKEY root = nullptr;
        std::wstring key;
        std::wstring path;
        if (Reg_SplitRootPath(prefixedKey, root, key)) {
            // The trailing backslash makes every key part an element, so the value name is only
            // the leaf.
            path = Reg_RootKeyName(root) + L"\\" + key + L"\\";
        } else {
            // A null root marks the value as one that is never looked up; ProtocolView_ValueState
            // then answers unknown.
            root = nullptr;
            key = prefixedKey;
            path = prefixedKey + L"\\";
        }
        TTreeData_ProtocolView& leaf = AddPath(path, valueName, PROTOCOLVIEW_VALUE, PROTOCOLVIEW_KEY, {});
        leaf.Root = root;
        leaf.Path = key;
        leaf.ValueName = valueName;
    }
}

void TProtocolView::Fill(const std::wstring& logPath, WorkContext& work) {
    // Clearing first means a second Fill does not add to the previous log's records.
    Clear();
    AddHeader(MESSAGE_ZQ5_PROTOKOLLVIEW_HEADER_INFO);
    // A damaged log is not shown as if it were whole: the viewer says which file is damaged
    // and how, and nothing of its sections.
    if (const InstallLogDamageReport damage = InstallLog_CheckDamage(logPath)) {
        for (const std::wstring& text : ProtocolView_DamageLines(damage)) {
            TTreeData_ProtocolView record;
            record.text = text;
            AddNode(nullptr, std::move(record));
        }
        // Returning here shows only the header and the damage lines.
        return;
    }
    AddInfoLines(logPath);
    // An empty header is a spacer row between the sections.
    AddHeader({});
    AddHeader(MESSAGE_ZQ5_PROTOKOLLVIEW_HEADER_FILESYSTEM);
    AddFiles(logPath, work);
    AddHeader({});
    AddHeader(MESSAGE_ZQ5_PROTOKOLLVIEW_HEADER_REGISTRY);
    AddRegistry(logPath, work);
}

// ---- Texts of a row --------------------------------------------------------------------

std::vector<std::wstring> ProtocolView_DamageLines(const InstallLogDamageReport& damage) {
    // The first two lines are built before the switch; the None case discards them and returns
    // nothing.
    std::vector<std::wstring> lines{MESSAGE_ZQ7_TREE_STATUS_DAMAGED,
                                    MESSAGE_ZQ5_PROTOKOLLVIEW_DAMAGED_FILE + L" : " + damage.File};
    switch (damage.Damage) {
    case InstallLogDamage::None: return {};
    case InstallLogDamage::Encoding: lines.push_back(MESSAGE_ZQ5_PROTOKOLLVIEW_DAMAGED_ENCODING); break;
    case InstallLogDamage::CutShort: lines.push_back(MESSAGE_ZQ5_PROTOKOLLVIEW_DAMAGED_CUTSHORT); break;
    case InstallLogDamage::LineNotUnderstood:
        // The line number and a visible form of the line's text fill the message's two
        // placeholders.
        lines.push_back(Msg_Format(MESSAGE_ZQ5_PROTOKOLLVIEW_DAMAGED_LINE,
                                   {std::to_wstring(damage.Line), RegScript_VisibleName(damage.LineText)}));
        break;
    case InstallLogDamage::CountsDiffer:
        lines.push_back(Msg_Format(MESSAGE_ZQ5_PROTOKOLLVIEW_DAMAGED_COUNTS,
                                   {damage.Section, std::to_wstring(damage.Found), damage.CountKey,
                                    std::to_wstring(damage.Expected)}));
        break;
    case InstallLogDamage::UndoFileShort:
        lines.push_back(Msg_Format(MESSAGE_ZQ5_PROTOKOLLVIEW_DAMAGED_UNDOSHORT,
                                   {damage.Section, std::to_wstring(damage.Found), std::to_wstring(damage.Expected)}));
        break;
    }
    return lines;
}

std::wstring ProtocolView_NodeText(const TProtocolView::Node& node) {
    const TTreeData_ProtocolView& record = node.Data;
    // Only a key node without a parent can be a root, for example "MACHINE" shown as
    // "HKEY_LOCAL_MACHINE"; deeper keys with the same text are left as they are.
    if (record.Kind == PROTOCOLVIEW_KEY && !node.Parent) {
        if (record.text == L"MACHINE") return L"HKEY_LOCAL_MACHINE";
        if (record.text == L"USER") return L"HKEY_USERS";
        if (record.text == L"CLASSES") return L"HKEY_CLASSES_ROOT";
    }
    return record.text;
}

int ProtocolView_IconIndex(const TTreeData_ProtocolView& record) {
    // Headers keep the default INFO kind, so they must be tested before the switch.
    if (record.IsHeader) return -1;
    switch (record.Kind) {
    case PROTOCOLVIEW_FOLDER: return 0;
    case PROTOCOLVIEW_FILE: return 1;
    case PROTOCOLVIEW_KEY: return 2;
    case PROTOCOLVIEW_VALUE: return 3;
    // INFO lines and any unlisted kind share icon 4.
    default: return 4;
    }
}

std::wstring ProtocolView_ValueState(HKEY root, const std::wstring& key, const std::wstring& valueName) {
    // A null root returns before any registry access.
    if (!root) return MESSAGE_UNKNOWN;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!Reg_ReadRaw(root, key, valueName, type, data)) return MESSAGE_ZQ5_PROTOKOLLVIEW_OBJECT_NOTFOUND;
    switch (type) {
    case REG_SZ: return L"REG_SZ \"" + RegistryText(data) + L"\"";
    case REG_EXPAND_SZ: return L"REG_EXPAND_SZ \"" + RegistryText(data) + L"\"";
    case REG_DWORD: {
        DWORD v = 0;
        // Copying at most the data's size leaves the higher bytes zero; two bytes 0x34 0x12 give
        // 0x1234, which is 4660.
        std::memcpy(&v, data.data(), std::min(data.size(), sizeof(v)));
        return L"REG_DWORD " + std::to_wstring(v);
    }
    case REG_QWORD: {
        uint64_t v = 0;
        std::memcpy(&v, data.data(), std::min(data.size(), sizeof(v)));
        return L"REG_QWORD " + std::to_wstring(v);
    }
    // Binary data is shown only by its length.
    case REG_BINARY: return L"REG_BINARY ; " + std::to_wstring(data.size()) + L" Bytes";
    default: return L"REG_UNKNOWN ; " + std::to_wstring(data.size()) + L" Bytes";
    }
}
