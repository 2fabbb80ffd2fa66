// The uninstall run's engine: commands, watched folders, wait rules, leftovers, summary.
#include "nogui_UninstallRun.h"

#include "Backup_Registry.h"
#include "InstallationLog.h"
#include "ProjectMessages.h"
#include "debug_output.h"
#include "file_security.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_Utils.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <deque>

using zq::unique_handle;

namespace {

// Shorthand for the not-found value of every wstring search in this file.
constexpr size_t npos = std::wstring::npos;

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Compares only the leading prefix.size() characters, both upper-cased. A text shorter than the
// prefix never matches.
bool starts_with_ci(const std::wstring& text, const std::wstring& prefix) {
    return text.size() >= prefix.size() && Text_Upper(text.substr(0, prefix.size())) == Text_Upper(prefix);
}

// A plain substring test on upper-cased copies, so a path that merely contains the word also
// matches.
bool contains_ci(const std::wstring& text, const std::wstring& part) {
    return Text_Upper(text).find(Text_Upper(part)) != npos;
}

std::wstring replace_all(std::wstring text, const std::wstring& from, const std::wstring& to) {
    // The search resumes just past the inserted text, so a replacement that contains from is not
    // replaced again. For example, replacing %1 by a%1 in %1%1 gives a%1a%1.
    for (size_t at = text.find(from); at != npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    return text;
}

std::wstring without_separator(std::wstring path) {
    while (path.size() > 1 && path.back() == L'\\') path.pop_back();
    return path;
}

// Where the program token of a trimmed command line ends (past its closing quote);
// npos for an unclosed quote.
size_t program_token_end(const std::wstring& s) {
    // An empty line ends at 0. A quoted program ends just past its closing quote.
    if (s.empty()) return 0;
    if (s[0] == L'"') {
        const size_t close = s.find(L'"', 1);
        return close == npos ? npos : close + 1;
    }
    const std::wstring upper = Text_Upper(s);
    // The .EXE search runs on the upper-case copy, so Setup.Exe matches. An .exe that neither ends
    // the line nor is followed by a blank (unins.exe.bak) is passed over, and the first blank is
    // the end only when no .exe fits.
    for (size_t at = upper.find(L".EXE"); at != npos; at = upper.find(L".EXE", at + 1))
        if (at + 4 == s.size() || is_blank(s[at + 4])) return at + 4;
    size_t end = 0;
    while (end < s.size() && !is_blank(s[end])) ++end;
    return end;
}

// Present as a switch: followed by a blank or at the very end.
bool has_switch(const std::wstring& command, const std::wstring& upperSwitch) {
    // A blank is appended, so a switch at the very end matches. No blank is needed before it, so a
    // switch that ends another, as /SILENT inside /VERYSILENT, is found too.
    return (Text_Upper(command) + L" ").find(upperSwitch + L" ") != npos;
}

bool is_absolute(const std::wstring& path) {
    return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\');
}

class SharedLock {
public:
    // Holds lock_ exclusively for the object's lifetime, so each WatchedFolders member that makes
    // one runs alone. Copying is deleted so the lock is released exactly once.
    explicit SharedLock(SRWLOCK& lock) : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
    ~SharedLock() { ::ReleaseSRWLockExclusive(&lock_); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

private:
    SRWLOCK& lock_;
};

} // namespace

// ---------------------------------------------------------------- commands

bool UninstallCommand_IsMsi(const std::wstring& command) { return contains_ci(command, L"MSIEXEC"); }
bool UninstallCommand_IsInno(const std::wstring& command) { return contains_ci(command, L"\\UNINS0"); }

// Returns the command with switches that silence or answer the uninstaller, or empty when the
// command is neither MSI nor Inno or cannot be parsed. RunProgram then keeps the entry's own
// command.
std::wstring BuildSilentUninstallCommand(const std::wstring& command, bool hide, bool answer) {
    std::wstring s = Text_Trim(command);
    if (UninstallCommand_IsMsi(s)) {
        // Switches at the end of the line are switches too.
        s += L' ';
        // A product-code /I becomes /X, with or without a blank before the brace, so msiexec is
        // asked to remove instead of install or repair.
        s = Text_ReplaceNoCase(s, L" /I{", L" /X{");
        s = Text_ReplaceNoCase(s, L" /I {", L" /X {");
        // Every UI switch that shows dialogs is swapped: to /qn when hiding, or to /qb- when
        // answering. With neither flag they stay as written.
        for (const wchar_t* ui : {L" /qb ", L" /qr ", L" /qf "}) {
            if (hide) s = Text_ReplaceNoCase(s, ui, L" /qn ");
            else if (answer) s = Text_ReplaceNoCase(s, ui, L" /qb- ");
        }
        // Restart prompts and forced restarts both become /norestart, so no restart is requested
        // in the middle of a run.
        s = Text_ReplaceNoCase(s, L" /promptrestart ", L" /norestart ");
        s = Text_ReplaceNoCase(s, L" /forcerestart ", L" /norestart ");
        // Right after msiexec's own token: a quoted path with blanks stays whole.
        const size_t end = program_token_end(s);
        // An unclosed quote has no token end, and the empty result means there is no silent form.
        if (end == npos) return {};
        // Each insert goes right after the program token, so later switches land before earlier
        // ones. With hide, MsiExec.exe /X{...} becomes MsiExec.exe /quiet /qn /norestart /X{...}.
        auto insert = [&s, end](const wchar_t* sw) { s.insert(end, sw); };
        // Each test runs on the current text, so a switch already there, or one just made by the
        // swaps above, is not added twice.
        if (!has_switch(s, L"/NORESTART")) insert(L" /norestart");
        if (hide) {
            if (!has_switch(s, L"/QN")) insert(L" /qn");
            if (!has_switch(s, L"/QUIET")) insert(L" /quiet");
        }
        if (answer && !has_switch(s, L"/QB-")) insert(L" /qb-");
        return Text_Trim(s);
    }
    // Inno switches are appended at the end of the line rather than inserted after the program.
    if (UninstallCommand_IsInno(s)) {
        if (hide) {
            // With hide, an existing /SILENT is raised to /VERYSILENT. If none was there,
            // /VERYSILENT is appended.
            s = Text_ReplaceNoCase(s, L" /SILENT", L" /VERYSILENT");
            if (!has_switch(s, L"/VERYSILENT")) s += L" /VERYSILENT";
        }
        if (answer && !has_switch(s, L"/SILENT")) s += L" /SILENT";
        // /SUPPRESSMSGBOXES and /NORESTART are added to every Inno command unless they are already
        // present.
        if (!has_switch(s, L"/SUPPRESSMSGBOXES")) s += L" /SUPPRESSMSGBOXES";
        if (!has_switch(s, L"/NORESTART")) s += L" /NORESTART";
        return s;
    }
    // Any other uninstaller gets no switches of its own: its command runs as the entry gives it.
    return {};
}

bool UninstallCommand_OpensInstaller(const std::wstring& command) {
    if (!UninstallCommand_IsMsi(command)) return false;
    // Upper-cased with a trailing blank, so /I{ matches at the end too. Only commands that name
    // msiexec can give true.
    const std::wstring s = Text_Upper(Text_Trim(command)) + L" ";
    return s.find(L" /I{") != npos || s.find(L" /I {") != npos;
}

std::wstring Inno_UninstallerFile(const std::wstring& command) {
    std::wstring upper = Text_Upper(Text_Trim(command));
    if (const size_t at = upper.find(L".EXE"); at != npos) upper.resize(at + 4);
    if (!upper.empty() && upper[0] == L'"') upper.erase(0, 1);
    return upper;
}

namespace {

// The kind of file a path names by its extension; false for any other file.
bool kind_of(const std::wstring& path, UninstallerKind& kind) {
    const size_t name = path.find_last_of(L"\\/");
    const size_t dot = path.rfind(L'.');
    // The dot must lie in the last path part: C:\my.dir\setup has no extension and is refused.
    if (dot == npos || (name != npos && dot < name)) return false;
    const std::wstring ext = Text_Upper(path.substr(dot));
    if (ext == L".EXE" || ext == L".COM") kind = UninstallerKind::Program;
    else if (ext == L".BAT" || ext == L".CMD") kind = UninstallerKind::Batch;
    else if (ext == L".MSI") kind = UninstallerKind::Package;
    else return false;
    return true;
}

bool has_extension(const std::wstring& path) {
    const size_t name = path.find_last_of(L"\\/");
    const size_t dot = path.rfind(L'.');
    // True when the last path part has a dot anywhere in it, known extension or not.
    return dot != npos && (name == npos || dot > name);
}

std::wstring expanded(const std::wstring& text) {
    std::wstring s = text;
    // Environment variables are expanded only when a % is present.
    if (s.find(L'%') != npos) Env_ExpandInPlace(s);
    return s;
}

// The existing file one candidate text names, or empty. bareWithoutExtension allows a bare
// name without extension (only the command's first word).
std::wstring locate(const std::wstring& text, const std::vector<std::wstring>& systemFolders, bool bareWithoutExtension,
                    bool& relative) {
    // Blanks around the expanded text are trimmed before any test.
    const std::wstring path = Text_Trim(expanded(text));
    if (path.empty()) return {};
    UninstallerKind kind;
    if (path.find_first_of(L"\\/:") == npos) {
        // A bare name with a known extension is looked for only in the given system folders, never
        // in the current folder or on PATH.
        if (kind_of(path, kind)) return Path_FindInFolders(path, systemFolders);
        // A bare name without an extension is tried only when it is the command's first word,
        // adding .com, .exe, .bat and .cmd in that order. A bare name with an unknown extension
        // finds nothing.
        if (!bareWithoutExtension || has_extension(path)) return {};
        for (const wchar_t* ext : {L".com", L".exe", L".bat", L".cmd"})
            if (std::wstring found = Path_FindInFolders(path + ext, systemFolders); !found.empty()) return found;
        return {};
    }
    // A path with separators that is not absolute is never resolved. The relative flag lets the
    // caller name the reason in its error.
    if (!is_absolute(path)) {
        relative = true;
        return {};
    }
    // An absolute path must carry a known extension before the disk is asked.
    if (!kind_of(path, kind)) return {};
    if (File_Exists(path)) return path;
    // A 32-bit reader sees %PROGRAMFILES% as the 32-bit folder; the uninstaller may be in
    // the native one.
    std::wstring native;
    // The retry starts from the unexpanded text, swaps %PROGRAMFILES% for ProgramW6432's value and
    // only then expands the rest.
    if (contains_ci(text, L"%PROGRAMFILES%") && Env_GetVariable(L"ProgramW6432", native, true) &&
        !Text_Trim(native).empty()) {
        const std::wstring other = Text_Trim(expanded(Text_ReplaceNoCase(text, L"%PROGRAMFILES%", Text_Trim(native))));
        if (File_Exists(other)) return other;
    }
    return {};
}

} // namespace

// Turns an Uninstall command into the file to start, its arguments and a full command line.
// Unquoted paths with blanks are resolved by trying the longest prefix first. On false, error says
// whether the command was empty, too long, had an open quote, named a file of the wrong kind, used
// a relative path or named no existing file.
bool Uninstaller_Resolve(const std::wstring& command, const std::vector<std::wstring>& systemFolders,
                         UninstallerLaunch& launch, std::wstring& error) {
    launch = {};
    error.clear();
    const std::wstring s = Text_Trim(command);
    if (s.empty()) {
        error = L"empty command";
        return false;
    }
    // 32767 characters is the longest command line Windows accepts for a new process. The built
    // line is checked again below, because quoting and the host's path make it longer.
    if (s.size() >= 32767) {
        error = L"command line too long";
        return false;
    }
    // The candidates for the file, longest first, each with the arguments after it.
    struct Candidate {
        std::wstring File;
        std::wstring Arguments;
    };
    std::vector<Candidate> candidates;
    // A quoted command has exactly one candidate: the text between the quotes.
    const bool quoted = s[0] == L'"';
    if (quoted) {
        const size_t close = s.find(L'"', 1);
        if (close == npos) {
            error = L"unclosed quote";
            return false;
        }
        candidates.push_back({s.substr(1, close - 1), Text_Trim(s.substr(close + 1))});
    } else {
        for (size_t end = s.size(); end > 0; --end)
            if (end == s.size() || (is_blank(s[end]) && !is_blank(s[end - 1])))
                candidates.push_back({s.substr(0, end), Text_Trim(s.substr(end))});
    }
    bool relative = false;
    for (size_t i = 0; i < candidates.size(); ++i) {
        // Only a quoted name, or the shortest cut (the first word), may be a bare name without
        // extension. So setup /x can find setup.exe, but Program Files is never tried as Program
        // Files.exe.
        const bool firstWord = quoted || i + 1 == candidates.size();
        const std::wstring found = locate(candidates[i].File, systemFolders, firstWord, relative);
        if (found.empty()) continue;
        launch.File = found;
        launch.Arguments = candidates[i].Arguments;
        break;
    }
    if (launch.File.empty()) {
        // The error names the quoted file, or the first word of an unquoted command.
        const std::wstring named = quoted ? candidates.front().File : candidates.back().File;
        UninstallerKind kind;
        // A quoted, absolute, existing file of an unknown kind gets its own message. Every other
        // miss is told as relative or not found.
        if (quoted && is_absolute(expanded(named)) && File_Exists(expanded(named)) && !kind_of(named, kind))
            error = L"not a program, batch file or installer package: " + named;
        else if (relative)
            error = L"relative program path: " + named;
        else
            error = L"program not found: " + named;
        return false;
    }
    // Every file locate returns carries one of the known extensions, so this always sets Kind.
    kind_of(launch.File, launch.Kind);
    const std::wstring args = launch.Arguments.empty() ? std::wstring() : L" " + launch.Arguments;
    // Batch files run through cmd.exe and packages through msiexec.exe. Both hosts are looked for
    // only in the system folders.
    const wchar_t* host = launch.Kind == UninstallerKind::Batch ? L"cmd.exe" : L"msiexec.exe";
    if (launch.Kind != UninstallerKind::Program) {
        launch.Application = Path_FindInFolders(host, systemFolders);
        if (launch.Application.empty()) {
            error = std::wstring(L"program not found: ") + host;
            return false;
        }
    }
    switch (launch.Kind) {
    case UninstallerKind::Program:
        launch.Application = launch.File;
        launch.CommandLine = L"\"" + launch.File + L"\"" + args;
        break;
    case UninstallerKind::Batch:
        // /s: cmd takes away exactly the outer pair of quotes and runs the rest as it stands;
        // /d: no AutoRun commands of the registry run first.
        launch.CommandLine = L"\"" + launch.Application + L"\" /d /s /c \"\"" + launch.File + L"\"" + args + L"\"";
        break;
    case UninstallerKind::Package:
        // A package is handed to msiexec with /i and its quoted path, followed by the command's
        // own arguments.
        launch.CommandLine = L"\"" + launch.Application + L"\" /i \"" + launch.File + L"\"" + args;
        break;
    }
    // A line that passed the first length check can exceed the limit once the host and quotes are
    // added.
    if (launch.CommandLine.size() >= 32767) {
        error = L"command line too long";
        return false;
    }
    return true;
}

// Only HKEY_LOCAL_MACHINE entries run with this program's rights. An entry under any other root
// runs as the desktop user.
UninstallerAccount Uninstaller_AccountFor(HKEY root) {
    return root == HKEY_LOCAL_MACHINE ? UninstallerAccount::ThisProgram : UninstallerAccount::DesktopUser;
}

StartedUninstaller Uninstaller_Start(const std::wstring& command, const std::vector<std::wstring>& systemFolders,
                                     const std::wstring& workingFolder, int showState, HANDLE token) {
    StartedUninstaller r;
    UninstallerLaunch launch;
    if (!Uninstaller_Resolve(command, systemFolders, launch, r.Error)) return r;
    r.Resolved = true;
    StartedProcess process;
    // A working folder that does not exist is passed as empty rather than failing the start.
    const std::wstring folder = workingFolder.empty() || !Folder_Exists(workingFolder) ? std::wstring() : workingFolder;
    // Resolved stays true when only the start fails, so callers can tell a missing uninstaller
    // from one that would not start.
    if (!Proc_StartProgram(token, launch.Application, launch.CommandLine, folder, showState, process, r.Error)) return r;
    r.Process = std::move(process.Process);
    r.ProcessId = process.ProcessId;
    r.Started = true;
    return r;
}

// ---------------------------------------------------------------- places

UninstallRunPlaces UninstallRunPlaces::Default() {
    const AppSystemInfo& sys = App_System();
    // Every place is stored without a trailing backslash, so later equality tests compare like
    // with like.
    auto folder = [](int csidl) { return without_separator(Os_SpecialFolderPath(nullptr, csidl)); };
    UninstallRunPlaces p;
    p.ProgramFiles = folder(CSIDL_PROGRAM_FILES);
    p.Common = folder(CSIDL_PROGRAM_FILES_COMMON);
    // Only 64-bit Windows has the x86 folders. On 32-bit Windows the X86 members stay empty, and
    // the code that reads them skips empty ones.
    if (sys.Is64BitWindows) {
        p.ProgramFilesX86 = folder(CSIDL_PROGRAM_FILESX86);
        p.CommonX86 = folder(CSIDL_PROGRAM_FILES_COMMONX86);
        // When both queries return the same folder, the native name is made by dropping " (x86)":
        // C:\Program Files (x86) gives C:\Program Files.
        if (Text_Upper(p.ProgramFiles) == Text_Upper(p.ProgramFilesX86))
            p.ProgramFiles = Text_ReplaceNoCase(p.ProgramFilesX86, L" (X86)", L"");
        if (Text_Upper(p.Common) == Text_Upper(p.CommonX86)) p.Common = Text_ReplaceNoCase(p.CommonX86, L" (X86)", L"");
    }
    p.WindowsFolder = without_separator(sys.WindowsFolder);
    p.SystemFolder = without_separator(sys.SystemFolder);
    return p;
}

// Builds a fresh drive-type cache for one call. The overload that takes a cache shares it across
// many folders.
bool Leftover_FolderAllowed(const UninstallRunPlaces& places, const std::wstring& folder) {
    DriveTypeCache drives;
    return Leftover_FolderAllowed(places, folder, drives);
}

bool Leftover_FolderAllowed(const UninstallRunPlaces& places, const std::wstring& folder, DriveTypeCache& drives) {
    // Another computer's folders are never walked nor tidied, whatever the places say.
    if (!drives.IsOnLocalFixedDrive(folder)) return false;
    const std::wstring bare = without_separator(Text_Upper(folder));
    if (bare.size() <= 4) return false;
    // Only these folders themselves are refused. Anything below them passes here, including the
    // common folders, which callers test on their own.
    for (const std::wstring* f : {&places.WindowsFolder, &places.SystemFolder, &places.ProgramFiles,
                                  &places.ProgramFilesX86})
        if (!f->empty() && bare == without_separator(Text_Upper(*f))) return false;
    return true;
}

namespace {

// The program folders with their common folders.
struct ProgramRoot {
    std::wstring Root;
    std::wstring Common;
};

// Pairs each program folder with its common folder, upper-cased and without trailing separators. A
// pair whose program folder is empty, such as the x86 pair on 32-bit Windows, is left out.
std::vector<ProgramRoot> program_roots(const UninstallRunPlaces& places) {
    std::vector<ProgramRoot> roots;
    for (const auto& [root, common] : {std::pair{places.ProgramFiles, places.Common},
                                       std::pair{places.ProgramFilesX86, places.CommonX86}})
        if (!root.empty()) roots.push_back({without_separator(Text_Upper(root)), without_separator(Text_Upper(common))});
    return roots;
}

// Strictly below: the appended backslash stops C:\PROGRAM FILESX from counting as below C:\PROGRAM
// FILES, and the size test excludes the root itself. An empty root matches nothing.
bool below(const std::wstring& upperFolder, const std::wstring& upperRoot) {
    return !upperRoot.empty() && starts_with_ci(upperFolder + L"\\", upperRoot + L"\\") &&
           upperFolder.size() > upperRoot.size();
}

// The same test, but the root itself counts as well.
bool at_or_below(const std::wstring& upperFolder, const std::wstring& upperRoot) {
    return !upperRoot.empty() && starts_with_ci(upperFolder + L"\\", upperRoot + L"\\");
}

} // namespace

bool Leftover_FolderIsInside(const UninstallRunPlaces& places, const std::wstring& folder) {
    DriveTypeCache drives;
    return Leftover_FolderIsInside(places, folder, drives);
}

// Inside means strictly below a program folder but not at or below that folder's common folder.
// The drive and system-folder rules of Leftover_FolderAllowed must also hold.
bool Leftover_FolderIsInside(const UninstallRunPlaces& places, const std::wstring& folder, DriveTypeCache& drives) {
    const std::wstring upper = without_separator(Text_Upper(folder));
    bool inside = false;
    for (const ProgramRoot& r : program_roots(places)) {
        if (!below(upper, r.Root)) continue;
        // Shared files of many programs are never leftovers of one.
        if (at_or_below(upper, r.Common)) return false;
        inside = true;
    }
    return inside && Leftover_FolderAllowed(places, folder, drives);
}

// Gives the first folder below a program folder, keeping the input's own case and adding a
// trailing backslash.
std::wstring Leftover_TopLevelFolder(const UninstallRunPlaces& places, const std::wstring& folder) {
    const std::wstring bare = without_separator(folder);
    const std::wstring upper = Text_Upper(bare);
    for (const ProgramRoot& r : program_roots(places)) {
        if (!below(upper, r.Root) || at_or_below(upper, r.Common)) continue;
        // The search for the next backslash starts just past the root, so C:\Program Files\Foo\Bin
        // gives C:\Program Files\Foo\.
        const size_t next = upper.find(L'\\', r.Root.size() + 1);
        // A folder directly below the root has no deeper part and gives empty. Folders in a common
        // folder give empty as well.
        if (next == npos) return {};
        return bare.substr(0, next + 1);
    }
    return {};
}

// ---------------------------------------------------------------- watched folders

bool WatchedFolders::NoCase::operator()(const std::wstring& a, const std::wstring& b) const {
    // Case-insensitive ordinal order. The set keeps only one of C:\Foo and c:\FOO, and a folder
    // sorts before every folder below it.
    return Text_CompareOrdinalNoCase(a, b) < 0;
}

WatchedFolders::WatchedFolders() { ::InitializeSRWLock(&lock_); }

void WatchedFolders::Clear() {
    SharedLock hold(lock_);
    folders_.clear();
}

void WatchedFolders::Add(const std::wstring& folder) {
    SharedLock hold(lock_);
    folders_.insert(folder);
}

std::vector<std::wstring> WatchedFolders::Folders() const {
    SharedLock hold(lock_);
    return {folders_.begin(), folders_.end()};
}

bool WatchedFolders::Empty() const {
    SharedLock hold(lock_);
    return folders_.empty();
}

std::wstring WatchedFolders::ReportDeleted(const std::wstring& watchedRoot, const std::wstring& relativePath,
                                           uint64_t nowTick) {
    std::wstring root = watchedRoot;
    // A root without a trailing backslash gets one, so the join never fuses two names.
    if (!root.empty() && root.back() != L'\\') root += L'\\';
    const std::wstring full = root + relativePath;
    SharedLock hold(lock_);
    ++deleted_;
    // To the wait rule, a tick of zero means no deletion yet, so a real tick of 0 is stored as 1.
    lastTick_ = nowTick ? nowTick : 1;
    // A path with no backslash, or only one at its start, adds no folder.
    if (const size_t slash = full.rfind(L'\\'); slash != npos && slash > 0) folders_.insert(full.substr(0, slash));
    return full;
}

uint64_t WatchedFolders::LastDeletionTick() const {
    SharedLock hold(lock_);
    return lastTick_;
}

uint32_t WatchedFolders::FilesDeleted() const {
    SharedLock hold(lock_);
    return deleted_;
}

void WatchedFolders::ResetDeletions() {
    SharedLock hold(lock_);
    deleted_ = 0;
    lastTick_ = 0;
}

// ---------------------------------------------------------------- wait rules

bool UninstallerFinishedByRule(const WaitRuleState& s, uint64_t msiQuietMs) {
    // Nothing ends the wait early unless waiting by rule is on and the entry's UninstallString is
    // gone.
    if (!s.AutoWait || !s.KeyGone) return false;
    // MSI: folders are watched, at least one deletion was seen, and none has come for longer than
    // msiQuietMs. With the last deletion at 10000, now 15001 and 5000 ms, this holds. Requiring
    // now to be later than the last deletion keeps the unsigned subtraction from wrapping.
    if (s.IsMsi && s.WatchFolders && s.LastDeletionTick != 0 && !s.WatchedFoldersEmpty &&
        s.NowTick > s.LastDeletionTick && s.NowTick - s.LastDeletionTick > msiQuietMs)
        return true;
    // Inno: the process has ended and its uninstaller file is gone.
    if (s.IsInno && !s.ProcessRunning && !s.UninstallerFileExists) return true;
    return false;
}

// ---------------------------------------------------------------- leftovers

void Leftover_CollectTree(const std::wstring& folder, std::vector<LeftoverFile>& list, WorkContext& work) {
    // Depth-first with an explicit stack of folders, so deep trees need no recursion. Trailing
    // separators are dropped before each search pattern is built.
    std::vector<std::wstring> pending{without_separator(folder)};
    while (!pending.empty()) {
        // work.Step() is asked once per folder. When it says stop, the files found so far stay in
        // the list.
        if (!work.Step()) return;
        const std::wstring dir = std::move(pending.back());
        pending.pop_back();
        WIN32_FIND_DATAW fd;
        // FindExInfoBasic skips short names and FIND_FIRST_EX_LARGE_FETCH asks for larger
        // directory reads. A folder that cannot be opened is passed over without an error.
        zq::unique_find find(::FindFirstFileExW((dir + L"\\*.*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                                nullptr, FIND_FIRST_EX_LARGE_FETCH));
        if (!find) continue;
        do {
            const wchar_t* name = fd.cFileName;
            // Skips the . and .. entries, which would loop back up or repeat the folder itself.
            if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
            // One allocation per file: a tree of many small files is mostly allocations.
            std::wstring path;
            path.reserve(dir.size() + 1 + std::wcslen(name));
            path.append(dir).append(1, L'\\').append(name);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // A link leads elsewhere: what lies behind it belongs to someone else.
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) pending.push_back(std::move(path));
                continue;
            }
            LeftoverFile& f = list.emplace_back();
            f.Path = std::move(path);
            // The high and low halves make the 64-bit size.
            f.Size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        } while (::FindNextFileW(find.get(), &fd));
    }
}

// ---------------------------------------------------------------- summary

SummaryTexts Summary_MessageTexts(const std::wstring& typeWord, const std::wstring& typeWordOne,
                                  const std::wstring& hideOption, const std::wstring& answerOption) {
    // The values are positional: their order must follow SummaryTexts' fields. The caller's type
    // words and option names sit between the message-table texts.
    return {typeWord,
            typeWordOne,
            MESSAGEHTML_UNINSTALL_DONE_OK,
            MESSAGEHTML_UNINSTALL_DONE_OK_ONE,
            MESSAGEHTML_UNINSTALL_DONE_SOME,
            MESSAGEHTML_UNINSTALL_DONE_SOME_ONE,
            MESSAGEHTML_UNINSTALL_DONE_ERRORS,
            MESSAGEHTML_UNINSTALL_DONE_ERRORS_ONE,
            MESSAGEHTML_UNINSTALL_DONE_STILLINSTALLED,
            MESSAGEHTML_UNINSTALL_DONE_STILLINSTALLED_ONE,
            MESSAGEHTML_UNINSTALL_DONE_ONLYREPAIRED,
            MESSAGEHTML_UNINSTALL_DONE_ONLYREPAIRED_ONE,
            MESSAGEHTML_UNINSTALL_DONE_NOTSTARTEDASUSER,
            MESSAGEHTML_UNINSTALL_DONE_NOTSTARTEDASUSER_ONE,
            hideOption,
            answerOption,
            MESSAGEHTML_UNINSTALL_DONE_UNDOREFUSED,
            MESSAGEHTML_UNINSTALL_DONE_UNDOREFUSED_ONE,
            MESSAGEHTML_UNINSTALL_DONE_LOGDAMAGED,
            MESSAGEHTML_UNINSTALL_DONE_LOGDAMAGED_ONE,
            MESSAGEHTML_UNINSTALL_DONE_LOGINCOMPLETE,
            MESSAGEHTML_UNINSTALL_DONE_LOGINCOMPLETE_ONE};
}

// Builds the summary HTML. Full success gives one sentence and icon 0. Otherwise icon 4 is used,
// with a sentence for the successes, if any, followed by one per kind of failure that occurred,
// separated by <br>.
UninstallSummary Summary_Build(uint32_t entries, uint32_t successes, uint32_t failures, const SummaryTexts& texts,
                               const UninstallFailureKinds& kinds) {
    // Each sentence agrees with its own count: one success and two failures read
    // "1 program ... 2 programs".
    auto sentence = [&](uint32_t count, const std::wstring& many, const std::wstring& one, const wchar_t* slot) {
        // The count goes into slot, which is %1 for success sentences and %3 for failures. %2 gets
        // the singular or plural type word, each following its own count.
        const bool single = count == 1;
        return replace_all(replace_all(single ? one : many, slot, std::to_wstring(count)), L"%2",
                           single ? texts.TypeWordOne : texts.TypeWord);
    };
    UninstallSummary s;
    std::wstring html;
    // Full success needs no failure and exactly as many successes as entries.
    if (failures == 0 && successes == entries) {
        s.StripeIcon = 0;
        html = sentence(entries, texts.Ok, texts.OkOne, L"%1");
    } else {
        s.StripeIcon = 4;
        if (successes > 0) html = sentence(successes, texts.Some, texts.SomeOne, L"%1");
        // "Close every program and try again" helps only where something was in the way:
        // where the run knows what happened instead, it says that.
        const uint32_t known = kinds.StillInstalled + kinds.OnlyRepaired + kinds.NotStartedAsUser +
                               kinds.UndoFileRefused + kinds.LogDamaged + kinds.LogIncomplete;
        // Failures of no known kind get the generic text, never a negative count. For example, 3
        // failures with 1 still installed and 1 damaged log leave 1 generic failure.
        const uint32_t other = failures > known ? failures - known : 0;
        // The parts hold references, not copies: the check below compares addresses.
        const struct {
            uint32_t count;
            const std::wstring& many;
            const std::wstring& one;
        } parts[] = {{other, texts.Errors, texts.ErrorsOne},
                     {kinds.StillInstalled, texts.StillInstalled, texts.StillInstalledOne},
                     {kinds.OnlyRepaired, texts.OnlyRepaired, texts.OnlyRepairedOne},
                     {kinds.NotStartedAsUser, texts.NotStartedAsUser, texts.NotStartedAsUserOne},
                     {kinds.UndoFileRefused, texts.UndoRefused, texts.UndoRefusedOne},
                     {kinds.LogDamaged, texts.LogDamaged, texts.LogDamagedOne},
                     {kinds.LogIncomplete, texts.LogIncomplete, texts.LogIncompleteOne}};
        for (const auto& part : parts) {
            if (part.count == 0) continue;
            if (!html.empty()) html += L"<br>";
            // %4 and %5 inside a failure sentence name the hide and answer options.
            html += replace_all(replace_all(sentence(part.count, part.many, part.one, L"%3"), L"%4", texts.HideOption),
                                L"%5", texts.AnswerOption);
            // Only the incomplete-log sentence goes on to list the items that stayed. The test
            // compares the reference's address with texts' own field.
            if (&part.many != &texts.LogIncomplete) continue;
            // What stayed, so that the user knows what a second run is for; a long list is cut.
            constexpr size_t shown = 3;
            // At most three items are shown, each HTML-escaped, then ... when more stayed.
            for (size_t i = 0; i < kinds.Stayed.size() && i < shown; ++i)
                html += L"<br>" + Text_HtmlEscape(kinds.Stayed[i]);
            if (kinds.Stayed.size() > shown) html += L"<br>...";
        }
    }
    s.Html = L"<P align=\"center\">" + html + L"</P>";
    return s;
}

// Panel 0 shows only when registry keys or values were counted, and panel 3 only when other items
// were. Hiding one shifts the rest by half a panel so the row stays centred. With width 200 and
// left edges 0, 200, 400, 600, hiding both gives 100, 200, 400, 500, so panels 1 and 2 stay where
// they were.
SummaryPanels Summary_PlacePanels(const int designedLeft[4], int panelWidth, const TUninstallCounters& counters) {
    SummaryPanels p{};
    for (int i = 0; i < 4; ++i) {
        p.Left[i] = designedLeft[i];
        p.Visible[i] = true;
    }
    p.Visible[0] = counters.RegistryKeys + counters.RegistryValues > 0;
    p.Visible[3] = counters.Other > 0;
    if (!p.Visible[3])
        for (int i = 0; i < 3; ++i) p.Left[i] += panelWidth / 2;
    if (!p.Visible[0])
        for (int i = 1; i < 4; ++i) p.Left[i] -= panelWidth / 2;
    return p;
}

// ---------------------------------------------------------------- the run

TUninstallRun::TUninstallRun()
    : Places(UninstallRunPlaces::Default()),
      WatchFactory(DirectoryWatch_Create),
      WorkingFolder(App_System().ProgramFolder),
      DesktopUserToken(Proc_ShellUserToken),
      BackupFolder(App_System().ProgramFolder + L"\\Backups") {
    // One log remover is shared by the four hooks below and lives as long as any copy of them. The
    // hooks also capture this, so they may be called only while the run exists.
    auto logs = std::make_shared<TLogRemoval>();
    logs->Status = [this](const std::wstring& text) { ShowStatus(text); };
    ApplyLog = [this, logs](const TTreeData_Uninstall& entry, TUninstallCounters& counters, WorkContext& work) {
        // The folders are copied in at every call, so changes to BackupFolder or Places after
        // construction take effect.
        logs->BackupFolder = BackupFolder;
        logs->UninstallPaths = Places.UninstallPaths;
        return logs->Run(entry, counters, work);
    };
    // These hooks read the remover's running totals for the whole run. RunProgram compares the
    // values before and after to get one entry's share.
    FilesDeleteOnReboot = [logs] { return logs->FilesDeleteOnReboot; };
    UndoFilesRefused = [logs] { return logs->UndoFilesRefused.size(); };
    LogItemsStayed = [logs] {
        std::vector<std::wstring> items;
        // Logs whose registry part could not be backed up are named by their undo file, followed
        // by each item that stayed.
        for (const std::wstring& log : logs->RegistryNotBackedUp) items.push_back(InstallLog_UndoFileOf(log));
        for (const TLogRemovalStayed& stayed : logs->Stayed) items.push_back(stayed.Item);
        return items;
    };
}

TUninstallRun::~TUninstallRun() = default;

// Clears every count, plan and folder set for a new run. Choose must come after it to plan the
// shared logs, as UninstallRun_Unattended does.
void TUninstallRun::Reset() {
    Counters = {};
    Successes = Failures = 0;
    RemovedWithSharedLogs = 0;
    sharedLogs_.clear();
    FailureKinds = {};
    Watched.Clear();
    Watched.ResetDeletions();
    AllWatched.Clear();
    Leftovers.clear();
}

namespace {

// Names match after trimming, ignoring case.
bool SameProgramName(const std::wstring& a, const std::wstring& b) {
    return Text_CompareOrdinalNoCase(Text_Trim(a), Text_Trim(b)) == 0;
}

} // namespace

std::wstring SharedLog_Question(const SharedLog& log) {
    auto joined = [](const std::vector<std::wstring>& names) {
        std::wstring text;
        for (const std::wstring& name : names) text += (text.empty() ? L"" : L", ") + name;
        return text;
    };
    // The first argument lists the chosen programs and the second all programs the log names, each
    // comma-separated.
    return MsgHtml_Format(MESSAGEHTML_UNINSTALL_SHAREDLOG_ASK, {joined(log.Chosen), joined(log.Programs)});
}

namespace {

// The entry is this program of a log: its Uninstall key is the one the log deletes (as the
// logs of an entry are found, whatever the root), or, for a program the log knows by name
// only, it has that name.
bool IsLogProgram(const LogProgram& program, const TTreeData_Uninstall& entry) {
    // A program without a log line is matched by its trimmed name, ignoring case.
    if (program.Line.empty()) return SameProgramName(program.Name, entry.DisplayName);
    return !entry.Key.empty() && InstallLog_LineNamesKey(program.Line, Text_Upper(entry.Key));
}

} // namespace

bool TUninstallRun::BelongsTo(const SharedLogPlan& plan, const TTreeData_Uninstall& entry) {
    // An entry belongs to a plan when its own log is the plan's log, or when it is one of the
    // log's programs.
    if (!entry.Protokollfile.empty() && Text_CompareOrdinalNoCase(entry.Protokollfile, plan.Log.Log) == 0) return true;
    return std::any_of(plan.Members.begin(), plan.Members.end(),
                       [&](const LogProgram& program) { return IsLogProgram(program, entry); });
}

TUninstallRun::SharedLogPlan* TUninstallRun::PlanOf(const std::wstring& log) {
    for (SharedLogPlan& plan : sharedLogs_)
        if (Text_CompareOrdinalNoCase(plan.Log.Log, log) == 0) return &plan;
    return nullptr;
}

// Plans each log only once. A log naming fewer than two programs gets no plan, and its single
// entry applies it directly.
void TUninstallRun::PlanSharedLog(const std::wstring& log, const std::vector<TTreeData_Uninstall>& entries) {
    if (PlanOf(log)) return;
    SharedLogPlan plan;
    plan.Log.Log = log;
    // The run's programs are named as the list shows them: their uninstallers may remove
    // their entries before the question is asked.
    plan.Members = LogRemoval_ProgramsOf(log, Places.UninstallPaths, [&](const std::wstring& line) {
        // Maps a log line to the list's display name of the run entry whose key that line names,
        // or to empty when none does.
        for (const TTreeData_Uninstall& e : entries)
            if (!e.Key.empty() && InstallLog_LineNamesKey(line, Text_Upper(e.Key))) return e.DisplayName;
        return std::wstring();
    });
    if (plan.Members.size() < 2) return;
    // Every program of the log is listed. Those with no entry in this run also go to NotChosen:
    // these are the programs the user is asked to lose along with it.
    for (const LogProgram& program : plan.Members) {
        plan.Log.Programs.push_back(program.Name);
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const TTreeData_Uninstall& e) { return IsLogProgram(program, e); }))
            plan.Log.NotChosen.push_back(program.Name);
    }
    // ProgramsLeft counts the run's entries of this log, so RunProgram applies the log after the
    // last of them.
    for (const TTreeData_Uninstall& e : entries) {
        if (!BelongsTo(plan, e)) continue;
        plan.Log.Chosen.push_back(e.DisplayName);
        ++plan.ProgramsLeft;
    }
    sharedLogs_.push_back(std::move(plan));
}

