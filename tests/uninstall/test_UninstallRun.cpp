// The uninstall run's engine on scratch keys and temp folders: silent switches, command
// splitting, wait rules, leftover rules and collection, empty-folder passes, deletion with
// abort, starting real (fake) uninstallers, broken entries, and the summary layout.
#include "nogui_UninstallRun.h"

#include "InstallationLog.h"
#include "app/app_test_support.h"
#include "link_test_support.h"
#include "ProjectMessages.h"
#include "global.h"
#include "uninstall_test_support.h"
#include "test_support.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>

using zqtest::ScratchKey;
using zqtest::TempDir;
using zqtest::PollingWatch;

namespace {

// ---------------------------------------------------------------- silent switches

struct SwitchCase {
    // The uninstall command exactly as an entry gives it; quoted and unquoted forms of the same
    // path both appear, so the program token must be found either way.
    const wchar_t* command;
    // Set for the hide option, which in the table makes MSI commands fully quiet (/quiet /qn) and
    // Inno ones /VERYSILENT.
    bool hide;
    // Set for the answer option, which in the table gives MSI /qb- and Inno /SILENT, a reduced
    // interface rather than none.
    bool answer;
    // What BuildSilentUninstallCommand must return; an empty text marks a command of neither kind,
    // for which the function returns nothing rather than the input.
    const wchar_t* expected;
};

// For MSI the function turns /I into /X and keeps any blank after it. It puts new switches
// directly after the msiexec token and replaces an existing /qb or /qf in place with /qn or /qb-.
// It replaces /promptrestart or /forcerestart with /norestart. With neither option only /norestart
// is added. Trace: "msiexec.exe /x {1234} /qb /promptrestart" with hide gains /quiet after the
// token, /qb becomes /qn and /promptrestart becomes /norestart. For Inno the switches are appended
// in a fixed order, and an existing /SILENT becomes /VERYSILENT only under hide.
TEST(UninstallRunCommands, SilentSwitches) {
    const SwitchCase cases[] = {
        // MSI: install turned into remove, switches right after the msiexec token.
        {L"MsiExec.exe /I{1234-5678}", true, false, L"MsiExec.exe /quiet /qn /norestart /X{1234-5678}"},
        {L"MsiExec.exe /I{1234-5678}", false, true, L"MsiExec.exe /qb- /norestart /X{1234-5678}"},
        {L"MsiExec.exe /I {1234}", false, false, L"MsiExec.exe /norestart /X {1234}"},
        {L"msiexec.exe /x {1234} /qb /promptrestart", true, false,
         L"msiexec.exe /quiet /x {1234} /qn /norestart"},
        {L"msiexec.exe /x {1234} /qf /forcerestart", false, true, L"msiexec.exe /x {1234} /qb- /norestart"},
        // Already present at the end of the line: not doubled.
        {L"MsiExec.exe /X{1234} /norestart /qn /quiet", true, false, L"MsiExec.exe /X{1234} /norestart /qn /quiet"},
        // A quoted msiexec path with blanks stays whole.
        {L"\"C:\\Win Dir\\System32\\msiexec.exe\" /X{1}", true, false,
         L"\"C:\\Win Dir\\System32\\msiexec.exe\" /quiet /qn /norestart /X{1}"},
        {L"C:\\Win Dir\\System32\\msiexec.exe /X{1}", false, true,
         L"C:\\Win Dir\\System32\\msiexec.exe /qb- /norestart /X{1}"},
        // Inno: appended in this order.
        {L"\"C:\\Program Files\\App\\unins000.exe\"", true, false,
         L"\"C:\\Program Files\\App\\unins000.exe\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART"},
        {L"\"C:\\Program Files\\App\\unins000.exe\"", false, true,
         L"\"C:\\Program Files\\App\\unins000.exe\" /SILENT /SUPPRESSMSGBOXES /NORESTART"},
        {L"C:\\Program Files\\App\\unins001.exe /SILENT", true, false,
         L"C:\\Program Files\\App\\unins001.exe /VERYSILENT /SUPPRESSMSGBOXES /NORESTART"},
        {L"C:\\Program Files\\App\\unins001.exe /SILENT", false, true,
         L"C:\\Program Files\\App\\unins001.exe /SILENT /SUPPRESSMSGBOXES /NORESTART"},
        // Neither: nothing to add.
        {L"\"C:\\Program Files\\App\\uninst.exe\" /S", true, false, L""},
        {L"C:\\Program Files\\App\\uninst.exe", false, true, L""},
        {L"", true, true, L""},
    };
    // The command is streamed after a failed comparison so the message names the row, since the
    // table has no row names.
    for (const SwitchCase& c : cases)
        EXPECT_EQ(BuildSilentUninstallCommand(c.command, c.hide, c.answer), c.expected) << c.command;
}

// The expected result shows the quotes and the /SILENT argument removed and the whole path
// upper-cased.
TEST(UninstallRunCommands, InnoUninstallerFile) {
    EXPECT_EQ(Inno_UninstallerFile(L"\"C:\\Program Files\\App\\unins000.exe\" /SILENT"),
              L"C:\\PROGRAM FILES\\APP\\UNINS000.EXE");
}

// Among these four roots only the machine-wide one keeps this program's own account; per-user
// roots and a missing root (nullptr) give DesktopUser, so an entry of unknown origin is started
// with the user's rights.
TEST(UninstallRunCommands, PerUserEntriesGetTheDesktopUsersRights) {
    const std::pair<HKEY, UninstallerAccount> cases[] = {
        {HKEY_LOCAL_MACHINE, UninstallerAccount::ThisProgram},
        {HKEY_CURRENT_USER, UninstallerAccount::DesktopUser},
        {HKEY_USERS, UninstallerAccount::DesktopUser},
        {nullptr, UninstallerAccount::DesktopUser},
    };
    // HKEY is a pointer type, so the root is printed as an integer to tell the rows apart.
    for (const auto& [root, account] : cases)
        EXPECT_EQ(Uninstaller_AccountFor(root), account) << reinterpret_cast<uintptr_t>(root);
}

// ---------------------------------------------------------------- wait rules

TEST(UninstallRunWait, Rules) {
    // The MSI base state that finishes has the key gone, a deletion reported at tick 1000, watched
    // folders not empty and the clock at 11001, which is 10001 ms of quiet. WatchFolders and
    // AutoWait keep their defaults, which the rows that clear them show must be on.
    WaitRuleState msi;
    msi.IsMsi = true;
    msi.KeyGone = true;
    msi.LastDeletionTick = 1000;
    msi.WatchedFoldersEmpty = false;
    // One tick past the limit: the row at 11000, exactly 10000 ms after the last deletion, does
    // not finish, so the quiet time must exceed 10 s strictly.
    msi.NowTick = 11001;
    // The Inno base state that finishes has the key gone, the uninstaller process no longer
    // running and its file deleted; the rows that restore any one of the three show that all three
    // are needed.
    WaitRuleState inno;
    inno.IsInno = true;
    inno.KeyGone = true;
    inno.ProcessRunning = false;
    inno.UninstallerFileExists = false;

    // name labels the row in failure output; done is what UninstallerFinishedByRule must return
    // for state.
    struct Case {
        const char* name;
        WaitRuleState state;
        bool done;
    };
    // Takes the base state by value, applies one change and returns the copy, so each row differs
    // from msi or inno only in the fields its lambda sets, and the bases stay untouched.
    auto with = [](WaitRuleState s, auto change) {
        change(s);
        return s;
    };
    // A LastDeletionTick of 0 means no deletion was reported; that row shows it never counts as
    // quiet time, whatever NowTick says.
    const Case cases[] = {
        {"msi quiet for more than 10 s", msi, true},
        {"msi exactly 10 s", with(msi, [](auto& s) { s.NowTick = 11000; }), false},
        {"msi key still there", with(msi, [](auto& s) { s.KeyGone = false; }), false},
        {"msi no deletion reported", with(msi, [](auto& s) { s.LastDeletionTick = 0; }), false},
        {"msi no watched folder", with(msi, [](auto& s) { s.WatchedFoldersEmpty = true; }), false},
        {"msi without watchers", with(msi, [](auto& s) { s.WatchFolders = false; }), false},
        {"msi detection off", with(msi, [](auto& s) { s.AutoWait = false; }), false},
        {"inno process and file gone", inno, true},
        {"inno still running", with(inno, [](auto& s) { s.ProcessRunning = true; }), false},
        {"inno file still there", with(inno, [](auto& s) { s.UninstallerFileExists = true; }), false},
        {"inno key still there", with(inno, [](auto& s) { s.KeyGone = false; }), false},
        {"generic never by rule",
         with(msi, [](auto& s) { s.IsMsi = false; s.ProcessRunning = false; s.UninstallerFileExists = false; }),
         false},
    };
    // The last row shows that a state of neither kind never finishes by rule, even with the key,
    // the process and the file all gone, so such uninstallers need other means to end the wait.
    for (const Case& c : cases) EXPECT_EQ(UninstallerFinishedByRule(c.state), c.done) << c.name;
}

// ---------------------------------------------------------------- places and leftovers

UninstallRunPlaces fixed_places() {
    // Upper-case places; the rows below give mixed-case folders, so the folder rules must compare
    // without regard to case.
    UninstallRunPlaces p;
    p.ProgramFiles = L"C:\\PROGRAM FILES";
    p.ProgramFilesX86 = L"C:\\PROGRAM FILES (X86)";
    p.Common = L"C:\\PROGRAM FILES\\COMMON FILES";
    p.CommonX86 = L"C:\\PROGRAM FILES (X86)\\COMMON FILES";
    p.WindowsFolder = L"C:\\WINDOWS";
    p.SystemFolder = L"C:\\WINDOWS\\SYSTEM32";
    return p;
}

// Inside means below either program folder, but not the program folder itself and not inside its
// common folder. The top-level folder is the first folder below the program folder, with a
// trailing backslash, and it is returned only for a folder at least two levels down. Trace:
// "C:\Program Files\App\Sub\Deep" gives "C:\Program Files\App\", while "C:\Program Files\App"
// itself gives an empty text.
TEST(UninstallRunLeftovers, FolderRules) {
    const UninstallRunPlaces p = fixed_places();
    struct Case {
        const wchar_t* folder;
        bool inside;
        // The expected Leftover_TopLevelFolder result: empty where the folder is not inside or is
        // itself top-level.
        const wchar_t* top;
    };
    // "C:\Program FilesX\App" shares a text prefix with the program folder but not a path
    // boundary, so the match must end at a separator.
    const Case cases[] = {
        {L"C:\\Program Files\\App", true, L""},
        {L"C:\\Program Files\\App\\Sub\\Deep", true, L"C:\\Program Files\\App\\"},
        {L"C:\\Program Files (x86)\\App\\Sub", true, L"C:\\Program Files (x86)\\App\\"},
        {L"C:\\Program Files", false, L""},
        {L"C:\\Program Files\\", false, L""},
        {L"C:\\Program Files (x86)", false, L""},
        {L"C:\\Program Files\\Common Files", false, L""},
        {L"C:\\Program Files\\Common Files\\Shared", false, L""},
        {L"C:\\Program Files (x86)\\Common Files\\Shared\\X", false, L""},
        {L"C:\\Program FilesX\\App", false, L""},
        {L"C:\\Windows\\System32", false, L""},
        {L"D:\\Other\\App", false, L""},
    };
    // Both rules run on every row, so their answers for the same folder stay consistent.
    for (const Case& c : cases) {
        EXPECT_EQ(Leftover_FolderIsInside(p, c.folder), c.inside) << c.folder;
        EXPECT_EQ(Leftover_TopLevelFolder(p, c.folder), c.top) << c.folder;
    }
    // Refused: the drive root, a one-letter folder right under it with or without a trailing
    // backslash, the Windows and system folders, and the program folders themselves, in any case.
    for (const wchar_t* refused : {L"C:\\", L"C:\\A", L"C:\\A\\", L"c:\\windows", L"C:\\WINDOWS\\", L"C:\\Windows\\System32",
                                   L"C:\\Program Files", L"c:\\program files (x86)\\"})
        EXPECT_FALSE(Leftover_FolderAllowed(p, refused)) << refused;
    // Allowed: a two-letter folder under the root, a program's own folder, and a folder below the
    // Windows folder, so the Windows folder is refused only as itself and not for its children.
    for (const wchar_t* allowed : {L"C:\\AB", L"C:\\Program Files\\A", L"C:\\Windows\\Temp"})
        EXPECT_TRUE(Leftover_FolderAllowed(p, allowed)) << allowed;
}

// Folders are kept once without regard to case, with the first spelling winning ("C:\B" over
// "c:\b"). They are listed sorted without regard to case ("C:\a" before "C:\B").
TEST(UninstallRunLeftovers, WatchedFoldersSortedUnique) {
    WatchedFolders w;
    w.Add(L"C:\\B");
    w.Add(L"C:\\a");
    w.Add(L"c:\\b");
    EXPECT_EQ(w.Folders(), (std::vector<std::wstring>{L"C:\\a", L"C:\\B"}));
    // ReportDeleted joins base and relative path with one backslash whether or not the base ends
    // in one. It returns the full path, counts the file, records the tick and adds the deleted
    // file's folder to the watched set.
    EXPECT_EQ(w.ReportDeleted(L"C:\\PF", L"App\\Sub\\x.dll", 500), L"C:\\PF\\App\\Sub\\x.dll");
    w.ReportDeleted(L"C:\\PF\\", L"App\\y.dll", 700);
    // "app\SUB" matches the folder already added for x.dll without regard to case, so no extra
    // folder appears.
    w.ReportDeleted(L"C:\\PF\\", L"app\\SUB\\z.dll", 900);
    EXPECT_EQ(w.FilesDeleted(), 3u);
    // The tick of the latest report is kept; 900 is both the last and the largest here.
    EXPECT_EQ(w.LastDeletionTick(), 900u);
    // The reported folders join the two added by hand and are sorted in among them.
    EXPECT_EQ(w.Folders(), (std::vector<std::wstring>{L"C:\\a", L"C:\\B", L"C:\\PF\\App", L"C:\\PF\\App\\Sub"}));
    // ResetDeletions sets both the deletion count and the last deletion tick back to zero.
    w.ResetDeletions();
    EXPECT_EQ(w.FilesDeleted(), 0u);
    EXPECT_EQ(w.LastDeletionTick(), 0u);
}

// A file of `bytes` times "x".
void write_filled(const std::wstring& path, size_t bytes) {
    // CREATE_ALWAYS truncates a file already there, so a second call on one path leaves exactly
    // the new size; share mode 0 keeps other openers out while writing.
    zq::unique_file f(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // An ASSERT in a void helper ends only the helper, not the calling test; the path is converted
    // to the ANSI code page for the message.
    ASSERT_TRUE(f) << Text_ToAnsiCodePage(path);
    // The file holds exactly `bytes` bytes of 'x', so a collected leftover's Size equals the
    // number passed here.
    std::string data(bytes, 'x');
    DWORD written = 0;
    ::WriteFile(f.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
}

// The current folder for the lifetime of the object.
class CurrentFolder {
public:
    // Saves the current folder and switches to the given one for the object's lifetime.
    explicit CurrentFolder(const std::wstring& folder) {
        wchar_t buf[MAX_PATH];
        const DWORD n = ::GetCurrentDirectoryW(MAX_PATH, buf);
        // GetCurrentDirectoryW returns a count at or above MAX_PATH when the buffer is too small,
        // and then no path is kept.
        old_.assign(buf, n < MAX_PATH ? n : 0);
        ::SetCurrentDirectoryW(folder.c_str());
    }
    // Restores the saved folder so that later tests resolve relative names as before.
    ~CurrentFolder() { ::SetCurrentDirectoryW(old_.c_str()); }
    // Copying is deleted so that only one object restores the folder.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::wstring old_;
};

// Resolving a command must yield exactly the file it names. It must never yield a shorter path cut
// at a blank, a file of the same stem with another extension, or a bare name found in the current
// folder.
TEST(UninstallRunCommands, ResolvesTheNamedFileAndNeverAShorterOne) {
    TempDir d;
    const std::wstring app = d / L"Program Files\\App";
    // App ends up with uninst.bat but not uninst.exe, because the .exe is written with the rest
    // and then deleted, so a command naming uninst.exe must be refused rather than run the batch
    // file of the same stem.
    zqtest::make_dirs(app);
    // A folder whose name holds ".exe" followed by a blank, so a cut right after the first ".exe"
    // would land inside the path.
    zqtest::make_dirs(d / L"Program Files\\My.exe Dir");
    zqtest::make_dirs(d / L"Sys");
    // Planted where a cut at the first blank would land, in the current folder and beside
    // what the commands name.
    for (const std::wstring& f : {d / L"Program.exe", d / L"Program.bat", d / L"zqcur.exe", app + L"\\uninst.exe",
                                  app + L"\\uninst.bat", app + L"\\un inst.cmd", app + L"\\setup.msi",
                                  app + L"\\tool.com", app + L"\\notes.txt", d / L"Program Files\\My.exe Dir\\un.exe",
                                  d / L"Sys\\zqrec.exe", d / L"Sys\\msiexec.exe", d / L"Sys\\cmd.exe"})
        write_filled(f, 1);
    ::DeleteFileW((app + L"\\uninst.exe").c_str());
    // The only folders searched for a bare program name: a temp Sys folder holding zqrec.exe,
    // msiexec.exe and cmd.exe, so rows can tell a program found there from one in the current
    // folder.
    const std::vector<std::wstring> sys{d / L"Sys"};
    // The command lines expected for batch files and packages use these paths from Sys.
    const std::wstring cmd = d / L"Sys\\cmd.exe", msiexec = d / L"Sys\\msiexec.exe";
    ::SetEnvironmentVariableW(L"ZQ_RESOLVE_DIR", d.path().c_str());
    // For the rest of the test the current folder holds zqcur.exe, Program.exe and Program.bat, so
    // any search there would find them.
    CurrentFolder here(d.path());

    struct Case {
        // What the entry gives; an empty file below means Uninstaller_Resolve must refuse it.
        std::wstring command;
        std::wstring file;  // empty: refused
        std::wstring args;
        // P is a program, B a batch file (.bat or .cmd), M a package (.msi).
        UninstallerKind kind;
        std::wstring line;  // empty: not compared
    };
    // Short names keep the table readable; refused rows use P only to fill the field.
    const UninstallerKind P = UninstallerKind::Program, B = UninstallerKind::Batch, M = UninstallerKind::Package;
    const std::wstring bat = app + L"\\uninst.bat";
    // Batch rows run through cmd.exe with /d /s /c, and the quoted file plus its arguments is
    // wrapped in one more pair of quotes. With /s cmd strips just that outer pair, so a path with
    // blanks survives. Packages run as msiexec /i with the package quoted after it, and a .com
    // file is started directly with its path quoted.
    const Case cases[] = {
        {bat + L" /S", bat, L"/S", B, L"\"" + cmd + L"\" /d /s /c \"\"" + bat + L"\" /S\""},
        {app + L"\\un inst.cmd", app + L"\\un inst.cmd", L"", B, L"\"" + cmd + L"\" /d /s /c \"\"" + app + L"\\un inst.cmd\"\""},
        {L"\"" + app + L"\\un inst.cmd\" a b", app + L"\\un inst.cmd", L"a b", B, L""},
        {app + L"\\setup.msi /qn", app + L"\\setup.msi", L"/qn", M,
         L"\"" + msiexec + L"\" /i \"" + app + L"\\setup.msi\" /qn"},
        {app + L"\\tool.com /u x", app + L"\\tool.com", L"/u x", P, L"\"" + app + L"\\tool.com\" /u x"},
        {d / L"Program Files\\My.exe Dir\\un.exe /x", d / L"Program Files\\My.exe Dir\\un.exe", L"/x", P, L""},
        {L"%ZQ_RESOLVE_DIR%\\Program Files\\App\\uninst.bat", bat, L"", B, L""},
        {L"zqrec /uninstall", d / L"Sys\\zqrec.exe", L"/uninstall", P, L""},
        {L"msiexec /x{1}", msiexec, L"/x{1}", P, L"\"" + msiexec + L"\" /x{1}"},
        {L"MsiExec.exe /X{1} /qn", msiexec, L"/X{1} /qn", P, L""},
        {L"\"MsiExec.exe\" /X{1}", msiexec, L"/X{1}", P, L""},
        // Refused: missing, without extension, another kind, outside the system folders,
        // relative, malformed.
        {d / L"Program Files\\Gone\\uninst.bat", L"", L"", P, L""},
        {app + L"\\uninst.exe /S", L"", L"", P, L""},
        {app + L"\\uninst /S", L"", L"", P, L""},
        {app + L"\\notes.txt", L"", L"", P, L""},
        {L"\"" + app + L"\\notes.txt\" /x", L"", L"", P, L""},
        {L"zqcur /x", L"", L"", P, L""},
        {L"zqcur.exe", L"", L"", P, L""},
        {L"Program Files\\App\\uninst.bat", L"", L"", P, L""},
        {L"\"\"", L"", L"", P, L""},
        {L"\"" + app + L"\\unclosed.bat /S", L"", L"", P, L""},
        {L"  ", L"", L"", P, L""},
    };
    // Each row starts from a fresh launch and error text, so values from one row cannot carry over
    // into the next.
    for (const Case& c : cases) {
        UninstallerLaunch launch;
        std::wstring error;
        // Environment references such as %ZQ_RESOLVE_DIR% are expanded before lookup. A bare name,
        // quoted or not and with or without ".exe", is searched only in sys, as the zqrec and
        // msiexec rows, set against the refused zqcur rows, show.
        const bool ok = Uninstaller_Resolve(c.command, sys, launch, error);
        const std::string what = Text_ToAnsiCodePage(c.command);
        // ASSERT stops at the first wrong acceptance or refusal, since the field checks after it
        // would only add noise.
        ASSERT_EQ(ok, !c.file.empty()) << what << ": " << Text_ToAnsiCodePage(error);
        if (!ok) {
            // A refusal must carry a reason text.
            EXPECT_FALSE(error.empty()) << what;
            continue;
        }
        // Case is ignored because the resolved path may be spelled differently from the command,
        // as with "MsiExec.exe" found as msiexec.exe.
        EXPECT_EQ(Text_Upper(launch.File), Text_Upper(c.file)) << what;
        EXPECT_EQ(launch.Arguments, c.args) << what;
        EXPECT_EQ(launch.Kind, c.kind) << what;
        if (!c.line.empty()) {
            EXPECT_EQ(launch.CommandLine, c.line) << what;
        }
    }
    ::SetEnvironmentVariableW(L"ZQ_RESOLVE_DIR", nullptr);
}

// A temp folder acts as both program folders (with a common folder in each), and the
// run's places point nowhere else.
class RunFixture : public ::testing::Test {
protected:
    // The temp folder that holds both program folders, the backup folder and every file the tests
    // write.
    TempDir dir;
    // Scratch registry key; the tests write its key.sub paths under HKEY_CURRENT_USER.
    ScratchKey key;
    // The run under test; gtest builds a new fixture, and so a new run, for each test.
    TUninstallRun run;
    // Texts passed to ShowBackupError are collected here instead of being shown, so a test can
    // check that one was reported.
    std::vector<std::wstring> shownBackupErrors;

    std::wstring pf() const { return dir / L"PF"; }
    std::wstring pf86() const { return dir / L"PF86"; }

    // g_AbortFlag is global, so it is cleared before and after each test; otherwise an abort set
    // by one test would end the next test's work at once.
    void SetUp() override {
        g_AbortFlag = false;
        zqtest::make_dirs(pf() + L"\\Common Files");
        zqtest::make_dirs(pf86() + L"\\Common Files");
        // Every place points into the temp folder, so the folder rules keep the run away from the
        // real program and Windows folders.
        run.Places.ProgramFiles = pf();
        run.Places.ProgramFilesX86 = pf86();
        run.Places.Common = pf() + L"\\Common Files";
        run.Places.CommonX86 = pf86() + L"\\Common Files";
        run.Places.WindowsFolder = dir / L"Windows";
        run.Places.SystemFolder = dir / L"Windows\\System32";
        run.BackupFolder = dir / L"Backups";
        run.ShowBackupError = [this](const std::wstring& text) { shownBackupErrors.push_back(text); };
        // No watcher by default; tests that need deletions reported set a factory themselves.
        run.WatchFactory = nullptr;
        // Per-user entries are started with this process's own token, so they run without a
        // desktop shell.
        run.DesktopUserToken = zqtest::OwnPrimaryToken;
        // Short steps with a rule check on every step keep the waits to tens of milliseconds, and
        // a LeftoverDeletePauseMs of 0 drops the pause between leftover deletions.
        run.WaitStepMs = 10;
        run.RuleEveryNthStep = 1;
        run.SettleSteps = 2;
        run.SettleStepMs = 10;
        run.LeftoverDeletePauseMs = 0;
    }
    void TearDown() override { g_AbortFlag = false; }

    // Sorted so that the tests do not depend on the order in which the run collects.
    std::vector<std::wstring> leftoverPaths() const {
        std::vector<std::wstring> paths;
        for (const LeftoverFile& f : run.Leftovers) paths.push_back(f.Path);
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

// A log of two programs is applied only after the user's yes; a damaged one is never
// applied, so nothing is asked about it.
TEST_F(RunFixture, NoQuestionIsAskedAboutADamagedLogOfSeveralPrograms) {
    // A log naming two programs needs the user's yes when only one of them is chosen, so Choose
    // lists it; a damaged copy of the same log must not be offered at all.
    run.Places.UninstallPaths = {key.sub(L"Uninstall")};
    InstallationLog log;
    log.DisplayNames = {L"Alpha", L"Beta"};
    for (const wchar_t* name : {L"Alpha", L"Beta"}) {
        // Both entries carry a DisplayName, so the log's two keys resolve to two programs.
        const std::wstring k = key.sub(std::wstring(L"Uninstall\\") + name);
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, k, L"DisplayName", name));
        // The log's key form is "USER\", then the console user's SID, then the upper-cased key
        // path.
        log.UninstallFullKeys.push_back(L"USER\\" + ConsoleUserSid() + L"\\" + Text_Upper(k));
    }
    log.FilesAdded = {dir / L"Alpha\\alpha.exe"};
    TTreeData_Uninstall e;
    e.DisplayName = L"Alpha";
    e.root = HKEY_CURRENT_USER;
    e.Key = key.sub(L"Uninstall\\Alpha");
    e.Protokollfile = dir / L"Alpha.txt";
    ASSERT_TRUE(InstallLog_Write(e.Protokollfile, log));
    // Choosing only Alpha, while the log also deletes Beta's entry, yields one log to confirm.
    run.Choose({e});
    EXPECT_EQ(run.SharedLogsToConfirm().size(), 1u);
    const std::string whole = zqtest::read_file(e.Protokollfile);
    // find gives the index of "alpha.exe" and +5 keeps its first five characters, so the text ends
    // at "alpha" and ".exe" with everything after it is dropped, leaving a log cut in the middle
    // of a line.
    ASSERT_TRUE(zqtest::write_file(e.Protokollfile, whole.substr(0, whole.find("alpha.exe") + 5)));
    // Choosing again reads the log again, and the damaged copy yields nothing to confirm.
    run.Choose({e});
    EXPECT_TRUE(run.SharedLogsToConfirm().empty());
}

// Collection lists only files in folders of one program. The common folder, the program folder's
// root and the drive root add nothing. A folder watched twice (App and App\Sub) still gives each
// file once.
TEST_F(RunFixture, CollectionSkipsCommonRootAndShortFolders) {
    zqtest::make_dirs(pf() + L"\\App\\Sub");
    write_filled(pf() + L"\\App\\a.txt", 10);
    write_filled(pf() + L"\\App\\Sub\\b.txt", 20);
    zqtest::make_dirs(pf() + L"\\Common Files\\Shared");
    write_filled(pf() + L"\\Common Files\\Shared\\c.dll", 5);
    write_filled(pf() + L"\\root.txt", 1);
    // A watched folder of the program, its subfolder again, a common one, the program
    // folder's root and a drive root.
    for (const std::wstring& f : {pf() + L"\\App", pf() + L"\\App\\Sub", pf() + L"\\Common Files\\Shared", pf(),
                                  std::wstring(L"C:\\")})
        run.Watched.Add(f);
    // One work context serves every call in this test.
    WorkContext work = zqtest::PageWork();
    run.CollectLeftovers(work);
    // Plain string order puts "\App\Sub\b.txt" before "\App\a.txt", because 'S' sorts before 'a'.
    EXPECT_EQ(leftoverPaths(), (std::vector<std::wstring>{pf() + L"\\App\\Sub\\b.txt", pf() + L"\\App\\a.txt"}));
    for (const LeftoverFile& f : run.Leftovers) {
        // Leftovers start unchecked, so the user must check them before DeleteCheckedLeftovers
        // removes any.
        EXPECT_FALSE(f.Checked);
        // Size is the file's byte count: 20 for b.txt and 10 for a.txt, as written above.
        EXPECT_EQ(f.Size, f.Path.find(L"b.txt") != std::wstring::npos ? 20u : 10u);
    }

    // Without the deep clean nothing is collected.
    run.Leftovers.clear();
    // With ResteSuchen off, the hunt finds nothing even over the same watched folders.
    run.Options.ResteSuchen = false;
    run.CollectLeftovers(work);
    EXPECT_TRUE(run.Leftovers.empty());
}

// Asking a drive's type visits the drive (seconds for a few hundred folders): a hunt, a
// deletion and a tidy-up over many folders of one drive each ask once.
TEST_F(RunFixture, HuntDeletionAndTidyUpAskADrivesTypeOncePerRun) {
    // Counts calls of the drive-type source. Each phase over 20 folders on one drive must ask only
    // once, so the answer for a drive is kept for the rest of the pass.
    int asked = 0;
    run.DriveTypeSource = [&asked](wchar_t letter) {
        ++asked;
        // Builds "X:\" with its terminating null, the root form that GetDriveTypeW takes.
        const wchar_t root[] = {letter, L':', L'\\', 0};
        return ::GetDriveTypeW(root);
    };
    // Five programs of four folders each, with one file per folder: 20 folders and 20 leftovers,
    // all on the temp folder's drive.
    for (int program = 0; program < 5; ++program) {
        const std::wstring app = pf() + L"\\App" + std::to_wstring(program);
        for (const std::wstring& folder : {app, app + L"\\Bin", app + L"\\Data", app + L"\\Data\\Cache"}) {
            zqtest::make_dirs(folder);
            write_filled(folder + L"\\left.dat", 1);
            // Watched feeds the leftover hunt and AllWatched feeds the empty-folder pass, so each
            // folder goes into both.
            run.Watched.Add(folder);
            run.AllWatched.Add(folder);
        }
    }
    WorkContext work = zqtest::PageWork();
    run.CollectLeftovers(work);
    EXPECT_EQ(run.Leftovers.size(), 20u);
    EXPECT_EQ(asked, 1);

    // The counter is reset between phases so that each phase's count is its own.
    asked = 0;
    // Every leftover is checked, so all 20 files go and Counters.Files reaches 20.
    for (LeftoverFile& f : run.Leftovers) f.Checked = true;
    run.DeleteCheckedLeftovers(work);
    EXPECT_EQ(run.Counters.Files, 20u);
    EXPECT_EQ(asked, 1);

    asked = 0;
    // Once their files are gone, the pass removes each program folder entirely, Data\Cache
    // included.
    run.RemoveEmptyFolders(work);
    for (int program = 0; program < 5; ++program) EXPECT_FALSE(Folder_Exists(pf() + L"\\App" + std::to_wstring(program)));
    EXPECT_EQ(asked, 1);
}

// Empty-folder passes remove folders that hold nothing and climb to the top-level folder when it
// empties too; a folder that still holds a file is kept.
TEST_F(RunFixture, EmptyFolderPassesNeverDeleteFiles) {
    zqtest::make_dirs(pf() + L"\\App\\Empty\\Deeper");
    zqtest::make_dirs(pf() + L"\\App\\Kept");
    zqtest::make_dirs(pf() + L"\\Gone\\Bin\\Plugins");
    zqtest::make_dirs(pf() + L"\\OtherEmptyProgram");
    write_filled(pf() + L"\\App\\Kept\\user.cfg", 3);
    // Watching App lets its empty Empty\Deeper go, while Kept stays because of user.cfg.
    run.AllWatched.Add(pf() + L"\\App");
    // Only the deepest folder is watched, yet Bin and Gone go too, because each became empty in
    // turn.
    run.AllWatched.Add(pf() + L"\\Gone\\Bin\\Plugins");
    run.AllWatched.Add(pf());  // a program in the root: the root itself always stays
    WorkContext work = zqtest::PageWork();
    run.RemoveEmptyFolders(work);
    EXPECT_TRUE(File_Exists(pf() + L"\\App\\Kept\\user.cfg"));
    EXPECT_FALSE(Folder_Exists(pf() + L"\\App\\Empty"));
    EXPECT_FALSE(Folder_Exists(pf() + L"\\Gone"));  // the top-level folder became empty
    EXPECT_TRUE(Folder_Exists(pf()));
    // The program folder's root is no program's own: its empty folders stay.
    EXPECT_TRUE(Folder_Exists(pf() + L"\\Common Files"));
    EXPECT_TRUE(Folder_Exists(pf() + L"\\OtherEmptyProgram"));
    // The pass leaves AllWatched empty, so its folders are used up once handled.
    EXPECT_TRUE(run.AllWatched.Empty());
}

// Program folders on a network share are refused by the folder rule and skipped by both the hunt
// and the tidy-up, even when the run's places point there.
TEST_F(RunFixture, ProgramFoldersOnAnotherComputerAreNeitherSearchedNorTidied) {
    zqtest::WineShare share;
    // Skipped where no share of another computer can be reached.
    if (!share.Ready()) GTEST_SKIP() << "no share of another computer here";
    const std::wstring remotePf = share / L"PF";
    zqtest::make_dirs(remotePf + L"\\App\\Empty");
    write_filled(remotePf + L"\\App\\a.txt", 10);
    run.Places.ProgramFiles = remotePf;
    run.Places.Common = remotePf + L"\\Common Files";
    for (const std::wstring& folder : {remotePf + L"\\App", L"\\\\?\\UNC\\" + remotePf.substr(2) + L"\\App"})
        EXPECT_FALSE(Leftover_FolderAllowed(run.Places, folder)) << ::testing::PrintToString(folder);
    run.Watched.Add(remotePf + L"\\App");
    run.AllWatched.Add(remotePf + L"\\App");
    WorkContext work = zqtest::PageWork();
    run.CollectLeftovers(work);
    // a.txt is not collected, although it lies in a watched folder.
    EXPECT_TRUE(run.Leftovers.empty());
    run.RemoveEmptyFolders(work);
    // The empty folder stays, so the tidy-up also skipped the share.
    EXPECT_TRUE(Folder_Exists(remotePf + L"\\App\\Empty"));
}

// The abort is checked between files: the file in progress when the flag is set is finished, the
// rest stay, and the empty-folder pass still runs afterwards.
TEST_F(RunFixture, AbortDuringLeftoverDeletionStopsAfterCurrentFileAndStillRemovesEmptyFolders) {
    zqtest::make_dirs(pf() + L"\\App\\Empty");
    // Four files of 100 bytes each, so two deleted files give 200 bytes.
    for (int i = 0; i < 4; ++i) write_filled(pf() + L"\\App\\f" + std::to_wstring(i) + L".txt", 100);
    run.Watched.Add(pf() + L"\\App");
    run.AllWatched.Add(pf() + L"\\App");
    WorkContext work = zqtest::PageWork();
    run.CollectLeftovers(work);
    ASSERT_EQ(run.Leftovers.size(), 4u);
    for (LeftoverFile& f : run.Leftovers) f.Checked = true;
    std::vector<std::wstring> seen;
    // Progress receives the count done so far, the total of checked files and the current path.
    run.Progress = [&](uint64_t done, uint64_t total, const std::wstring& path) {
        EXPECT_EQ(total, 4u);
        seen.push_back(path);
        if (done == 2) g_AbortFlag = true;  // the abort button during the second file
    };
    run.DeleteCheckedLeftovers(work);
    // Only two progress calls are made: the run stops before the third file.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(run.Counters.Files, 2u);
    EXPECT_EQ(run.Counters.Bytes, 200u);
    int left = 0;
    for (const LeftoverFile& f : run.Leftovers) left += File_Exists(f.Path) ? 1 : 0;
    EXPECT_EQ(left, 2);
    // The pass after the abort still removes App\Empty, while App stays for its two remaining
    // files.
    run.RemoveEmptyFolders(work);
    EXPECT_FALSE(Folder_Exists(pf() + L"\\App\\Empty"));
    EXPECT_TRUE(Folder_Exists(pf() + L"\\App"));
}

// ---------------------------------------------------------------- running uninstallers

class RunPrograms : public RunFixture {
protected:
    // The user says it is over once the uninstaller has ended and the entry's command is
    // gone (and, when asked, once the watchers have seen something).
    void waitUntilUninstallerEndsAndEntryGoes(bool afterAWatchedChange) {
        // The process counts as ended when OpenProcess fails (no process, or an id of 0) or the
        // zero-time wait does not time out. Only then are the entry's UninstallString and, when
        // asked, the watched set looked at.
        run.WaitEndsWhen = [this, afterAWatchedChange](const TTreeData_Uninstall& e) {
            zq::unique_handle process(::OpenProcess(SYNCHRONIZE, FALSE, run.CurrentProcessId()));
            if (process && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) return false;
            return !Reg_ValueExists(e.root, e.Key, L"UninstallString") && (!afterAWatchedChange || !run.Watched.Empty());
        };
    }

    // The helper program these tests start as an uninstaller. Commands pass it words such as
    // delfile, deldir, delvalue, hang, elevation and exit, which it acts on in order.
    std::wstring fake() const { return zqtest::test_dir() + L"\\zq_fake_uninstaller.exe"; }

    // The summary of one program's run as the shipped language file words it.
    std::wstring summaryIn(const wchar_t* language) const {
        // The shipped language file is loaded for this scope only; when it fails to load, a
        // readable text is returned so the comparison that follows shows why.
        zqtest::UseShippedLanguage shipped(language);
        if (!shipped.Loaded()) return L"(the shipped language file did not load)";
        // Builds the summary of one entry from the run's own success, failure and failure-kind
        // counts, with "Hide" and "Answer" as the option names.
        const SummaryTexts texts = Summary_MessageTexts(MESSAGE_ZQ7_DOUNINSTALL_TYP_SOFTWARE,
                                                        MESSAGE_ZQ7_DOUNINSTALL_TYP_SOFTWARE_ONE, L"Hide", L"Answer");
        return Summary_Build(1, run.Successes, run.Failures, texts, run.FailureKinds).Html;
    }

    // A copy of the fake under another name (MSI and Inno are told apart by name).
    std::wstring fakeAs(const std::wstring& path) {
        // Creates the target folder first: the path up to its last backslash.
        zqtest::make_dirs(path.substr(0, path.rfind(L'\\')));
        // FALSE lets the copy replace an earlier one. ASSERT cannot be used in a function that
        // returns a value, so a failed copy is reported with EXPECT and the path is still
        // returned.
        EXPECT_TRUE(::CopyFileW(fake().c_str(), path.c_str(), FALSE));
        return path;
    }

    // Writes DisplayName and UninstallString under the scratch key's Uninstall\TestProgram. Tests
    // that build a command around e.Key call it with an empty command first, because the key is
    // known only afterwards, and then set e.Command. Where the registry must hold that command
    // too, they write it again.
    TTreeData_Uninstall entry(const std::wstring& command) {
        TTreeData_Uninstall e;
        e.DisplayName = L"Test Program";
        e.root = HKEY_CURRENT_USER;
        e.Key = key.sub(L"Uninstall\\TestProgram");
        e.Command = command;
        Reg_WriteString(e.root, e.Key, L"DisplayName", e.DisplayName);
        Reg_WriteString(e.root, e.Key, L"UninstallString", command);
        return e;
    }

    // Terminates a hung uninstaller and waits up to 5 s so its file is free again; a pid of 0
    // opens no process, so nothing happens.
    static void kill(DWORD pid) {
        zq::unique_handle p(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (p) {
            ::TerminateProcess(p.get(), 1);
            ::WaitForSingleObject(p.get(), 5000);
        }
    }
};

// Ends the wait as the stop-waiting button does, once the run waits; keeps the process id.
struct StopWaitingLater {
    // The fields are static because a timer procedure without a window gets no user pointer. Tests
    // set them before starting the timer and clear the wait conditions afterwards.
    static inline TUninstallRun* run = nullptr;
    static inline DWORD pid = 0;
    static inline bool abortInstead = false;
    static inline std::wstring untilGone;  // waits for the uninstaller to delete this first
    // ... or this value (key below HKEY_CURRENT_USER, value name)
    static inline std::pair<std::wstring, std::wstring> untilValueGone;
    // A thread timer fires only while the run's wait dispatches this thread's messages. Tick
    // returns early until the run waits with a process, and until the file or value it was told to
    // await is gone.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
        if (!run || !run->IsWaiting() || !run->CurrentProcessId()) return;
        if (!untilGone.empty() && File_Exists(untilGone)) return;
        if (!untilValueGone.first.empty() &&
            Reg_ValueExists(HKEY_CURRENT_USER, untilValueGone.first, untilValueGone.second))
            return;
        // The process id is kept so the test can end a process that was told to hang; the timer is
        // then stopped so the button is pressed once.
        pid = run->CurrentProcessId();
        ::KillTimer(nullptr, id);
        // Either sets the abort flag, as the abort button does, or calls StopWaiting, as the
        // stop-waiting button does.
        if (abortInstead) g_AbortFlag = true;
        else run->StopWaiting();
    }
};

// The helper, copied as msiexec_fake.exe, counts as an MSI uninstaller. It deletes two of the
// three watched files and its own UninstallString, then exits 0, so the MSI rule ends the wait
// after MsiQuietMs of quiet.
TEST_F(RunPrograms, MsiUninstallerEndsByRuleAndLeavesLeftovers) {
    zqtest::make_dirs(pf() + L"\\App\\Bin");
    write_filled(pf() + L"\\App\\Bin\\core.dll", 50);
    write_filled(pf() + L"\\App\\readme.txt", 10);
    write_filled(pf() + L"\\App\\settings.ini", 7);
    const std::wstring msi = fakeAs(dir / L"Tools\\msiexec_fake.exe");
    TTreeData_Uninstall e = entry(L"");
    // The command names the files the watcher should see go, and removes the value whose absence
    // makes the key count as gone.
    e.Command = L"\"" + msi + L"\" delfile \"" + pf() + L"\\App\\Bin\\core.dll\" delfile \"" + pf() +
                L"\\App\\readme.txt\" delvalue " + e.Key + L" UninstallString exit 0";
    // An entry size of 3 KB, which the byte counter takes as 3 × 1024 = 3072.
    e.SizeKB = 3;
    const std::vector<std::wstring> watchedFiles{pf() + L"\\App\\Bin\\core.dll", pf() + L"\\App\\readme.txt",
                                                 pf() + L"\\App\\settings.ini"};
    // Polls exactly the three files, so only deletions of these reach the run.
    run.WatchFactory = [&] { return std::make_unique<PollingWatch>(watchedFiles); };
    // Shortens the quiet period the MSI rule waits for to 300 ms.
    run.MsiQuietMs = 300;
    WorkContext work = zqtest::PageWork();
    const UninstallEntryResult r = run.RunProgram(e, work);
    EXPECT_TRUE(r.Success) << Text_ToAnsiCodePage(r.Error);
    EXPECT_TRUE(r.EndedByRule);
    EXPECT_EQ(r.ExitCode, 0);
    // The two files the watcher reported as deleted.
    EXPECT_EQ(run.Counters.Files, 2u);
    EXPECT_EQ(run.Counters.Bytes, 3u * 1024);  // no bytes counted: the entry's size
    EXPECT_EQ(run.Successes, 1u);
    // settings.ini is the program's only file left, and it becomes its one leftover.
    ASSERT_EQ(run.Leftovers.size(), 1u);
    EXPECT_EQ(Text_Upper(run.Leftovers[0].Path), Text_Upper(pf() + L"\\App\\settings.ini"));

    run.Leftovers[0].Checked = true;
    run.DeleteCheckedLeftovers(work);
    // Deleting the leftover leaves App and Bin empty, so the pass removes App completely, and the
    // third file joins the count.
    run.RemoveEmptyFolders(work);
    EXPECT_FALSE(Folder_Exists(pf() + L"\\App"));
    EXPECT_EQ(run.Counters.Files, 3u);
}

// A generic uninstaller has no finishing rule, so the wait lasts until the stop button. The helper
// removes its value and then hangs, and the button ends the wait with success because the entry's
// command is gone.
TEST_F(RunPrograms, GenericUninstallerIsWaitedForUntilTheButton) {
    TTreeData_Uninstall e = entry(L"");
    e.Command = L"\"" + fakeAs(pf() + L"\\App\\uninst.exe") + L"\" delvalue " + e.Key + L" UninstallString hang";
    StopWaitingLater::run = &run;
    StopWaitingLater::pid = 0;
    StopWaitingLater::abortInstead = false;
    // The button is pressed once the uninstaller has done its work, however slowly it starts.
    StopWaitingLater::untilValueGone = {e.Key, L"UninstallString"};
    // A 100 ms thread timer that presses the button once the value is gone.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, StopWaitingLater::Tick);
    WorkContext work = zqtest::PageWork();
    const UninstallEntryResult r = run.RunProgram(e, work);
    ::KillTimer(nullptr, timer);
    // Cleared because the fields are static and would otherwise hold up later tests.
    StopWaitingLater::untilValueGone = {};
    // The helper was told to hang, so it is ended here.
    kill(StopWaitingLater::pid);
    EXPECT_TRUE(r.UninstallerStarted);
    EXPECT_FALSE(r.EndedByRule);
    EXPECT_TRUE(r.Success);
    EXPECT_NE(StopWaitingLater::pid, 0u);
}

// The abort flag ends even a wait that no rule or entry change could end; the run must return well
// within 10 s and leave the entry alone.
TEST_F(RunPrograms, AbortEndsTheWaitForAnUninstallerThatNeverEnds) {
    TTreeData_Uninstall e = entry(L"");
    e.Command = L"\"" + fakeAs(pf() + L"\\App\\uninst.exe") + L"\" hang";
    StopWaitingLater::run = &run;
    StopWaitingLater::pid = 0;
    StopWaitingLater::abortInstead = true;
    // Aborts after at least 300 ms, once the run is waiting with a process.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 300, StopWaitingLater::Tick);
    WorkContext work = zqtest::PageWork();
    const uint64_t start = ::GetTickCount64();
    const UninstallEntryResult r = run.RunProgram(e, work);
    ::KillTimer(nullptr, timer);
    kill(StopWaitingLater::pid);
    EXPECT_LT(::GetTickCount64() - start, 10000u);
    EXPECT_TRUE(r.UninstallerStarted);
    // The entry stays because the uninstaller never removed anything.
    EXPECT_TRUE(Reg_KeyExists(e.root, e.Key));
}

// An exit code of 1602 counts as an uninstaller that started and failed, and the entry is left as
// it was.
TEST_F(RunPrograms, UninstallerEndingWithAnErrorCodeIsAFailure) {
    TTreeData_Uninstall e = entry(L"");
    e.Command = L"\"" + fakeAs(pf() + L"\\App\\uninst.exe") + L"\" exit 1602";
    WorkContext work = zqtest::PageWork();
    const UninstallEntryResult r = run.RunProgram(e, work);
    EXPECT_TRUE(r.UninstallerStarted);
    EXPECT_TRUE(r.UninstallerFailed);
    EXPECT_EQ(r.ExitCode, 1602);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(run.Failures, 1u);
    EXPECT_EQ(run.Successes, 0u);
    EXPECT_TRUE(Reg_KeyExists(e.root, e.Key));

    // A restart request is success.
    e.Command = L"\"" + fake() + L"\" delvalue " + e.Key + L" UninstallString exit 3010";
    // Ends the wait once the uninstaller process has ended; by then its value is gone, because the
    // helper deletes it before exiting.
    run.WaitEndsWhen = [this](const TTreeData_Uninstall&) {
        zq::unique_handle process(::OpenProcess(SYNCHRONIZE, FALSE, run.CurrentProcessId()));
        return !process || ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
    };
    // Exit 3010, with the entry's command removed, counts as success.
    const UninstallEntryResult restart = run.RunProgram(e, work);
    EXPECT_EQ(restart.ExitCode, 3010);
    EXPECT_TRUE(restart.Success) << Text_ToAnsiCodePage(restart.Error);
}

// An uninstaller that ends with 0 has not necessarily removed anything: the entry decides
// whether the program went, the entry and the folder together whether leftovers are hunted.
TEST_F(RunPrograms, ProgramWhoseEntryIsStillThereIsNotUninstalled) {
    // In each row the helper removes some of two files, the folders and the entry's value. Success
    // follows from the entry alone. Whether leftovers are hunted depends on the entry and the
    // folder together: removing only the entry hunts nothing, while removing the folder hunts even
    // with the entry left.
    const std::wstring app = pf() + L"\\App";
    const std::wstring uninstaller = fakeAs(dir / L"Tools\\uninst.exe");
    struct Case {
        const char* what;
        bool folderKnown;      // the entry names its folder
        bool removesFiles;     // both files of the folder
        bool removesFolder;    // then the folders themselves
        // The helper deletes the entry's UninstallString.
        bool removesEntry;
        // The expected Success, and whether the row counts as one success or one failure.
        bool success;
        // The expected LeftoversHunted flag.
        bool hunted;
        // The expected number of collected leftovers.
        size_t leftovers;
    };
    const Case cases[] = {
        {"removes nothing", true, false, false, false, false, false, 0},
        {"removes nothing, folder unknown", false, false, false, false, false, false, 0},
        {"removes the entry only", true, false, false, true, true, false, 0},
        {"removes files and entry, leaves the folder", true, true, false, true, true, true, 0},
        {"removes its folder, leaves the entry", true, true, true, false, false, true, 0},
        {"removes one file and the entry", false, false, false, true, true, true, 1},
    };
    WorkContext work = zqtest::PageWork();
    for (const Case& c : cases) {
        // Reset clears the counters and leftovers of the previous row, so each row's counts start
        // at zero.
        run.Reset();
        // Files and folders are made again in each row, because earlier rows deleted them.
        zqtest::make_dirs(app + L"\\Data");
        zqtest::make_dirs(app + L"\\Empty");
        write_filled(app + L"\\core.dll", 30);
        write_filled(app + L"\\Data\\user.ini", 5);
        TTreeData_Uninstall e = entry(L"");
        // For the known-folder rows, InstallLocation names App with a trailing backslash.
        if (c.folderKnown) e.InstallLocation = app + L"\\";
        e.Command = L"\"" + uninstaller + L"\"";
        // deletions is both what the wait expects from the watcher and the expected
        // Counters.Files.
        uint32_t deletions = 0;
        if (c.removesFiles) {
            e.Command += L" delfile \"" + app + L"\\core.dll\" delfile \"" + app + L"\\Data\\user.ini\"";
            deletions = 2;
        } else if (c.leftovers) {
            // Only core.dll goes, so user.ini becomes the single leftover, found through the
            // folder of the reported deletion.
            e.Command += L" delfile \"" + app + L"\\core.dll\"";
            deletions = 1;
        }
        // Children come first, because a folder can be removed only once it is empty.
        if (c.removesFolder)
            e.Command += L" deldir \"" + app + L"\\Data\" deldir \"" + app + L"\\Empty\" deldir \"" + app + L"\"";
        if (c.removesEntry) e.Command += L" delvalue " + e.Key + L" UninstallString";
        e.Command += L" exit 0";
        const std::vector<std::wstring> watchedFiles{app + L"\\core.dll", app + L"\\Data\\user.ini"};
        // The vector is captured by value because it ends with this row, while the factory stays
        // in the run.
        run.WatchFactory = [watchedFiles] { return std::make_unique<PollingWatch>(watchedFiles); };
        // The uninstaller has ended and every file it deleted was reported.
        run.WaitEndsWhen = [this, deletions](const TTreeData_Uninstall&) {
            // The process must have ended before the watcher's count is read.
            zq::unique_handle process(::OpenProcess(SYNCHRONIZE, FALSE, run.CurrentProcessId()));
            if (process && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) return false;
            // Waiting for every expected deletion keeps the row from reading results before the
            // polling watcher catches up.
            return run.Watched.FilesDeleted() >= deletions;
        };
        const UninstallEntryResult r = run.RunProgram(e, work);
        const std::string what = c.what;
        EXPECT_TRUE(r.UninstallerStarted) << what << ": " << Text_ToAnsiCodePage(r.Error);
        EXPECT_EQ(r.ExitCode, 0) << what;
        EXPECT_FALSE(r.UninstallerFailed) << what;
        EXPECT_EQ(r.Success, c.success) << what;
        EXPECT_EQ(r.EntryRemains, !c.removesEntry) << what;
        EXPECT_EQ(run.Successes, c.success ? 1u : 0u) << what;
        EXPECT_EQ(run.Failures, c.success ? 0u : 1u) << what;
        EXPECT_EQ(r.LeftoversHunted, c.hunted) << what;
        EXPECT_EQ(run.Leftovers.size(), c.leftovers) << what;
        EXPECT_EQ(run.Counters.Files, deletions) << what;
        run.RemoveEmptyFolders(work);
        // A program that is still installed keeps even its empty folders.
        EXPECT_EQ(Folder_Exists(app + L"\\Empty"), !c.hunted && !c.removesFolder) << what;
        EXPECT_EQ(Reg_ValueExists(e.root, e.Key, L"UninstallString"), !c.removesEntry) << what;
        // Removed in each row so the next row starts from the same files and key.
        TempDir::remove_tree(app);
        Reg_DeleteKey(e.root, e.Key);
    }
}

TEST_F(RunPrograms, PackageCommandWithoutExtensionRunsTheSystemsMsiexec) {
    // What the inventory makes of an entry with only a package: no ".EXE", yet a process.
    TTreeData_Uninstall e = entry(L"msiexec /qn /x \"" + pf() + L"\\no such package.msi\"");
    WorkContext work = zqtest::PageWork();
    // There is no sys override here, so the bare "msiexec" resolves to the system's own installer,
    // which is given a package path that does not exist.
    const UninstallEntryResult r = run.RunProgram(e, work);
    EXPECT_TRUE(r.UninstallerStarted) << Text_ToAnsiCodePage(r.Error);
    EXPECT_TRUE(r.UninstallerFailed);  // the package cannot be opened
    // Any positive exit code counts.
    EXPECT_GT(r.ExitCode, 0);
    EXPECT_FALSE(r.Success);
    // The entry is left because the uninstall failed.
    EXPECT_TRUE(Reg_KeyExists(e.root, e.Key));
}

TEST_F(RunPrograms, UnquotedPathWithBlanksIsStartedAsOneProgram) {
    // The program lies in "My App". A copy at pf\My.exe is a decoy where a cut at the first blank
    // plus ".exe" would land, so a wrong start would run a real program instead of failing.
    const std::wstring program = fakeAs(pf() + L"\\My App\\uninst.exe");
    // A decoy where a prefix search would land.
    fakeAs(pf() + L"\\My.exe");
    write_filled(pf() + L"\\My App\\victim.txt", 1);
    TTreeData_Uninstall e = entry(L"");
    // The entry goes first: once the victim is gone, the uninstaller is done.
    e.Command = program + L" delvalue " + e.Key + L" UninstallString delfile \"" + pf() + L"\\My App\\victim.txt\" exit 0";
    // With the silent switches a generic uninstaller keeps its command as it is.
    run.Options.HideOrgSetups = true;
    StopWaitingLater::run = &run;
    StopWaitingLater::abortInstead = false;
    // The timer presses stop only once victim.txt is gone, that is, after the helper has done all
    // its work.
    StopWaitingLater::untilGone = pf() + L"\\My App\\victim.txt";
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, StopWaitingLater::Tick);
    WorkContext work = zqtest::PageWork();
    const UninstallEntryResult r = run.RunProgram(e, work);
    ::KillTimer(nullptr, timer);
    StopWaitingLater::untilGone.clear();
    EXPECT_TRUE(r.Success) << Text_ToAnsiCodePage(r.Error);
    // The command that ran equals the entry's, unchanged by the hide option.
    EXPECT_EQ(r.Command, e.Command);
    EXPECT_FALSE(File_Exists(pf() + L"\\My App\\victim.txt")) << r.ExitCode << " " << Text_ToAnsiCodePage(r.Command);
}

// Each bad command fails before anything starts. No file, value or key is touched, and each
// command adds exactly one failure.
TEST_F(RunPrograms, BadUninstallStringsFailCleanlyAndDeleteNothing) {
    zqtest::make_dirs(pf() + L"\\App");
    write_filled(pf() + L"\\App\\keep.txt", 1);
    // A relative path, which names no folder of its own and is refused.
    const std::wstring relativeName = L"App\\uninst.exe";
    // A quoted path of more than 10000 characters with a valid ".exe" ending.
    std::wstring huge = L"\"" + pf() + L"\\" + std::wstring(10000, L'a') + L".exe\" /S";
    const std::wstring cases[] = {
        L"\"\"",
        L"\"" + pf() + L"\\Missing App\\uninst.exe\" /S",
        pf() + L"\\Missing App\\uninst.exe /S",
        relativeName + L" /S",
        L"no_such_uninstaller_zq.exe /S",
        huge,
        L"\"" + pf() + L"\\unclosed.exe /S",
    };
    WorkContext work = zqtest::PageWork();
    // n follows the expected failure count, one more per command.
    uint32_t n = 0;
    for (const std::wstring& command : cases) {
        // entry writes the bad command into the registry as the UninstallString.
        TTreeData_Uninstall e = entry(command);
        const UninstallEntryResult r = run.RunProgram(e, work);
        ++n;
        EXPECT_FALSE(r.Success) << Text_ToAnsiCodePage(command.substr(0, 80));
        EXPECT_FALSE(r.UninstallerStarted) << Text_ToAnsiCodePage(command.substr(0, 80));
        EXPECT_FALSE(r.Error.empty());
        EXPECT_EQ(run.Failures, n);
        EXPECT_TRUE(Reg_KeyExists(e.root, e.Key));
    }
    EXPECT_EQ(run.Successes, 0u);
    // No key was counted as deleted: a failing entry keeps its key.
    EXPECT_EQ(run.Counters.RegistryKeys, 0u);
    EXPECT_TRUE(File_Exists(pf() + L"\\App\\keep.txt"));
    EXPECT_TRUE(run.Leftovers.empty());
}

// Batch and package commands run the file they name. A planted Program.bat where a cut at the
// first blank would land must never run, and a quoted argument with a blank must reach the batch
// file whole.
TEST_F(RunPrograms, BatchAndPackageCommandsRunWhatTheyNameAndNothingPlanted) {
    const std::wstring app = dir / L"Program Files\\App";
    zqtest::make_dirs(app);
    // real.txt is written only by the named batch file, planted.txt only by the planted one.
    const std::wstring real = dir / L"real.txt", planted = dir / L"planted.txt";
    // The real uninstaller writes its first argument; the planted one only says it ran.
    zqtest::write_file(app + L"\\uninst.bat", "@echo %~1> \"" + Text_ToAnsiCodePage(real) + "\"\r\n");
    zqtest::write_file(dir / L"Program.bat", "@echo planted> \"" + Text_ToAnsiCodePage(planted) + "\"\r\n");
    write_filled(app + L"\\setup.msi", 16);  // no package: the system's installer ends with an error
    // The wait ends once the process is gone, so the batch file's output is complete before it is
    // read.
    run.WaitEndsWhen = [this](const TTreeData_Uninstall&) {
        zq::unique_handle process(::OpenProcess(SYNCHRONIZE, FALSE, run.CurrentProcessId()));
        return !process || ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
    };
    struct Case {
        std::wstring command;
        bool started;
        const char* written;  // the real uninstaller's output; nullptr: it did not run
    };
    // The second row shows that only the first argument reaches %~1. The third shows that %~1
    // strips the quotes around "with blank" and keeps both words together.
    const Case cases[] = {
        {app + L"\\uninst.bat plain", true, "plain"},
        {app + L"\\uninst.bat first second", true, "first"},
        {L"\"" + app + L"\\uninst.bat\" \"with blank\"", true, "with blank"},
        {dir / L"Program Files\\Gone\\uninst.bat", false, nullptr},
        {app + L"\\setup.msi /qn", true, nullptr},
    };
    WorkContext work = zqtest::PageWork();
    for (const Case& c : cases) {
        const std::string what = Text_ToAnsiCodePage(c.command);
        ::DeleteFileW(real.c_str());
        // A fresh entry in each row, written over the same key.
        const UninstallEntryResult r = run.RunProgram(entry(c.command), work);
        EXPECT_EQ(r.UninstallerStarted, c.started) << what << ": " << Text_ToAnsiCodePage(r.Error);
        EXPECT_FALSE(File_Exists(planted)) << what;
        if (!c.started) {
            EXPECT_FALSE(r.Error.empty()) << what;
        }
        std::string out;
        // echo writes a line end, so trailing CR, LF and blanks are trimmed before the comparison.
        if (File_Exists(real)) {
            std::vector<BYTE> bytes;
            File_ReadAllBytes(real, bytes);
            out.assign(bytes.begin(), bytes.end());
            while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
        }
        if (c.written) {
            EXPECT_EQ(out, c.written) << what;
        }
        // real.txt exists exactly when the named batch file ran.
        EXPECT_EQ(File_Exists(real), c.written != nullptr) << what;
        if (c.started && !c.written) {
            EXPECT_GT(r.ExitCode, 0) << what;  // the installer refused the file
        }
    }
}

// The started helper writes its own token's elevation type, which shows which token the run gave
// it.
TEST_F(RunPrograms, PerUserUninstallersRunWithTheDesktopUsersToken) {
    // The unelevated twin of this process's token stands in for the shell's, so the started
    // uninstaller tells by its own token which one it was given.
    std::wstring why;
    // Skipped when this process has no linked token to start the uninstaller with.
    if (!zqtest::PrimaryTokenOfThisProcess(true, why)) GTEST_SKIP() << "this process has no linked token";
    // Gives the elevation type of this process's token (false) or of its linked token (true) as
    // "full", "limited" or "default".
    auto elevation_of = [](bool linked) {
        std::wstring error;
        zq::unique_handle token = zqtest::PrimaryTokenOfThisProcess(linked, error);
        TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
        DWORD size = 0;
        ::GetTokenInformation(token.get(), TokenElevationType, &type, sizeof(type), &size);
        return std::string(type == TokenElevationTypeFull ? "full" : type == TokenElevationTypeLimited ? "limited" : "default");
    };
    const std::string own = elevation_of(false), user = elevation_of(true);
    // The two types must differ; otherwise the report could not tell which token the uninstaller
    // got.
    ASSERT_NE(own, user);

    int asked = 0;
    bool haveToken = true;
    // Counts the requests and returns the linked token, or an empty handle with an error text when
    // haveToken is off.
    run.DesktopUserToken = [&](std::wstring& error) {
        ++asked;
        if (!haveToken) {
            error = L"none here";
            return zq::unique_handle();
        }
        return zqtest::PrimaryTokenOfThisProcess(true, error);
    };
    run.WaitEndsWhen = [this](const TTreeData_Uninstall&) {
        zq::unique_handle process(::OpenProcess(SYNCHRONIZE, FALSE, run.CurrentProcessId()));
        return !process || ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
    };
    // The helper's elevation word writes its own token's type into this file.
    const std::wstring report = dir / L"elevation.txt";
    struct Case {
        HKEY root;
        bool tokenAvailable;
        UninstallerAccount account;
        // How often the run must ask for the user's token: once for a per-user root, never for the
        // machine root.
        int asked;
        std::string ranAs;  // empty: not started
    };
    // Without a token, a per-user entry is not started at all rather than run with this program's
    // rights; the machine-wide entry runs with this program's own token.
    const Case cases[] = {
        {HKEY_CURRENT_USER, true, UninstallerAccount::DesktopUser, 1, user},
        {HKEY_USERS, true, UninstallerAccount::DesktopUser, 1, user},
        {HKEY_CURRENT_USER, false, UninstallerAccount::DesktopUser, 1, ""},
        {HKEY_LOCAL_MACHINE, false, UninstallerAccount::ThisProgram, 0, own},
    };
    WorkContext work = zqtest::PageWork();
    for (const Case& c : cases) {
        ::DeleteFileW(report.c_str());
        asked = 0;
        haveToken = c.tokenAvailable;
        TTreeData_Uninstall e = entry(L"\"" + fake() + L"\" elevation \"" + report + L"\"");
        // root decides the account here, while the key itself was written under HKEY_CURRENT_USER
        // by entry().
        e.root = c.root;
        const UninstallEntryResult r = run.RunProgram(e, work);
        EXPECT_EQ(r.Account, c.account);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(r.UninstallerStarted, !c.ranAs.empty()) << Text_ToAnsiCodePage(r.Error);
        std::vector<BYTE> bytes;
        // An uninstaller that never started leaves no report, so the text read is empty.
        if (File_Exists(report)) File_ReadAllBytes(report, bytes);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.ranAs);
        if (c.ranAs.empty()) {
            // The error must say that the per-user start failed.
            EXPECT_NE(r.Error.find(L"per-user"), std::wstring::npos) << Text_ToAnsiCodePage(r.Error);
            EXPECT_FALSE(r.Success);
        }
    }
}

// A failure says what happened, and the summary says it: only a failure of no known kind
// tells the user to close programs and try again.
TEST_F(RunPrograms, EachFailureSaysWhatHappened) {
    // Named msiexec.exe, so the run treats it as the MSI installer, although it is the helper and
    // never removes the entry.
    const std::wstring msiexec = fakeAs(dir / L"Tools\\msiexec.exe");
    const std::wstring product = L"{0E7D1C5A-3F7B-4C21-9D55-7A0B3C6E2F11}";
    // The product's own source of the user's token: under Wine no desktop shell gives one.
    std::wstring why;
    // Whether the product's real shell-token source works here decides what the last part of the
    // test expects.
    const bool shellTokenHere = static_cast<bool>(Proc_ShellUserToken(why));
    const auto noToken = [](std::wstring& error) {
        error = L"none here";
        return zq::unique_handle();
    };
    // A fragment of the general failure sentence in German, the language these summary texts come
    // in here.
    const std::wstring closeAndRetry = L"schlie\u00DFen und es dann erneut versuchen.";
    struct Case {
        const char* what;
        std::wstring command;
        bool hide;
        std::function<zq::unique_handle(std::wstring&)> token;  // empty: this process's own
        UninstallOutcome outcome;
        std::wstring says;  // a part of the summary's sentence
    };
    // Without hide or answer, an MSI /I command is run as it stands and the entry stays, which is
    // OnlyRepaired, and the sentence names both options. With hide, the removal switches are
    // added, so the entry staying counts as StillInstalled. A helper that exits 0 and leaves the
    // entry is StillInstalled too.
    const Case cases[] = {
        {"MSI command run as it stands: a repair", L"\"" + msiexec + L"\" /I" + product, false, {},
         UninstallOutcome::OnlyRepaired,
         L"Sein eingetragener Befehl repariert oder \u00E4ndert es nur. Markieren Sie <b>\"Hide it\"</b> oder "
         L"<b>\"Answer it\"</b>"},
        {"MSI command in lower case with a blank", L"\"" + msiexec + L"\" /i " + product, false, {},
         UninstallOutcome::OnlyRepaired, L"<b>\"Answer it\"</b>"},
        {"MSI command with the removal switches, still there", L"\"" + msiexec + L"\" /I" + product, true, {},
         UninstallOutcome::StillInstalled,
         L"aber das Programm ist noch installiert (sein Eintrag ist noch vorhanden).</P>"},
        {"another uninstaller that ends with 0", L"\"" + fake() + L"\" exit 0", false, {},
         UninstallOutcome::StillInstalled,
         L"aber das Programm ist noch installiert (sein Eintrag ist noch vorhanden).</P>"},
        {"per-user entry without the user's token", L"\"" + fake() + L"\" exit 0", false, noToken,
         UninstallOutcome::NotStartedAsUser,
         L"Das Deinstallationsprogramm konnte nicht mit den eigenen Rechten des angemeldeten Benutzers gestartet "
         L"werden."},
        {"uninstaller ending with an error code", L"\"" + fake() + L"\" exit 1603", false, {},
         UninstallOutcome::Failed, closeAndRetry},
    };
    WorkContext work = zqtest::PageWork();
    run.WaitEndsWhen = [this](const TTreeData_Uninstall&) {
        zq::unique_handle process(::OpenProcess(SYNCHRONIZE, FALSE, run.CurrentProcessId()));
        return !process || ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
    };
    const SummaryTexts texts = Summary_MessageTexts(MESSAGE_ZQ7_DOUNINSTALL_TYP_SOFTWARE,
                                                    MESSAGE_ZQ7_DOUNINSTALL_TYP_SOFTWARE_ONE, L"Hide it", L"Answer it");
    const auto summary = [&] { return Summary_Build(1, run.Successes, run.Failures, texts, run.FailureKinds).Html; };
    for (const Case& c : cases) {
        // SCOPED_TRACE names the row in every failure inside the loop.
        SCOPED_TRACE(c.what);
        // Reset so that Failures is 1 and the summary covers this row alone.
        run.Reset();
        run.Options.HideOrgSetups = c.hide;
        // An empty function means this process's own token.
        run.DesktopUserToken = c.token ? c.token : zqtest::OwnPrimaryToken;
        const UninstallEntryResult r = run.RunProgram(entry(c.command), work);
        EXPECT_FALSE(r.Success);
        EXPECT_EQ(r.Outcome, c.outcome) << Text_ToAnsiCodePage(r.Error);
        EXPECT_EQ(run.Failures, 1u);
        const std::wstring html = summary();
        // The summary must carry the row's own sentence.
        EXPECT_NE(html.find(c.says), std::wstring::npos) << Text_ToAnsiCodePage(html);
        // Only the general Failed outcome may carry the close-and-retry advice.
        if (c.outcome != UninstallOutcome::Failed) {
            EXPECT_EQ(html.find(closeAndRetry), std::wstring::npos) << Text_ToAnsiCodePage(html);
        }
    }

    // A per-user entry with the product's own source of the user's token: where no desktop
    // shell gives one (Wine), its uninstaller never starts, and the summary says why.
    run.Reset();
    run.Options.HideOrgSetups = false;
    // The product's own shell-token source replaces the test's.
    run.DesktopUserToken = Proc_ShellUserToken;
    TTreeData_Uninstall perUser = entry(L"\"" + fake() + L"\" exit 0");
    ASSERT_EQ(Uninstaller_AccountFor(perUser.root), UninstallerAccount::DesktopUser);
    const UninstallEntryResult r = run.RunProgram(perUser, work);
    // Without a shell token the uninstaller must not start, and the summary gives the per-user
    // reason instead of the advice. With a token, the helper either runs and exits 0 leaving the
    // entry, or the token still cannot be used.
    if (!shellTokenHere) {
        EXPECT_FALSE(r.UninstallerStarted);
        EXPECT_EQ(r.Outcome, UninstallOutcome::NotStartedAsUser) << Text_ToAnsiCodePage(r.Error);
        EXPECT_EQ(summary().find(closeAndRetry), std::wstring::npos);
        EXPECT_NE(summary().find(L"mit den eigenen Rechten des angemeldeten Benutzers"), std::wstring::npos);
    } else {
        EXPECT_TRUE(r.Outcome == UninstallOutcome::StillInstalled || r.Outcome == UninstallOutcome::NotStartedAsUser);
    }
    // The value stays in every outcome, because the helper never deletes it.
    EXPECT_TRUE(Reg_ValueExists(perUser.root, perUser.Key, L"UninstallString"));
}

// A program whose log is damaged further on than the programs list reads it goes by its own
// uninstaller; the log is neither applied nor deleted, and the summary says so instead of
// asking the user to close programs and try again.
TEST_F(RunPrograms, ALogDamagedBeyondItsHeadIsKeptAndTheSummarySaysSo) {
    // A file the log lists; its content "app" must stay unchanged, which shows the log was not
    // applied.
    const std::wstring logged = dir / L"Logged\\app.dll";
    zqtest::make_dirs(dir / L"Logged");
    ASSERT_TRUE(zqtest::write_file(logged, "app"));
    TTreeData_Uninstall e = entry(L"");
    // The uninstaller deletes only its own value.
    e.Command = L"\"" + fake() + L"\" delvalue " + e.Key + L" UninstallString";
    // Written again because entry("") stored an empty command.
    Reg_WriteString(e.root, e.Key, L"UninstallString", e.Command);
    InstallationLog log;
    log.DisplayNames = {e.DisplayName};
    log.FilesAdded = {logged, dir / L"Logged\\other.dll"};
    std::string bytes;
    // Narrows each character of the log text to its low byte to get the file's bytes.
    for (wchar_t c : InstallLog_Text(log)) bytes += static_cast<char>(c);
    // A NUL byte before "other.dll" damages the file list, while the head before it still reads as
    // sound.
    bytes.insert(bytes.find("other.dll"), 1, '\0');
    e.Protokollfile = dir / L"TestProgram.txt";
    ASSERT_TRUE(zqtest::write_file(e.Protokollfile, bytes));
    InstallLogHead head;
    // The head alone reads without error, so the damage shows only when the whole log is read.
    ASSERT_TRUE(InstallLog_ReadHead(e.Protokollfile, head)) << "the head reads as sound";
    // The wait ends once the helper has ended and its value is gone.
    waitUntilUninstallerEndsAndEntryGoes(false);
    WorkContext work = zqtest::PageWork();
    const UninstallEntryResult r = run.RunProgram(e, work);
    EXPECT_TRUE(r.UninstallerStarted);
    EXPECT_FALSE(r.Success);
    // The outcome is Failed, and the damage is counted as its own kind.
    EXPECT_EQ(r.Outcome, UninstallOutcome::Failed);
    EXPECT_EQ(run.FailureKinds.LogDamaged, 1u);
    EXPECT_EQ(zqtest::read_file(logged), "app");
    EXPECT_TRUE(File_Exists(e.Protokollfile));
    const SummaryTexts texts = Summary_MessageTexts(MESSAGE_ZQ7_DOUNINSTALL_TYP_SOFTWARE,
                                                    MESSAGE_ZQ7_DOUNINSTALL_TYP_SOFTWARE_ONE, L"Hide it", L"Answer it");
    const std::wstring html = Summary_Build(1, run.Successes, run.Failures, texts, run.FailureKinds).Html;
    // The summary names the damaged log.
    EXPECT_NE(html.find(L"Sein Installationsprotokoll ist besch\u00E4digt"), std::wstring::npos)
        << Text_ToAnsiCodePage(html);
    // The summary does not give the retry advice.
    EXPECT_EQ(html.find(L"erneut versuchen"), std::wstring::npos) << Text_ToAnsiCodePage(html);
}

// A program known from its damaged log alone (a row of the list of programs removed without
// their logs): nothing is removed, and the summary gives the damaged log as the reason, in
// German and in English, not the advice to close programs and try again.
TEST_F(RunPrograms, ALogOnlyRowWithADamagedLogGivesTheDamageAsTheReason) {
    InstallationLog log;
    log.DisplayNames = {L"NSIS Example2"};
    std::string utf16NoMark;
    // UTF-16 little-endian with no byte-order mark: each character gives its low byte, then its
    // high byte, so 'A' (0x0041) becomes 0x41 0x00.
    for (wchar_t c : InstallLog_Text(log)) utf16NoMark += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    TTreeData_Uninstall e;
    e.DisplayName = L"NSIS Example2";
    // A row known from its log only, marked falsch_deinstalliert, with no key and no command.
    e.falsch_deinstalliert = true;
    // The list has already marked this log as damaged.
    e.Protokoll_Damaged = true;
    e.Protokollfile = dir / L"NSIS Example2.txt";
    ASSERT_TRUE(zqtest::write_file(e.Protokollfile, utf16NoMark));
    WorkContext work = zqtest::PageWork();
    // Nothing is run or removed for such a row; the result carries LogDamaged, and the file is
    // kept.
    const UninstallEntryResult r = run.RunProgram(e, work);
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.LogDamaged);
    EXPECT_EQ(run.FailureKinds.LogDamaged, 1u);
    EXPECT_TRUE(File_Exists(e.Protokollfile));
    for (const wchar_t* language : {L"de-de", L"en-us"}) {
        SCOPED_TRACE(Text_ToAnsiCodePage(language));
        const std::wstring html = summaryIn(language);
        // In each language the whole summary is exactly one sentence, with no general failure
        // sentence beside it.
        EXPECT_EQ(html, std::wstring(L"<P align=\"center\">") +
                            (language[0] == L'd'
                                 ? L"1 Programm konnte <b>nicht</b> vollst\u00E4ndig deinstalliert werden: Sein "
                                   L"Installationsprotokoll ist besch\u00E4digt. Es wurde nicht angewendet und bleibt erhalten."
                                 : L"1 program could <b>not</b> be uninstalled completely: its installation log is damaged. "
                                   L"It was not applied and is kept.") +
                            L"</P>")
            << Text_ToAnsiCodePage(html);
    }
}

