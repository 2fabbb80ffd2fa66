// Registry backup pairs. Every rewrite of a backup goes through a temporary file that
// replaces the old one only when complete, so earlier blocks survive a failed save.
#include "Backup_Registry.h"
#include "reg_script.h"
#include "vurn_disk.h"
#include "file_security.h"

#include "SprachenHilfe.h"
#include "datetime.h"
#include "vurn_INI.h"
#include "vurn_apptools2.h"
#include "win_handles.h"
#include "text_helpers.h"

#include <oleauto.h>
#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>

namespace {

int g_savedKeys = 0;
int g_savedValues = 0;

constexpr wchar_t REG_HEADER[] = L"\xFEFF" L"Windows Registry Editor Version 5.00\r\n\r\n";
constexpr size_t REG_HEADER_BYTES = (sizeof(REG_HEADER) / sizeof(wchar_t) - 1) * sizeof(wchar_t); // 82

// The whole new content replaces the backup only when complete; four attempts.
bool replace_file(const std::wstring& path, const std::vector<BYTE>& bytes) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt) ::Sleep(50);
        if (File_WriteReplacing(path, bytes.data(), bytes.size())) return true;
    }
    return false;
}

bool starts_with_header(const std::vector<BYTE>& bytes) {
    return bytes.size() >= REG_HEADER_BYTES && std::memcmp(bytes.data(), REG_HEADER, REG_HEADER_BYTES) == 0;
}

// New block first, then the earlier blocks of the file (without their header).
bool put_before_earlier_blocks(const std::wstring& file, std::vector<BYTE> content) {
    std::vector<BYTE> earlier;
    if (File_Exists(file) && !File_ReadAllBytes(file, earlier)) return false; // keep what cannot be read
    if (starts_with_header(earlier)) content.insert(content.end(), earlier.begin() + REG_HEADER_BYTES, earlier.end());
    else content.insert(content.end(), earlier.begin(), earlier.end());
    return replace_file(file, content);
}

std::wstring strip_leading_backslash(const std::wstring& key) {
    return !key.empty() && key.front() == L'\\' ? key.substr(1) : key;
}

std::wstring hex_bytes(const std::vector<BYTE>& data) {
    std::wstring out;
    out.reserve(data.size() * 3);
    wchar_t buf[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::swprintf(buf, 4, i ? L",%02X" : L"%02X", data[i]);
        out += buf;
    }
    return out;
}

// A REG_SZ that "reg import" gives back byte for byte: text, one terminator, no zero inside.
bool is_plain_string(const std::vector<BYTE>& data) {
    if (data.size() < 2 || data.size() % 2) return false;
    const size_t chars = data.size() / 2;
    const auto* w = reinterpret_cast<const wchar_t*>(data.data());
    if (w[chars - 1] != L'\0') return false;
    for (size_t i = 0; i + 1 < chars; ++i)
        if (w[i] == L'\0') return false;
    return true;
}

bool has_line_break(const std::wstring& s) { return s.find_first_of(std::wstring(L"\r\n\0", 3)) != std::wstring::npos; }

// A quoted .reg string keeps one line only: "reg import" ends the value at a line break,
// and the next line would be read as a value line of its own ("@=-" deletes a value). A
// lone surrogate would make the restore take the whole file for damaged.
bool is_one_line_string(const std::vector<BYTE>& data) {
    if (!is_plain_string(data)) return false;
    const std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / 2 - 1);
    return !has_line_break(text) && !RegScript_HasLoneSurrogate(text);
}

// Empty when the key name cannot stand in a key line (RegScript_KeyWritable).
std::wstring key_line(HKEY root, const std::wstring& key) {
    return RegScript_KeyLine(Reg_RootKeyName(root) + L"\\" + key).value_or(std::wstring());
}

// A .reg file has no word for a registry view: the 32-bit view of the machine's software and
// classes keys is named by its Wow6432Node path, which the native view reaches as well, so
// that the native "reg import" of a restore writes the values back where they were read.
void name_32bit_view(HKEY root, std::wstring& key, RegView& view) {
    if (view != RegView::View32 || !App_System().Is64BitWindows) return;
    view = RegView::Default;
    const std::wstring upper = Text_Upper(key);
    const auto below = [&](const std::wstring& prefix) {
        return upper.size() >= prefix.size() && upper.compare(0, prefix.size(), prefix) == 0 &&
               (upper.size() == prefix.size() || upper[prefix.size()] == L'\\');
    };
    if (below(L"SOFTWARE\\WOW6432NODE") || below(L"WOW6432NODE") || below(L"SOFTWARE\\CLASSES\\WOW6432NODE")) return;
    if (root == HKEY_LOCAL_MACHINE && below(L"SOFTWARE"))
        key.insert(std::wstring(L"SOFTWARE").size(), L"\\Wow6432Node");
    else if (root == HKEY_CLASSES_ROOT)
        key = key.empty() ? L"Wow6432Node" : L"Wow6432Node\\" + key;
    // Other keys (the users' hives) are the same in both views.
}