void TUninstallRun::Choose(const std::vector<TTreeData_Uninstall>& entries) {
    // Drops the plans of an earlier choice, so choosing twice never leaves stale plans.
    sharedLogs_.clear();
    for (const TTreeData_Uninstall& e : entries)
        // Another user's log and a damaged one are never applied: there is nothing to ask about them.
        if (!e.Protokollfile.empty() && InstallLog_Trusted(e.Protokollfile) && !InstallLog_Damaged(e.Protokollfile))
            PlanSharedLog(e.Protokollfile, entries);
}

std::vector<SharedLog> TUninstallRun::SharedLogsToConfirm() const {
    std::vector<SharedLog> logs;
    // Plans that do not yet allow their log are the ones the user is asked about.
    for (const SharedLogPlan& plan : sharedLogs_)
        if (!plan.Allowed()) logs.push_back(plan.Log);
    return logs;
}

void TUninstallRun::ConfirmSharedLog(const std::wstring& log) {
    // A log with no plan is ignored.
    if (SharedLogPlan* plan = PlanOf(log)) plan->Confirmed = true;
}

void TUninstallRun::ShowStatus(const std::wstring& text) const {
    // Status is optional. Without it, status texts are dropped.
    if (Status) Status(text);
}

// Waits ms milliseconds and keeps messages flowing: the work context is pumped before every wait,
// and a wait ends early on new input or a queued APC. A pause of 0 still pumps once.
void TUninstallRun::Pause(uint32_t ms, WorkContext& work) const {
    // Alertable, and woken by window messages, which are handled at once.
    const uint64_t until = ::GetTickCount64() + ms;
    for (;;) {
        work.PumpNow();
        const uint64_t now = ::GetTickCount64();
        if (now >= until) break;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(until - now), QS_ALLINPUT,
                                      MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
    }
}

