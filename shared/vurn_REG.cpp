// Registry helpers: open, do one thing, close; defaults instead of errors.
#include "vurn_REG.h"

#include "vurn_INI.h"
#include "win_handles.h"
#include "text_helpers.h"

#include <cstring>
#include <cwchar>

namespace {

using zq::unique_hkey;

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);

// IsWow64Process is looked up at run time. When the export is absent or the call fails, the result
// is false.
bool compute_is_wow64() {
    auto fn = zq::proc_address<IsWow64ProcessFn>(L"kernel32.dll", "IsWow64Process");
    BOOL wow = FALSE;
    return fn && fn(::GetCurrentProcess(), &wow) && wow;
}

// Program-wide view flag, fixed before any program code runs.
const bool g_is_wow64 = compute_is_wow64();
// True in a 64-bit process, or in a 32-bit one under WOW64; only then does Reg_ViewAccess add a
// view flag. It is initialised after g_is_wow64 because both are defined in this order in one
// file.
const bool g_use_64_view = g_is_wow64 || sizeof(void*) == 8;

// reset makes the returned handle test false, whatever the failed call left behind.
unique_hkey open_key(HKEY root, const std::wstring& key, REGSAM access, RegView view) {
    unique_hkey k;
    if (::RegOpenKeyExW(root, key.c_str(), 0, Reg_ViewAccess(access, view), k.put()) != ERROR_SUCCESS)
        k.reset();
    return k;
}