std::vector<BYTE> utf16_bytes(const std::wstring& text) {
    const auto* p = reinterpret_cast<const BYTE*>(text.data());
    return std::vector<BYTE>(p, p + text.size() * sizeof(wchar_t));
}

} // namespace

std::wstring Backup_ValueLine(const std::wstring& name, DWORD type, const std::vector<BYTE>& data) {
    std::wstring line = name.empty() ? L"@=" : L"\"" + RegScript_Escape(name) + L"\"=";
    if (type == REG_SZ && is_one_line_string(data)) {
        const std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / 2 - 1);
        return line + L"\"" + RegScript_Escape(text) + L"\"";
    }
    if (type == REG_DWORD && data.size() == 4) {
        wchar_t buf[16];
        std::swprintf(buf, 16, L"dword:%08X", static_cast<unsigned>(data[0] | data[1] << 8 | data[2] << 16 |
                                                                    static_cast<unsigned>(data[3]) << 24));
        return line + buf;
    }
    if (type == REG_BINARY) return line + L"hex:" + hex_bytes(data);
    wchar_t kind[24];
    std::swprintf(kind, 24, L"hex(%x):", static_cast<unsigned>(type));
    return line + kind + hex_bytes(data);
}

std::wstring Backup_InfoFileName(const std::wstring& backupFile) {
    // The file's own extension alone: a folder on the way may carry ".reg" in its name, and
    // the description must never be looked for, or written, anywhere but beside the file.
    const size_t slash = backupFile.find_last_of(L"\\/");
    const size_t dot = backupFile.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) ||
        Text_Upper(backupFile.substr(dot)) != L".REG")
        return backupFile + L".ini";
    return backupFile.substr(0, dot) + L".ini";
}