// A removal by log whose backup folder lies on a full drive keeps the Uninstall entry it
// could not save and the log; the summary says the removal is not complete and names what
// stayed, in German and in English.
TEST_F(RunPrograms, ALogThatCouldNotRemoveAllIsKeptAndTheSummaryNamesWhatStayed) {
    // A small drive mounted under the temp folder and filled below, so that saving the Uninstall
    // key before its deletion fails.
    zqtest::SmallDrive drive(dir / L"small", 64);
    ASSERT_TRUE(drive.Mounted()) << "no small drive could be mounted";
    // The run's backups go onto the small drive.
    run.BackupFolder = dir / L"small\\Backups";
    run.Places.UninstallPaths = {key.sub(L"Uninstall")};
    const std::wstring programKey = key.sub(L"Uninstall\\C6ProgYB");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, programKey, L"DisplayName", L"Walker Notes 3"));
    InstallationLog log;
    log.DisplayNames = {L"Walker Notes 3"};
    // The line the log uses for the key, which r.Stayed must list.
    const std::wstring line = L"USER\\" + ConsoleUserSid() + L"\\" + Text_Upper(programKey);
    log.UninstallFullKeys = {line};
    TTreeData_Uninstall e;
    e.DisplayName = L"Walker Notes 3";
    e.falsch_deinstalliert = true;
    e.Protokollfile = dir / L"Walker Notes 3.txt";
    ASSERT_TRUE(InstallLog_Write(e.Protokollfile, log));
    // Filled after the log is written, so only the backup meets the full drive, not the log.
    ASSERT_TRUE(drive.Fill());
    WorkContext work = zqtest::PageWork();
    const UninstallEntryResult r = run.RunProgram(e, work);
    EXPECT_FALSE(r.Success);
    // Stayed names the key that could not be removed.
    EXPECT_EQ(r.Stayed, std::vector<std::wstring>{line});
    EXPECT_EQ(run.FailureKinds.LogIncomplete, 1u);
    EXPECT_TRUE(Reg_KeyExists(HKEY_CURRENT_USER, programKey));
    EXPECT_TRUE(File_Exists(e.Protokollfile));
    for (const wchar_t* language : {L"de-de", L"en-us"}) {
        SCOPED_TRACE(Text_ToAnsiCodePage(language));
        const std::wstring html = summaryIn(language);
        const std::wstring sentence =
            language[0] == L'd' ? L"1 Programm konnte <b>nicht</b> vollst\u00E4ndig deinstalliert werden: Nicht alles"
                                : L"1 program could <b>not</b> be uninstalled completely: not everything";
        // The summary opens with the not-complete sentence.
        EXPECT_EQ(html.find(L"<P align=\"center\">" + sentence), 0u) << Text_ToAnsiCodePage(html);
        // What stayed follows a line break and closes the paragraph.
        EXPECT_NE(html.find(L"<br>" + line + L"</P>"), std::wstring::npos) << Text_ToAnsiCodePage(html);
    }
    // With room to spare the same log removes all.
    drive.Free();
    // The same entry and log again: with room on the drive the backup succeeds, so the key and the
    // log both go.
    const UninstallEntryResult again = run.RunProgram(e, work);
    EXPECT_TRUE(again.Success);
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, programKey));
    EXPECT_FALSE(File_Exists(e.Protokollfile));
}

