// The drive cleaner's scans, exceptions, deletion and report.
#include "nogui_DC.h"

#include "ProjectMessages.h"

#include "UndeleteDLL.h"
#include "debug_output.h"
#include "file_security.h"
#include "global.h"
#include "text_helpers.h"
#include "vurn_INI.h"
#include "vurn_REG.h"
#include "vurn_Utils.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "vLang3.h"
#include "work_context.h"

#include <shlobj.h>

#include <algorithm>
#include <optional>

namespace {

std::wstring with_separator(const std::wstring& folder) {
    // An empty folder stays empty rather than becoming a bare "\".
    if (folder.empty() || folder.back() == L'\\') return folder;
    return folder + L"\\";
}

std::wstring without_separator(std::wstring folder) {
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    return folder;
}

bool same_folder(const std::wstring& a, const std::wstring& b) {
    // Folders are equal when they match without regard to case or trailing backslashes, so
    // "c:\temp\" equals "C:\Temp".
    return Text_CompareOrdinalNoCase(without_separator(a), without_separator(b)) == 0;
}

bool contains(const std::vector<std::wstring>& list, const std::wstring& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

std::wstring environment(const wchar_t* name) {
    std::wstring value;
    // Returns whatever Env_GetVariable writes into value.
    Env_GetVariable(name, value, true);
    return value;
}

// Lines of a plain text list; blank lines are left out, as an empty exception would match
// every folder. A byte-order mark says UTF-8 or UTF-16; a file without one is taken in
// the system's ANSI code page, as lists of earlier versions were written.
std::vector<std::wstring> read_list(const std::wstring& file) {
    std::vector<std::wstring> lines;
    // A missing or unreadable file gives an empty list.
    if (!File_Exists(file) || !Lang_ReadTextLines(file, lines)) return {};
    // Only blank or whitespace-only lines are dropped; the lines that are kept are not trimmed.
    std::erase_if(lines, [](const std::wstring& line) { return Text_Trim(line).empty(); });
    return lines;
}

bool write_ansi(const std::wstring& file, const std::wstring& text) {
    // Used only for the text report.
    const std::string bytes = Text_ToAnsiCodePage(text);
    return File_WriteReplacing(file, bytes.data(), bytes.size());
}

// UTF-8 with its byte-order mark keeps every character of a path, which the ANSI code page
// cannot; the list is replaced through a temp file, so a failed write leaves the old one.
bool write_list(const std::wstring& file, const std::vector<std::wstring>& lines) {
    std::wstring text;
    // Each line ends with CR LF, so an empty list is written as the mark alone.
    for (const auto& line : lines) text += line + L"\r\n";
    std::string bytes = "\xEF\xBB\xBF";
    if (!text.empty()) {
        // The first call, with no buffer, asks for the size in bytes; a result of zero or less
        // means the text cannot be converted, and nothing is written.
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                            nullptr, nullptr);
        if (n <= 0) return false;
        // The buffer is resized so the mark stays in front and the converted bytes follow it.
        bytes.resize(3 + static_cast<size_t>(n));
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data() + 3, n, nullptr,
                              nullptr);
    }
    return File_WriteReplacing(file, bytes.data(), bytes.size());
}

bool wow64_system32(const std::wstring& path) {
    return Text_Upper(path).find(L"\\SYSTEM32\\") != std::wstring::npos && Wow64_IsWow64Process();
}

// The file system's redirection of the 32-bit view is off for paths into System32, so a
// 32-bit program reaches the native folder there.
class System32Access {
public:
    explicit System32Access(const std::wstring& path) {
        // The optional holds the scoped guard for as long as this object lives; when the path
        // needs no redirection change, nothing is held.
        if (wow64_system32(path)) off_.emplace();
    }
    bool Active() const { return off_.has_value(); }

private:
    std::optional<ScopedFsRedirectionOff> off_;
};

std::wstring local_time_text(TDateTime value) {
    SYSTEMTIME st;
    // If the time cannot be converted, the whole text is empty.
    if (!DateTime_ToSystemTime(value, st)) return {};
    wchar_t buf[128];
    const int n = ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, buf, 128);
    // The count includes the terminating null, so n - 1 characters are taken; a count of 1 or less
    // leaves only the date.
    const std::wstring time = n > 1 ? std::wstring(buf, static_cast<size_t>(n - 1)) : std::wstring();
    return DateTime_ToShortDateText(value) + L" " + time;
}

// Whole minutes between a file's last write and now (UTC), both in local time; false when
// a time cannot be read or converted. Both times keep the file system's full precision: a
// "now" cut to whole milliseconds made a file written exactly N minutes ago N-1 minutes
// old whenever the scan ran within the same millisecond.
bool minutes_since_write(const std::wstring& path, const FILETIME& utcNow, uint64_t& minutes) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d)) return false;
    FILETIME written{}, now{};
    if (!::FileTimeToLocalFileTime(&d.ftLastWriteTime, &written) || !::FileTimeToLocalFileTime(&utcNow, &now))
        return false;
    // FILETIME counts 100-nanosecond ticks, put together from its two 32-bit halves.
    const auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    const uint64_t a = ticks(written), b = ticks(now);
    // A minute is 60 × 10,000,000 ticks. The difference is absolute, so a write time in the future
    // counts as well. For example, 90 seconds is 900,000,000 ticks, which gives 1 minute.
    minutes = (a > b ? a - b : b - a) / 600000000ull;
    return true;
}

// One character upper-cased by the system's table (the character form of CharUpperW).
wchar_t upper_char(wchar_t c) {
    // CharUpperW treats a pointer whose high word is zero as a single character and returns it
    // converted in the same way.
    const LPWSTR as_pointer = reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(c));
    return static_cast<wchar_t>(reinterpret_cast<ULONG_PTR>(::CharUpperW(as_pointer)));
}

// A hash of the path without regard to case, computed without a copy of it: the index of
// results is asked for every file a scan meets, and each copy is an allocation.
uint64_t path_key(const std::wstring& path) {
    // Equal paths in any case give equal keys; different paths can still collide, which is why
    // listed() compares the full path after the keys match.
    uint64_t h = 1469598103934665603ull;
    for (wchar_t c : path) {
        // ASCII letters are upper-cased directly; only characters from 0x80 up call into the
        // system.
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - (L'a' - L'A'));
        else if (c >= 0x80) c = upper_char(c);
        // Each character is mixed in by an xor followed by a multiplication.
        h = (h ^ static_cast<uint64_t>(c)) * 1099511628211ull;
    }
    return h;
}

// What the undelete engine's progress callback gets as its user value.
struct ManualScanProgress {
    // Read by ManualScan_ProgressCallback through the engine's user value; it must outlive the
    // engine's scan.
    WorkContext* Work = nullptr;
    std::wstring Root;
    // Where the drive's progress lies in a whole search (Total 0: the drive alone).
    uint64_t Base = 0, Total = 0;
};

} // namespace

// ---------------------------------------------------------------- records

std::wstring_view TTreeData_DC_File::FileName() const {
    // A path with no backslash is taken as the whole file name.
    const size_t slash = FullPath.rfind(L'\\');
    return std::wstring_view(FullPath).substr(slash == std::wstring::npos ? 0 : slash + 1);
}