std::wstring Backup_WriteImportCopy(const std::wstring& folder, const std::wstring& script) {
    std::wstring dir = folder;
    while (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    if (dir.empty()) return {};
    // Made as the backups are, for a removal that saved nothing before its import.
    if (IsUserAdmin()) Folder_CreateTight(dir, false);
    else ::SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
    wchar_t name[MAX_PATH + 16];
    if (!::GetTempFileNameW(dir.c_str(), L"zqr", 0, name)) return {};
    std::vector<BYTE> bytes = {0xFF, 0xFE};
    const auto* raw = reinterpret_cast<const BYTE*>(script.data());
    bytes.insert(bytes.end(), raw, raw + script.size() * sizeof(wchar_t));
    if (!File_WriteReplacing(name, bytes.data(), bytes.size())) {
        ::DeleteFileW(name);
        return {};
    }
    return name;
}

std::wstring Backup_NewFileName(const std::wstring& folder, const std::wstring& module) {
    g_savedKeys = g_savedValues = 0;
    std::wstring dir = folder;
    while (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    if (dir.empty()) return {};
    // Only administrators may add to the backups: a restore imports them with their rights.
    if (IsUserAdmin()) Folder_CreateTight(dir, false);
    else ::SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
    // A folder that cannot take a file would lose the backup: report it now, before any change.
    wchar_t probe[MAX_PATH + 16];
    if (!::GetTempFileNameW(dir.c_str(), L"zqb", 0, probe)) return {};
    ::DeleteFileW(probe);

    SYSTEMTIME st{};
    ::GetLocalTime(&st);
    wchar_t stamp[40];
    std::swprintf(stamp, 40, L"%04u_%02u_%02u_%02u_%02u_%02u_%03u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, st.wMilliseconds);
    return dir + L"\\" + module + L"_" + stamp + L".reg";
}

bool Backup_AppendRegText(const std::wstring& text, const std::wstring& backupFile) {
    if (backupFile.empty()) return true;
    std::vector<BYTE> content = utf16_bytes(REG_HEADER);
    const std::vector<BYTE> block = utf16_bytes(text);
    content.insert(content.end(), block.begin(), block.end());
    return put_before_earlier_blocks(backupFile, std::move(content));
}

namespace {

constexpr int MAX_EXPORT_DEPTH = 512; // no real tree is this deep

// The key itself, never what a link names: a .reg file has no word for a link, and a link's
// target belongs to its own place (exporting it in the link's place would restore a copy).
zq::unique_hkey open_itself(HKEY parent, const std::wstring& sub, RegView view, LONG& error) {
    zq::unique_hkey k;
    error = ::RegOpenKeyExW(parent, sub.c_str(), REG_OPTION_OPEN_LINK, Reg_ViewAccess(KEY_READ, view), k.put());
    if (error != ERROR_SUCCESS) k.reset();
    return k;
}

bool is_link_value(const wchar_t* name, DWORD nameLength, DWORD type) {
    return type == REG_LINK && ::CompareStringOrdinal(name, int(nameLength), L"SymbolicLinkValue", -1, TRUE) == CSTR_EQUAL;
}

// Buffers shared by every key of one export.
struct ExportBuffers {
    std::vector<wchar_t> name;
    std::vector<BYTE> data;
};

// Our own export of the tree the handle holds, in the form "reg import" gives back exactly
// (texts with line breaks and other types as hex, which "reg export" would not keep),
// read through the handles alone: one open per key, however many values it holds. False
// for a name that no .reg line can carry, a value that cannot be read, or a link.
bool export_tree(HKEY k, const std::wstring& fullName, RegView view, std::wstring& text, ExportBuffers& buf,
                 int depth = 0) {
    const auto line = RegScript_KeyLine(fullName);
    if (depth > MAX_EXPORT_DEPTH || !line) return false;
    text += *line;
    DWORD maxSubkey = 0, maxName = 0, maxData = 0;
    if (::RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, &maxSubkey, nullptr, nullptr, &maxName, &maxData,
                           nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    if (buf.name.size() < size_t(std::max(maxName, maxSubkey)) + 1) buf.name.resize(size_t(std::max(maxName, maxSubkey)) + 1);
    // Never an empty buffer: without one the enumeration only asks for a value's size and
    // reports success with the size of data it did not copy.
    if (buf.data.size() < std::max<DWORD>(maxData, 1)) buf.data.resize(std::max<DWORD>(maxData, 1));
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = DWORD(buf.name.size()), type = REG_NONE, size = DWORD(buf.data.size());
        LONG rc = ::RegEnumValueW(k, i, buf.name.data(), &nameLength, nullptr, &type, buf.data.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            // Grown since the key was asked: once more with room for what it holds now.
            if (::RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                                   &maxData, nullptr, nullptr) != ERROR_SUCCESS)
                return false;
            buf.name.resize(std::max(buf.name.size(), size_t(maxName) + 1));
            buf.data.resize(std::max<size_t>({buf.data.size(), maxData, size}));
            nameLength = DWORD(buf.name.size());
            size = DWORD(buf.data.size());
            rc = ::RegEnumValueW(k, i, buf.name.data(), &nameLength, nullptr, &type, buf.data.data(), &size);
        }
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || size > buf.data.size()) return false;
        if (is_link_value(buf.name.data(), nameLength, type)) return false;
        const std::wstring name(buf.name.data(), nameLength);
        if (!RegScript_ValueNameWritable(name)) return false;
        text += Backup_ValueLine(name, type, std::vector<BYTE>(buf.data.begin(), buf.data.begin() + size)) + L"\r\n";
    }
    text += L"\r\n";
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i) {
        DWORD length = DWORD(buf.name.size());
        LONG rc = ::RegEnumKeyExW(k, i, buf.name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) {
            buf.name.resize(std::max<size_t>(buf.name.size() * 2, 512));
            length = DWORD(buf.name.size());
            rc = ::RegEnumKeyExW(k, i, buf.name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        }
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return false;
        subkeys.emplace_back(buf.name.data(), length);
    }
    for (const std::wstring& sub : subkeys) {
        LONG error = ERROR_SUCCESS;
        const zq::unique_hkey child = open_itself(k, sub, view, error);
        // Gone meanwhile: nothing of it to keep.
        if (!child && error == ERROR_FILE_NOT_FOUND) continue;
        if (!child || !export_tree(child.get(), fullName + L"\\" + sub, view, text, buf, depth + 1)) return false;
    }
    return true;
}

} // namespace

namespace {

// The block of one key (without the file's header); empty when no exact block can be written,
// so that nothing is deleted that cannot come back.
std::vector<BYTE> key_block(HKEY root, const std::wstring& keyPath, RegView view) {
    std::wstring key = strip_leading_backslash(keyPath);
    name_32bit_view(root, key, view);
    const std::wstring rootName = Reg_RootKeyName(root);
    if (rootName.empty()) return {};
    const std::wstring fullName = key.empty() ? rootName : rootName + L"\\" + key;
    LONG error = ERROR_SUCCESS;
    const zq::unique_hkey k = open_itself(root, key, view, error);
    if (!k) {
        // Only a key that is not there is saved as one to delete again; one that cannot be
        // opened is there all the same.
        if (key.empty() || error != ERROR_FILE_NOT_FOUND) return {};
        const auto deletion = RegScript_KeyLine(fullName, true);
        return deletion ? utf16_bytes(*deletion) : std::vector<BYTE>{};
    }
    std::wstring text;
    ExportBuffers buf;
    if (!export_tree(k.get(), fullName, view, text, buf)) return {};
    return utf16_bytes(text);
}

// The block of one value; empty for a key path or name that no .reg line can carry, or a
// value that exists but cannot be read exactly.
std::vector<BYTE> value_block(HKEY root, const std::wstring& keyPath, const std::wstring& name, RegView view,
                              const std::wstring& leadingLines) {
    std::wstring key = strip_leading_backslash(keyPath);
    name_32bit_view(root, key, view);
    if (Reg_RootKeyName(root).empty()) return {};
    const std::wstring keyLine = key_line(root, key);
    if (keyLine.empty() || !RegScript_ValueNameWritable(name)) return {};
    std::wstring line;
    DWORD size = 0, type = 0;
    // Read at once (a deletion saves thousands of values, each a question to the system);
    // only a value that cannot be read is asked about again: one that is there but cannot
    // be read fails the save, and only a missing one is saved as missing.
    if (std::vector<BYTE> data; Reg_ReadRaw(root, key, name, type, data, view)) {
        line = Backup_ValueLine(name, type, data);
    } else if (Reg_GetValueInfo(root, key, name, size, type, view)) {
        return {};
    } else if (name.empty()) {
        line = L"@=\"\"";
    } else {
        line = *RegScript_ValueName(name) + L"=-";
    }
    return utf16_bytes(leadingLines + keyLine + line + L"\r\n\r\n");
}

bool put_block(const std::wstring& backupFile, const std::vector<BYTE>& block) {
    std::vector<BYTE> content = utf16_bytes(REG_HEADER);
    content.insert(content.end(), block.begin(), block.end());
    return put_before_earlier_blocks(backupFile, std::move(content));
}

} // namespace

bool Backup_SaveRegistryKey(HKEY root, const std::wstring& keyPath, const std::wstring& backupFile, RegView view) {
    if (backupFile.empty()) return false;
    const std::vector<BYTE> block = key_block(root, keyPath, view);
    if (block.empty() || !put_block(backupFile, block)) return false;
    ++g_savedKeys;
    return true;
}

bool Backup_SaveRegistryValue(HKEY root, const std::wstring& keyPath, const std::wstring& name,
                              const std::wstring& backupFile, RegView view, const std::wstring& leadingLines) {
    if (backupFile.empty()) return false;
    const std::vector<BYTE> block = value_block(root, keyPath, name, view, leadingLines);
    if (block.empty() || !put_block(backupFile, block)) return false;
    ++g_savedValues;
    return true;
}

std::wstring Backup_DateTimeText(TDateTime value) {
    SYSTEMTIME st{};
    if (value == 0 || !DateTime_ToSystemTime(value, st)) return {};
    wchar_t date[128] = {}, time[128] = {};
    if (!::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 128) ||
        !::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 128))
        return DateTime_ToText(value);
    return std::wstring(date) + L" " + time;
}