// An entry with no command has nothing to start, so the run saves the key into the backup folder,
// deletes it and counts one key.
TEST_F(RunPrograms, EntryWithoutCommandIsDeletedWithBackup) {
    TTreeData_Uninstall e = entry(L"");
    WorkContext work = zqtest::PageWork();
    const UninstallEntryResult r = run.RunProgram(e, work);
    EXPECT_TRUE(r.Success);
    EXPECT_FALSE(Reg_KeyExists(e.root, e.Key));
    EXPECT_EQ(run.Counters.RegistryKeys, 1u);
    std::vector<std::wstring> backups;
    // Any file in the backup folder counts here; its name is not checked.
    Folder_FindFiles(run.BackupFolder, L"*.*", backups);
    EXPECT_FALSE(backups.empty());
}

// defekt marks the entry as broken. Its missing uninstaller is then no error: the key is removed,
// and the entry counts as a success without a start.
TEST_F(RunPrograms, BrokenEntryWhoseUninstallerIsMissingIsRemovedAndCountsAsRun) {
    TTreeData_Uninstall e = entry(L"\"" + dir / L"Gone\\uninst.exe" + L"\" /remove");
    e.defekt = true;
    WorkContext work = zqtest::PageWork();
    const UninstallEntryResult r = run.RunProgram(e, work);
    EXPECT_TRUE(r.Success);
    EXPECT_FALSE(r.UninstallerStarted);
    EXPECT_FALSE(Reg_KeyExists(e.root, e.Key));
    EXPECT_EQ(run.Successes, 1u);
    EXPECT_EQ(run.Failures, 0u);
}

