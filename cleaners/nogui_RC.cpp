// The registry cleaner's engine: the finding record and its texts, the path tests, the
// exceptions, the deletion with backup (nogui_RC_Scans.cpp holds the catalogue of scans).
#include "nogui_RC.h"

#include "Backup_Registry.h"
#include "ProjectMessages.h"
#include "debug_output.h"
#include "global.h"
#include "settings_RegistryCleaner.h"
#include "text_helpers.h"
#include "vLang3.h"
#include "vurn_INI.h"
#include "vurn_REG.h"
#include "vurn_Utils.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "win_handles.h"
#include "work_context.h"

#include <shlobj.h>
#include <userenv.h>

#include <algorithm>
#include <cstring>

namespace {

// Every "%Name" of the table replaced without regard to case; at each place the longest
// name that matches wins, and replaced text is not scanned again.
std::wstring replace_placeholders(const std::wstring& text,
                                  std::vector<std::pair<std::wstring, std::wstring>> values) {
    // The table is taken by value, so sorting it leaves the caller's vector alone. Longest names
    // come first, so the first match in the inner loop is the longest one. A shorter name that is
    // a prefix of a longer one therefore cannot cut the longer one short.
    std::sort(values.begin(), values.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    // Matching runs on the uppercased copy, while output copies characters from the original text,
    // so text that is not replaced keeps its case.
    const std::wstring upper = Text_Upper(text);
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        bool done = false;
        if (text[i] == L'%') {
            for (const auto& [name, value] : values) {
                const std::wstring n = Text_Upper(name);
                // When fewer characters remain than the name is long, compare sees a shorter
                // substring and reports a mismatch. A "%" near the end is then copied as it
                // stands.
                if (upper.compare(i, n.size(), n) == 0) {
                    out += value;
                    i += n.size();
                    done = true;
                    break;
                }
            }
        }
        // A "%" that starts no known name, and every other character, is copied once and the scan
        // moves on by one.
        if (!done) out += text[i++];
    }
    return out;
}

std::string to_utf8(const std::wstring& text) {
    if (text.empty()) return {};
    // The first call only measures the output; the second fills the buffer. A failed measure (0)
    // gives an empty string rather than a partial one.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(std::max(0, n)), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring from_utf8(std::string_view bytes) {
    if (bytes.empty()) return {};
    // Same two-pass measure-then-convert pattern as to_utf8, in the other direction.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring out(size_t(std::max(0, n)), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), out.data(), n);
    return out;
}

// The file's text by its byte-order mark; files without one are in the ANSI code page.
std::wstring read_text_file(const std::wstring& file) {
    std::vector<BYTE> bytes;
    if (!File_ReadAllBytes(file, bytes)) return {};
    // A UTF-8 byte-order mark is skipped, so its three bytes never reach the text.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return from_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()) + 3, bytes.size() - 3));
    // UTF-16LE: the two mark bytes are skipped and whole wchar_t units are copied. An odd trailing
    // byte is dropped by the division; for example, 7 bytes give (7-2)/2 = 2 characters.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        std::wstring text((bytes.size() - 2) / 2, L'\0');
        std::memcpy(text.data(), bytes.data() + 2, text.size() * sizeof(wchar_t));
        return text;
    }
    return Text_FromAnsiCodePage(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Splits on LF and drops one trailing CR, so CRLF and LF files give the same lines. Empty lines in
// the middle are kept, because exception records rely on fixed positions and a value name may be
// empty. A final line break adds no extra empty line: "a\r\nb\r\n" gives {"a","b"}.
std::vector<std::wstring> split_lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool write_utf8_bom(const std::wstring& file, const std::wstring& text) {
    // The mark is always written, so read_text_file reads these files back as UTF-8 whatever the
    // ANSI code page is.
    const std::string bytes = "\xEF\xBB\xBF" + to_utf8(text);
    return File_WriteReplacing(file, bytes.data(), bytes.size());
}

// Critical-error dialogs (an empty floppy or card reader) stay away while files are tested.
class TQuietDriveErrors {
public:
    // SetErrorMode returns the previous mode only by setting a new one, so it is called twice:
    // once to read the old mode and once to add SEM_FAILCRITICALERRORS to it. The destructor puts
    // the old mode back. The mode is process-wide, so the object should live only around the file
    // tests.
    TQuietDriveErrors() : old_(::SetErrorMode(0)) { ::SetErrorMode(old_ | SEM_FAILCRITICALERRORS); }
    ~TQuietDriveErrors() { ::SetErrorMode(old_); }
    TQuietDriveErrors(const TQuietDriveErrors&) = delete;
    TQuietDriveErrors& operator=(const TQuietDriveErrors&) = delete;

private:
    UINT old_;
};

// The user's short date and long time form.
std::wstring short_date_long_time(TDateTime value) {
    SYSTEMTIME st;
    if (!DateTime_ToSystemTime(value, st)) return {};
    wchar_t buf[128];
    // GetTimeFormatW counts the terminating NUL in its result, hence n - 1. A result of 0 or 1
    // leaves only the date.
    const int n = ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, buf, 128);
    return DateTime_ToShortDateText(value) + L" " + (n > 1 ? std::wstring(buf, size_t(n - 1)) : std::wstring());
}

bool drive_present_now(wchar_t letter) {
    // Builds a root such as "E:\", the form both drive calls expect.
    const wchar_t root[] = {letter, L':', L'\\', 0};
    const UINT type = ::GetDriveTypeW(root);
    // A letter with no mapped root, or of unknown type, is treated as absent without touching the
    // device.
    if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return false;
    TQuietDriveErrors quiet;
    // A card reader or optical drive without a medium answers no volume.
    return ::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0) != FALSE;
}

} // namespace

// ---------------------------------------------------------------- places and groups