TDateTime Backup_StampOfFileName(const std::wstring& file) {
    const size_t slash = file.find_last_of(L"\\/");
    std::wstring name = file.substr(slash == std::wstring::npos ? 0 : slash + 1);
    if (const size_t dot = name.find(L'.'); dot != std::wstring::npos) name.resize(dot);
    // The module code may hold "_" itself: the stamp is the last seven fields.
    constexpr size_t kStampLength = 23;  // yyyy_mm_dd_hh_nn_ss_zzz
    if (name.size() <= kStampLength || name[name.size() - kStampLength - 1] != L'_') return 0;
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    wchar_t tail = 0;
    if (std::swscanf(name.c_str() + name.size() - kStampLength, L"%4u_%2u_%2u_%2u_%2u_%2u_%3u%lc", &y, &mo, &d, &h,
                     &mi, &s, &ms, &tail) != 7)
        return 0;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return 0;
    return DateTime_FromSystemTime(st);
}

TDateTime Backup_ReadDateTime(const std::wstring& infoFile) {
    const std::wstring text = Ini_ReadString(infoFile, L"Backup", L"DateTime");
    TDateTime value = 0;
    if (text.empty()) return 0;
    if (DateTime_FromText(text, value)) return value;
    const TDateTime stamp = Backup_StampOfFileName(infoFile);
    DATE parsed = 0;
    if (FAILED(::VarDateFromStr(const_cast<OLECHAR*>(text.c_str()), LOCALE_USER_DEFAULT, 0, &parsed))) return stamp;
    // A description is written within the run that named the file: a regional text read
    // a day or more away from the name's stamp was written under other settings.
    if (stamp != 0 && std::fabs(parsed - stamp) >= 1.0) return stamp;
    return parsed;
}