// The log names the entry's key and the uninstaller file, so applying the log deletes what the
// uninstaller left behind.
TEST_F(RunPrograms, TheLogRemovalSavesKeysIntoTheRunsBackupFolder) {
    // The program's uninstaller leaves its entry; the log's removal deletes it after a backup.
    TTreeData_Uninstall e = entry(L"");
    e.Command = L"\"" + fakeAs(pf() + L"\\App\\uninst.exe") + L"\" delvalue " + e.Key + L" UninstallString";
    Reg_WriteString(e.root, e.Key, L"UninstallString", e.Command);
    InstallationLog log;
    log.UninstallFullKeys = {L"USER\\" + ConsoleUserSid() + L"\\" + Text_Upper(e.Key)};
    log.FilesAdded = {pf() + L"\\App\\uninst.exe"};
    e.Protokollfile = dir / L"TestProgram.txt";
    ASSERT_TRUE(InstallLog_Write(e.Protokollfile, log));
    run.Places.UninstallPaths = {key.sub(L"Uninstall")};
    // Ends the wait as soon as the value is gone, without waiting for the process.
    run.WaitEndsWhen = [](const TTreeData_Uninstall& x) {
        return !Reg_ValueExists(x.root, x.Key, L"UninstallString");
    };
    WorkContext work = zqtest::PageWork();
    run.RunProgram(e, work);
    EXPECT_FALSE(Reg_KeyExists(e.root, e.Key));
    std::vector<std::wstring> backups;
    // Exactly one backup file, named UNINSTALL_ with a .reg extension, for the one key.
    Folder_FindFiles(run.BackupFolder, L"UNINSTALL_*.reg", backups);
    EXPECT_EQ(backups.size(), 1u);
}