// Returns true only when a wait rule finds the uninstaller done. It returns false when the
// uninstaller failed, the WaitEndsWhen hook ends the wait, the work is stopped or stopWaiting_ is
// set. A process that ends with success does not end the loop by itself.
bool TUninstallRun::WaitForUninstaller(const TTreeData_Uninstall& entry, const StartedUninstaller& started, bool isMsi,
                                       bool isInno, const std::wstring& innoFile, WorkContext& work) {
    bool keyGone = false;
    for (uint32_t step = 0; !stopWaiting_ && !work.StopRequested(); ++step) {
        // The hook can end the wait for this entry at any step, and a wait it ends counts as not
        // ended by rule.
        if (WaitEndsWhen && WaitEndsWhen(entry)) return false;
        // A zero timeout only polls. Running means the handle exists and is not yet signalled.
        const bool running = started.Process && ::WaitForSingleObject(started.Process.get(), 0) == WAIT_TIMEOUT;
        if (started.Process && !running) {
            // A failed uninstaller will delete nothing more: no one need wait for it.
            DWORD code = 0;
            // A failing exit code ends the wait at once. Zero and the two success-with-restart
            // codes keep the loop going.
            if (::GetExitCodeProcess(started.Process.get(), &code) && code != 0 && code != ERROR_SUCCESS_REBOOT_REQUIRED &&
                code != ERROR_SUCCESS_RESTART_REQUIRED)
                return false;
        }
        // Rules run on every RuleEveryNthStep-th step. The max with 1 keeps a setting of 0 from
        // dividing by zero.
        if (Options.AutoWait && step % std::max<uint32_t>(RuleEveryNthStep, 1) == 0) {
            // Once the key is gone it is not looked up again, and an entry with no key or root
            // never counts as gone.
            if (!keyGone && !entry.Key.empty() && entry.root)
                keyGone = !Reg_ValueExists(entry.root, entry.Key, L"UninstallString", entry.KeyView);
            WaitRuleState s;
            s.AutoWait = true;
            s.WatchFolders = Options.ResteSuchen;
            s.IsMsi = isMsi;
            s.IsInno = isInno;
            s.KeyGone = keyGone;
            s.LastDeletionTick = Watched.LastDeletionTick();
            s.WatchedFoldersEmpty = Watched.Empty();
            s.NowTick = ::GetTickCount64();
            s.ProcessRunning = running;
            // The Inno file is tested only when the rule needs it, in the native file view, as the
            // manager's sources do for the 64-bit view.
            if (isInno && keyGone && !running) {
                ScopedFsRedirectionOff native;
                s.UninstallerFileExists = File_Exists(innoFile);
            }
            if (UninstallerFinishedByRule(s, MsiQuietMs)) return true;
        }
        // Each step waits WaitStepMs while pumping, so the window stays responsive during long
        // uninstallers.
        Pause(WaitStepMs, work);
    }
    return false;
}