bool is_text_type(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// UTF-16 text of raw value data, cut at the first zero character.
std::wstring text_of(const std::vector<BYTE>& data) {
    // An odd trailing byte is dropped by the division (7 bytes give 3 characters). Cutting at the
    // first zero means REG_MULTI_SZ yields only its first string.
    const size_t chars = data.size() / sizeof(wchar_t);
    std::wstring s(chars, L'\0');
    if (chars) std::memcpy(s.data(), data.data(), chars * sizeof(wchar_t));
    if (auto z = s.find(L'\0'); z != std::wstring::npos) s.resize(z);
    return s;
}

uint64_t little_endian(const std::vector<BYTE>& data, size_t maxBytes) {
    uint64_t v = 0;
    // Bytes past maxBytes are ignored; shorter data gives a smaller value, so the bytes {0x34,
    // 0x12} give 0x1234.
    for (size_t i = 0; i < data.size() && i < maxBytes; ++i) v |= static_cast<uint64_t>(data[i]) << (8 * i);
    return v;
}

// Reads a value of any size: one read into a stack buffer, the rare larger value again at its size.
bool read_value(HKEY k, const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
    BYTE buf[1024];
    DWORD size = sizeof(buf);
    // On ERROR_MORE_DATA, size receives the number of bytes needed, and the loop below uses it.
    LONG rc = ::RegQueryValueExW(k, name.c_str(), nullptr, &type, buf, &size);
    if (rc == ERROR_SUCCESS) {
        data.assign(buf, buf + size);
        return true;
    }
    // The value can grow between two calls, so the sized read is retried, up to four times.
    for (int attempt = 0; rc == ERROR_MORE_DATA && attempt < 4; ++attempt) {
        data.assign(size, 0);
        rc = ::RegQueryValueExW(k, name.c_str(), nullptr, &type, data.data(), &size);
        if (rc == ERROR_SUCCESS) {
            // The value can also shrink between calls, so the vector is cut to the size actually
            // read.
            data.resize(size);
            return true;
        }
    }
    return false;
}

// Enumerates value or subkey names, sized by RegQueryInfoKey and retried when a name grew.
template <bool Values>
bool enum_names(HKEY root, const std::wstring& key, std::vector<std::wstring>& list, RegView view) {
    // delete_tree calls this with an open key as root and an empty path, which enumerates that key
    // itself.
    unique_hkey k = open_key(root, key, KEY_READ, view);
    if (!k) return false;
    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxValue = 0;
    // A failed info query still reports success, with nothing added.
    if (::RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values,
                           &maxValue, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return true;
    const DWORD count = Values ? values : subkeys;
    // The maximum lengths exclude the terminator, hence the + 1.
    std::vector<wchar_t> buf((Values ? maxValue : maxSubkey) + 1);
    for (DWORD i = 0; i < count; ++i) {
        for (;;) {
            DWORD len = static_cast<DWORD>(buf.size());
            LONG rc = Values ? ::RegEnumValueW(k.get(), i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr)
                             : ::RegEnumKeyExW(k.get(), i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
            // A name that grew after the info query doubles the buffer, up to 65536 characters.
            if (rc == ERROR_MORE_DATA && buf.size() < 65536) { buf.resize(buf.size() * 2); continue; }
            // Any other error skips that index; for example, an entry removed meanwhile gives
            // ERROR_NO_MORE_ITEMS.
            if (rc == ERROR_SUCCESS) list.emplace_back(buf.data(), len);
            break;
        }
    }
    return true;
}

// Opens the last component itself even when it is a symbolic link, never its target.
unique_hkey open_no_follow(HKEY parent, const std::wstring& key, REGSAM access, RegView view) {
    unique_hkey k;
    // REG_OPTION_OPEN_LINK opens the link key itself instead of its target.
    if (::RegOpenKeyExW(parent, key.c_str(), REG_OPTION_OPEN_LINK, Reg_ViewAccess(access, view), k.put()) !=
        ERROR_SUCCESS)
        k.reset();
    return k;
}

bool is_link_key(HKEY k) {
    // A link key holds its target in SymbolicLinkValue, of type REG_LINK, which is visible only on
    // a handle opened with REG_OPTION_OPEN_LINK.
    DWORD type = REG_NONE;
    return ::RegQueryValueExW(k, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

// Deletes the key through its own handle: a name-based delete would open a link's
// target and delete that tree instead. A link is deleted as it is, never descended.
bool delete_tree(HKEY parent, const std::wstring& key, RegView view) {
    using NtDeleteKeyFn = LONG(NTAPI*)(HANDLE);
    // Looked up once from ntdll. NtDeleteKey deletes by handle and returns an NTSTATUS, where 0 is
    // success.
    static const auto ntDeleteKey = zq::proc_address<NtDeleteKeyFn>(L"ntdll.dll", "NtDeleteKey");
    // KEY_ALL_ACCESS includes the DELETE right that NtDeleteKey needs on this handle.
    unique_hkey k = open_no_follow(parent, key, KEY_ALL_ACCESS, view);
    if (!k || !ntDeleteKey) return false;
    if (!is_link_key(k.get())) {
        std::vector<std::wstring> subs;
        enum_names<false>(k.get(), L"", subs, view);
        // Subkeys are deleted first, depth first, so the key has no children when its own handle
        // is deleted. A child that fails is not reported; the result reflects this key only.
        for (const auto& s : subs) delete_tree(k.get(), s, view);
    }
    return ntDeleteKey(k.get()) == 0;
}

bool refused_delete_path(const std::wstring& key) {
    // An empty path, or one made only of backslashes, is refused, so the root itself is never
    // deleted.
    return key.find_first_not_of(L'\\') == std::wstring::npos;
}

} // namespace

bool IsWow64() { return g_is_wow64; }
bool Reg_Is64BitView() { return g_use_64_view; }

REGSAM Reg_ViewAccess(REGSAM access, RegView view) {
    // In a 32-bit process on 32-bit Windows, the access is passed through unchanged. Otherwise
    // View32 adds KEY_WOW64_32KEY and any other view adds KEY_WOW64_64KEY.
    if (!g_use_64_view) return access;
    return access | (view == RegView::View32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
}

namespace {

struct RootName {
    HKEY Root;
    const wchar_t* LongName;
    const wchar_t* LogPrefix; // installation logs name these roots only
};
// HKEY_CURRENT_USER and HKEY_CURRENT_CONFIG have no short form, so paths accept them only by their
// long names.
const RootName ROOT_NAMES[] = {
    {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT", L"CLASSES"}, {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER", nullptr},
    {HKEY_USERS, L"HKEY_USERS", L"USER"},                  {HKEY_CURRENT_CONFIG, L"HKEY_CURRENT_CONFIG", nullptr},
    {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"MACHINE"},
};

bool starts_with_root(const std::wstring& upperPath, const wchar_t* name) {
    const size_t n = wcslen(name);
    // A backslash must follow the root name, so "HKEY_USERS" alone is rejected and
    // "MACHINE\Software" is accepted.
    return upperPath.size() > n && upperPath.compare(0, n, name) == 0 && upperPath[n] == L'\\';
}

} // namespace

std::wstring Reg_RootKeyName(HKEY root) {
    for (const auto& r : ROOT_NAMES)
        if (r.Root == root) return r.LongName;
    return {};
}

std::wstring Reg_LogPrefix(HKEY root) {
    for (const auto& r : ROOT_NAMES)
        if (r.Root == root && r.LogPrefix) return r.LogPrefix;
    return {};
}

bool Reg_SplitRootPath(const std::wstring& fullPath, HKEY& root, std::wstring& path) {
    // Only the first 32 characters are upper-cased for matching, which covers the longest root
    // name plus its backslash. The returned path is cut from the original text and keeps its case.
    // Example: "machine\Software\X" gives HKEY_LOCAL_MACHINE and "Software\X".
    const std::wstring upper = Text_Upper(fullPath.substr(0, 32));
    for (const auto& r : ROOT_NAMES) {
        for (const wchar_t* name : {r.LongName, r.LogPrefix}) {
            if (!name || !starts_with_root(upper, name)) continue;
            root = r.Root;
            path = fullPath.substr(wcslen(name) + 1);
            return true;
        }
    }
    return false;
}

bool Reg_GetValueInfo(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& size,
                      DWORD& type, RegView view) {
    size = 0;
    type = REG_NONE;
    unique_hkey k = open_key(root, key, KEY_READ, view);
    // With a null data pointer, size receives the value's byte count and nothing is copied.
    return k && ::RegQueryValueExW(k.get(), name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

// Appends to the list without clearing it, unlike Reg_GetKeyNames.
bool Reg_GetValueNames(HKEY root, const std::wstring& key, std::vector<std::wstring>& list, RegView view) {
    return enum_names<true>(root, key, list, view);
}

bool Reg_GetKeyInfo(HKEY root, const std::wstring& key, DWORD& valueCount, DWORD& subkeyCount, RegView view) {
    valueCount = subkeyCount = 0;
    unique_hkey k = open_key(root, key, KEY_READ, view);
    if (!k) return false;
    if (::RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, &subkeyCount, nullptr, nullptr, &valueCount,
                           nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        valueCount = subkeyCount = 0;
        return false;
    }
    return true;
}

DWORD Reg_GetValueCount(HKEY root, const std::wstring& key, RegView view) {
    DWORD values = 0, subkeys = 0;
    // Failures leave both counts at 0.
    Reg_GetKeyInfo(root, key, values, subkeys, view);
    return values;
}

DWORD Reg_GetSubKeyCount(HKEY root, const std::wstring& key, RegView view) {
    DWORD values = 0, subkeys = 0;
    Reg_GetKeyInfo(root, key, values, subkeys, view);
    return subkeys;
}

bool Reg_GetKeyNames(HKEY root, const std::wstring& key, std::vector<std::wstring>& list, RegView view) {
    list.clear();
    return enum_names<false>(root, key, list, view);
}

bool Reg_KeyExists(HKEY root, const std::wstring& key, RegView view) {
    // A key that exists but refuses read access reports false.
    return static_cast<bool>(open_key(root, key, KEY_READ, view));
}

bool Reg_ValueExists(HKEY root, const std::wstring& key, const std::wstring& name, RegView view) {
    DWORD size, type;
    return Reg_GetValueInfo(root, key, name, size, type, view);
}

bool Reg_KeyWritable(HKEY root, const std::wstring& key, RegView view) {
    // True only when full access is granted.
    return static_cast<bool>(open_key(root, key, KEY_ALL_ACCESS, view));
}

bool Reg_DeleteKey(HKEY root, const std::wstring& key, RegView view) {
    // The path is checked before trailing backslashes are stripped, so "\\" is refused rather than
    // reduced to an empty path.
    if (refused_delete_path(key)) return false;
    std::wstring path = key;
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    // A key that does not open counts as already deleted.
    if (!open_no_follow(root, path, KEY_READ, view)) return true;
    const size_t cut = path.rfind(L'\\');
    // For a top-level key, the parent path is empty, and opening root with it gives a handle to
    // the root itself.
    const std::wstring parentPath = cut == std::wstring::npos ? L"" : path.substr(0, cut);
    const std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
    {
        // The parent handle is closed before the final check.
        unique_hkey parent = open_key(root, parentPath, KEY_READ, view);
        if (parent) delete_tree(parent.get(), name, view);
    }
    // Success is judged by whether the key still opens, not by delete_tree's result.
    return !open_no_follow(root, path, KEY_READ, view);
}

bool Reg_DeleteValue(HKEY root, const std::wstring& key, const std::wstring& name, RegView view) {
    unique_hkey k = open_key(root, key, KEY_ALL_ACCESS, view);
    return k && ::RegDeleteValueW(k.get(), name.c_str()) == ERROR_SUCCESS;
}

bool Reg_ReadRaw(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& type,
                 std::vector<BYTE>& data, RegView view) {
    data.clear();
    type = REG_NONE;
    unique_hkey k = open_key(root, key, KEY_READ, view);
    return k && read_value(k.get(), name, type, data);
}

std::wstring Reg_ReadString(HKEY root, const std::wstring& key, const std::wstring& name, RegView view) {
    unique_hkey k = open_key(root, key, KEY_READ, view);
    return k ? Reg_QueryString(k.get(), name) : std::wstring();
}

int32_t Reg_ReadInteger(HKEY root, const std::wstring& key, const std::wstring& name, RegView view) {
    unique_hkey k = open_key(root, key, KEY_READ, view);
    return k ? Reg_QueryInteger(k.get(), name) : 0;
}

int64_t Reg_ReadInt64(HKEY root, const std::wstring& key, const std::wstring& name, RegView view) {
    unique_hkey k = open_key(root, key, KEY_READ, view);
    return k ? Reg_QueryInt64(k.get(), name) : 0;
}

bool Reg_QueryRaw(HKEY key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
    data.clear();
    type = REG_NONE;
    return key && read_value(key, name, type, data);
}

bool Reg_QueryValueExists(HKEY key, const std::wstring& name) {
    return key && ::RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::wstring Reg_QueryString(HKEY key, const std::wstring& name) {
    DWORD type;
    std::vector<BYTE> data;
    if (!Reg_QueryRaw(key, name, type, data) || data.empty()) return {};
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
        // Text needs at least one UTF-16 unit (2 bytes).
        return data.size() >= 2 ? text_of(data) : std::wstring();
    case REG_DWORD:
        // Read as unsigned, so the bytes FF FF FF FF give "4294967295".
        return data.size() >= 4 ? std::to_wstring(static_cast<uint32_t>(little_endian(data, 4))) : std::wstring();
    case REG_QWORD:
        return data.size() >= 8 ? std::to_wstring(little_endian(data, 8)) : std::wstring();
    case REG_BINARY:
    case REG_NONE:
        // Raw data is read as UTF-16 text.
        return text_of(data);
    default:
        return {};
    }
}

int32_t Reg_QueryInteger(HKEY key, const std::wstring& name) {
    DWORD type;
    std::vector<BYTE> data;
    if (!Reg_QueryRaw(key, name, type, data)) return 0;
    if (is_text_type(type)) {
        int32_t v = 0;
        return Text_ToInt32(text_of(data), v) ? v : 0;
    }
    // Data shorter than the type's size is still read as a smaller number.
    if (type == REG_DWORD && data.size() <= 4) return static_cast<int32_t>(little_endian(data, 4));
    // Only the low 32 bits are kept, so 0x100000005 gives 5.
    if (type == REG_QWORD && data.size() <= 8) return static_cast<int32_t>(little_endian(data, 8));
    if ((type == REG_BINARY || type == REG_NONE) && data.size() <= 4)
        return static_cast<int32_t>(little_endian(data, 4));
    return 0;
}

int64_t Reg_QueryInt64(HKEY key, const std::wstring& name) {
    DWORD type;
    std::vector<BYTE> data;
    if (!Reg_QueryRaw(key, name, type, data)) return 0;
    if (is_text_type(type)) {
        int64_t v = 0;
        return Text_ToInt64(text_of(data), v) ? v : 0;
    }
    if (type == REG_QWORD && data.size() <= 8) return static_cast<int64_t>(little_endian(data, 8));
    if (type == REG_DWORD && data.size() <= 4) return static_cast<int64_t>(little_endian(data, 4));
    if ((type == REG_BINARY || type == REG_NONE) && data.size() <= 8)
        return static_cast<int64_t>(little_endian(data, 8));
    return 0;
}

std::vector<BYTE> Reg_ReadBinary(HKEY root, const std::wstring& key, const std::wstring& name, RegView view) {
    DWORD size = 0, type = 0;
    if (!Reg_GetValueInfo(root, key, name, size, type, view)) return {};
    // Type and size are checked before reading, so an oversized value is never loaded.
    if ((type != REG_BINARY && type != REG_NONE) || size < 1 || size > REG_BINARY_LIMIT) return {};
    std::vector<BYTE> data;
    if (!Reg_ReadRaw(root, key, name, type, data, view)) return {};
    // Checked again because the value can change between the two calls.
    if ((type != REG_BINARY && type != REG_NONE) || data.empty() || data.size() > REG_BINARY_LIMIT) return {};
    return data;
}

TDateTime Reg_GetKeyWriteTime(HKEY root, const std::wstring& key, RegView view) {
    unique_hkey k = open_key(root, key, KEY_READ, view);
    if (!k) return 0;
    FILETIME ft{};
    if (::RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, &ft) != ERROR_SUCCESS)
        return 0;
    // 0 on any failure; otherwise the key's last write time, as converted by
    // DateTime_FromFileTimeDos.
    return DateTime_FromFileTimeDos(ft);
}

bool Reg_WriteValue(HKEY root, const std::wstring& key, const std::wstring& name, const void* data,
                    DWORD size, DWORD type, RegView view) {
    unique_hkey k = open_key(root, key, KEY_ALL_ACCESS, view);
    // A missing key is created in the same view; RegCreateKeyEx also creates any missing keys
    // along the path.
    if (!k && ::RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                Reg_ViewAccess(KEY_ALL_ACCESS, view), nullptr, k.put(),
                                nullptr) != ERROR_SUCCESS)
        return false;
    return ::RegSetValueExW(k.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

namespace {
bool write_text(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text,
                DWORD type, RegView view) {
    // The terminator is written for an empty text too: a value of 0 bytes is no string,
    // and some readers ("reg query" among them) show whatever follows it.
    return Reg_WriteValue(root, key, name, text.c_str(),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), type, view);
}
} // namespace

bool Reg_WriteString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text,
                     RegView view) {
    return write_text(root, key, name, text, REG_SZ, view);
}

bool Reg_WriteExpandString(HKEY root, const std::wstring& key, const std::wstring& name,
                           const std::wstring& text, RegView view) {
    return write_text(root, key, name, text, REG_EXPAND_SZ, view);
}

bool Reg_WriteInteger(HKEY root, const std::wstring& key, const std::wstring& name, int32_t value, RegView view) {
    // The value's bytes are written in memory order, which is little-endian on Windows, as
    // REG_DWORD expects.
    return Reg_WriteValue(root, key, name, &value, sizeof(value), REG_DWORD, view);
}

bool Reg_WriteInt64(HKEY root, const std::wstring& key, const std::wstring& name, int64_t value, RegView view) {
    return Reg_WriteValue(root, key, name, &value, sizeof(value), REG_QWORD, view);
}

bool Reg_WriteBinary(HKEY root, const std::wstring& key, const std::wstring& name, const std::vector<BYTE>& data,
                     RegView view) {
    // An empty vector writes a REG_BINARY value of 0 bytes, with a null data pointer.
    return Reg_WriteValue(root, key, name, data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()),
                          REG_BINARY, view);
}