// The backup folder is a file, so no backup can be made there. The key must then stay, nothing is
// counted, and the error goes through ShowBackupError.
TEST_F(RunPrograms, FailedBackupLeavesTheKeyAndCountsAFailure) {
    TTreeData_Uninstall e = entry(L"");
    e.defekt = true;
    e.Command = L"";
    // A plain file at the backup folder's path.
    write_filled(dir / L"NotAFolder", 1);
    run.BackupFolder = dir / L"NotAFolder";
    WorkContext work = zqtest::PageWork();
    const UninstallEntryResult r = run.RunProgram(e, work);
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(Reg_KeyExists(e.root, e.Key));
    EXPECT_EQ(run.Counters.RegistryKeys, 0u);
    EXPECT_EQ(run.Failures, 1u);
    EXPECT_FALSE(shownBackupErrors.empty());
}

// Two programs, each with main.dll, Plugins\extra.dll and its own uninstaller copy; each
// uninstaller deletes only main.dll and its entry's value.
TEST_F(RunPrograms, UnattendedRunRemovesProgramsAndTheirLeftovers) {
    std::vector<TTreeData_Uninstall> entries;
    std::vector<std::wstring> watchedFiles;
    for (const wchar_t* name : {L"One", L"Two"}) {
        const std::wstring folder = pf() + L"\\" + name;
        zqtest::make_dirs(folder + L"\\Plugins");
        write_filled(folder + L"\\main.dll", 10);
        write_filled(folder + L"\\Plugins\\extra.dll", 20);
        const std::wstring uninstaller = fakeAs(folder + L"\\uninst.exe");
        TTreeData_Uninstall e = entry(L"");
        e.Key = key.sub(std::wstring(L"Uninstall\\") + name);
        e.Command = L"\"" + uninstaller + L"\" delfile \"" + folder + L"\\main.dll\" delvalue " + e.Key +
                    L" UninstallString";
        Reg_WriteString(e.root, e.Key, L"UninstallString", e.Command);
        entries.push_back(e);
        // Only main.dll is polled; the other files are found by the hunt.
        watchedFiles.push_back(folder + L"\\main.dll");
    }
    run.WatchFactory = [&] { return std::make_unique<PollingWatch>(watchedFiles); };
    // Generic uninstallers: the wait ends once the entry's value is gone and the file reported.
    waitUntilUninstallerEndsAndEntryGoes(true);
    WorkContext work = zqtest::PageWork();
    // Runs each entry in turn; here the leftovers are removed and the empty folders tidied as
    // well, as the file count and the vanished folders show.
    const std::vector<UninstallEntryResult> results = UninstallRun_Unattended(run, entries, true, work);
    ASSERT_EQ(results.size(), 2u);
    for (const UninstallEntryResult& r : results) EXPECT_TRUE(r.Success) << Text_ToAnsiCodePage(r.Error);
    EXPECT_EQ(run.Successes, 2u);
    EXPECT_EQ(run.Counters.Files, 6u);  // main.dll by the uninstallers; uninst.exe and extra.dll as leftovers
    EXPECT_FALSE(Folder_Exists(pf() + L"\\One"));
    EXPECT_FALSE(Folder_Exists(pf() + L"\\Two"));
    // Common Files belongs to the program folder itself, so it survives the tidy-up.
    EXPECT_TRUE(Folder_Exists(pf() + L"\\Common Files"));
}