std::wstring_view TTreeData_DC_File::Folder() const {
    const size_t slash = FullPath.rfind(L'\\');
    // The folder keeps its trailing backslash: "C:\A\b.txt" gives "C:\A\".
    return slash == std::wstring::npos ? std::wstring_view() : std::wstring_view(FullPath).substr(0, slash + 1);
}

std::wstring_view TTreeData_DC_File::Extension() const {
    const std::wstring_view name = FileName();
    const size_t dot = name.rfind(L'.');
    // A name with its only dot at the start, such as ".profile", has no extension; "a.tar.gz"
    // gives "gz".
    return dot == std::wstring_view::npos || dot < 1 ? std::wstring_view() : name.substr(dot + 1);
}

const std::wstring& TTreeData_DC_File::RootFolder() const {
    // The static empty string lets a reference be returned even when Root is null.
    static const std::wstring none;
    return Root ? *Root : none;
}

// The undelete engine asks through this whether to stop and reports its progress.
int32_t WINAPI ManualScan_ProgressCallback(int32_t kind, int32_t, int32_t value, void* userData) {
    auto* progress = static_cast<ManualScanProgress*>(userData);
    // With no progress data, the engine is answered as if it should go on.
    if (!progress || !progress->Work) return Undelete_ProgressAnswer(kind, false);
    // No exception may travel back into the engine.
    try {
        WorkContext& work = *progress->Work;
        bool stop = false;
        // Both kinds poll work.Step(), and the scan stops when Step returns false.
        if (kind == UNDELETE_PROGRESS_ASKSTOP || kind == UNDELETE_PROGRESS_POSITION) stop = !work.Step();
        if (kind == UNDELETE_PROGRESS_POSITION) {
            // The engine's position is clamped to 0 to UNDELETE_PROGRESS_MAX. With Total 0 the
            // drive is reported on its own; otherwise its share is offset by Base. For example,
            // with Base 2·MAX, half a drive gives 2.5·MAX of Total.
            const auto done = static_cast<uint64_t>(std::clamp(value, 0, UNDELETE_PROGRESS_MAX));
            if (progress->Total == 0) work.Report(done, UNDELETE_PROGRESS_MAX, progress->Root);
            else work.Report(progress->Base + done, progress->Total, progress->Root);
        }
        return Undelete_ProgressAnswer(kind, stop);
    } catch (...) {
        // Any exception is answered with -1 instead of being thrown back through the callback.
        return -1;
    }
}

// ---------------------------------------------------------------- places and helpers

TDriveCleanerPlaces TDriveCleanerPlaces::Default() {
    const AppSystemInfo& sys = App_System();
    TDriveCleanerPlaces p;
    const std::wstring data = sys.ProgramFolder + L"\\data\\";
    p.DefinitionsFile = data + L"dc.ini";
    p.FileExceptionsFile = data + L"DC-Files2.txt";
    p.FolderExceptionsFile = data + L"DC-Folders2.txt";
    p.ReportFile = sys.ProgramFolder + L"\\DC_export.txt";
    p.UndeleteFolder = sys.ProgramFolder;
    p.TypesKey = std::wstring(OPTIONS_KEY) + L"\\dc-types";
    p.LocalAppData = Os_LocalAppDataFolder();
    p.RoamingAppData = with_separator(Os_SpecialFolderPath(nullptr, CSIDL_APPDATA));
    p.WindowsFolder = sys.WindowsFolder;
    p.SystemFolder = sys.SystemFolder;
    p.WindowsTempFolder = sys.WindowsTempFolder;
    p.UserTempFolder = sys.UserTempFolder;
    // ProgramData is read only when the major version is 6 or higher; otherwise it stays empty,
    // and the ID 21 scan then skips its ProgramData candidates.
    if (sys.MajorVersion >= 6) p.ProgramData = environment(L"ProgramData");
    p.TempVariable = environment(L"TEMP");
    p.TmpVariable = environment(L"TMP");
    return p;
}

int List_IndexOfNoCase(const std::wstring& text, const std::vector<std::wstring>& list) {
    // Returns the index of the first entry that matches without regard to case, or -1 if none
    // does.
    for (size_t i = 0; i < list.size(); ++i)
        if (Text_CompareOrdinalNoCase(list[i], text) == 0) return static_cast<int>(i);
    return -1;
}

std::wstring Os_LocalAppDataFolder() {
    const std::wstring folder = Os_SpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA);
    return with_separator(folder);
}

std::wstring DC_TypeCaption(const TTreeData_DC_Type& type) {
    // Untranslated types are shown under their INI section name.
    if (!type.Translate) return type.SectionName;
    switch (type.ID) {
    case 1: return MESSAGE_DC_FILTER_ID_1_BM8;
    case 2: return MESSAGE_DC_FILTER_ID_2_BM8;
    case 3: return MESSAGE_DC_FILTER_ID_3_BM8;
    case 4: return MESSAGE_DC_FILTER_ID_4_BM8;
    case 5: return MESSAGE_DC_FILTER_ID_5_BM8;
    case 7: return MESSAGE_DC_FILTER_ID_7_BM8;
    case 8: return MESSAGE_DC_FILTER_ID_8_BM8;
    case 9: return MESSAGE_DC_FILTER_ID_9_BM8;
    case 10: return MESSAGE_DC_FILTER_ID_10_BM8;
    case 11: return MESSAGE_DC_FILTER_ID_11_BM8;
    case 12: return MESSAGE_DC_FILTER_ID_12_BM8;
    case 20: return MESSAGE_DC_FILTER_ID_20_BM8;
    case 21: return MESSAGE_DC_FILTER_ID_21_BM10;
    default: break;
    }
    // A type the program does not know by its ID is named by the language file, so that
    // definitions shipped later need no new program to speak the user's language.
    if (const TLang* lang = Lang_Instance()) {
        // For example, ID 30 is looked up as MESSAGE_DC_FILTER_ID_30_BM8; an empty answer falls
        // back to the section name.
        const std::wstring name =
            lang->Get_StringW(L"MESSAGES", L"MESSAGE_DC_FILTER_ID_" + std::to_wstring(type.ID) + L"_BM8");
        if (!name.empty()) return name;
    }
    return type.SectionName;
}

TDC_ManualPatterns ManualPatterns_FromOptions(const TDC_Options& options) {
    TDC_ManualPatterns p;
    // The patterns are written in upper case because TestManualFile compares them with upper-cased
    // names and paths.
    if (options.FormatTmp) p.TmpPatterns = {L"*.TMP", L"*._MP", L"*.~MP"};
    if (options.FormatBackup) p.BackupPatterns = {L"*.OLD", L"*.1ST", L"*.BAK", L"*.WBK"};
    if (options.FormatBackup2) p.Backup2Patterns = {L"*.??~", L"*.~*", L"*~.*"};
    if (options.FormatThumbsDB) p.ThumbsPatterns = {L"THUMBS.DB"};
    if (options.FormatUseless) p.UselessPatterns = {L"MSCREATE.DIR", L"*.$$$"};
    // User filters are upper-cased for the same comparison.
    for (const auto& filter : options.UserFilters) p.UserPatterns.push_back(Text_Upper(filter));
    return p;
}