// For a log that stays because its other programs may not go with it, lists the files the log
// added that exist now, with their sizes. RunProgram later counts those the uninstaller took. Any
// log that will be applied, or cannot be, gives empty.
std::vector<TUninstallRun::LoggedFile> TUninstallRun::LoggedFilesOfAKeptLog(const TTreeData_Uninstall& entry) {
    std::vector<LoggedFile> files;
    const std::wstring& log = entry.Protokollfile;
    if (log.empty() || !ApplyLog || !InstallLog_Trusted(log) || InstallLog_Damaged(log)) return files;
    // A run that was not told its programs plans the log for this entry alone.
    if (!PlanOf(log)) PlanSharedLog(log, {entry});
    const SharedLogPlan* plan = PlanOf(log);
    if (!plan || plan->Allowed()) return files;
    // The log names the files as they are on the disk, never as a 32-bit program sees them.
    ScopedFsRedirectionOff native;
    for (std::wstring& path : InstallLog_ReadSectionWhole(log, L"Files_Added")) {
        const int64_t bytes = File_GetSize(path);
        // Only files with a readable size of zero or more are recorded.
        if (bytes >= 0) files.push_back({std::move(path), static_cast<uint64_t>(bytes)});
    }
    return files;
}

// Uninstalls one entry. It runs the uninstaller, possibly silenced, while watching the program
// folders, and deletes a broken entry's key. It then applies or defers the entry's log, counts
// what went, sets the outcome and gathers leftovers. Counters, Successes, Failures and
// FailureKinds add up over the whole run.
UninstallEntryResult TUninstallRun::RunProgram(const TTreeData_Uninstall& entry, WorkContext& work) {
    UninstallEntryResult result;
    // stopWaiting_ and this entry's watched folders start fresh; AllWatched keeps the whole run's
    // folders.
    stopWaiting_ = false;
    Watched.Clear();
    Watched.ResetDeletions();
    // Lets the code tell whether anything counted bytes for this entry. If nothing did but the
    // watchers saw deletions, the entry's SizeKB is added: 2048 KB adds 2097152 bytes.
    const uint64_t bytesBefore = Counters.Bytes;
    bool ran = false;
    bool brokenEntryRemoved = false;
    bool notStartedAsUser = false;
    bool removedByLog = false;  // its own log was applied in this call

    std::wstring command = entry.Command;
    // Hiding wins over answering. An empty silent form leaves the entry's own command in place.
    if (Options.HideOrgSetups) {
        if (std::wstring silent = BuildSilentUninstallCommand(entry.Command, true, false); !silent.empty())
            command = silent;
    } else if (Options.AutoUseOrgSetups) {
        if (std::wstring silent = BuildSilentUninstallCommand(entry.Command, false, true); !silent.empty())
            command = silent;
    }
    result.Command = command;

    // Read before the uninstaller runs, while the log's files are still on disk.
    const std::vector<LoggedFile> loggedBefore = LoggedFilesOfAKeptLog(entry);
    std::vector<std::wstring> watchedRoots;
    if (!Text_Trim(command).empty()) {
        ShowStatus(MESSAGE_ZQ7_DOUNINSTALL_STATUS_ORGSETUP);
        std::vector<std::unique_ptr<IDirectoryWatch>> watches;
        // Watches start only when leftovers are searched. A root that is empty, a factory that
        // gives no watch, or a watch that fails to start is skipped.
        if (Options.ResteSuchen && WatchFactory) {
            for (const std::wstring* root : {&Places.ProgramFiles, &Places.ProgramFilesX86}) {
                if (root->empty()) continue;
                // The watched root ends in a backslash. ReportDeleted joins on it, and the byte
                // count below compares with it as a prefix.
                const std::wstring folder = *root + L"\\";
                auto watch = WatchFactory();
                if (!watch) continue;
                DebugLine(L"Watch: " + folder);
                // Each reported deletion is counted, timed and its folder recorded through
                // Watched, then shown if FileDeletedShown is set.
                const bool started = watch->Start(folder, [this, folder](const std::wstring& relative) {
                    const std::wstring full = Watched.ReportDeleted(folder, relative, ::GetTickCount64());
                    DebugLine(L"Deleted: " + full);
                    if (FileDeletedShown) FileDeletedShown(full);
                });
                if (!started) continue;
                watches.push_back(std::move(watch));
                watchedRoots.push_back(folder);
            }
        }
        // The kinds come from the entry's own command. The silent form differs from it only in
        // switches.
        const bool isInno = UninstallCommand_IsInno(entry.Command);
        const bool isMsi = UninstallCommand_IsMsi(entry.Command);
        // Waiting brackets the uninstaller's start and wait, and the hook is told both edges.
        waiting_ = true;
        if (Waiting) Waiting(true);
        result.Account = Uninstaller_AccountFor(entry.root);
        StartedUninstaller started;
        zq::unique_handle userToken;
        // A per-user entry needs the desktop user's token. Without it, the uninstaller is not
        // started at all.
        if (result.Account == UninstallerAccount::DesktopUser) {
            // why stays as this default text when no token source is set.
            std::wstring why = L"no source of it";
            if (DesktopUserToken) userToken = DesktopUserToken(why);
            // Never this program's rights instead: someone else wrote the command.
            if (!userToken) {
                started.Error = L"not started: the uninstaller of a per-user entry runs only with the signed-in "
                                L"user's own rights, which could not be had (" + why + L")";
                notStartedAsUser = true;
            }
        }
        if (result.Account == UninstallerAccount::ThisProgram || userToken) {
            // Bare program names are looked for in the system folders of the registry view the
            // entry came from.
            started = Uninstaller_Start(command, Path_SystemFoldersOf(entry.KeyView), WorkingFolder, ShowState,
                                        userToken.get());
            // The uninstaller is there, yet it would not start with the user's token.
            if (userToken && started.Resolved && !started.Started) notStartedAsUser = true;
        }
        // Stays false when the uninstaller did not start, so no settling pause follows.
        bool endedByRule = false;
        if (!started.Started) {
            result.UninstallerFailed = true;
            result.Error = started.Error;
            DebugLine(L"***ERROR: uninstaller did not start: " + command + L" (" + started.Error + L")");
        } else {
            result.UninstallerStarted = true;
            // currentPid_ holds the uninstaller's process id only while it is waited for, and is 0
            // otherwise.
            currentPid_ = started.ProcessId;
            // The Inno file is taken from the entry's own command, so added switches cannot change
            // it.
            endedByRule = WaitForUninstaller(entry, started, isMsi, isInno, Inno_UninstallerFile(entry.Command), work);
        }
        waiting_ = false;
        if (Waiting) Waiting(false);
        // After a rule ends the wait, up to SettleSteps pauses follow, cut short when the work is
        // stopped.
        if (endedByRule) {
            result.EndedByRule = true;
            // The uninstaller may still be tidying up its last files.
            for (uint32_t i = 0; i < SettleSteps && !work.StopRequested(); ++i) Pause(SettleStepMs, work);
        }
        // Only an ended process has its exit code read. One still running gets no code here.
        if (started.Process && ::WaitForSingleObject(started.Process.get(), 0) == WAIT_OBJECT_0) {
            DWORD code = 0;
            if (::GetExitCodeProcess(started.Process.get(), &code)) {
                result.ExitCode = code;
                if (code != 0 && code != ERROR_SUCCESS_REBOOT_REQUIRED && code != ERROR_SUCCESS_RESTART_REQUIRED) {
                    result.UninstallerFailed = true;
                    result.Error = L"uninstaller ended with code " + std::to_wstring(code);
                }
            }
        }
        // Reports still queued for the watchers arrive before they go (Stop delivers them).
        work.PumpNow();
        // Watches stop only after the pump, so queued reports still reach Watched.
        for (auto& w : watches) w->Stop();
        currentPid_ = 0;
        ran = result.UninstallerStarted;
    }

    // Files the watchers saw deleted count for this entry whether or not the uninstaller
    // succeeded.
    Counters.Files += Watched.FilesDeleted();

    // A program known from its log alone has no entry to delete: its log is all there is.
    const bool onlyALog = entry.Key.empty() && !entry.Protokollfile.empty();
    // A defekt entry, or one without a command, has its key deleted with a backup, through a
    // manager that has no updates tree.
    if ((entry.defekt || Text_Trim(entry.Command).empty()) && !onlyALog) {
        TUninstallManager manager(false);
        manager.BackupFolder = BackupFolder;
        if (ShowBackupError) manager.ShowBackupError = ShowBackupError;
        // The return value is not used: only the key's absence, tested below, counts.
        manager.BackupUninstallEntry(entry, true);
        // Only a key that is really gone counts.
        if (!entry.Key.empty() && entry.root && !Reg_KeyExists(entry.root, entry.Key, entry.KeyView)) {
            ++Counters.RegistryKeys;
            ran = true;
            // Its uninstaller was missing: that it did not start is why the entry was removed.
            brokenEntryRemoved = true;
        } else {
            result.UninstallerFailed = true;
            if (result.Error.empty()) result.Error = L"the entry could not be deleted";
        }
    }

    // The refused and stayed totals are taken before any log is applied, so only this entry's
    // share is judged.
    const auto refusedSoFar = [this] { return UndoFilesRefused ? UndoFilesRefused() : size_t{0}; };
    const size_t refusedBefore = refusedSoFar();
    const auto stayedSoFar = [this] { return LogItemsStayed ? LogItemsStayed() : std::vector<std::wstring>{}; };
    const size_t stayedBefore = stayedSoFar().size();
    // A damaged log marks the entry incomplete. A trusted log is deferred, kept or applied now.
    // Another user's log only sets the error.
    if (!entry.Protokollfile.empty() && ApplyLog) {
        if (InstallLog_Damaged(entry.Protokollfile)) {
            // What the log would have removed stays: the program is not removed completely.
            result.LogDamaged = true;
            result.LogIncomplete = true;
            if (result.Error.empty()) result.Error = L"installation log not applied: it is damaged";
        } else if (InstallLog_Trusted(entry.Protokollfile)) {
            // A run that was not told its programs knows this one only.
            if (!PlanOf(entry.Protokollfile)) PlanSharedLog(entry.Protokollfile, {entry});
            if (SharedLogPlan* plan = PlanOf(entry.Protokollfile)) {
                // The deferral keeps the last chosen entry of the log as the one it is applied
                // for.
                if (plan->Allowed()) {
                    // Its other programs' uninstallers still need their files: the log goes
                    // after the last of them.
                    plan->Pending = true;
                    plan->ApplyAs = entry;
                } else {
                    result.SharedLogKept = true;
                    DebugLine(L"Installation log of several programs kept: " + entry.Protokollfile);
                }
            } else {
                // A log with no plan names a single program and is applied at once. A false return
                // marks it incomplete.
                if (!ApplyLog(entry, Counters, work)) result.LogIncomplete = true;
                result.UndoFileRefused = result.UndoFileRefused || refusedSoFar() > refusedBefore;
                ran = true;
                removedByLog = true;
            }
        } else if (result.Error.empty()) {
            result.Error = L"installation log not applied: another user wrote it";
        }
    }
    // A log of several programs is applied once the last of its programs in the run is done.
    for (SharedLogPlan& plan : sharedLogs_) {
        // Each plan this entry belongs to loses one program still to run. The log is applied only
        // when none is left and a chosen entry marked it pending.
        if (plan.ProgramsLeft == 0 || !BelongsTo(plan, entry)) continue;
        if (--plan.ProgramsLeft > 0 || !plan.Pending || !ApplyLog) continue;
        plan.Pending = false;
        ran = true;
        // removedByLog is set only when the applied log is this entry's own.
        removedByLog = removedByLog || Text_CompareOrdinalNoCase(plan.Log.Log, entry.Protokollfile) == 0;
        // A log that fails leaves its other programs uncounted and marks this entry incomplete.
        if (!ApplyLog(plan.ApplyAs, Counters, work)) {
            result.LogIncomplete = true;
            result.UndoFileRefused = result.UndoFileRefused || refusedSoFar() > refusedBefore;
            continue;
        }
        // The user agreed to these going with it: each counts as uninstalled.
        const auto others = static_cast<uint32_t>(plan.Log.NotChosen.size());
        // Each program the user agreed to lose with the log counts as a success of the run.
        Successes += others;
        RemovedWithSharedLogs += others;
        for (const std::wstring& name : plan.Log.NotChosen) DebugLine(L"Uninstall success (with the log) = " + name);
    }
    // Error keeps the first reason set. The later texts fill it only when it is still empty.
    if (result.UndoFileRefused && result.Error.empty())
        result.Error = L"installation log kept: its undo file has a line that is not understood";
    // The items that stayed for this entry are the new tail of the remover's running list.
    if (const std::vector<std::wstring> stayed = stayedSoFar(); stayed.size() > stayedBefore)
        result.Stayed.assign(stayed.begin() + static_cast<ptrdiff_t>(stayedBefore), stayed.end());
    // An incomplete log's error text lists each item that stayed on its own line.
    if (result.LogIncomplete && result.Error.empty()) {
        result.Error = L"installation log kept: not all it names could be removed";
        for (const std::wstring& item : result.Stayed) result.Error += L"\r\n" + item;
    }

    // Where the log stayed, what its uninstaller took of the files the log names is what this
    // program freed (the watchers saw only those below the folders they watched).
    if (result.SharedLogKept) {
        // For a kept log, each file it named that existed before and is gone now adds its bytes,
        // in the native file view.
        ScopedFsRedirectionOff native;
        for (const LoggedFile& file : loggedBefore) {
            if (File_Exists(file.Path)) continue;
            Counters.Bytes += file.Bytes;
            // Files under a watched root were already counted by the watchers, so only their bytes
            // are added here.
            if (std::none_of(watchedRoots.begin(), watchedRoots.end(), [&](const std::wstring& root) {
                    return file.Path.size() > root.size() &&
                           Text_CompareOrdinalNoCase(file.Path.substr(0, root.size()), root) == 0;
                }))
                ++Counters.Files;
        }
    }
    // A size that only the log gave covers all that the log removes, of every program it
    // names: it stands for none of it when the log did not remove this program.
    if (Watched.FilesDeleted() > 0 && Counters.Bytes == bytesBefore && (!entry.SizeKB_FromLog || removedByLog))
        Counters.Bytes += entry.SizeKB * 1024;

    // An uninstaller that ends without an error code may still have removed nothing: an MSI
    // entry's "/I" command only offers to repair, and many uninstallers end with 0 when
    // their user cancels. Whatever it and the log did, a program whose entry is still there
    // is still installed.
    bool stillInstalled = false;
    // Only an uninstaller that started and reported no failure is checked. If its entry still has
    // UninstallString, the program is still there.
    if (result.UninstallerStarted && !result.UninstallerFailed && !entry.Key.empty() && entry.root &&
        Reg_ValueExists(entry.root, entry.Key, L"UninstallString", entry.KeyView)) {
        result.EntryRemains = true;
        if (result.Error.empty()) result.Error = L"the uninstaller ended, but the program's entry is still there";
        // With its folder as well, nothing of it went: its files are the program's, not
        // leftovers. Without a known folder, what the watchers saw decides.
        stillInstalled = entry.InstallLocation.empty() ? Watched.FilesDeleted() == 0
                                                       : Folder_Exists(entry.InstallLocation);
    }

    // For example, a broken entry whose key was deleted succeeds even though its uninstaller never
    // started. An entry that remains, or an incomplete log, always fails.
    result.Success = ran && (!result.UninstallerFailed || brokenEntryRemoved) && !result.EntryRemains &&
                     !result.LogIncomplete;
    // The outcomes are tried in order: success, not started as the user, entry still there, then
    // plain failure.
    if (result.Success)
        result.Outcome = UninstallOutcome::Uninstalled;
    else if (notStartedAsUser)
        result.Outcome = UninstallOutcome::NotStartedAsUser;
    else if (result.EntryRemains)
        // Run as it stands, the installer only repaired it; its removal is what the switches ask for.
        result.Outcome = command == entry.Command && UninstallCommand_OpensInstaller(entry.Command)
                             ? UninstallOutcome::OnlyRepaired
                             : UninstallOutcome::StillInstalled;
    else
        result.Outcome = UninstallOutcome::Failed;
    if (result.Success) {
        ++Successes;
        DebugLine(L"Uninstall success = " + entry.DisplayName);
    } else {
        // Failures are counted by outcome. A Failed outcome is given at most one log reason, tried
        // in this order, and only when the uninstaller itself did not fail. LogIncomplete also
        // needs items to name.
        ++Failures;
        if (result.Outcome == UninstallOutcome::NotStartedAsUser) ++FailureKinds.NotStartedAsUser;
        if (result.Outcome == UninstallOutcome::OnlyRepaired) ++FailureKinds.OnlyRepaired;
        if (result.Outcome == UninstallOutcome::StillInstalled) ++FailureKinds.StillInstalled;
        if (result.Outcome == UninstallOutcome::Failed && result.UndoFileRefused && !result.UninstallerFailed)
            ++FailureKinds.UndoFileRefused;
        else if (result.Outcome == UninstallOutcome::Failed && result.LogDamaged && !result.UninstallerFailed)
            ++FailureKinds.LogDamaged;
        else if (result.Outcome == UninstallOutcome::Failed && result.LogIncomplete && !result.UninstallerFailed &&
                 !result.Stayed.empty()) {
            ++FailureKinds.LogIncomplete;
            FailureKinds.Stayed.insert(FailureKinds.Stayed.end(), result.Stayed.begin(), result.Stayed.end());
        }
        DebugLine(L"***ERROR: Uninstall failed = " + entry.DisplayName);
    }

    // A program that is still installed leaves nothing for this run to tidy. Its folders are
    // cleared so they never reach AllWatched.
    if (stillInstalled) {
        // Not even its empty folders are this run's to tidy.
        result.LeftoversHunted = false;
        Watched.Clear();
        return result;
    }
    // LeftoversHunted is true only when leftovers are searched and the watchers recorded at least
    // one folder.
    result.LeftoversHunted = Options.ResteSuchen && !Watched.Empty();
    CollectLeftovers(work);
    // The entry's folders join the run's set, for the empty-folder pass at the end.
    for (const std::wstring& f : Watched.Folders()) AllWatched.Add(f);
    return result;
}