namespace {

// The length of the backup's .reg file when its counts were written: a file found shorter
// later lost blocks (blocks only ever come in front of the earlier ones).
std::wstring reg_file_bytes(const std::wstring& backupFile) {
    return std::to_wstring(std::max<int64_t>(0, File_GetSize(backupFile)));
}

bool write_description(const std::wstring& ini, const std::wstring& backupFile, const std::wstring& module,
                       const std::wstring& action, bool setDate, const std::wstring& display, int keys, int values) {
    if (!File_Exists(ini) && !File_WriteReplacing(ini, nullptr, 0)) return false;
    bool ok = true;
    if (setDate) ok &= Ini_WriteStringChecked(ini, L"Backup", L"DateTime", Backup_DateTimeText(DateTime_Now()));
    ok &= Ini_WriteStringChecked(ini, L"Backup", L"Modul", module);
    if (!action.empty()) ok &= Ini_WriteStringChecked(ini, L"Backup", L"Action", action);
    ok &= Ini_WriteStringChecked(ini, L"Backup", L"Display", display);
    ok &= Ini_WriteStringChecked(ini, L"Backup", L"User", Backup_GetUserName());
    ok &= Ini_WriteIntegerChecked(ini, L"Backup", L"SavedKeys", keys);
    ok &= Ini_WriteIntegerChecked(ini, L"Backup", L"SavedValues", values);
    ok &= Ini_WriteStringChecked(ini, L"Backup", BACKUP_REGFILE_BYTES_KEY, reg_file_bytes(backupFile));
    Stats_AddToCounter(L"Backups_SavedKeys", keys);
    Stats_AddToCounter(L"Backups_SavedValues", values);
    Stats_AddToCounter(L"Backups_Created", 1);
    return ok;
}

// A description whose backup holds nothing would list an empty backup.
void remove_empty_description(const std::wstring& backupFile, const std::wstring& ini) {
    if (File_Exists(backupFile) || Ini_ReadInteger(ini, L"Files", L"FileCount") >= 1) return;
    ::SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(ini.c_str());
}

} // namespace

bool Backup_WriteInfo(const std::wstring& backupFile, const std::wstring& module, const std::wstring& action,
                      bool setDate, const std::wstring& display) {
    if (backupFile.empty()) return false;
    const bool ok = write_description(Backup_InfoFileName(backupFile), backupFile, module, action, setDate, display,
                                      g_savedKeys, g_savedValues);
    g_savedKeys = g_savedValues = 0;
    return ok;
}

void Backup_UpdateInfo(const std::wstring& backupFile) {
    if (backupFile.empty()) return;
    const std::wstring ini = Backup_InfoFileName(backupFile);
    if (!File_Exists(ini)) return;
    // A count the file lacks counts as none.
    const int32_t storedKeys = std::max<int32_t>(0, Ini_ReadInteger(ini, L"Backup", L"SavedKeys"));
    const int32_t storedValues = std::max<int32_t>(0, Ini_ReadInteger(ini, L"Backup", L"SavedValues"));
    Ini_WriteIntegerChecked(ini, L"Backup", L"SavedKeys", storedKeys + g_savedKeys);
    Ini_WriteIntegerChecked(ini, L"Backup", L"SavedValues", storedValues + g_savedValues);
    Ini_WriteStringChecked(ini, L"Backup", BACKUP_REGFILE_BYTES_KEY, reg_file_bytes(backupFile));
    Stats_AddToCounter(L"Backups_SavedKeys", g_savedKeys);
    Stats_AddToCounter(L"Backups_SavedValues", g_savedValues);
    remove_empty_description(backupFile, ini);
    g_savedKeys = g_savedValues = 0;
}

std::wstring Backup_UserNameRule(const std::wstring& name) {
    if (name.size() <= 2) return L"Default";
    const wchar_t first = static_cast<wchar_t>(std::towupper(name.front()));
    if (first < L'A' || first > L'Z') return L"Default";
    return name;
}

std::wstring Backup_GetUserName() { return Backup_UserNameRule(Os_UserName()); }

int Backup_SavedKeysCounter() { return g_savedKeys; }
int Backup_SavedValuesCounter() { return g_savedValues; }

// ---------------------------------------------------------------- journals and sessions
//
// A journal's blocks go to a side file as they are saved: one append each, so a save costs
// what it saves and not the size of the file so far. A fold puts them, newest first, in
// front of the ".reg" file's earlier blocks through a temporary file. A writer killed
// between two folds leaves the journal, which Backup_FoldJournal folds in the same way
// before the file is read or restored; a record cut off by the kill belongs to a save that
// never returned, so nothing was changed for it.