int Patterns_Match(const std::wstring& name, const std::wstring& path, const std::vector<std::wstring>& patterns) {
    for (size_t i = 0; i < patterns.size(); ++i) {
        const std::wstring& p = patterns[i];
        // An empty pattern ends the search of its group with no match, so any patterns after it in
        // that group are never tried.
        if (p.empty()) return -1;
        // Only a pattern starting with "*" is matched as a wildcard, against the file name; any
        // other pattern must equal the name or the full path exactly. For example, "THUMBS.DB"
        // matches by name, while "A*.TMP" matches only a file literally named that.
        if ((p[0] == L'*' && Text_MatchWildcard(name, p)) || p == name || p == path) return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------------------- engine

TDriveCleaner::TDriveCleaner() : Places(TDriveCleanerPlaces::Default()) {}

TDriveCleaner::~TDriveCleaner() = default;

int TDriveCleaner::Types_Load(std::vector<TTreeData_DC_Type>& types) const {
    return Types_LoadFromIni(types, Places.DefinitionsFile, Places.TypesKey, Places.TypesRoot);
}

int TDriveCleaner::Types_LoadFromIni(std::vector<TTreeData_DC_Type>& types, const std::wstring& file,
                                     const std::wstring& key, HKEY root) const {
    types.clear();
    // With no file, types is left empty and 0 is returned.
    if (!File_Exists(file)) return 0;
    // Definitions of an older format are not read at all: as if there were none.
    if (!Ini_SectionExists(file, L"ThisINI") || Ini_ReadInteger(file, L"ThisINI", L"MinVersion") < DC_DEFINITIONS_MIN_VERSION)
        return 0;
    for (const std::wstring& section : Ini_ReadSections(file)) {
        const int32_t id = Ini_ReadInteger(file, section, L"ID");
        // Sections with a blank name or an ID that is not positive are skipped, so Index counts
        // only the kept types, starting at 1.
        if (Text_Trim(section).empty() || id <= 0) continue;
        TTreeData_DC_Type t;
        const std::wstring valueName = std::to_wstring(id);
        // A type is checked unless the registry holds a value named after its ID that equals 0;
        // for example, a value "7" = 0 unchecks type 7.
        t.Checked = !(Reg_ValueExists(root, key, valueName) && Reg_ReadInteger(root, key, valueName) == 0);
        t.SectionName = section;
        t.ID = id;
        t.Translate = Ini_ReadInteger(file, section, L"Translate") == 1;
        t.Index = static_cast<int32_t>(types.size()) + 1;
        t.Hardcoded = Ini_ReadInteger(file, section, L"Hardcoded") == 1;
        // Hardcoded types read no entries. Otherwise Dir1/Filter1, Dir2/Filter2 and so on are read
        // until the first pair with an empty part, so with Dir3 missing, Dir4 is never read.
        for (int n = 1; !t.Hardcoded; ++n) {
            const std::wstring num = std::to_wstring(n);
            const std::wstring dir = Ini_ReadString(file, section, L"Dir" + num);
            const std::wstring filter = Ini_ReadString(file, section, L"Filter" + num);
            if (dir.empty() || filter.empty()) break;
            // The five per-entry vectors are kept the same length and indexed by entry.
            const size_t at = static_cast<size_t>(n - 1);
            t.Dirs.resize(at + 1);
            t.Filters.resize(at + 1);
            t.Recurse.resize(at + 1);
            t.RemoveEmptySubDirs.resize(at + 1);
            t.DontAddTo_ManualScan_IgnoreThisFolders.resize(at + 1);
            t.Dirs[at] = dir;
            t.Filters[at] = filter;
            t.Recurse[at] = Ini_ReadInteger(file, section, L"Recurse" + num) == 1;
            t.RemoveEmptySubDirs[at] = Ini_ReadInteger(file, section, L"RemoveEmptySubDirs" + num) == 1;
            t.DontAddTo_ManualScan_IgnoreThisFolders[at] =
                Ini_ReadInteger(file, section, L"DontAddTo_ManualScan_IgnoreThisFolders" + num) == 1;
        }
        // The temp type also scans %TEMP% and %TMP% when they differ from the known temp folders
        // and from each other. For example, if TEMP equals the user temp folder and TMP is C:\Tmp,
        // only C:\Tmp is added.
        if (id == DC_TYPE_TEMP) {
            const std::wstring& temp = Places.TempVariable;
            const std::wstring& tmp = Places.TmpVariable;
            DebugLine(L"*%TEMP% = " + temp);
            DebugLine(L"*%TMP% = " + tmp);
            DebugLine(Places.WindowsTempFolder);
            DebugLine(Places.UserTempFolder);
            const auto append = [&t](const std::wstring& folder) {
                t.Dirs.push_back(folder);
                t.Filters.push_back(L"*.*");
                t.Recurse.push_back(true);
                t.RemoveEmptySubDirs.push_back(true);
                t.DontAddTo_ManualScan_IgnoreThisFolders.push_back(false);
            };
            const auto known = [this](const std::wstring& folder) {
                return same_folder(folder, Places.WindowsTempFolder) || same_folder(folder, Places.UserTempFolder);
            };
            if (!temp.empty() && !known(temp)) append(temp);
            if (!tmp.empty() && !same_folder(tmp, temp) && !known(tmp)) append(tmp);
        }
        types.push_back(std::move(t));
    }
    return static_cast<int>(types.size());
}

void TDriveCleaner::Types_SaveCheckStates(const std::vector<TTreeData_DC_Type>& types, HKEY root,
                                          const std::wstring& key) const {
    // The key is emptied first so that IDs no longer defined leave no stale value. Hardcoded types
    // get no value and therefore load as checked.
    Reg_DeleteKey(root, key);
    for (const auto& t : types)
        if (!t.Hardcoded) Reg_WriteInteger(root, key, std::to_wstring(t.ID), t.Checked ? 1 : 0);
}

void TDriveCleaner::Exceptions_LoadFromFiles(const std::wstring& fileExceptions, const std::wstring& folderExceptions) {
    FileExceptions = read_list(fileExceptions);
    FolderExceptions = read_list(folderExceptions);
}

std::vector<std::wstring> DC_ReadExceptionList(const std::wstring& file) { return read_list(file); }

bool DC_WriteExceptionList(const std::wstring& file, const std::vector<std::wstring>& lines) {
    return write_list(file, lines);
}

bool TDriveCleaner::Exceptions_SaveToFiles(const std::wstring& fileExceptions,
                                           const std::wstring& folderExceptions) const {
    // Both lists are written even when the first write fails; the result is true only if both
    // succeed.
    const bool files = write_list(fileExceptions, FileExceptions);
    const bool folders = write_list(folderExceptions, FolderExceptions);
    return files && folders;
}

bool TDriveCleaner::Exceptions_AddUnique(const std::wstring& text, std::vector<std::wstring>& list) {
    // Blank text, or text already in the list in any case, is rejected; accepted text is stored
    // untrimmed.
    if (Text_Trim(text).empty() || List_IndexOfNoCase(text, list) >= 0) return false;
    list.push_back(text);
    return true;
}

std::vector<TDC_ExceptionItem> TDriveCleaner::Exceptions_ToItems() const {
    std::vector<TDC_ExceptionItem> items;
    for (const auto& f : FileExceptions) items.push_back({f, true});
    for (const auto& f : FolderExceptions) items.push_back({f, false});
    // The sort is stable and file entries are pushed first, so for equal text the file entry comes
    // before the folder entry.
    std::stable_sort(items.begin(), items.end(), [](const TDC_ExceptionItem& a, const TDC_ExceptionItem& b) {
        return Text_CompareOrdinalNoCase(a.Text, b.Text) < 0;
    });
    return items;
}

void TDriveCleaner::Exceptions_FromItems(const std::vector<TDC_ExceptionItem>& items) {
    FileExceptions.clear();
    FolderExceptions.clear();
    // Rebuilt through Exceptions_AddUnique, so blanks and duplicates within each kind are dropped.
    for (const auto& item : items) Exceptions_AddUnique(item.Text, item.IsFile ? FileExceptions : FolderExceptions);
}

void TDriveCleaner::Exceptions_Prepare() {
    // The upper-case copies are what the scans compare against; Exceptions_Prepare must run before
    // a scan or before exceptions are applied.
    FileExceptionsUpper.clear();
    FolderExceptionsUpper.clear();
    for (const auto& f : FileExceptions) FileExceptionsUpper.push_back(Text_Upper(f));
    for (const auto& f : FolderExceptions)
        if (!f.empty()) FolderExceptionsUpper.push_back(Text_Upper(f));
}

bool TDriveCleaner::FolderAllowed(const std::wstring& folder) const {
    if (FolderExceptionsUpper.empty()) return true;
    // Asked for every folder a walk enters: without exceptions there is nothing to upper-case.
    if (FolderExceptionsUpper.empty()) return true;
    // The test is a substring test on upper-cased text: an exception "\CACHE\" excludes any folder
    // whose path contains it, such as "C:\APP\CACHE\X\".
    const std::wstring upper = Text_Upper(folder);
    for (const auto& e : FolderExceptionsUpper)
        if (!e.empty() && upper.find(e) != std::wstring::npos) return false;
    return true;
}

void TDriveCleaner::Exceptions_ApplyToResults() {
    // The exceptions are prepared again because they may have changed since the scan. Only checked
    // records are looked at, and a matching record is unchecked, not removed.
    Exceptions_Prepare();
    for (auto& r : Results) {
        if (!r.Checked) continue;
        const std::wstring folder(r.Folder());
        if (contains(FileExceptionsUpper, Text_Upper(std::wstring(r.FileName()))) ||
            contains(FileExceptionsUpper, Text_Upper(r.FullPath)) || !FolderAllowed(folder) ||
            !FolderAllowed(folder + L"\\"))
            r.Checked = false;
    }
}

std::wstring TDriveCleaner::ExpandPathVariables(const std::wstring& text) const {
    std::wstring out = text;
    // Environment variables are expanded first; the program's own names below are then replaced
    // without regard to case.
    Env_ExpandInPlace(out);
    const std::wstring windows = without_separator(Places.WindowsFolder);
    struct Variable {
        const wchar_t* Name;
        std::wstring Value;
        size_t ShortestUnusable;  // a value this long or shorter cannot be right
    };
    const Variable variables[] = {
        {L"%LOCALAPPDATA%", without_separator(Places.LocalAppData), 3},
        {L"%APPDATA%", without_separator(Places.RoamingAppData), 3},
        {L"%WINDIR%", windows, 3},
        {L"%SYSDIR%", without_separator(Places.SystemFolder), 3},
        {L"%ROOTDRIVE%", windows.empty() ? L":" : windows.substr(0, 1) + L":", 1},
        {L"%TEMPDIR_ALL%", without_separator(Places.WindowsTempFolder), 3},
        {L"%TEMPDIR_USER%", without_separator(Places.UserTempFolder), 3},
    };
    for (const auto& v : variables) {
        if (Text_Upper(out).find(v.Name) == std::wstring::npos) continue;
        // A value too short to be right makes the whole result empty, and callers then skip the
        // entry. For example, a Windows folder of "C:\" stays 3 characters long after trimming, so
        // %WINDIR% gives nothing; %ROOTDRIVE% is ":" (1 character) when the Windows folder is
        // unknown.
        if (v.Value.size() <= v.ShortestUnusable) return {};
        out = Text_ReplaceNoCase(out, v.Name, v.Value);
    }
    return out;
}

// ---------------------------------------------------------------- type scan

void TDriveCleaner::Results_Clear() {
    Results.clear();
    // Results, the failure count and the index are reset together, so the index stays aligned with
    // Results.
    failed_ = 0;
    pathIndex_.Clear();
}

void TDriveCleaner::PathIndex::Clear() {
    // The arrays keep their room: the next scan finds about as many files.
    Keys.clear();
    Next.clear();
    std::fill(Buckets.begin(), Buckets.end(), 0u);
}

void TDriveCleaner::PathIndex::Add(uint64_t key) {
    // The table grows once the number of entries reaches the number of buckets. Sizes are powers
    // of two (1024, 2048, …) so the mask can pick a bucket, and every existing entry is relinked
    // into the new table.
    if (Keys.size() >= Buckets.size()) {
        // Rebuilt at twice the size, so no chain grows longer than a few entries.
        Buckets.assign(std::max<size_t>(1024, Buckets.size() * 2), 0u);
        const size_t mask = Buckets.size() - 1;
        for (size_t i = 0; i < Keys.size(); ++i) {
            uint32_t& head = Buckets[Keys[i] & mask];
            Next[i] = head;
            head = static_cast<uint32_t>(i + 1);
        }
    }
    uint32_t& head = Buckets[key & (Buckets.size() - 1)];
    Keys.push_back(key);
    Next.push_back(head);
    // The new entry's 1-based position becomes the head of its chain.
    head = static_cast<uint32_t>(Keys.size());
}

void TDriveCleaner::index_results() {
    pathIndex_.Clear();
    // Rebuilt in the order of Results, so position i still names Results[i].
    for (const auto& r : Results) pathIndex_.Add(path_key(r.FullPath));
}

bool TDriveCleaner::listed(const std::wstring& fullPath, uint64_t key, bool anyCase) {
    // Results changed by other hands than the scans' (a test, a removal) are indexed anew.
    if (pathIndex_.Keys.size() != Results.size()) index_results();
    if (pathIndex_.Buckets.empty()) return false;
    // The chain is walked comparing keys first; only when a key matches is the path compared,
    // exactly or, with anyCase, without regard to case.
    for (uint32_t at = pathIndex_.Buckets[key & (pathIndex_.Buckets.size() - 1)]; at != 0;
         at = pathIndex_.Next[at - 1]) {
        if (pathIndex_.Keys[at - 1] != key) continue;
        const std::wstring& path = Results[at - 1].FullPath;
        if (path == fullPath || (anyCase && Text_CompareOrdinalNoCase(path, fullPath) == 0)) return true;
    }
    return false;
}

void TDriveCleaner::find_profiles(WorkContext& work) {
    // <profiles>\<user>\AppData\Local (or "Local Settings\Application Data" on XP): three
    // folders up from the local application data lies the folder of all profiles.
    std::wstring rest = without_separator(with_separator(Places.LocalAppData));
    std::wstring cut;
    for (int i = 0; i < 3; ++i) {
        const size_t at = rest.rfind(L'\\');
        if (at == std::wstring::npos) {
            cut.clear();
            rest.clear();
            break;
        }
        cut = rest.substr(at + 1);
        rest.erase(at);
    }
    CurrentProfileName = cut;
    OtherProfiles.clear();
    if (!rest.empty()) {
        std::vector<std::wstring> names;
        Folder_GetSubfolderNames(rest, names, work);
        // Other profiles exclude the current one and "Default User", both compared without regard
        // to case.
        for (const auto& n : names)
            if (Text_CompareOrdinalNoCase(n, CurrentProfileName) != 0 && Text_CompareOrdinalNoCase(n, L"Default User") != 0)
                OtherProfiles.push_back(n);
    }
    // Stored in upper case with a trailing backslash, because scan_type_entry compares upper-cased
    // folders with it.
    ProfilesRoot = rest.empty() ? std::wstring() : Text_Upper(rest) + L"\\";
    DebugLine(L"Dir=" + rest);
    DebugLine(L"CurrentUser=" + CurrentProfileName);
    for (const auto& n : OtherProfiles) DebugLine(n);
}

int TDriveCleaner::SearchSteps() const {
    const auto types = std::count_if(SearchTypes.begin(), SearchTypes.end(), [](const auto& t) { return t.Checked; });
    // One step for each checked type and one for each drive, but never fewer than 1. For example,
    // 3 checked types and 2 drives give 5.
    return std::max(1, static_cast<int>(types + static_cast<std::ptrdiff_t>(DriveRoots.size())));
}

void TDriveCleaner::Search(WorkContext& work) {
    // One step of the whole is as fine as the undelete engine's progress of a drive.
    const uint64_t unit = UNDELETE_PROGRESS_MAX;
    // Each step spans UNDELETE_PROGRESS_MAX units. With 3 types and 2 drives the total is 5 units,
    // and the drives start at 3 and 4 units.
    const uint64_t total = static_cast<uint64_t>(SearchSteps()) * unit;
    // steps_ gives scan_types its unit and total, and gives the engine scan its base.
    steps_ = {unit, 0, total};
    scan_types(SearchTypes, work);
    uint64_t base = static_cast<uint64_t>(std::count_if(SearchTypes.begin(), SearchTypes.end(),
                                                        [](const auto& t) { return t.Checked; })) * unit;
    const TDC_ManualPatterns patterns = ManualPatterns_FromOptions(Options);
    // The manual scan's two groups follow the types, "all" and the types in the categories.
    const auto manualIndex = static_cast<int32_t>(SearchTypes.size()) + 1;
    for (const std::wstring& root : DriveRoots) {
        if (work.StopRequested()) break;
        work.Report(base, total, root);
        steps_.Base = base;
        // Manual results are added after the type scan's, and listed() turns away any path a type
        // already found, in any case.
        ScanDrivesForPatterns(root, patterns, manualIndex, Options.DontUseUndeleterDLL, work);
        base += unit;
    }
    if (!work.StopRequested()) work.Report(total, total);
    // Reset afterwards, so a later direct manual scan reports against its drive alone.
    steps_ = {};
}

void TDriveCleaner::Delete(WorkContext& work) {
    const auto left = [this] {
        // Only records the page shows, that are checked and not yet deleted, are counted.
        return static_cast<uint64_t>(std::count_if(Results.begin(), Results.end(), [](const TTreeData_DC_File& r) {
            return r.Checked && r.Visible && !r.Deleted;
        }));
    };
    const uint64_t total = left();
    DeleteDriveCleanerFiles(SearchTypes, 1, work);
    // The deletion run ends inside DeleteDriveCleanerFiles, so the shell's recycle answers have
    // already marked records as deleted before this second count.
    failed_ = left();
    // Files that could not go leave no report of their own: the run ends at its total all the same.
    if (total > 0 && !work.StopRequested()) work.Report(total, total);
}

TCleanerReport TDriveCleaner::Report() const {
    // Found counts every record, including unchecked and hidden ones.
    return {Results.size(), FilesDeleted, failed_};
}

void TDriveCleaner::ScanDriveCleanerTypes(const std::vector<TTreeData_DC_Type>& types, WorkContext& work) {
    // With steps_ cleared, scan_types reports against the number of checked types.
    steps_ = {};
    scan_types(types, work);
}

void TDriveCleaner::scan_types(const std::vector<TTreeData_DC_Type>& types, WorkContext& work) {
    // Results are cleared before the scan; exceptions are prepared for AddFoundFile and
    // FolderAllowed; the folder list the manual scan will skip is emptied. The profiles are looked
    // up afresh for every scan that has types.
    Results_Clear();
    Exceptions_Prepare();
    TypeScannedFolders.clear();
    if (types.empty()) return;
    find_profiles(work);
    FoldersScanned = 0;
    FilesExamined = 0;
    const auto checked = static_cast<uint64_t>(std::count_if(types.begin(), types.end(), [](const auto& t) { return t.Checked; }));
    const uint64_t total = steps_.Total ? steps_.Total : checked;
    uint64_t done = 0;
    for (const auto& type : types) {
        if (!work.Step()) break;
        if (!type.Checked) continue;
        // The type's name is reported before its entries are scanned.
        work.Report(done, total, type.SectionName);
        done += steps_.Unit;
        for (size_t i = 0; i < type.Dirs.size(); ++i) {
            if (!work.Step()) break;
            scan_type_entry(type, i, work);
        }
    }
}

void TDriveCleaner::scan_type_entry(const TTreeData_DC_Type& type, size_t i, WorkContext& work) {
    const std::wstring& filter = type.Filters[i];
    // An entry with an empty folder or filter is skipped.
    if (type.Dirs[i].empty() || filter.empty()) return;
    std::wstring folder = ExpandPathVariables(type.Dirs[i]);
    // A folder shorter than 4 characters, such as a drive root or the empty result of a failed
    // expansion, is scanned only for the chkdsk filter.
    if (folder.size() < 4 && Text_Upper(filter) != DC_FILTER_CHKDSK) return;
    folder = with_separator(folder);
    const bool listFolder = !type.DontAddTo_ManualScan_IgnoreThisFolders[i];
    // The guard keeps redirection off for the whole entry, including the other profiles' copies of
    // the folder.
    System32Access access(folder);

    // The ID 21 filter ignores the entry's own folder. It scans, recursively and with "*.*", every
    // ProgramData subfolder whose name is enclosed in braces, plus the driver setup folders, and
    // remembers the ones that exist in Id21Folders for RemoveEmptyFolders.
    if (Text_Upper(filter) == DC_FILTER_ID21) {
        Id21Folders.clear();
        std::vector<std::wstring> candidates;
        if (!Places.ProgramData.empty()) {
            const std::wstring base = with_separator(Places.ProgramData);
            std::vector<std::wstring> names;
            Folder_GetSubfolderNames(base, names, work);
            for (const auto& n : names)
                if (n.size() >= 2 && n.front() == L'{' && n.back() == L'}') candidates.push_back(base + n + L"\\");
        }
        for (const auto& f : Places.DriverSetupFolders) candidates.push_back(with_separator(f));
        for (const auto& c : candidates) {
            if (!Folder_Exists(c)) continue;
            Id21Folders.push_back(c);
            ++FoldersScanned;
            ScanFolder(type, true, L"*.*", c, work);
            if (listFolder) TypeScannedFolders.push_back(c);
        }
        return;
    }

    if (Folder_Exists(folder)) {
        ++FoldersScanned;
        ScanFolder(type, type.Recurse[i], filter, folder, work);
        if (listFolder) TypeScannedFolders.push_back(folder);
    }
    const std::wstring upper = Text_Upper(folder);
    // Copies for other profiles are scanned only with MultiUser on, and only for folders strictly
    // below the profiles root.
    if (!Options.MultiUser || OtherProfiles.empty() || ProfilesRoot.empty() || upper.size() <= ProfilesRoot.size() ||
        upper.compare(0, ProfilesRoot.size(), ProfilesRoot) != 0)
        return;
    const std::wstring own = L"\\" + CurrentProfileName + L"\\";
    const size_t at = folder.find(own);
    if (at == std::wstring::npos) return;
    for (const auto& other : OtherProfiles) {
        if (work.StopRequested()) return;
        const std::wstring theirs = folder.substr(0, at) + L"\\" + other + L"\\" + folder.substr(at + own.size());
        if (!Folder_Exists(theirs)) continue;
        ++FoldersScanned;
        ScanFolder(type, type.Recurse[i], filter, theirs, work);
        if (listFolder) TypeScannedFolders.push_back(theirs);
    }
}

void TDriveCleaner::ScanFolder(const TTreeData_DC_Type& type, bool recurse, const std::wstring& filter,
                               const std::wstring& folder, WorkContext& work) {
    // A single shared root string serves every record from this folder; records hand it back
    // through RootFolder() when they are deleted.
    const auto root = std::make_shared<const std::wstring>(with_separator(folder));
    if (!FolderAllowed(*root) || !FolderAllowed(*root + L"\\")) return;
    // Files reached through a link could not be deleted below the folder anyway (and
    // another user may have planted it): such a folder is not scanned.
    if (!Path_IsFreeOfReparsePoints(*root)) return;
    FileEnumCallback callback;
    callback.Recurse = recurse;
    callback.DotFiles = true;
    // The root itself was tested above and is always entered; subfolders must pass the folder
    // exceptions.
    callback.EnterFolder = [&](const std::wstring& f) { return f.size() == root->size() || FolderAllowed(f); };
    callback.OnFile = [&](const std::wstring& f, const WIN32_FIND_DATAW& d, LPARAM) {
        AddFoundFile(type, d.dwFileAttributes, d.nFileSizeLow, d.nFileSizeHigh, f + d.cFileName, d.cFileName, root,
                     work);
    };
    Folder_EnumerateFilesEx(callback, *root, filter, work);
}

bool TDriveCleaner::AddFoundFile(const TTreeData_DC_Type& type, DWORD attributes, DWORD sizeLow, DWORD sizeHigh,
                                 std::wstring fullPath, std::wstring_view fileName,
                                 const std::shared_ptr<const std::wstring>& root, WorkContext& work) {
    // Returns true only when a record was added; each check below can turn the file away.
    if (fileName.empty() || fullPath.empty() || work.StopRequested()) return false;
    ++FilesExamined;
    // desktop.ini files are never offered from the temp or history types.
    if ((type.ID == DC_TYPE_TEMP || type.ID == DC_TYPE_HISTORY) && Text_CompareOrdinalNoCase(fileName, L"DESKTOP.INI") == 0)
        return false;
    if (!FileExceptionsUpper.empty() &&
        (contains(FileExceptionsUpper, Text_Upper(std::wstring(fileName))) || contains(FileExceptionsUpper, Text_Upper(fullPath))))
        return false;
    // All-zero attributes and size mean the caller had no find data, as the manual scan passes, so
    // they are read from the file; a file that cannot be read is skipped.
    if (attributes == 0 && sizeLow == 0 && sizeHigh == 0) {
        WIN32_FILE_ATTRIBUTE_DATA d;
        if (!::GetFileAttributesExW(fullPath.c_str(), GetFileExInfoStandard, &d)) return false;
        attributes = d.dwFileAttributes;
        sizeLow = d.nFileSizeLow;
        sizeHigh = d.nFileSizeHigh;
    }
    // A scan changes nothing: a write-protected file keeps its attribute until the deletion
    // itself clears it (and puts it back when the file stays).
    if ((attributes & FILE_ATTRIBUTE_READONLY) && Options.IgnoreWriteProtected) return false;
    // Mode 0 tests every file for use; mode 1 tests only temp, install log and other-software
    // files; any other mode tests none.
    const bool testInUse =
        Options.InUseCheckMode == 0 ||
        (Options.InUseCheckMode == 1 &&
         (type.ID == DC_TYPE_TEMP || type.ID == DC_TYPE_INSTALL_LOGS || type.ID == DC_TYPE_OTHER_SOFTWARE));
    if (testInUse && File_IsLockedRaw(fullPath)) return false;
    if (Options.MinAgeMinutes > 0) {
        uint64_t minutes = 0;
        // A file whose times cannot be read is skipped.
        if (!minutes_since_write(fullPath, Now(), minutes)) return false;
        // Files written fewer than MinAgeMinutes ago are skipped; with a limit of 60, a file
        // written 59 minutes 59 seconds ago counts as 59 and stays.
        if (minutes < Options.MinAgeMinutes) {
            DebugLine(L"filename=" + fullPath + L" too old, minutes=" + std::to_wstring(minutes));
            return false;
        }
    }
    // The manual scan skips a path listed in any case, every scan one listed exactly so.
    const uint64_t key = path_key(fullPath);
    if (listed(fullPath, key, type.ID == DC_TYPE_MANUAL)) return false;
    TTreeData_DC_File& r = Results.emplace_back();
    r.FullPath = std::move(fullPath);
    // The size is put together from its two 32-bit halves.
    r.Size = (static_cast<uint64_t>(sizeHigh) << 32) | static_cast<uint64_t>(sizeLow);
    r.TypeID = type.ID;
    r.TypeIndex = type.Index;
    r.Root = root;
    // Added in step with Results, so the sizes match and listed() has no need to rebuild the
    // index.
    pathIndex_.Add(key);
    return true;
}

// ---------------------------------------------------------------- manual scan

void TDriveCleaner::ScanDrivesForPatterns(const std::wstring& driveRoot, const TDC_ManualPatterns& patterns,
                                          int32_t manualIndex, bool dontUseEngine, WorkContext& work) {
    ManualIndex = manualIndex;
    // Stored because TestManualFile reads them on both walk paths.
    Patterns = patterns;
    manualRoot_ = with_separator(driveRoot);
    // The root is empty only when driveRoot is empty.
    if (manualRoot_.empty()) return;
    // The engine reads a drive's folder tree far faster than the enumeration; where it is
    // missing, switched off or cannot give the tree, the folders are enumerated.
    if (!dontUseEngine && ManualScanViaUndeleteEngine(manualRoot_, work)) return;
    if (work.StopRequested()) return;
    ManualScanFolder(manualRoot_, work);
}

bool TDriveCleaner::ManualScan_FolderWanted(const std::wstring& folder) const {
    const std::wstring upper = Text_Upper(folder);
    // Recycle bins, deleted-file folders and System Volume Information are skipped wherever they
    // appear in the path.
    for (const wchar_t* skipped :
         {L"{ALL DELETED", L":\\RECYCLER", L":\\RECYCLED", L":\\$RECYCLE.BIN", L":\\SYSTEM VOLUME INFORMATION"})
        if (upper.find(skipped) != std::wstring::npos) return false;
    // A folder the type scan already listed is skipped, compared without regard to case; a drive
    // root, being under 4 characters, is never skipped this way.
    if (folder.size() >= 4 && List_IndexOfNoCase(folder, TypeScannedFolders) >= 0) return false;
    return FolderAllowed(folder);
}

void TDriveCleaner::ManualScanFolder(const std::wstring& folder, WorkContext& work) {
    const auto root = std::make_shared<const std::wstring>(with_separator(folder));
    FileEnumCallback callback;
    callback.DotFiles = true;
    callback.EnterFolder = [&](const std::wstring& f) {
        // Every wanted folder is counted, and entering stops once work.Step() returns false.
        if (!ManualScan_FolderWanted(f)) return false;
        ++FoldersScanned;
        return work.Step();
    };
    callback.OnFile = [&](const std::wstring& f, const WIN32_FIND_DATAW& d, LPARAM) {
        TestManualFile(d.cFileName, f + d.cFileName, root, work);
    };
    Folder_EnumerateFilesEx(callback, *root, L"*", work);
}

bool TDriveCleaner::ManualScanViaUndeleteEngine(const std::wstring& driveRoot, WorkContext& work) {
    UndeleteLibrary library;
    // If the library is missing or cannot give its table, false is returned and the caller falls
    // back to enumerating folders.
    if (!library.Load(Places.UndeleteFolder)) return false;
    const auto table = [&library] { return library.Table(); };
    if (!table()) return false;
    const TUndeleteHandle volume = table()->NewVolume();
    if (!volume) return false;
    // Closes and then frees the volume; it runs on every return after NewVolume has succeeded.
    const auto release_volume = [&] {
        table()->CloseVolume(volume);
        table()->FreeVolume(volume);
    };
    const std::wstring root = with_separator(driveRoot);
    if (!table()->OpenVolume(volume, root.c_str())) {
        release_volume();
        return false;
    }
    const TUndeleteHandle scanner = table()->NewScanner(volume);
    if (!scanner) {
        release_volume();
        return false;
    }
    // Progress is placed by the base and total that Search set, or reported per drive when the
    // total is 0.
    ManualScanProgress progress{&work, root, steps_.Base, steps_.Total};
    TUndeleteObject* top = nullptr;
    table()->ScanVolume(scanner, UNDELETE_SCAN_EXISTING, &top, ManualScan_ProgressCallback, &progress, 0);
    // Every record found on this drive shares a single root string.
    if (top) ManualScanWalkTree(top, root, std::make_shared<const std::wstring>(root), work);
    // The scanner is freed before its volume is released.
    table()->FreeScanner(scanner);
    release_volume();
    // A scan the user stopped was the engine's all the same.
    return top != nullptr || work.StopRequested();
}

void TDriveCleaner::ManualScanWalkTree(const TUndeleteObject* node, const std::wstring& path,
                                       const std::shared_ptr<const std::wstring>& root, WorkContext& work) {
    // The walk ends when work.Step() fails or a node has no children. An unwanted folder is
    // returned from before its children are visited, so its whole subtree is dropped.
    if (!work.Step() || !node || !node->Children) return;
    if (!ManualScan_FolderWanted(path)) return;
    for (uint32_t i = 0; i < node->ChildCount; ++i) {
        const TUndeleteChild& child = node->Children[i];
        // Objects flagged as deleted are skipped; only existing files are tested.
        if (!child.Object || (child.Object->Flags & UNDELETE_FLAG_DELETED)) continue;
        if (!work.Step()) return;
        if (!child.Name || !child.Name->Name) continue;
        const std::wstring name = Text_Trim(child.Name->Name);
        // Names are trimmed, and "." and ".." are ignored.
        if (name.empty() || name == L"." || name == L"..") continue;
        if (child.Object->IsFolder) {
            // A link leads out of the drive's tree.
            if (child.Object->Attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            ManualScanWalkTree(child.Object, path + name + L"\\", root, work);
            // A folder is counted after its subtree has been walked.
            ++FoldersScanned;
        } else {
            TestManualFile(name, path + name, root, work);
        }
    }
}

void TDriveCleaner::TestManualFile(const std::wstring& name, const std::wstring& fullPath,
                                   const std::shared_ptr<const std::wstring>& root, WorkContext& work) {
    // Names without a dot are never matched, even by a user pattern: "README" is skipped entirely.
    if (name.find(L'.') == std::wstring::npos) return;
    const std::wstring upperName = Text_Upper(name);
    const std::wstring upperPath = Text_Upper(fullPath);
    const std::vector<std::wstring>* groups[] = {&Patterns.TmpPatterns,    &Patterns.BackupPatterns,
                                                 &Patterns.Backup2Patterns, &Patterns.ThumbsPatterns,
                                                 &Patterns.UselessPatterns, &Patterns.UserPatterns};
    // Every group is tried, but listed() turns away a path already added in any case, so a file
    // matching several groups lands under the first group it matches, in this order.
    for (const auto* group : groups) {
        if (Patterns_Match(upperName, upperPath, *group) < 0) continue;
        TTreeData_DC_Type manual;
        manual.ID = DC_TYPE_MANUAL;
        // User patterns get their own index, one above the built-in groups.
        manual.Index = group == &Patterns.UserPatterns ? ManualIndex + 1 : ManualIndex;
        // Zero attributes and size make AddFoundFile read them from the file.
        AddFoundFile(manual, 0, 0, 0, fullPath, name, root, work);
    }
}

// ---------------------------------------------------------------- deletion

bool TDriveCleaner::delete_one(TTreeData_DC_File& result, FilesBelowRun& run) {
    // The callbacks refer to the record itself, and a recycle answer may arrive only when the run
    // flushes, so Results must not change until the run ends.
    const auto deleted = [this, &result] {
        ++FilesDeleted;
        BytesDeleted += result.Size;
        result.Deleted = true;
    };
    const auto unable = [&result](DWORD error) {
        DebugLine(L"[*BM14:Error " + std::to_wstring(error) + L"] DriveCleaner: Unable to delete file=" +
                  result.FullPath);
    };
    // Every path is re-checked at the moment of deletion: the folders it lies in may be
    // writable by others, who could have swapped one for a link since the scan.
    result.LeadsOutside = false;
    // Up to three attempts, with a pause of 50 ms before each retry.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) ::Sleep(50);
        if (Options.UseRecycleBin) {
            // Once in the run's staging folder, the file is the shell's: its answer (after
            // the shell's own further attempts) comes with the batch.
            const bool staged = run.Recycle(result.FullPath, result.RootFolder(), [deleted, unable](bool recycled, DWORD error) {
                if (recycled) deleted();
                else unable(error);
            });
            // A staged file counts as handled here, even though its outcome comes later with the
            // batch.
            if (staged) return true;
        } else if (run.Delete(result.FullPath, result.RootFolder())) {
            deleted();
            return true;
        }
        // The error is read straight after the failed attempt, but logged only for the first one.
        const DWORD error = ::GetLastError();
        if (attempt == 0) unable(error);
        // A link stays what it is: no later attempt would take it, and its reason is its own.
        if (error == ERROR_CONFINED_LINK) {
            result.LeadsOutside = true;
            return false;
        }
    }
    return false;
}

void TDriveCleaner::DeleteDriveCleanerFiles(const std::vector<TTreeData_DC_Type>& types, int mode, WorkContext& work) {
    // In mode 1 only the records the page shows are deleted.
    const auto wanted = [mode](const TTreeData_DC_File& r) { return r.Checked && !r.Deleted && (mode != 1 || r.Visible); };
    const auto total = static_cast<uint64_t>(std::count_if(Results.begin(), Results.end(), wanted));
    uint64_t done = 0;
    {
        // Three attempts in all for a file the shell does not take, as for one it cannot reach.
        FilesBelowRun run(false, 2);
        for (auto& r : Results) {
            if (!work.Step()) break;
            if (!wanted(r)) continue;
            // Redirection is switched per record, for System32 paths under WOW64 only.
            System32Access access(r.FullPath);
            // Progress is reported before each attempt, counting 1 to total.
            work.Report(++done, total, r.FullPath);
            delete_one(r, run);
            // A native system file the shell refuses goes back while the redirection is off.
            if (access.Active()) run.Flush();
        }
    }  // every staged file recycled or back, every folder let go: the emptied ones may go now
    // Empty folders are removed only after the run has ended and only when the work was not
    // stopped.
    if (!work.StopRequested()) RemoveEmptyFolders(types, work);
}

void TDriveCleaner::RemoveEmptyFolders(const std::vector<TTreeData_DC_Type>& types, WorkContext& work) {
    for (const auto& type : types) {
        if (!type.Checked) continue;
        for (size_t i = 0; i < type.Dirs.size(); ++i) {
            // Expansion failures give an empty folder, which the length test below then skips.
            if (type.RemoveEmptySubDirs[i] && !type.Dirs[i].empty()) {
                const std::wstring folder = without_separator(ExpandPathVariables(type.Dirs[i]));
                // A drive root is never tidied up: its folders are not the type's.
                if (folder.size() >= 4) {
                    RemoveEmptySubfolders(folder + L"\\", folder + L"\\", work);
                    ++FoldersRemoved;
                }
            }
            // ID 21 entries also tidy every folder the scan remembered, and try to remove that
            // folder itself.
            if (type.Filters[i] != DC_FILTER_ID21) continue;
            for (const auto& f : Id21Folders) {
                const std::wstring folder = with_separator(f);
                RemoveEmptySubfolders(folder, folder, work);
                if (Folder_RemoveEmptyTree(folder)) ++FoldersRemoved;
                // The driver's own top folder (the one holding its setup folder) goes too
                // once nothing is left in it.
                std::wstring top;
                const std::wstring upper = Text_Upper(folder);
                // The top folder is the parent of a setup folder, with its trailing backslash; the
                // last match wins. For example, "C:\Drivers\Vendor\Setup" gives
                // "C:\Drivers\Vendor\". A cut before position 3, as in "C:\X", is skipped so that
                // no drive root is taken.
                for (const auto& setup : Places.DriverSetupFolders) {
                    const std::wstring own = without_separator(setup);
                    const size_t cut = own.rfind(L'\\');
                    if (cut == std::wstring::npos || cut < 3) continue;
                    const std::wstring marker = own.substr(0, cut + 1);
                    if (upper.find(Text_Upper(marker)) != std::wstring::npos) top = marker;
                }
                if (!top.empty()) Folder_RemoveEmptyTree(top);
            }
        }
    }
}

void TDriveCleaner::RemoveEmptySubfolders(const std::wstring& folder, const std::wstring& top, WorkContext& work) {
    std::vector<std::wstring> folders;
    FileEnumCallback callback;
    callback.EnterFolder = [&](const std::wstring& f) {
        // Every folder entered is collected, parents before their children.
        folders.push_back(f);
        return true;
    };
    Folder_EnumerateFilesEx(callback, with_separator(folder), L"*", work);
    // Deepest first: a folder is listed before everything below it.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        // The top folder itself and folders excluded by exceptions are kept.
        if (same_folder(*it, top) || !FolderAllowed(*it)) continue;
        const std::wstring f = without_separator(*it);
        // Only an empty folder goes; never one reached through a link.
        Folder_RemoveEmptyConfined(f);
    }
}

void TDriveCleaner::Results_RemoveDeleted() {
    // The survivors move into a new deque in their old order; positions shift, so the index is
    // rebuilt.
    std::deque<TTreeData_DC_File> kept;
    for (auto& r : Results)
        if (!r.Deleted) kept.push_back(std::move(r));
    Results = std::move(kept);
    index_results();
}

uint32_t TDriveCleaner::Results_CountByIndex(int32_t index, uint32_t& checked) const {
    uint32_t count = 0;
    // checked receives the number of checked records with the given TypeIndex; the return value is
    // the number of all records with it.
    checked = 0;
    for (const auto& r : Results) {
        if (r.TypeIndex != index) continue;
        ++count;
        if (r.Checked) ++checked;
    }
    return count;
}

void TDriveCleaner::Results_ApplyFilter(int32_t index, const std::wstring& searchText) {
    const std::wstring text = Text_Upper(searchText);
    for (auto& r : Results) {
        // Index 0 shows every type. A search text also requires the path to contain it without
        // regard to case, and an empty text filters nothing.
        r.Visible = index == 0 || r.TypeIndex == index;
        if (r.Visible && !text.empty()) r.Visible = Text_Upper(r.FullPath).find(text) != std::wstring::npos;
    }
}

// ---------------------------------------------------------------- report

std::wstring TDriveCleaner::Report_Text(TDateTime created) const {
    // With no results the text is empty, and Report_Write then writes nothing.
    if (Results.empty()) return {};
    std::wstring text = L"Report created: " + local_time_text(created) + L"\r\n";
    text += L"Files found: " + std::to_wstring(Results.size()) + L"\r\n\r\n";
    for (const auto& r : Results)
        if (!r.FullPath.empty()) text += r.FullPath + L"\r\n";
    return text;
}

bool TDriveCleaner::Report_Write(const std::wstring& file, TDateTime created) const {
    // The old report is deleted first, so no stale report remains when there is nothing new to
    // write.
    if (File_Exists(file)) File_Delete(file);
    const std::wstring text = Report_Text(created);
    return !text.empty() && write_ansi(file, text);
}