// Walks each watched folder that lies inside a program folder and appends its files to Leftovers.
// A folder below one already walked is skipped, and a file listed for an earlier program is not
// listed again.
void TUninstallRun::CollectLeftovers(WorkContext& work) {
    if (!Options.ResteSuchen || Watched.Empty()) return;
    // Files already listed for an earlier program are not listed twice.
    std::set<std::wstring, NoCaseLess> known;
    for (const LeftoverFile& f : Leftovers) known.insert(f.Path);
    // A watched folder below one already walked adds nothing: its files are in the list.
    std::set<std::wstring, NoCaseLess> walked;
    auto covered = [&walked](const std::wstring& folder) {
        // Tests every ancestor, cutting at each backslash from the end: C:\Program Files\Foo\Bin
        // is covered once C:\Program Files\Foo was walked. Folders() returns sorted, so a parent
        // comes before the folders below it.
        for (size_t slash = folder.rfind(L'\\'); slash != npos && slash > 0; slash = folder.rfind(L'\\', slash - 1))
            if (walked.count(folder.substr(0, slash))) return true;
        return false;
    };
    // One drive-type cache serves all folders of this pass.
    DriveTypeCache drives(DriveTypeSource);
    for (const std::wstring& watched : Watched.Folders()) {
        if (work.StopRequested()) break;
        const std::wstring folder = without_separator(watched);
        // A covered folder, or one outside the program folders, is passed over without being
        // walked.
        if (covered(folder) || !Leftover_FolderIsInside(Places, folder, drives)) continue;
        walked.insert(folder);
        ShowStatus(replace_all(MESSAGE_ZQ7_DOUNINSTALL_STATUS_SEARCH, L"%1", folder));
        // Remembers where this folder's files start, so only they are filtered.
        const size_t first = Leftovers.size();
        Leftover_CollectTree(folder, Leftovers, work);
        if (known.empty()) continue;
        // Drops the new files that an earlier program's list already holds.
        Leftovers.erase(std::remove_if(Leftovers.begin() + static_cast<std::ptrdiff_t>(first), Leftovers.end(),
                                       [&known](const LeftoverFile& f) { return known.count(f.Path) > 0; }),
                        Leftovers.end());
    }
}