namespace {

struct JournalRecordHead {
    uint32_t kind;
    uint32_t bytes;
};

struct JournalBlocks {
    std::vector<std::vector<BYTE>> blocks;  // oldest first
    int keys = 0;
    int values = 0;
};

JournalBlocks parse_journal(const std::vector<BYTE>& bytes) {
    JournalBlocks out;
    size_t at = 0;
    while (bytes.size() - at >= sizeof(JournalRecordHead)) {
        JournalRecordHead head;
        std::memcpy(&head, bytes.data() + at, sizeof(head));
        at += sizeof(head);
        if (head.bytes > bytes.size() - at) break;  // cut off: its save never returned
        out.blocks.emplace_back(bytes.begin() + at, bytes.begin() + at + head.bytes);
        at += head.bytes;
        if (head.kind == static_cast<uint32_t>(TRegBlockJournal::Kind::Key)) ++out.keys;
        else if (head.kind == static_cast<uint32_t>(TRegBlockJournal::Kind::Value)) ++out.values;
    }
    return out;
}

// The file's blocks after its header (all of it for a file without one).
size_t blocks_begin(const std::vector<BYTE>& file) { return starts_with_header(file) ? REG_HEADER_BYTES : 0; }

// The new blocks (oldest first) newest first behind the header, then the earlier blocks
// of the file; the file is replaced only when the whole content is written.
bool fold_blocks(const std::wstring& backupFile, const std::vector<std::vector<BYTE>>& blocks,
                 const std::vector<BYTE>& earlier) {
    if (blocks.empty()) return true;
    const size_t from = blocks_begin(earlier);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt) ::Sleep(50);
        FileReplacingWriter writer(backupFile);
        writer.Write(REG_HEADER, REG_HEADER_BYTES);
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) writer.Write(it->data(), it->size());
        if (earlier.size() > from) writer.Write(earlier.data() + from, earlier.size() - from);
        if (writer.Commit()) return true;
    }
    return false;
}

bool read_earlier(const std::wstring& backupFile, std::vector<BYTE>& earlier) {
    return !File_Exists(backupFile) || File_ReadAllBytes(backupFile, earlier);  // keep what cannot be read
}

// The blocks (oldest first) stand newest first at the top of the file already: a fold was
// completed and the journal was not emptied after it.
bool folded_already(const std::vector<std::vector<BYTE>>& blocks, const std::vector<BYTE>& file) {
    size_t at = blocks_begin(file);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        if (file.size() - at < it->size() || std::memcmp(file.data() + at, it->data(), it->size()) != 0) return false;
        at += it->size();
    }
    return true;
}

enum class LeftJournal { None, Held, Failed, Folded };