// Two programs installed while one recording (or between two snapshots) ran: one log
// names both. Removing one of them must not take the other along unless the user chose it
// too or said yes to a question naming it.
TEST_F(RunPrograms, ALogOfTwoProgramsGoesOnlyWithBothChosenOrAfterAYes) {
    // A program's display name and its folder under pf.
    struct Program {
        const wchar_t* Name;
        const wchar_t* Folder;
    };
    const Program example{L"NSIS Example2", L"Example2"};
    const Program walker{L"Walker Notes 3", L"Walker"};
    const struct Case {
        const char* What;
        bool BothChosen;
        bool Yes;  // the answer to the question, when there is one
        // Whether the example program is removed through the shared log; it is left unchosen in
        // two of the rows.
        bool ExampleGoes;
    } cases[] = {
        {"only Walker Notes chosen", false, false, false},
        {"only Walker Notes chosen, the question answered yes", false, true, true},
        {"both chosen", true, false, true},
    };
    // The console user's SID, needed for the log's key lines and for the undo file's HKEY_USERS
    // paths.
    const std::wstring sid = ConsoleUserSid();
    ASSERT_FALSE(sid.empty());
    run.Places.UninstallPaths = {key.sub(L"Uninstall")};
    // Every wait ends once the uninstaller process has ended and its value is gone.
    waitUntilUninstallerEndsAndEntryGoes(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::map<std::wstring, TTreeData_Uninstall> entries;
        std::map<std::wstring, std::vector<std::wstring>> files;
        InstallationLog log;
        // The undo file is .reg text; "=-" deletes the named value, so applying it removes each
        // program's Opt setting.
        std::wstring undo = L"Windows Registry Editor Version 5.00\r\n\r\n";
        for (const Program& p : {example, walker}) {
            const std::wstring folder = pf() + L"\\" + p.Folder;
            zqtest::make_dirs(folder);
            // Each program's logged files: main.dll and its uninstaller copy.
            files[p.Name] = {folder + L"\\main.dll", fakeAs(folder + L"\\uninst.exe")};
            write_filled(folder + L"\\main.dll", 100);
            TTreeData_Uninstall e = entry(L"");
            e.DisplayName = p.Name;
            e.Key = key.sub(std::wstring(L"Uninstall\\") + p.Folder);
            // Its own uninstaller removes its entry and nothing else.
            e.Command = L"\"" + files[p.Name][1] + L"\" delvalue " + e.Key + L" UninstallString";
            Reg_WriteString(e.root, e.Key, L"DisplayName", e.DisplayName);
            Reg_WriteString(e.root, e.Key, L"UninstallString", e.Command);
            // An Opt value for each program, which only the undo file removes.
            ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key.sub(std::wstring(L"Settings\\") + p.Folder), L"Opt", L"1"));
            // Both entries point at the same log file.
            e.Protokollfile = dir / L"Shared.txt";
            entries[p.Name] = e;
            log.DisplayNames.push_back(p.Name);
            // Keys are in log order: example first, then walker.
            log.UninstallFullKeys.push_back(L"USER\\" + sid + L"\\" + Text_Upper(e.Key));
            for (const std::wstring& f : files[p.Name]) log.FilesAdded.push_back(f);
            undo += L"[HKEY_USERS\\" + sid + L"\\" + key.sub(std::wstring(L"Settings\\") + p.Folder) + L"]\r\n\"Opt\"=-\r\n\r\n";
        }
        const std::wstring logPath = dir / L"Shared.txt";
        ASSERT_TRUE(InstallLog_Write(logPath, log));
        // The undo file's path is derived from the log's path.
        const std::wstring undoPath = InstallLog_UndoFileOf(logPath);
        // Written as UTF-16LE, with the FF FE byte-order mark followed by the wide characters' raw
        // bytes.
        std::vector<BYTE> bytes = {0xFF, 0xFE};
        bytes.insert(bytes.end(), reinterpret_cast<const BYTE*>(undo.data()),
                     reinterpret_cast<const BYTE*>(undo.data() + undo.size()));
        ASSERT_TRUE(File_WriteReplacing(undoPath, bytes.data(), bytes.size()));

        // walker is chosen first, so results[0] is its result.
        std::vector<TTreeData_Uninstall> chosen{entries[walker.Name]};
        if (c.BothChosen) chosen.push_back(entries[example.Name]);
        std::vector<SharedLog> asked;
        WorkContext work = zqtest::PageWork();
        const std::vector<UninstallEntryResult> results =
            UninstallRun_Unattended(run, chosen, false, work, [&](const SharedLog& shared) {
                asked.push_back(shared);
                return c.Yes;
            });

        ASSERT_EQ(results.size(), chosen.size());
        for (const UninstallEntryResult& r : results) EXPECT_TRUE(r.Success) << Text_ToAnsiCodePage(r.Error);
        // The log is kept exactly when the example program does not go.
        EXPECT_EQ(results[0].SharedLogKept, !c.ExampleGoes);
        // Each program that went counts, the one that went with the log included.
        EXPECT_EQ(run.Successes, c.ExampleGoes ? 2u : 1u);
        EXPECT_EQ(run.Failures, 0u);
        // Counted only when a program went with the log without having been chosen.
        EXPECT_EQ(run.RemovedWithSharedLogs, !c.BothChosen && c.ExampleGoes ? 1u : 0u);
        const TTreeData_Uninstall& ex = entries[example.Name];
        for (const std::wstring& f : files[example.Name]) EXPECT_EQ(File_Exists(f), !c.ExampleGoes) << Text_ToAnsiCodePage(f);
        EXPECT_EQ(Reg_KeyExists(ex.root, ex.Key), !c.ExampleGoes);
        EXPECT_EQ(Reg_ValueExists(ex.root, ex.Key, L"UninstallString"), !c.ExampleGoes);
        EXPECT_EQ(Reg_ValueExists(HKEY_CURRENT_USER, key.sub(L"Settings\\Example2"), L"Opt"), !c.ExampleGoes);
        // Walker Notes' own uninstaller ran either way; its logged files go only with the log.
        EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, entries[walker.Name].Key, L"UninstallString"));
        // walker's uninstaller deletes only its value, so its main.dll disappears only through the
        // log.
        EXPECT_EQ(File_Exists(files[walker.Name][0]), !c.ExampleGoes);
        EXPECT_EQ(File_Exists(logPath), !c.ExampleGoes);
        EXPECT_EQ(File_Exists(undoPath), !c.ExampleGoes);
        // The question comes only when a program not chosen would go, and names every one.
        EXPECT_EQ(asked.size(), c.BothChosen ? 0u : 1u);
        if (asked.size() == 1) {
            EXPECT_EQ(asked[0].Log, logPath);
            // Programs are listed in log order; NotChosen holds only example.
            EXPECT_EQ(asked[0].Programs, (std::vector<std::wstring>{example.Name, walker.Name}));
            EXPECT_EQ(asked[0].NotChosen, std::vector<std::wstring>{example.Name});
            // The question text names both programs.
            const std::wstring question = SharedLog_Question(asked[0]);
            EXPECT_NE(question.find(example.Name), std::wstring::npos);
            EXPECT_NE(question.find(walker.Name), std::wstring::npos);
        }

        // Cleaned up so the next row starts from fresh folders, keys, log and undo file.
        for (const Program& p : {example, walker}) TempDir::remove_tree(pf() + L"\\" + p.Folder);
        Reg_DeleteKey(HKEY_CURRENT_USER, key.sub(L"Uninstall"));
        Reg_DeleteKey(HKEY_CURRENT_USER, key.sub(L"Settings"));
        ::DeleteFileW(logPath.c_str());
        ::DeleteFileW(undoPath.c_str());
    }
}