// Deletes each checked leftover still present on a local fixed drive, counting the files and bytes
// removed, and reports progress as n of the checked total.
void TUninstallRun::DeleteCheckedLeftovers(WorkContext& work) {
    // Checked files are gathered first, so the progress total is known from the start.
    std::vector<LeftoverFile*> checked;
    for (LeftoverFile& f : Leftovers)
        if (f.Checked) checked.push_back(&f);
    DriveTypeCache drives(DriveTypeSource);
    // Leftovers lie together in few folders: each is walked once for all of its files.
    ConfinedDeletions deletions;
    uint64_t n = 0;
    for (LeftoverFile* f : checked) {
        if (work.StopRequested()) break;
        ++n;
        if (Progress) Progress(n, checked.size(), f->Path);
        ShowStatus(f->Path);
        // The size is read before the delete. Files and Bytes count only what RemoveFile reports
        // removed, and a size of zero or less adds no bytes.
        if (drives.IsOnLocalFixedDrive(f->Path) && File_Exists(f->Path)) {
            const int64_t size = File_GetSize(f->Path);
            // A program's folder may be one its users can write: the folders on the way are
            // held from the drive's root down while the file is checked and deleted.
            if (deletions.RemoveFile(f->Path)) {
                ++Counters.Files;
                if (size > 0) Counters.Bytes += static_cast<uint64_t>(size);
            }
        }
        // The pause after every file also pumps messages, so the window stays responsive and a
        // stop request is seen.
        Pause(LeftoverDeletePauseMs, work);
    }
}