// Folds the journal left beside the file, which stays until the caller removes it.
LeftJournal fold_left_journal(const std::wstring& backupFile, std::vector<BYTE>& bytes, JournalBlocks& found) {
    const std::wstring journal = TRegBlockJournal::JournalName(backupFile);
    // A writer still at work holds its journal open: it is left to that writer.
    zq::unique_file file(::CreateFileW(journal.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return ::GetFileAttributesW(journal.c_str()) == INVALID_FILE_ATTRIBUTES ? LeftJournal::None : LeftJournal::Held;
    file.reset();
    if (!File_ReadAllBytes(journal, bytes)) return LeftJournal::Failed;
    found = parse_journal(bytes);
    std::vector<BYTE> earlier;
    if (!read_earlier(backupFile, earlier)) return LeftJournal::Failed;
    if (folded_already(found.blocks, earlier)) return LeftJournal::Folded;
    return fold_blocks(backupFile, found.blocks, earlier) ? LeftJournal::Folded : LeftJournal::Failed;
}

bool remove_journal(const std::wstring& backupFile) {
    const std::wstring journal = TRegBlockJournal::JournalName(backupFile);
    ::SetFileAttributesW(journal.c_str(), FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileW(journal.c_str()) != FALSE;
}

} // namespace

TRegBlockJournal::TRegBlockJournal(std::wstring regFile) : file_(std::move(regFile)) {}

bool TRegBlockJournal::SaveKey(HKEY root, const std::wstring& key, RegView view) {
    if (broken_) return false;
    return Put(key_block(root, key, view), Kind::Key);
}

bool TRegBlockJournal::SaveValue(HKEY root, const std::wstring& key, const std::wstring& name, RegView view,
                                 const std::wstring& leadingLines) {
    if (broken_) return false;
    return Put(value_block(root, key, name, view, leadingLines), Kind::Value);
}

bool TRegBlockJournal::Put(std::vector<BYTE> block, Kind kind) {
    if (broken_ || file_.empty() || block.empty() || block.size() > 0x7FFFFFF0u) return false;
    if (!journal_) {
        // Others may read it (the backups page looks at it only once it is let go).
        journal_.reset(::CreateFileW(JournalName(file_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!journal_) return false;
    }
    const JournalRecordHead head{static_cast<uint32_t>(kind), static_cast<uint32_t>(block.size())};
    std::vector<BYTE> record(sizeof(head) + block.size());
    std::memcpy(record.data(), &head, sizeof(head));
    std::memcpy(record.data() + sizeof(head), block.data(), block.size());
    // One write: the system holds it once it returns, also when this process is killed next.
    DWORD written = 0;
    if (!::WriteFile(journal_.get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr) ||
        written != record.size()) {
        // The record may be half there; the journal is ended here so that no later record
        // is read as its rest.
        broken_ = true;
        return false;
    }
    pending_.push_back(std::move(block));
    return true;
}

bool TRegBlockJournal::Fold(const std::function<void(int64_t journalBytes)>& folded) {
    if (pending_.empty()) return true;
    std::vector<BYTE> earlier;
    if (!read_earlier(file_, earlier) || !fold_blocks(file_, pending_, earlier)) return false;  // the journal keeps them
    pending_.clear();
    // Folded: the journal starts again. A kill before it does leaves blocks that are in the
    // file already, which Backup_FoldJournal sees at the top of the file.
    LARGE_INTEGER size{};
    if (folded && journal_ && ::GetFileSizeEx(journal_.get(), &size)) folded(size.QuadPart);
    if (!broken_ && journal_ &&
        (::SetFilePointer(journal_.get(), 0, nullptr, FILE_BEGIN) != 0 || !::SetEndOfFile(journal_.get())))
        broken_ = true;
    return true;
}

bool TRegBlockJournal::Release() {
    const bool opened = static_cast<bool>(journal_);
    journal_.reset();
    if (!pending_.empty()) return false;
    // Only our own: a journal found there belongs to another writer.
    if (opened) remove_journal(file_);
    return true;
}

bool Backup_FoldJournal(const std::wstring& regFile) {
    std::vector<BYTE> bytes;
    JournalBlocks found;
    switch (fold_left_journal(regFile, bytes, found)) {
    case LeftJournal::None: return true;
    case LeftJournal::Held:
    case LeftJournal::Failed: return false;
    case LeftJournal::Folded: break;
    }
    return remove_journal(regFile);
}

// Beside a backup's counts while a flush empties its journal: "keys,values,journal length".
constexpr wchar_t kFoldingNote[] = L"Folding";

namespace {

// The copy a description is changed on; no pattern of descriptions or backups matches it,
// also in its short form.
std::wstring description_copy(const std::wstring& ini) { return ini + L".new"; }

// Sets entries of the [Backup] section of a description that lists a backup: on a copy,
// which then replaces it. The system rewrites a profile file in place, so a run killed
// inside that write would leave the description cut off, and the backup unlisted or
// miscounted; a kill now leaves the old description or the new one.
using DescriptionEntries = std::vector<std::pair<const wchar_t*, std::wstring>>;
bool update_description(const std::wstring& ini, const DescriptionEntries& entries) {
    const std::wstring copy = description_copy(ini);
    ::SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!::CopyFileW(ini.c_str(), copy.c_str(), FALSE)) return false;
    bool ok = true;
    for (const auto& [key, value] : entries) ok = ok && Ini_WriteStringChecked(copy, L"Backup", key, value);
    if (ok) {
        const DWORD attributes = ::GetFileAttributesW(ini.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            ::SetFileAttributesW(ini.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        ok = ::MoveFileExW(copy.c_str(), ini.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
        if (!ok && attributes != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(ini.c_str(), attributes);
    }
    if (!ok) {
        ::SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(copy.c_str());
    }
    return ok;
}

} // namespace

bool Backup_CompleteInterrupted(const std::wstring& backupFile) {
    std::vector<BYTE> bytes;
    JournalBlocks found;
    switch (fold_left_journal(backupFile, bytes, found)) {
    case LeftJournal::None: return true;
    case LeftJournal::Held:
    case LeftJournal::Failed: return false;
    case LeftJournal::Folded: break;
    }
    const std::wstring ini = Backup_InfoFileName(backupFile);
    if (File_Exists(ini)) {
        // A run killed inside a flush left the counts that flush had taken, this journal's
        // blocks among them if it still has the length they were taken at.
        int32_t keys = std::max<int32_t>(0, Ini_ReadInteger(ini, L"Backup", L"SavedKeys"));
        int32_t values = std::max<int32_t>(0, Ini_ReadInteger(ini, L"Backup", L"SavedValues"));
        bool counted = false;
        long long folding[3] = {};
        const std::wstring note = Ini_ReadString(ini, L"Backup", kFoldingNote);
        if (!note.empty() && std::swscanf(note.c_str(), L"%lld,%lld,%lld", &folding[0], &folding[1], &folding[2]) == 3) {
            keys = static_cast<int32_t>(folding[0]);
            values = static_cast<int32_t>(folding[1]);
            counted = bytes.empty() || static_cast<long long>(bytes.size()) == folding[2];
        }
        if (!counted) {
            keys += found.keys;
            values += found.values;
        }
        DescriptionEntries entries{{L"SavedKeys", std::to_wstring(keys)},
                                   {L"SavedValues", std::to_wstring(values)},
                                   {BACKUP_REGFILE_BYTES_KEY, reg_file_bytes(backupFile)},
                                   {kFoldingNote, L""}};
        // The registry cleaner's display text is the number of entries it deleted, which it
        // writes only now and then: after a kill, every entry the backup holds (each is saved
        // just before its deletion) is what it can tell.
        if (Text_Upper(Ini_ReadString(ini, L"Backup", L"Modul")) == L"RC" &&
            Text_Upper(Ini_ReadString(ini, L"Backup", L"Action")) == L"RC_DELETED")
            entries.emplace_back(L"Display", std::to_wstring(keys + values));
        update_description(ini, entries);
        // A copy a killed run left behind.
        ::SetFileAttributesW(description_copy(ini).c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(description_copy(ini).c_str());
    }
    return remove_journal(backupFile);
}

TRegistryBackupSession::TRegistryBackupSession(const std::wstring& folder, const std::wstring& module,
                                               const std::wstring& action, const std::wstring& display)
    : module_(module), action_(action) {
    file_ = Backup_NewFileName(folder, module);
    if (file_.empty()) return;
    info_ = Backup_InfoFileName(file_);
    described_ = write_description(info_, file_, module, action, true, display, 0, 0);
    if (!described_) {
        // A half-written description must not list a backup that will never hold anything.
        ::SetFileAttributesW(info_.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(info_.c_str());
        return;
    }
    journal_ = std::make_unique<TRegBlockJournal>(file_);
}

TRegistryBackupSession::~TRegistryBackupSession() { Close(); }

bool TRegistryBackupSession::SaveKey(HKEY root, const std::wstring& key, RegView view) {
    if (!described_ || closed_ || !journal_->SaveKey(root, key, view)) return false;
    ++keys_;
    return true;
}

bool TRegistryBackupSession::SaveValue(HKEY root, const std::wstring& key, const std::wstring& name, RegView view,
                                       const std::wstring& leadingLines) {
    if (!described_ || closed_ || !journal_->SaveValue(root, key, name, view, leadingLines)) return false;
    ++values_;
    return true;
}

bool TRegistryBackupSession::SaveText(const std::wstring& block) {
    if (!described_ || closed_) return false;
    return journal_->Put(utf16_bytes(block), TRegBlockJournal::Kind::Text);
}

bool TRegistryBackupSession::Describe(const std::wstring& action, const std::wstring& display) {
    if (!described_) return false;
    action_ = action;
    bool ok = Ini_WriteStringChecked(info_, L"Backup", L"Modul", module_);
    if (!action.empty()) ok &= Ini_WriteStringChecked(info_, L"Backup", L"Action", action);
    ok &= Ini_WriteStringChecked(info_, L"Backup", L"Display", display);
    return ok;
}

bool TRegistryBackupSession::Flush() {
    if (!described_ || closed_) return false;
    // One value notes the counts with the folded blocks and the journal's length they
    // include, so that a kill from the fold until the note goes leaves the right counts to
    // the one who completes it.
    bool noted = false;
    if (!journal_->Fold([&](int64_t journalBytes) {
            noted = update_description(info_, {{kFoldingNote, std::to_wstring(keys_) + L"," + std::to_wstring(values_) +
                                                                  L"," + std::to_wstring(journalBytes)}});
        }))
        return false;
    // The note goes with the counts written, before any new block reaches the journal.
    if (keys_ == flushedKeys_ && values_ == flushedValues_) {
        if (noted) update_description(info_, {{kFoldingNote, L""}});
        return true;
    }
    DescriptionEntries counts{{L"SavedKeys", std::to_wstring(keys_)},
                              {L"SavedValues", std::to_wstring(values_)},
                              {BACKUP_REGFILE_BYTES_KEY, reg_file_bytes(file_)}};
    if (noted) counts.emplace_back(kFoldingNote, L"");
    const bool ok = update_description(info_, counts);
    Stats_AddToCounter(L"Backups_SavedKeys", keys_ - flushedKeys_);
    Stats_AddToCounter(L"Backups_SavedValues", values_ - flushedValues_);
    flushedKeys_ = keys_;
    flushedValues_ = values_;
    return ok;
}

bool TRegistryBackupSession::Close() {
    if (!described_ || closed_) return described_;
    const bool ok = Flush();
    closed_ = true;
    // Otherwise the journal stays with the description: it holds what the file lacks, and
    // Backup_CompleteInterrupted folds it in.
    if (journal_->Release()) remove_empty_description(file_, info_);
    return ok;
}