// A log's programs are the Uninstall entries it deletes, whatever its [DisplayNames] say:
// the evaluation leaves an entry without a display name out of them, and two entries of one
// name give one line. Removing one of two such programs still asks first, naming each.
TEST_F(RunPrograms, ALogOfTwoEntriesIsSharedWhateverItsDisplayNamesSay) {
    // The log's key lines need the console user's SID.
    const std::wstring sid = ConsoleUserSid();
    ASSERT_FALSE(sid.empty());
    run.Places.UninstallPaths = {key.sub(L"Uninstall")};
    waitUntilUninstallerEndsAndEntryGoes(false);
    // The second row shows a trailing blank dropped: Bar's DisplayName "FOO " is named "FOO",
    // which differs from "Foo" only in case and stays a separate program.
    const struct Case {
        const char* What;
        std::vector<std::wstring> Names;     // the log's [DisplayNames]
        const wchar_t* BarName;              // Bar's DisplayName now (none: it has none)
        std::vector<std::wstring> Programs;  // as the question names them, in the log's order
    } cases[] = {
        {"Bar without a display name", {L"Foo"}, nullptr, {L"Bar", L"Foo"}},
        {"two entries of one name", {L"Foo", L"FOO "}, L"FOO ", {L"FOO", L"Foo"}},
        {"no display names at all", {}, nullptr, {L"Bar", L"Foo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::wstring fooFile = pf() + L"\\Foo\\foo.dll", barFile = pf() + L"\\Bar\\bar.dll";
        zqtest::make_dirs(pf() + L"\\Foo");
        zqtest::make_dirs(pf() + L"\\Bar");
        write_filled(fooFile, 100);
        write_filled(barFile, 100);
        TTreeData_Uninstall foo = entry(L"");
        foo.DisplayName = L"Foo";
        foo.Key = key.sub(L"Uninstall\\Foo");
        foo.Command = L"\"" + fakeAs(pf() + L"\\Foo\\uninst.exe") + L"\" delvalue " + foo.Key + L" UninstallString";
        Reg_WriteString(foo.root, foo.Key, L"DisplayName", foo.DisplayName);
        Reg_WriteString(foo.root, foo.Key, L"UninstallString", foo.Command);
        const std::wstring barKey = key.sub(L"Uninstall\\Bar");
        // Bar's command is only a name; it is never started, because Bar is not chosen.
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, barKey, L"UninstallString", L"bar_uninstall.exe"));
        if (c.BarName) {
            ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, barKey, L"DisplayName", c.BarName));
        }
        InstallationLog log;
        log.DisplayNames = c.Names;
        // Bar's key comes first, so the question lists Bar's name first and NotChosen is
        // Programs[0].
        log.UninstallFullKeys = {L"USER\\" + sid + L"\\" + Text_Upper(barKey),
                                 L"USER\\" + sid + L"\\" + Text_Upper(foo.Key)};
        log.FilesAdded = {barFile, fooFile};
        const std::wstring logPath = dir / L"FOO.txt";
        ASSERT_TRUE(InstallLog_Write(logPath, log));
        foo.Protokollfile = logPath;

        std::vector<SharedLog> asked;
        WorkContext work = zqtest::PageWork();
        const std::vector<UninstallEntryResult> results =
            UninstallRun_Unattended(run, {foo}, false, work, [&](const SharedLog& shared) {
                asked.push_back(shared);
                return false;
            });

        ASSERT_EQ(results.size(), 1u);
        // Declined, so the log stays.
        EXPECT_TRUE(results[0].SharedLogKept);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].Programs, c.Programs);
        EXPECT_EQ(asked[0].NotChosen, std::vector<std::wstring>{c.Programs[0]});
        // Chosen holds Foo's own name.
        EXPECT_EQ(asked[0].Chosen, std::vector<std::wstring>{L"Foo"});
        // Bar, its file and the log stay; Foo went by its own uninstaller.
        EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, barKey, L"UninstallString"));
        EXPECT_TRUE(File_Exists(barFile));
        EXPECT_TRUE(File_Exists(logPath));
        EXPECT_FALSE(Reg_ValueExists(foo.root, foo.Key, L"UninstallString"));

        for (const wchar_t* folder : {L"Foo", L"Bar"}) TempDir::remove_tree(pf() + L"\\" + folder);
        Reg_DeleteKey(HKEY_CURRENT_USER, key.sub(L"Uninstall"));
        ::DeleteFileW(logPath.c_str());
    }
}