bool TUninstallRun::RemoveFolderTree(const std::wstring& folder, WorkContext& work) {
    const bool gone = Folder_RemoveEmptyTree(folder);
    // Every removal is followed by a short pause that pumps messages, whether it worked or not.
    Pause(25, work);
    return gone;
}

namespace {

std::vector<std::wstring> subfolders_of(const std::wstring& folder) {
    std::vector<std::wstring> list;
    WIN32_FIND_DATAW fd;
    // FindExSearchLimitToDirectories is only a hint to the file system, so the attribute test
    // below is still needed.
    zq::unique_find find(::FindFirstFileExW((without_separator(folder) + L"\\*").c_str(), FindExInfoBasic, &fd,
                                            FindExSearchLimitToDirectories, nullptr, 0));
    if (!find) return list;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L".." || !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        list.push_back(without_separator(folder) + L"\\" + name);
    } while (::FindNextFileW(find.get(), &fd));
    return list;
}

} // namespace

// Removes the run's watched folders that are empty, along with their empty subfolders and empty
// top-level program folders. It runs only when leftovers were searched, and both folder sets are
// cleared in every case.
void TUninstallRun::RemoveEmptyFolders(WorkContext& work) {
    // Runs after an abort too: it only takes away what is empty.
    const std::vector<std::wstring> folders = AllWatched.Folders();
    DriveTypeCache drives(DriveTypeSource);
    if (Options.ResteSuchen && !folders.empty()) {
        // Three passes are made, since removing an empty subfolder can leave its parent empty for
        // the next pass.
        for (int pass = 0; pass < 3; ++pass) {
            for (const std::wstring& folder : folders) {
                ShowStatus(replace_all(MESSAGE_ZQ7_DOUNINSTALL_STATUS_SEARCH, L"%1", folder));
                DebugLine(L"ZQ7 Search+delete empty folder = " + folder);
                work.PumpNow();
                // The program folders' roots and the system's folders hold other programs'
                // folders, empty ones included: not this run's to tidy.
                const std::wstring upper = without_separator(Text_Upper(folder));
                // Folders refused by the drive and system rules, folders already gone, and the
                // common folders themselves are skipped.
                if (!Leftover_FolderAllowed(Places, folder, drives) || !Folder_Exists(folder) ||
                    upper == without_separator(Text_Upper(Places.Common)) ||
                    upper == without_separator(Text_Upper(Places.CommonX86)))
                    continue;
                // A whole tree that is empty goes at once. Otherwise only its empty direct
                // subfolders go.
                if (Folder_IsTreeEmpty(folder)) {
                    RemoveFolderTree(folder, work);
                    continue;
                }
                for (const std::wstring& sub : subfolders_of(folder))
                    if (Folder_IsTreeEmpty(sub)) RemoveFolderTree(sub, work);
            }
        }
        for (const std::wstring& folder : folders) {
            const std::wstring top = Leftover_TopLevelFolder(Places, folder);
            if (top.empty() || !Leftover_FolderAllowed(Places, top, drives) || !Folder_Exists(top)) continue;
            if (Folder_IsTreeEmpty(top)) RemoveFolderTree(top, work);
        }
    }
    AllWatched.Clear();
    Watched.Clear();
}