const std::array<TRC_GroupInfo, 11> RC_Groups = {{
    {TRC_Group::Shared, rcCatSharedFiles, 1, 2},
    {TRC_Group::Help, rcCatHelp, 5, 9},
    {TRC_Group::AppPaths, rcCatAppPaths, 3, 3},
    {TRC_Group::Fonts, rcCatFonts, 1, 1},
    {TRC_Group::Media, rcCatSounds, 1, 1},
    {TRC_Group::StartMenu, rcCatStartMenu, 1, 1},
    {TRC_Group::Installer, rcCatInstallations, 5, 6},
    {TRC_Group::History, rcCatHistory, 5, 5},
    {TRC_Group::FileFormats, rcCatFileFormats, 8, 8},
    {TRC_Group::Com, rcCatComObjects, 9, 18},
    {TRC_Group::Firewall, rcCatFirewall, 1, 1},
}};

// Builds the registry and folder locations the scans and RealPlaceOf work against.
TRC_Places TRC_Places::Default() {
    TRC_Places p;
    // The program runs elevated: "current user" means the logged-on user's hive.
    Reg_RedirectCurrentUser(p.UserRoot, p.UserPrefix);
    // The prefix gets a trailing backslash so it can be joined to key paths and matched as a whole
    // component in RC_StatusKeyText.
    if (!p.UserPrefix.empty() && p.UserPrefix.back() != L'\\') p.UserPrefix += L'\\';
    HKEY userClasses = HKEY_CURRENT_USER;
    std::wstring userClassesPath = L"Software\\Classes";
    Reg_RedirectCurrentUser(userClasses, userClassesPath);
    // Order matters: RealPlaceOf takes the first home that holds an entry. User classes come
    // before machine classes, matching the merged HKEY_CLASSES_ROOT view, where user entries
    // override machine ones.
    p.ClassesHomes = {{userClasses, userClassesPath}};
    // Run as another user, the merged view of this process shows that user's classes too.
    if (userClasses != HKEY_CURRENT_USER) p.ClassesHomes.push_back({HKEY_CURRENT_USER, L"Software\\Classes"});
    // Machine classes are always the last place looked.
    p.ClassesHomes.push_back({HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes"});
    p.FontsFolder = Os_SpecialFolderPath(nullptr, CSIDL_FONTS);
    // Both the per-user and all-users Programs and Start Menu folders are listed, four paths in
    // all.
    p.StartMenuFolders = {Os_SpecialFolderPath(nullptr, CSIDL_PROGRAMS),
                          Os_SpecialFolderPath(nullptr, CSIDL_COMMON_PROGRAMS),
                          Os_SpecialFolderPath(nullptr, CSIDL_STARTMENU),
                          Os_SpecialFolderPath(nullptr, CSIDL_COMMON_STARTMENU)};
    return p;
}

// ---------------------------------------------------------------- rules

bool RC_IsAbsoluteDrivePath(const std::wstring& path) {
    // Only the "X:\" form counts. The letter itself is not checked, and UNC or relative paths give
    // false, so IsMissingFile never reports them.
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

std::wstring RC_CleanFilePath(const std::wstring& text) {
    if (text.empty()) return {};
    // Arguments and quoting are reduced to the executable part before any test.
    std::wstring path = Path_ExeFromCommandLine(text);
    // A short 8.3 name ("~1") is replaced by its long form only when Path_LongForm returns one;
    // otherwise the short name is kept.
    if (Text_Contains(path, L"~1")) {
        if (std::wstring longer = Path_LongForm(path); !longer.empty()) path = longer;
    }
    const std::wstring upper = Text_Upper(path);
    // Both "{" and "INSTALLER" anywhere in the path make it untestable, and the empty result means
    // "nothing to test".
    if (Text_Contains(upper, L"{") && Text_Contains(upper, L"INSTALLER")) return {};
    // A resource reference inside a file, such as "C:\x.dll\1", is not a file path, so it gives
    // empty too.
    if (Text_Contains(upper, L".DLL\\") || Text_Contains(upper, L".EXE\\") || Text_Contains(upper, L".ICO\\"))
        return {};
    return path;
}

// Only ASCII letters rotate, by 13 within their case ("A" to "N", "n" to "a"). Running it twice
// gives the input back.
std::wstring RC_Rot13(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out) {
        if (c >= L'a' && c <= L'z') c = wchar_t(L'a' + (c - L'a' + 13) % 26);
        else if (c >= L'A' && c <= L'Z') c = wchar_t(L'A' + (c - L'A' + 13) % 26);
    }
    return out;
}

std::wstring RC_ExpandUserVariables(const std::wstring& text, const std::map<std::wstring, std::wstring>& variables) {
    // Nothing to do without variables or without a "%", so the text comes back unchanged.
    if (variables.empty() || text.find(L'%') == std::wstring::npos) return text;
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find(L'%', i);
        if (open == std::wstring::npos) break;
        const size_t close = text.find(L'%', open + 1);
        if (close == std::wstring::npos) break;
        // Names are looked up in uppercase, matching how RC_ConsoleUserVariables stores its keys.
        const auto it = variables.find(Text_Upper(text.substr(open + 1, close - open - 1)));
        if (it != variables.end()) {
            // Copies the text up to the "%" plus the value, and resumes after the closing "%".
            // Trace "a%X%b%Y%c" with only Y known: "a%X" is copied, then "%b", then Y's value, and
            // finally "c" is appended after the loop.
            out += text.substr(i, open - i) + it->second;
            i = close + 1;
        } else {
            // Not the user's: left for the process's environment; the closing "%" may open the next.
            out += text.substr(i, close - i);
            i = close;
        }
    }
    // An unmatched "%" ends the loop, and the rest is appended as it stands.
    return out + text.substr(i);
}

// Reads the environment of the logged-on shell user, not of this elevated process. Without a token
// or a block, the map is empty and RC_ExpandUserVariables returns text unchanged.
std::map<std::wstring, std::wstring> RC_ConsoleUserVariables() {
    std::map<std::wstring, std::wstring> vars;
    std::wstring error;
    zq::unique_handle token = Proc_ShellUserToken(error);
    if (!token) return vars;
    void* block = nullptr;
    if (!::CreateEnvironmentBlock(&block, token.get(), FALSE) || !block) return vars;
    // The block is a run of NUL-terminated "name=value" strings that ends with an empty string.
    for (const wchar_t* p = static_cast<const wchar_t*>(block); *p; p += wcslen(p) + 1) {
        const std::wstring entry = p;
        // Searching from index 1 keeps a name that starts with "=" whole instead of splitting it
        // at that first character.
        const size_t eq = entry.find(L'=', 1);
        if (eq == std::wstring::npos) continue;
        // Keys are uppercased, so a later entry whose name differs only in case replaces the
        // earlier one.
        vars[Text_Upper(entry.substr(0, eq))] = entry.substr(eq + 1);
    }
    ::DestroyEnvironmentBlock(block);
    return vars;
}

std::wstring RC_CutAfterExe(const std::wstring& text) {
    // Cuts after the first ".EXE", in any case: "C:\a.exe /x" gives "C:\a.exe". Text without one
    // gives empty, not the input.
    const size_t at = Text_Upper(text).find(L".EXE");
    return at == std::wstring::npos ? std::wstring() : text.substr(0, at + 4);
}

// Turns an icon reference into its file. A bare name without a backslash comes back unchanged.
// "C:\w\shell32.dll,-3" gives "C:\w\shell32.dll". A last component with none of the four
// extensions gives empty.
std::wstring RC_IconFile(const std::wstring& icon) {
    std::wstring result = icon;
    const size_t slash = icon.rfind(L'\\');
    if (slash == std::wstring::npos) return result;
    const std::wstring last = Text_Upper(icon.substr(slash + 1));
    if (!Text_Contains(last, L".DLL") && !Text_Contains(last, L".OCX") && !Text_Contains(last, L".ICO") &&
        !Text_Contains(last, L".EXE"))
        return {};
    if (Text_Contains(last, L".DLL,") || Text_Contains(last, L".OCX,") || Text_Contains(last, L".ICO,") ||
        Text_Contains(last, L".EXE,"))
        result.resize(icon.rfind(L','));
    return result;
}

std::wstring RC_SlowInfoCachePath(const std::vector<BYTE>& data) {
    // Reads a UTF-16LE path stored from offset 28, keeping only the low byte of each unit. The
    // record must be longer than 33 bytes, and byte 30 (the second character) must be ":", so only
    // drive paths are accepted.
    if (data.size() <= 33 || data[30] != ':') return {};
    std::wstring path;
    // Stops at the first zero low byte or at the end of the data.
    for (size_t i = 28; i < data.size() && data[i] != 0; i += 2) path += wchar_t(data[i]);
    return path;
}

std::wstring RC_FirewallRuleApp(const std::wstring& data) {
    // The field name is found in any case, but the value is cut from the original text:
    // "...|App=C:\a.exe|Name=x|" gives "C:\a.exe". A rule without the field gives empty.
    const size_t at = Text_Upper(data).find(L"|APP=");
    if (at == std::wstring::npos) return {};
    const size_t start = at + 5;
    const size_t end = data.find(L'|', start);
    return data.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

// A name holding an embedded NUL would be cut there by the registry calls and so would address a
// different entry.
bool RC_NameAddressable(const std::wstring& name) { return name.find(L'\0') == std::wstring::npos; }

// Paths below the logged-on user's hive under HKEY_USERS are shown as HKEY_CURRENT_USER, which is
// what the user recognises. With prefix "P\" and key "P\Software\X", the text becomes
// "HKEY_CURRENT_USER\Software\X".
std::wstring RC_StatusKeyText(const TTreeData_RC_Finding& finding, const std::wstring& userHivePrefix) {
    std::wstring text = Reg_RootKeyName(finding.DeleteRoot) + L"\\" + finding.DeleteKeyPath;
    if (finding.DeleteRoot == HKEY_USERS && !userHivePrefix.empty()) {
        const std::wstring& path = finding.DeleteKeyPath;
        // rfind with position 0 tests only for a prefix, compared without regard to case.
        if (Text_Upper(path).rfind(Text_Upper(userHivePrefix), 0) == 0) {
            std::wstring rest = path.substr(userHivePrefix.size());
            if (!rest.empty() && rest.front() == L'\\') rest.erase(0, 1);
            text = L"HKEY_CURRENT_USER\\" + rest;
        }
    }
    return text;
}

// ---------------------------------------------------------------- exceptions

std::vector<TRC_Exception> RC_Exceptions_Load(const std::wstring& file) {
    // A missing file gives an empty list, which is not an error.
    std::vector<TRC_Exception> list;
    if (!File_Exists(file)) return list;
    const std::vector<std::wstring> lines = split_lines(read_text_file(file));
    // Records are four lines: kind, root name, key, value name. The test stops before an
    // incomplete final group, so a truncated file loses only its last record.
    for (size_t i = 0; lines.size() - i > 3; i += 4) {
        int32_t kind = 0;
        // An unreadable kind becomes 0, and any kind other than RC_EXCEPTION_KEY is loaded as a
        // value exception.
        if (!Text_ToInt32(Text_Trim(lines[i]), kind)) kind = 0;
        list.push_back({kind == RC_EXCEPTION_KEY ? RC_EXCEPTION_KEY : RC_EXCEPTION_VALUE, lines[i + 1], lines[i + 2],
                        lines[i + 3]});
    }
    return list;
}

// An empty list removes the file instead of writing an empty one; a file that was already gone
// counts as success.
bool RC_Exceptions_Save(const std::wstring& file, const std::vector<TRC_Exception>& list) {
    if (list.empty()) {
        ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        return ::DeleteFileW(file.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    std::wstring text;
    for (const TRC_Exception& e : list)
        text += (e.Kind == RC_EXCEPTION_KEY ? L"1" : L"0") + std::wstring(L"\r\n") + e.RootName + L"\r\n" + e.Key +
                L"\r\n" + e.ValueName + L"\r\n";
    return write_utf8_bom(file, text);
}

bool RC_Exceptions_Match(int kind, const std::wstring& rootName, const std::wstring& key,
                         const std::vector<TRC_Exception>& list, const std::wstring& valueName) {
    // All four fields must be equal, with case mattering, for an exception to match.
    return std::any_of(list.begin(), list.end(), [&](const TRC_Exception& e) {
        return e.Kind == kind && e.RootName == rootName && e.Key == key && e.ValueName == valueName;
    });
}

void RC_Exceptions_AddItem(int kind, const std::wstring& rootName, const std::wstring& key,
                           std::vector<TRC_Exception>& list, const std::wstring& valueName) {
    // No duplicate check: adding the same exception twice stores it twice.
    list.push_back({kind, rootName, key, valueName});
}

TRC_Exception RC_ExceptionOf(const TTreeData_RC_Finding& f) {
    // Only a key-only deletion becomes a key exception. A finding that deletes a value, even
    // together with its key, is recorded as a value exception.
    const int kind = f.DeleteKey && !f.DeleteValue ? RC_EXCEPTION_KEY : RC_EXCEPTION_VALUE;
    return {kind, Reg_RootKeyName(f.DeleteRoot), f.DeleteKeyPath, f.DeleteValueName};
}

// ---------------------------------------------------------------- engine

TRegistryCleaner::TRegistryCleaner()
    : Places(TRC_Places::Default()),
      FixedDrives(Disk_GetFixedDriveLetters()),
      Is64(Reg_Is64BitView()),
      VistaOrLater(App_System().MajorVersion >= 6),
      DrivePresent(drive_present_now),
      UserVariables(RC_ConsoleUserVariables()) {
    std::wstring value;
    // Without ProgramW6432 the 64-bit folder stays empty, and ReplaceProgramFilesVar then returns
    // its input.
    if (Env_GetVariable(L"ProgramW6432", value, false)) ProgramFiles64 = Text_Trim(value);
}

TTreeData_RC_Finding* TRegistryCleaner::AddFinding(const std::wstring& FullPath, const std::wstring& DisplayName,
                                                   const std::wstring& Value, const std::wstring& Key, HKEY Root,
                                                   int32_t Category, int32_t ProblemID, bool checked) {
    // An empty path skips the filter. A path holding any listed fragment, or a wildcard, is never
    // recorded, and the caller gets nullptr and must check for it.
    if (!FullPath.empty()) {
        const std::wstring upper = Text_Upper(FullPath);
        for (const wchar_t* never : {L"\\INCREDIMAIL\\", L"\\VBE\\", L"\\ETRUST", L"\\UMXEVENTCLI.DLL",
                                     L"\\UMXXMLSDP.DLL", L"\\OLE32.DLL", L"?", L"*"})
            if (Text_Contains(upper, never)) return nullptr;
    }
    TTreeData_RC_Finding& f = Findings.emplace_back();
    f.Checked = checked;
    f.DisplayName = DisplayName;
    f.FullPath = FullPath;
    f.Value = Value;
    f.Key = Key;
    f.Root = Root;
    f.Category = Category;
    f.ProblemID = ProblemID;
    // "C:\a\b.dll" gives Folder "C:\a" and Filename "b.dll". A trailing backslash leaves Filename
    // empty, and a path with no backslash leaves both empty.
    if (const size_t slash = FullPath.rfind(L'\\'); slash != std::wstring::npos) {
        if (slash + 1 < FullPath.size()) f.Filename = FullPath.substr(slash + 1);
        f.Folder = FullPath.substr(0, slash);
    }
    return &f;
}

// Linear search that returns the first finding with this problem and delete key, compared exactly;
// nullptr if there is none.
const TTreeData_RC_Finding* TRegistryCleaner::FindFinding(int32_t ProblemID, HKEY root, const std::wstring& key) const {
    for (const TTreeData_RC_Finding& f : Findings)
        if (f.ProblemID == ProblemID && f.DeleteRoot == root && f.DeleteKeyPath == key) return &f;
    return nullptr;
}

const TTreeData_RC_Finding* TRegistryCleaner::FindValueFinding(int32_t ProblemID, HKEY root,
                                                               const std::wstring& valueName,
                                                               const std::wstring& key) const {
    // As FindFinding, but the value name must also match.
    for (const TTreeData_RC_Finding& f : Findings)
        if (f.ProblemID == ProblemID && f.DeleteRoot == root && f.DeleteKeyPath == key &&
            f.DeleteValueName == valueName)
            return &f;
    return nullptr;
}

namespace {

bool file_exists_any_view(const std::wstring& path) {
    // The first test goes through whatever file-system view the process has.
    if (File_Exists(path)) return true;
    // A 32-bit program on 64-bit Windows sees the 32-bit system folder: look again natively.
    if (!Reg_Is64BitView() || !Wow64_IsWow64Process()) return false;
    void* old = nullptr;
    // Redirection is switched off for this thread only around the single attribute query, and
    // restored at once so other file calls keep the usual view.
    if (!Wow64_DisableFsRedirection(old)) return false;
    const DWORD a = ::GetFileAttributesW(path.c_str());
    Wow64_RevertFsRedirection(old);
    // A folder at the path does not count as the file.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

bool TRegistryCleaner::FileExistsOnFixedDrive(const std::wstring& path) const {
    // An empty path counts as existing, so it is never reported missing.
    if (path.empty()) return true;
    const wchar_t letter = Text_Upper(path.substr(0, 1))[0];
    // The drive is the path's first character, so a UNC path ("\\...") is treated as a drive that
    // is not fixed.
    if (FixedDrives.find(letter) == std::wstring::npos) {
        // With OnlyFixedDrives set, paths on other drives are never tested and so never reported.
        if (OnlyFixedDrives) return true;
        // A removable or network drive that is not there now says nothing about its files.
        if (!DrivePresent || !DrivePresent(letter)) return true;
    }
    // A medium removed during the test gives an error code instead of a system dialog.
    TQuietDriveErrors quiet;
    return file_exists_any_view(path);
}

bool TRegistryCleaner::FolderExistsOnFixedDrive(const std::wstring& path) const {
    // User variables are expanded before the process's own, so the logged-on user's folders take
    // precedence.
    std::wstring folder = RC_ExpandUserVariables(path, UserVariables);
    Env_ExpandInPlace(folder);
    // The trailing backslash makes the attribute query look at the folder itself. An empty input
    // turns into "\", which the next line accepts as existing.
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    if (folder == L"\\") return true;
    const wchar_t letter = Text_Upper(folder.substr(0, 1))[0];
    if (FixedDrives.find(letter) == std::wstring::npos) {
        if (OnlyFixedDrives) return true;
        if (!DrivePresent || !DrivePresent(letter)) return true;
    }
    TQuietDriveErrors quiet;
    const DWORD a = ::GetFileAttributesW(folder.c_str());
    // A file with this name is not the folder.
    if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Only "not there" is an answer; an error while testing (access, device) counts as existing.
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

std::wstring TRegistryCleaner::ReplaceProgramFilesVar(const std::wstring& text) const {
    // The swap applies only on 64-bit Vista or later with ProgramW6432 known; otherwise the text
    // is returned unchanged.
    if (!Is64 || !VistaOrLater || ProgramFiles64.empty()) return text;
    static const std::wstring var = L"%PROGRAMFILES%";
    std::wstring upper = Text_Upper(text);
    if (!Text_Contains(upper, var.c_str())) return text;
    std::wstring out = text;
    // upper is kept in step with out, so positions found in one hold in the other. The next search
    // starts after the inserted folder, so a folder name containing the variable is not expanded
    // again.
    for (size_t at = upper.find(var); at != std::wstring::npos; at = upper.find(var, at + ProgramFiles64.size())) {
        out.replace(at, var.size(), ProgramFiles64);
        upper.replace(at, var.size(), Text_Upper(ProgramFiles64));
    }
    // The "@" that marks an indirect resource string is dropped, but only after a replacement
    // happened. "@%ProgramFiles%\x.dll,-1" with ProgramW6432 "D:\P" gives "D:\P\x.dll,-1".
    if (!out.empty() && out.front() == L'@') out.erase(0, 1);
    return out;
}

std::wstring TRegistryCleaner::CleanFilePath(const std::wstring& text) const {
    // User variables are expanded first, so RC_CleanFilePath sees the real path, including any
    // "~1" part.
    return RC_CleanFilePath(RC_ExpandUserVariables(text, UserVariables));
}

bool TRegistryCleaner::IsMissingFile(const std::wstring& cleanedPath) const {
    // Only "X:\" paths can be missing; untestable or relative paths are never reported.
    return RC_IsAbsoluteDrivePath(cleanedPath) && !FileExistsOnFixedDrive(cleanedPath);
}

// ---------------------------------------------------------------- descriptions

TRC_Description TRegistryCleaner::DescribeFinding(const TTreeData_RC_Finding& f) {
    // Where a description's second line comes from: a field of the finding, a fixed subkey name,
    // or nothing.
    enum Second { sEmpty, sFolder, sFullPath, sDetail, sDisplayName, sMissingKey, sInproc32, sToolbox, sInproc };
    struct Row {
        int32_t Id;
        int Icon;
        const std::wstring* Message;
        Second Line2;
    };
    // One row per problem id, giving its icon and its message. Messages are held by pointer, so
    // the table is built once and always shows the current texts.
    static const Row rows[] = {
        {1, 1, &MESSAGE_RC_DESC_GROUP_SHARED, sFolder},
        {2, 2, &MESSAGE_RC_DESC_GROUP_HELP, sFolder},
        {3, 3, &MESSAGE_RC_DESC_GROUP_APPPATH, sFolder},
        {4, 4, &MESSAGE_RC_DESC_GROUP_FONTS, sFolder},
        {5, 5, &MESSAGE_RC_DESC_MEDIA, sFullPath},
        {6, 6, &MESSAGE_RC_DESC_GROUP_STARTMENU, sDetail},
        {7, 8, &MESSAGE_RC_DESC_GROUP_EMPTYOPENWITH, sEmpty},
        {8, 9, &MESSAGE_RC_DESC_USERASSIST, sFullPath},
        {9, 10, &MESSAGE_RC_DESC_GROUP_LOSTMRU, sFolder},
        {10, 10, &MESSAGE_RC_DESC_GROUP_SHARED, sFullPath},
        {11, 20, &MESSAGE_RC_DESC_GROUP_INVALIDOPENWITH, sEmpty},
        {12, 21, &MESSAGE_RC_DESC_GROUP_EMPTYSOFTWAREKEY, sDisplayName},
        {13, 22, &MESSAGE_RC_DESC_GROUP_HELP_ZEROBYTES, sFolder},
        {14, 3, &MESSAGE_RC_DESC_GROUP_APPPATH_EMPTY, sEmpty},
        {15, 23, &MESSAGE_RC_DESC_GROUP_MMC, sFullPath},
        {16, 21, &MESSAGE_RC_DESC_GROUP_EMPTY_UNINSTALLKEY, sDisplayName},
        {17, 0, &MESSAGE_RC_DESC_GROUP_MRU_PAINT, sFullPath},
        {18, 0, &MESSAGE_RC_DESC_GROUP_MRU_WORDPAD, sFullPath},
        {20, 7, &MESSAGE_RC_DESC_GROUP_INSTALLERPATH, sDisplayName},
        {21, 7, &MESSAGE_RC_DESC_GROUP_INSTALLERARP, sFullPath},
        {22, 24, &MESSAGE_RC_DESC_GROUP_UNINSTALLKEYS_INSTALLPATH, sFullPath},
        {30, 11, &MESSAGE_RC_DESC_GROUP_FILEFORMAT2, sFullPath},
        {31, 12, &MESSAGE_RC_DESC_GROUP_FILEFORMAT3, sEmpty},
        {32, 13, &MESSAGE_RC_DESC_GROUP_FILEFORMAT, sMissingKey},
        {33, 14, &MESSAGE_RC_DESC_GROUP_FILEFORMAT4, sFullPath},
        {34, 11, &MESSAGE_RC_DESC_GROUP_FILEFORMAT_APPLICATIONS, sFullPath},
        {40, 16, &MESSAGE_RC_DESC_COMOLE2, sFullPath},
        {41, 15, &MESSAGE_RC_DESC_ICONS, sFullPath},
        {42, 18, &MESSAGE_RC_DESC_GROUP_EMPTYSUBKEY, sInproc32},
        {43, 17, &MESSAGE_RC_DESC_GROUP_EMPTYSUBKEY, sToolbox},
        {44, 18, &MESSAGE_RC_DESC_GROUP_EMPTYSUBKEY, sInproc},
        {46, 19, &MESSAGE_RC_DESC_GROUP_INTERFACE_TYPELIB_INVALID, sDetail},
        {50, 18, &MESSAGE_RC_DESC_GROUP_TYPELIB_EMPTY_HELPDIR, sDetail},
        {51, 19, &MESSAGE_RC_DESC_GROUP_INTERFACE_TYPELIB_INVALID, sDetail},
        {60, 0, &MESSAGE_RC_DESC_GROUP_FIREWALL_RULEWRONG, sFullPath},
    };
    TRC_Description d;
    const Row* row = nullptr;
    // The whole table is scanned, so if an id were listed twice, the last row would win.
    for (const Row& r : rows)
        if (r.Id == f.ProblemID) row = &r;
    // An unknown problem id gives an empty description with default values.
    if (!row) return d;
    d.Icon = row->Icon;
    d.Line1 = *row->Message;
    switch (row->Line2) {
    case sEmpty: break;
    case sFolder: d.Line2 = f.Folder; break;
    case sFullPath: d.Line2 = f.FullPath; break;
    case sDetail: d.Line2 = f.Detail; break;
    case sDisplayName: d.Line2 = f.DisplayName; break;
    case sMissingKey: d.Line2 = f.MissingKey; break;
    case sInproc32: d.Line2 = L"InprocServer32"; break;
    case sToolbox: d.Line2 = L"ToolboxBitmap32"; break;
    case sInproc: d.Line2 = L"InprocServer"; break;
    }
    // "%FullKey" joins the finding's Root and Key, not its delete place.
    std::vector<std::pair<std::wstring, std::wstring>> values = {
        {L"%DisplayName", f.DisplayName}, {L"%FullPath", f.FullPath},     {L"%Filename", f.Filename},
        {L"%Folder", f.Folder},           {L"%Key", f.Key},               {L"%MissingKey", f.MissingKey},
        {L"%FullKey", Reg_RootKeyName(f.Root) + L"\\" + f.Key}};
    // The second line is filled in without "%Value", so a "%Value" there stays literal; only the
    // message line gets it.
    d.Line2 = replace_placeholders(d.Line2, values);
    values.emplace_back(L"%Value", f.Value);
    d.Line1 = replace_placeholders(d.Line1, values);
    return d;
}

// ---------------------------------------------------------------- deletion

bool TRegistryCleaner::RealPlaceOf(HKEY root, const std::wstring& key, const std::wstring* valueName,
                                   HKEY& realRoot, std::wstring& realKey) const {
    // Outside HKEY_CLASSES_ROOT the place is taken as given, and the result is always true.
    realRoot = root;
    realKey = key;
    if (root != HKEY_CLASSES_ROOT) return true;
    // Leading backslashes are dropped so the join below gives one separator; an all-backslash key
    // becomes empty.
    const std::wstring below = key.substr(std::min(key.size(), key.find_first_not_of(L'\\')));
    for (const TRC_Places::ClassesHome& home : Places.ClassesHomes) {
        const std::wstring path = home.Path + L"\\" + below;
        // With a value name, the value must exist in that home; without one, the key must.
        if (valueName ? Reg_ValueExists(home.Root, path, *valueName) : Reg_KeyExists(home.Root, path)) {
            realRoot = home.Root;
            realKey = path;
            return true;
        }
    }
    // Gone everywhere is gone; shown by the merged view from nowhere we know is left alone.
    return valueName ? !Reg_ValueExists(root, key, *valueName) : !Reg_KeyExists(root, key);
}

std::wstring RC_CategoryCaption(int category) {
    namespace rc_set = settings::registry_cleaner;
    // Category 0 is the "all types" caption.
    if (category == 0) return MESSAGE_DC_FILTER_TYP0;
    // The first part with this category supplies the caption: its translated name under
    // "Form_Options" if the language has one, else the built-in caption. An unknown category gives
    // empty.
    for (size_t i = 0; i < std::size(rc_set::Parts); ++i) {
        if (rc_set::PartCategories[i] != category) continue;
        if (const TLang* lang = Lang_Instance()) {
            const std::wstring text = lang->Get_StringW(L"Form_Options", rc_set::Parts[i]->Name);
            if (!text.empty()) return text;
        }
        return rc_set::PartCaptions[i];
    }
    return {};
}

void TRegistryCleaner::Delete(WorkContext& work) {
    // Counted before deletion, because deleted findings stay checked but are no longer visited.
    const uint64_t total = Findings_CountChecked();
    DeleteRegistryFindings(work);
    // Findings that could not go leave no report of their own: the run ends at its total all the same.
    if (total > 0 && !work.StopRequested()) work.Report(total, total);
    // Failures are findings still checked but not deleted, whichever step stopped them.
    failed_ = uint64_t(
        std::count_if(Findings.begin(), Findings.end(), [](const auto& f) { return f.Checked && !f.Deleted; }));
}

// Found counts every finding; deleted counts values and keys actually removed, not entries that
// were already gone.
TCleanerReport TRegistryCleaner::Report() const { return {Findings.size(), uint64_t(ValuesDeleted) + KeysDeleted, failed_}; }

bool TRegistryCleaner::OpenBackup() {
    // Any earlier backup session is dropped first, so a failure leaves neither a session nor a
    // file name.
    backup_.reset();
    BackupFile.clear();
    // An empty folder would name a file in the current folder's root.
    if (BackupsFolder.empty()) return false;
    backup_.emplace(BackupsFolder, L"RC", L"RC_DELETED", L"0");
    // A backup that could not be created leaves the run without one, and DeleteRegistryFindings
    // then deletes nothing.
    if (!*backup_) {
        backup_.reset();
        return false;
    }
    BackupFile = backup_->FileName();
    return true;
}

namespace {

// The key itself is there (a link is, whatever it names); a key that cannot be opened for
// another reason is there all the same.
bool key_itself_exists(HKEY root, const std::wstring& key) {
    HKEY k = nullptr;
    // REG_OPTION_OPEN_LINK opens a symbolic link itself instead of its target. Only "not found"
    // counts as absent; access denied counts as present, so the entry is not marked handled
    // without a try.
    const LONG rc = ::RegOpenKeyExW(root, key.c_str(), REG_OPTION_OPEN_LINK, Reg_ViewAccess(KEY_QUERY_VALUE), &k);
    if (rc == ERROR_SUCCESS) ::RegCloseKey(k);
    return rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND;
}

// The value is there; a value whose key cannot be opened or read for another reason than
// its absence (no access) is there all the same.
bool value_itself_exists(HKEY root, const std::wstring& key, const std::wstring& name) {
    HKEY k = nullptr;
    const LONG rc = ::RegOpenKeyExW(root, key.c_str(), 0, Reg_ViewAccess(KEY_QUERY_VALUE), &k);
    // An open failure other than "not found" counts as present.
    if (rc != ERROR_SUCCESS) return rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND;
    const zq::unique_hkey held(k);
    // With no type or buffer, the query only reports whether the value is there.
    const LONG query = ::RegQueryValueExW(k, name.c_str(), nullptr, nullptr, nullptr, nullptr);
    return query != ERROR_FILE_NOT_FOUND;
}

// The description follows the deletions at most this often: each save is in the backup's
// journal before its entry goes, so the description only has to catch up, and rewriting it
// per entry would cost more than the entry.
constexpr uint64_t kDescribeIntervalMs = 1000;

} // namespace

int TRegistryCleaner::DeleteRegistryFindings(WorkContext& work) {
    // Counters start at zero for every run.
    ValuesDeleted = KeysDeleted = Handled = 0;
    // The backups page lists a backup by its description: it is there before anything is
    // deleted, and its counts catch up with the deletions. Without one nothing is deleted.
    if (!backup_ && !OpenBackup()) return 0;
    // A session opened by the caller is used; otherwise one is opened here. Either way it is
    // closed and dropped at the end.
    TRegistryBackupSession& backup = *backup_;
    int result = 0;
    uint64_t done = 0;
    const uint64_t total = Findings_CountChecked();
    // Marks a finding done, whether it was removed now or was already gone. A finding flagged for
    // both value and key can pass here twice and then counts twice in Handled and in the result.
    const auto handled = [&](TTreeData_RC_Finding& f) {
        ++Handled;
        f.Deleted = true;
        ++result;
    };
    // The description counts what the backup holds: the entries this run saved (an entry
    // someone else removed meanwhile is not in it; one saved whose deletion then failed is).
    const auto held = [&] { return static_cast<uint32_t>(backup.SavedKeys() + backup.SavedValues()); };
    uint32_t described = 0;
    uint64_t describedAt = ::GetTickCount64();
    // Flushes first, so the count written never runs ahead of what the backup file holds.
    const auto describe = [&] {
        backup.Flush();
        described = held();
        backup.Describe(L"RC_DELETED", std::to_wstring(described));
        describedAt = ::GetTickCount64();
    };
    for (TTreeData_RC_Finding& f : Findings) {
        // A stop request ends the loop; findings not reached stay checked and undeleted and count
        // as failed in Delete.
        if (!work.Step()) break;
        // Findings deleted earlier are skipped before the progress report, so done can stay below
        // total, which is why Delete reports the total at the end.
        if (!f.Checked || f.Deleted) continue;
        // A name the registry functions would cut at its NUL names another entry: never touched.
        const bool addressable = RC_NameAddressable(f.DeleteKeyPath) && RC_NameAddressable(f.DeleteValueName) &&
                                 f.DeleteRoot && f.DeleteKeyPath.find_first_not_of(L'\\') != std::wstring::npos;
        HKEY root = nullptr;
        std::wstring key;
        // false here means the merged view shows the value but no known classes home holds it, so
        // it is left alone and stays undeleted.
        if (f.DeleteValue && addressable &&
            !RealPlaceOf(f.DeleteRoot, f.DeleteKeyPath, &f.DeleteValueName, root, key)) {
            DebugLine(L"ValueToBackup=false ; " + f.DeleteKeyPath + L" ; Value=" + f.DeleteValueName);
        } else if (f.DeleteValue && addressable) {
            // A value already gone counts as handled but not as deleted.
            if (!value_itself_exists(root, key, f.DeleteValueName)) {
                handled(f);
            } else if (backup.SaveValue(root, key, f.DeleteValueName)) {
                bool ok = Reg_DeleteValue(root, key, f.DeleteValueName);
                // Only the default value (empty name) gets the fallback; it is emptied instead of
                // removed.
                if (!ok && f.DeleteValueName.empty()) {
                    // Some default values cannot be removed; an empty one says nothing either.
                    ok = Reg_WriteString(root, key, L"", L"");
                    DebugLine(L"DeleteValue=false ; " + key + L" ; Value=" + f.DeleteValueName);
                }
                if (ok) {
                    ++ValuesDeleted;
                    handled(f);
                }
            } else {
                DebugLine(L"ValueToBackup=false ; " + key + L" ; Value=" + f.DeleteValueName);
            }
        }
        // RealPlaceOf runs again for the key, overwriting root and key from the value step.
        if (f.DeleteKey && addressable && !RealPlaceOf(f.DeleteRoot, f.DeleteKeyPath, nullptr, root, key)) {
            DebugLine(L"KeyToBackup=false ; " + f.DeleteKeyPath);
        } else if (f.DeleteKey && addressable) {
            // Leading backslashes are stripped before the key is opened, saved and deleted.
            const std::wstring path = key.substr(std::min(key.size(), key.find_first_not_of(L'\\')));
            // A link is asked about itself: one whose target went with an earlier finding is
            // still there, and the backup refuses it (a .reg file cannot make a link again).
            if (!key_itself_exists(root, path)) {
                handled(f);
            } else if (!backup.SaveKey(root, path)) {
                DebugLine(L"KeyToBackup=false ; " + key);
            } else if (Reg_DeleteKey(root, path)) {  // true only when the key itself is gone
                ++KeysDeleted;
                handled(f);
            } else {
                DebugLine(L"DeleteKey=false ; " + key);
            }
        }
        // Each visited finding advances progress by one, whatever its outcome.
        work.Report(++done, total);
        // The description is rewritten only when the saved count changed, and at most once per
        // interval.
        if (held() != described && ::GetTickCount64() - describedAt >= kDescribeIntervalMs) describe();
    }
    // A last update makes the description match the backup's final contents.
    if (held() != described) describe();
    // A description of a backup that holds nothing goes again.
    backup.Close();
    backup_.reset();
    // The result counts handled passes; see the handled lambda for findings flagged twice.
    return result;
}

void TRegistryCleaner::Findings_RemoveDeleted() {
    // Removes findings marked deleted by a run, so the list shows what is left.
    std::erase_if(Findings, [](const TTreeData_RC_Finding& f) { return f.Deleted; });
}

uint32_t TRegistryCleaner::Findings_CountByCategory(int32_t category) const {
    return uint32_t(std::count_if(Findings.begin(), Findings.end(),
                                  [category](const TTreeData_RC_Finding& f) { return f.Category == category; }));
}

uint32_t TRegistryCleaner::Findings_CountCheckedByCategory(int32_t category) const {
    return uint32_t(std::count_if(Findings.begin(), Findings.end(), [category](const TTreeData_RC_Finding& f) {
        return f.Category == category && f.Checked;
    }));
}

uint32_t TRegistryCleaner::Findings_CountChecked() const {
    return uint32_t(
        std::count_if(Findings.begin(), Findings.end(), [](const TTreeData_RC_Finding& f) { return f.Checked; }));
}

// Returns how many findings were removed. Each finding is turned into the exception it would
// create, so exceptions added from findings match exactly.
int TRegistryCleaner::ApplyExceptions(const std::vector<TRC_Exception>& exceptions) {
    if (exceptions.empty()) return 0;
    const size_t before = Findings.size();
    std::erase_if(Findings, [&](const TTreeData_RC_Finding& f) {
        const TRC_Exception e = RC_ExceptionOf(f);
        return RC_Exceptions_Match(e.Kind, e.RootName, e.Key, exceptions, e.ValueName);
    });
    return int(before - Findings.size());
}

void TRegistryCleaner::Findings_ApplyFilter(int32_t category, const std::wstring& text) {
    const std::wstring upper = Text_Upper(text);
    for (TTreeData_RC_Finding& f : Findings) {
        // A category of 0 or less shows every category. The flag is reset for every finding, so an
        // earlier filter leaves no trace.
        f.Visible = category <= 0 || f.Category == category;
        if (!f.Visible || upper.empty()) continue;
        const auto holds = [&](const std::wstring& field) {
            // The length test skips fields too short to hold the text before uppercasing them.
            // Matching ignores case.
            return field.size() >= upper.size() && Text_Contains(Text_Upper(field), upper.c_str());
        };
        f.Visible = holds(f.FullPath) || holds(f.DisplayName) || holds(f.Key);
    }
}

// ---------------------------------------------------------------- report

std::wstring TRegistryCleaner::Report_Text(TDateTime created) const {
    // No findings gives no text, which Report_Write turns into deleting the report.
    if (Findings.empty()) return {};
    std::wstring text = L"Report created: " + short_date_long_time(created) + L"\r\n";
    text += L"Entries found: " + std::to_wstring(Findings.size()) + L"\r\n\r\n";
    int n = 0;
    for (const TTreeData_RC_Finding& f : Findings) {
        std::wstring number = std::to_wstring(++n);
        // Numbers are padded to four digits: 7 gives "0007", and 12345 stays as it is.
        if (number.size() < 4) number.insert(0, 4 - number.size(), L'0');
        const TRC_Description d = DescribeFinding(f);
        std::wstring line = L"#" + number + L" " + d.Line1 + L" " + d.Line2;
        const std::wstring where = Reg_RootKeyName(f.DeleteRoot) + L"\\" + f.DeleteKeyPath;
        // A finding flagged for both key and value is reported as a key deletion.
        if (f.DeleteKey) line += L" <Typ=" + std::to_wstring(f.ProblemID) + L" Delete key " + where + L">";
        else if (f.DeleteValue)
            line += L" <Typ=" + std::to_wstring(f.ProblemID) + L" Delete value \"" + f.DeleteValueName + L"\" in " +
                    where + L">";
        text += line + L"\r\n";
    }
    return text;
}

bool TRegistryCleaner::Report_Write(const std::wstring& file, TDateTime created) const {
    // A read-only report of an earlier search does not stop this one, nor stands in for it.
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    const std::wstring text = Report_Text(created);
    if (text.empty()) {
        ::DeleteFileW(file.c_str());
        return false;
    }
    return write_utf8_bom(file, text);
}