// A program that goes by its own uninstaller while its log stays (it belongs to another
// program too) is credited with what its uninstaller deleted: the logged files that went,
// those outside the watched folders (its shortcut) too, with their sizes. Neither the log's
// size, which covers both programs' files, nor the entry's own stands in for them.
TEST_F(RunPrograms, AProgramWhoseLogStaysIsCreditedWithTheLoggedFilesItsUninstallerTook) {
    const std::wstring sid = ConsoleUserSid();
    ASSERT_FALSE(sid.empty());
    run.Places.UninstallPaths = {key.sub(L"Uninstall")};
    const std::wstring fooFile = pf() + L"\\Foo\\foo.dll", barFile = pf() + L"\\Bar\\bar.dll";
    // A file outside every watched folder, which the uninstaller deletes as it would a shortcut.
    const std::wstring shortcut = dir / L"Foo.lnk";
    // Polls only foo.dll, so the watcher does not report the shortcut's deletion.
    run.WatchFactory = [&] { return std::make_unique<PollingWatch>(std::vector<std::wstring>{fooFile}); };
    waitUntilUninstallerEndsAndEntryGoes(true);
    const std::wstring barKey = key.sub(L"Uninstall\\Bar");
    const struct Case {
        const char* What;
        uint64_t OwnKB;  // the entry's own size (EstimatedSize or the folder-size cache)
    } cases[] = {{"no size of its own", 0}, {"a size of its own", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        run.Reset();
        zqtest::make_dirs(pf() + L"\\Foo");
        zqtest::make_dirs(pf() + L"\\Bar");
        write_filled(fooFile, 100);
        // Bar's file is 300 bytes, which must not enter Foo's count.
        write_filled(barFile, 300);
        write_filled(shortcut, 50);
        TTreeData_Uninstall foo = entry(L"");
        foo.DisplayName = L"Foo";
        foo.Key = key.sub(L"Uninstall\\Foo");
        foo.Command = L"\"" + fakeAs(pf() + L"\\Foo\\uninst.exe") + L"\" delfile \"" + fooFile + L"\" delfile \"" + shortcut +
                      L"\" delvalue " +
                      foo.Key + L" UninstallString";
        Reg_WriteString(foo.root, foo.Key, L"DisplayName", foo.DisplayName);
        Reg_WriteString(foo.root, foo.Key, L"UninstallString", foo.Command);
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, barKey, L"DisplayName", L"Bar"));
        InstallationLog log;
        // The log's total of 114688 bytes (112 KB) covers the files of both programs.
        log.TotalBytes = 112 * 1024;
        log.DisplayNames = {L"Bar", L"Foo"};
        log.UninstallFullKeys = {L"USER\\" + sid + L"\\" + Text_Upper(barKey),
                                 L"USER\\" + sid + L"\\" + Text_Upper(foo.Key)};
        log.FilesAdded = {barFile, fooFile, shortcut};
        const std::wstring logPath = dir / L"FOO.txt";
        ASSERT_TRUE(InstallLog_Write(logPath, log));
        // As the programs list has it: the log's figures where the entry gives none.
        foo.Protokollfile = logPath;
        foo.SizeKB = c.OwnKB;
        // Fills the entry from the log as the programs list does: SizeKB becomes 112 from the
        // log's total when the entry gives none, and keeps its own 7 otherwise.
        TUninstallManager(false).Read_AdditionalData_from_Protocoll_to_PTreeData(foo);
        ASSERT_EQ(foo.SizeKB, c.OwnKB ? c.OwnKB : 112u);

        WorkContext work = zqtest::PageWork();
        // Declined, so the log stays and Foo goes by its uninstaller alone.
        const auto results = UninstallRun_Unattended(run, {foo}, false, work, [](const SharedLog&) { return false; });
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].SharedLogKept);
        EXPECT_FALSE(File_Exists(fooFile));
        EXPECT_FALSE(File_Exists(shortcut));
        EXPECT_EQ(zqtest::read_file(barFile).size(), 300u);
        // Two files: foo.dll and the shortcut.
        EXPECT_EQ(run.Counters.Files, 2u);
        // 100 + 50 = 150 bytes, the sizes of the logged files that went, whether the entry shows
        // 112 KB from the log or 7 KB of its own.
        EXPECT_EQ(run.Counters.Bytes, 150u);

        TempDir::remove_tree(pf() + L"\\Foo");
        TempDir::remove_tree(pf() + L"\\Bar");
        Reg_DeleteKey(HKEY_CURRENT_USER, key.sub(L"Uninstall"));
        ::DeleteFileW(logPath.c_str());
    }
}

// The watch starts on a folder, a file is deleted at once and a new one created. Only the deletion
// is reported, by its name relative to the folder, and on the thread that started the watch.
TEST(UninstallRunWatch, SystemWatcherReportsRemovalsOnTheStartingThread) {
    TempDir dir;
    const std::wstring file = dir / L"gone.txt";
    write_filled(file, 1);
    write_filled(dir / L"stays.txt", 1);
    auto watch = DirectoryWatch_Create();
    std::vector<std::wstring> reported;
    const DWORD thread = ::GetCurrentThreadId();
    // The base path ends in a backslash, and the callback checks the thread of each report.
    ASSERT_TRUE(watch->Start(dir.path() + L"\\", [&](const std::wstring& relative) {
        EXPECT_EQ(::GetCurrentThreadId(), thread);
        reported.push_back(relative);
    }));
    // At once, as an uninstaller started right after the watch may delete.
    ASSERT_TRUE(::DeleteFileW(file.c_str()));
    write_filled(dir / L"new.txt", 1);  // additions are not reported
    // The reports come in this thread's alertable waits, as in the run's pauses.
    const ULONGLONG deadline = ::GetTickCount64() + 30000;
    while (reported.empty() && ::GetTickCount64() < deadline) ::SleepEx(20, TRUE);
    // Only gone.txt is reported: the new new.txt and the untouched stays.txt give no report.
    EXPECT_EQ(reported, (std::vector<std::wstring>{L"gone.txt"}));
    // No report arrives after Stop, so the list is unchanged.
    watch->Stop();
    EXPECT_EQ(reported, (std::vector<std::wstring>{L"gone.txt"}));
}

// ---------------------------------------------------------------- summary

TEST(UninstallRunSummary, TextAndIcon) {
    // Each sentence takes the singular exactly when its own count is one.
    SummaryTexts texts;
    // In these texts %1 takes the successes, %2 the type word and %3 the failures.
    texts.TypeWord = L"Programme";
    texts.TypeWordOne = L"Programm";
    // Ok is used when several entries all succeeded, and OkOne when a single entry did.
    texts.Ok = L"Die ausgewählten %2 konnten vollständig deinstalliert werden.";
    texts.OkOne = L"%1 %2 konnte vollständig deinstalliert werden.";
    texts.Some = L"%1 %2 wurden erfolgreich deinstalliert.";
    texts.SomeOne = L"%1 %2 wurde erfolgreich deinstalliert.";
    texts.Errors = L"%3 %2 konnten <b>nicht</b> deinstalliert werden!";
    texts.ErrorsOne = L"%3 %2 konnte <b>nicht</b> deinstalliert werden!";
    struct Case {
        uint32_t entries, successes, failures;
        int icon;
        const wchar_t* html;
    };
    // Trace {3,2,1}: two successes take Some with the plural "Programme", one failure takes
    // ErrorsOne with the singular "Programm", and <br> joins them. The icon is 4 because not all
    // went. {3,1,0} shows that fewer successes than entries, even with no failure, still gives
    // Some and icon 4.
    const Case cases[] = {
        {3, 3, 0, 0, L"<P align=\"center\">Die ausgewählten Programme konnten vollständig deinstalliert werden.</P>"},
        {1, 1, 0, 0, L"<P align=\"center\">1 Programm konnte vollständig deinstalliert werden.</P>"},
        {3, 2, 1, 4,
         L"<P align=\"center\">2 Programme wurden erfolgreich deinstalliert.<br>1 Programm konnte <b>nicht</b> "
         L"deinstalliert werden!</P>"},
        {3, 1, 2, 4,
         L"<P align=\"center\">1 Programm wurde erfolgreich deinstalliert.<br>2 Programme konnten <b>nicht</b> "
         L"deinstalliert werden!</P>"},
        {2, 0, 2, 4, L"<P align=\"center\">2 Programme konnten <b>nicht</b> deinstalliert werden!</P>"},
        {1, 0, 1, 4, L"<P align=\"center\">1 Programm konnte <b>nicht</b> deinstalliert werden!</P>"},
        {3, 1, 0, 4, L"<P align=\"center\">1 Programm wurde erfolgreich deinstalliert.</P>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << "/" << c.successes << "/" << c.failures);
        // Built without failure kinds, so every failure gets the general sentence.
        const UninstallSummary s = Summary_Build(c.entries, c.successes, c.failures, texts);
        EXPECT_EQ(s.StripeIcon, c.icon);
        EXPECT_EQ(s.Html, c.html);
    }
}

// Failures of a known kind get their own sentence, each agreeing with its own count and
// naming the options where it points to them; the rest keep the general one.
TEST(UninstallRunSummary, FailuresOfAKnownKindSayWhatHappened) {
    // Each text has a plural and a one form, picked by that sentence's own count, not by the
    // total.
    SummaryTexts texts;
    texts.TypeWord = L"programs";
    texts.TypeWordOne = L"program";
    texts.Some = L"%1 %2 went.";
    texts.SomeOne = L"%1 %2 went (one).";
    texts.Errors = L"%3 %2 failed.";
    texts.ErrorsOne = L"%3 %2 failed (one).";
    texts.StillInstalled = L"%3 %2 remain.";
    texts.StillInstalledOne = L"%3 %2 remains.";
    // %4 and %5 take HideOption and AnswerOption.
    texts.OnlyRepaired = L"%3 %2 repaired: try %4 or %5.";
    texts.OnlyRepairedOne = L"%3 %2 repaired (one): try %4 or %5.";
    texts.NotStartedAsUser = L"%3 %2 not started as the user.";
    texts.NotStartedAsUserOne = L"%3 %2 not started as the user (one).";
    texts.HideOption = L"Hide";
    texts.AnswerOption = L"Answer";
    texts.UndoRefused = L"%3 %2 kept their logs: their undo files are not understood.";
    texts.UndoRefusedOne = L"%3 %2 kept its log (one): its undo file is not understood.";
    texts.LogDamaged = L"%3 %2 kept their damaged logs.";
    texts.LogDamagedOne = L"%3 %2 kept its damaged log (one).";
    texts.LogIncomplete = L"%3 %2 kept their logs, not all went:";
    texts.LogIncompleteOne = L"%3 %2 kept its log (one), not all went:";
    struct Case {
        uint32_t entries, successes, failures;
        // Field order, as the rows show: still installed, only repaired, not started as user, undo
        // refused, log damaged, log incomplete, then the list of what stayed.
        UninstallFailureKinds kinds;
        const wchar_t* html;
    };
    // General failures are the failures minus every known kind: {5,1,4,{1,1,1,0}} leaves 4 − 3 = 1
    // "failed (one)". The sentences follow a fixed order: went, failed, remain, repaired, not
    // started, undo, damaged, incomplete.
    const Case cases[] = {
        {1, 0, 1, {0, 1, 0, 0}, L"1 program repaired (one): try Hide or Answer."},
        {1, 0, 1, {0, 0, 1, 0}, L"1 program not started as the user (one)."},
        {1, 0, 1, {1, 0, 0, 0}, L"1 program remains."},
        {2, 0, 2, {0, 2, 0, 0}, L"2 programs repaired: try Hide or Answer."},
        {5, 1, 4, {1, 1, 1, 0}, L"1 program went (one).<br>1 program failed (one).<br>1 program remains.<br>1 program "
                                L"repaired (one): try Hide or Answer.<br>1 program not started as the user (one)."},
        {6, 0, 6, {2, 0, 2, 0}, L"2 programs failed.<br>2 programs remain.<br>2 programs not started as the user."},
        {1, 0, 1, {0, 0, 0, 1}, L"1 program kept its log (one): its undo file is not understood."},
        {3, 0, 3, {0, 0, 0, 2}, L"1 program failed (one).<br>2 programs kept their logs: their undo files are not understood."},
        {1, 0, 1, {0, 0, 0, 0, 1}, L"1 program kept its damaged log (one)."},
        {4, 0, 4, {0, 0, 0, 1, 2}, L"1 program failed (one).<br>1 program kept its log (one): its undo file is not "
                                   L"understood.<br>2 programs kept their damaged logs."},
        {2, 0, 2, {}, L"2 programs failed."},
        // What stayed is named after the sentence, as HTML text; a long list is cut.
        {1, 0, 1, {0, 0, 0, 0, 0, 1, {L"USER\\S-1\\UNINSTALL\\A&B", L"C:\\x<y>.dll"}},
         L"1 program kept its log (one), not all went:<br>USER\\S-1\\UNINSTALL\\A&amp;B<br>C:\\x&lt;y&gt;.dll"},
        {2, 0, 2, {0, 0, 0, 0, 0, 2, {L"a", L"b", L"c", L"d", L"e", L"f"}},
         L"2 programs kept their logs, not all went:<br>a<br>b<br>c<br>..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text_ToAnsiCodePage(c.html));
        // Items that stayed are HTML-escaped ("&" as "&amp;", "<" and ">" as "&lt;" and "&gt;").
        // Of six items, three are shown and then "...". Every row has a failure, so the icon is 4.
        const UninstallSummary s = Summary_Build(c.entries, c.successes, c.failures, texts, c.kinds);
        EXPECT_EQ(s.StripeIcon, 4);
        EXPECT_EQ(s.Html, std::wstring(L"<P align=\"center\">") + c.html + L"</P>");
    }
}

// Panels with nothing to show are hidden, and the visible ones are moved to stay centred.
TEST(UninstallRunSummary, PanelsMoveForHiddenFigures) {
    // Left edges of four panels, 100 apart.
    const int lefts[4] = {0, 100, 200, 300};
    struct Case {
        uint64_t keys, values, other;
        bool visible[4];
        int left[4];
    };
    // Panel 0 shows when keys or values exist, panel 3 when other exists, and panels 1 and 2
    // always. Each hidden end panel moves the rest by half of 100: hiding panel 3 moves them right
    // by 50 (0→50, 100→150, 200→250), hiding panel 0 moves them left by 50, and hiding both leaves
    // panels 1 and 2 where they were.
    const Case cases[] = {
        {1, 0, 1, {true, true, true, true}, {0, 100, 200, 300}},
        {0, 1, 0, {true, true, true, false}, {50, 150, 250, 300}},
        {0, 0, 1, {false, true, true, true}, {0, 50, 150, 250}},
        {0, 0, 0, {false, true, true, false}, {50, 100, 200, 250}},
    };
    for (const Case& c : cases) {
        TUninstallCounters counters;
        counters.RegistryKeys = c.keys;
        counters.RegistryValues = c.values;
        counters.Other = c.other;
        // 100 is passed as the panel width.
        const SummaryPanels p = Summary_PlacePanels(lefts, 100, counters);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(p.Visible[i], c.visible[i]) << i;
            // A hidden panel's position is not checked.
            if (p.Visible[i]) {
                EXPECT_EQ(p.Left[i], c.left[i]) << i;
            }
        }
    }
}

} // namespace