std::unique_ptr<TRegistryBackupSession> AddOnRun_OpenBackup(const std::wstring& folder) {
    auto backup = std::make_unique<TRegistryBackupSession>(folder, L"TOOLBARS", L"REMOVED_IE");
    // A session that is not Described is discarded, and the caller gets nullptr.
    if (!backup->Described()) return nullptr;
    return backup;
}

// Runs a whole list without questions. It resets, plans shared logs, asks confirm about each,
// uninstalls the entries in order, deletes leftovers when asked and removes empty folders.
std::vector<UninstallEntryResult> UninstallRun_Unattended(TUninstallRun& run,
                                                          const std::vector<TTreeData_Uninstall>& entries,
                                                          bool deleteAllLeftovers, WorkContext& work,
                                                          const std::function<bool(const SharedLog&)>& confirm) {
    std::vector<UninstallEntryResult> results;
    run.Reset();
    run.Choose(entries);
    // Without a confirm function no shared log is confirmed.
    for (const SharedLog& shared : run.SharedLogsToConfirm())
        if (confirm && confirm(shared)) run.ConfirmSharedLog(shared.Log);
    for (const TTreeData_Uninstall& entry : entries) {
        // A stop ends the list early; the results hold only the entries that ran.
        if (work.StopRequested()) break;
        results.push_back(run.RunProgram(entry, work));
    }
    // Unattended, every leftover found is checked and deleted.
    if (deleteAllLeftovers) {
        for (LeftoverFile& f : run.Leftovers) f.Checked = true;
        run.DeleteCheckedLeftovers(work);
    }
    // Runs after a stop as well, since it only removes folders that are empty.
    run.RemoveEmptyFolders(work);
    return results;
}
