// ZQ7.exe end to end: a normal start, a second start, the switches that keep the main
// window away, the "-SAVE" export and the start-up password. These runs change the
// machine (driver service, product key, data folder): they run only in the prefix kept
// for them (ZQ_PROGRAM_TESTS) and remove what they created.
#include "FormPASSWORD.h"
#include "IPCClient.h"
#include "Treiber_IFS.h"
#include "global.h"
#include "settings_General.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"

#include "controls/controls_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Starts the built ZQ7.exe from a copied folder and judges each run from outside: by its windows,
// its registry values, its driver service, the files it writes and its exit code. Each fixture
// owns a fresh ProgramFolder. SetUp skips the test unless program tests are enabled and clears
// traces of earlier runs, and TearDown clears them again. Process starts the program with retries
// and kills it if it is still running at the end of the test. The window helpers poll a process's
// visible top-level windows until one matches, and tests drive the program only through posted
// messages. The main window is recognised by this exact caption, version included.
constexpr wchar_t kMainTitle[] = L"Quorvane Tidewell 7 (Version 7.00.10)";
// The caption shared by the program's message boxes and its password window.
constexpr wchar_t kTitle[] = L"Quorvane Tidewell 7";

// Copies only the files directly inside from that match pattern, overwriting existing ones and
// skipping subfolders. The target is created first; if it already exists, that call fails and its
// result is ignored. When nothing matches, only the target folder is made.
void CopyFolder(const std::wstring& from, const std::wstring& to, const std::wstring& pattern = L"*") {
    ::CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileW((from + L"\\" + pattern).c_str(), &fd));
    if (!find) return;
    do {
        // Subfolders and the "." and ".." entries are skipped, so each call copies a single level.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        ::CopyFileW((from + L"\\" + fd.cFileName).c_str(), (to + L"\\" + fd.cFileName).c_str(), FALSE);
    } while (::FindNextFileW(find.get(), &fd));
}

// A program folder of its own: the program, its libraries and driver files, languages
// and the default skin unless asked without (the export writes into its translation folder).
class ProgramFolder {
public:
    explicit ProgramFolder(bool withSkins = true) {
        const std::wstring out = zqtest::OutDir();
        // The program, its libraries and driver files, then the translations. Without skins no
        // skins folder exists at all, which the missing-skin test needs.
        for (const wchar_t* pattern : {L"ZQ7.exe", L"*.dll", L"*.sys"}) CopyFolder(out, dir_.path(), pattern);
        CopyFolder(out + L"\\translation", dir_ / L"translation");
        if (!withSkins) return;
        ::CreateDirectoryW((dir_ / L"skins").c_str(), nullptr);
        // Because CopyFolder copies one level only, the skins folder and its default subfolder
        // take two calls.
        CopyFolder(out + L"\\skins", dir_ / L"skins");
        CopyFolder(out + L"\\skins\\default", dir_ / L"skins\\default");
    }
    const std::wstring& path() const { return dir_.path(); }
    std::wstring operator/(const std::wstring& rest) const { return dir_ / rest; }

private:
    zqtest::TempDir dir_;
};

// Adapts CloseServiceHandle so that unique_sc closes service-manager and service handles.
void CloseService(SC_HANDLE h) { ::CloseServiceHandle(h); }
using unique_sc = zq::unique_any<zq::null_traits<SC_HANDLE, CloseService>>;

// Removes what a run of the program leaves in the machine, before and after each test.
void RemoveProgramTraces() {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvane");
    // The product tree goes first, then the guard's autostart, the stored password, the driver
    // service and its registry key, and last the data folder.
    Guard_RemoveAutostart();
    Reg_DeleteValue(HKEY_LOCAL_MACHINE, PASSWORD_KEY, PASSWORD_VALUE);
    // If either the service manager or the service cannot be opened, for example because the
    // service does not exist, the deletion is skipped.
    unique_sc scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (scm) {
        unique_sc svc(::OpenServiceW(scm.get(), DRIVER_SERVICE_NAME, DELETE));
        if (svc) ::DeleteService(svc.get());
    }
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, Driver_ServiceKey().c_str());
    // An empty data folder path removes nothing.
    std::wstring data = App_GetDataFolder();
    if (!data.empty()) zqtest::TempDir::remove_tree(data);
}

class Process {
public:
    Process(const std::wstring& exe, const std::wstring& args) {
        // The program path is quoted so that a folder with spaces stays one argument.
        // CreateProcessW may write into the command line, hence the mutable cmd.data().
        std::wstring cmd = L"\"" + exe + L"\" " + args;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        // Under load Wine now and then refuses a start right after the previous instance ended.
        for (int attempt = 0; attempt < 10 && !process_; ++attempt) {
            // Up to ten attempts, 300 ms apart. error_ keeps the code of the last failed attempt.
            if (attempt) ::Sleep(300);
            if (::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
                process_.reset(pi.hProcess);
                // The thread handle is wrapped only so that it is closed at once.
                zq::unique_handle thread(pi.hThread);
                pid_ = pi.dwProcessId;
            } else {
                error_ = ::GetLastError();
            }
        }
    }
    DWORD Error() const { return error_; }
    // A program still running when the test ends, such as after a failed assertion, is terminated
    // with code 99 and given up to 5 s to go.
    ~Process() {
        if (process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(process_.get(), 99);
            ::WaitForSingleObject(process_.get(), 5000);
        }
    }
    bool Started() const { return static_cast<bool>(process_); }
    DWORD Pid() const { return pid_; }
    // The exit code, or nothing when it still runs after ms.
    std::optional<DWORD> Wait(DWORD ms) {
        // A timeout or a failed wait both give nullopt, so any real exit code means the process
        // has ended.
        if (::WaitForSingleObject(process_.get(), ms) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        ::GetExitCodeProcess(process_.get(), &code);
        return code;
    }

private:
    zq::unique_handle process_;
    DWORD pid_ = 0;
    DWORD error_ = 0;
};

std::wstring ClassOf(HWND h) {
    // The zeroed buffer keeps the result terminated; longer class names are cut to 127 characters.
    wchar_t buf[128] = {};
    ::GetClassNameW(h, buf, 128);
    return buf;
}

std::wstring TextOf(HWND h) {
    // Window texts longer than 1023 characters are cut.
    wchar_t buf[1024] = {};
    ::GetWindowTextW(h, buf, 1024);
    return buf;
}

struct WindowSearch {
    DWORD pid = 0;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindowOf(HWND h, LPARAM lp) {
    auto* d = reinterpret_cast<WindowSearch*>(lp);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(h, &owner);
    // Keeps visible windows whose owning process is pid and returns TRUE so that the enumeration
    // goes on.
    if (owner == d->pid && ::IsWindowVisible(h)) d->found.push_back(h);
    return TRUE;
}

// Visible top-level windows of a process.
std::vector<HWND> WindowsOf(DWORD pid) {
    WindowSearch data{pid, {}};
    ::EnumWindows(CollectWindowOf, reinterpret_cast<LPARAM>(&data));
    return data.found;
}

// Polls every 100 ms until a window matches or ms has passed, then returns nullptr. Unsigned tick
// arithmetic stays correct across a wrap of GetTickCount. Short timeouts let callers assert that a
// window does not appear.
HWND WaitForWindow(DWORD pid, const std::function<bool(HWND)>& match, DWORD ms = 60000) {
    DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < ms) {
        for (HWND h : WindowsOf(pid))
            if (match(h)) return h;
        ::Sleep(100);
    }
    return nullptr;
}

// Matching is by window class only, so any window of that class counts.
bool IsMessageBox(HWND h) { return ClassOf(h) == L"#32770"; }

BOOL CALLBACK CollectChildText(HWND c, LPARAM lp) {
    *reinterpret_cast<std::wstring*>(lp) += TextOf(c) + L"\n";
    return TRUE;
}

// The texts of a window's children (a message box's text lives in a static child).
std::wstring ChildTexts(HWND h) {
    std::wstring all;
    ::EnumChildWindows(h, CollectChildText, reinterpret_cast<LPARAM>(&all));
    return all;
}

BOOL CALLBACK FindChildOfClass(HWND c, LPARAM lp) {
    auto* d = reinterpret_cast<std::pair<std::wstring, HWND>*>(lp);
    // Class names compare without case. Returning FALSE stops the enumeration at the first match.
    if (::lstrcmpiW(ClassOf(c).c_str(), d->first.c_str()) == 0) {
        d->second = c;
        return FALSE;
    }
    return TRUE;
}

HWND ChildOfClass(HWND h, const std::wstring& cls) {
    std::pair<std::wstring, HWND> data{cls, nullptr};
    ::EnumChildWindows(h, FindChildOfClass, reinterpret_cast<LPARAM>(&data));
    return data.second;
}

// Posting rather than sending keeps the test from blocking while the box's own message loop
// handles the click.
void PressOk(HWND box) { ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

std::wstring ReadUtf16File(const std::wstring& path) {
    zq::unique_file f(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    // A file that cannot be opened gives an empty string.
    if (!f) return {};
    DWORD size = ::GetFileSize(f.get(), nullptr), read = 0;
    // One wide character per two bytes. A byte-order mark, if the file has one, stays as the first
    // character, which does not affect the searches made with find.
    std::wstring text(size / 2, L'\0');
    ::ReadFile(f.get(), text.data(), size, &read, nullptr);
    return text;
}

// Raw bytes, for index.txt, which is searched with narrow strings.
std::string ReadBytes(const std::wstring& path) {
    zq::unique_file f(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!f) return {};
    DWORD size = ::GetFileSize(f.get(), nullptr), read = 0;
    std::string bytes(size, '\0');
    ::ReadFile(f.get(), bytes.data(), size, &read, nullptr);
    return bytes;
}

class ZQ7Program : public ::testing::Test {
protected:
    void SetUp() override {
        // Traces are removed before the run so that leftovers, such as an earlier BM_Starts count,
        // cannot sway the checks.
        if (!zqtest::program_tests_enabled()) GTEST_SKIP() << "runs only in the program tests' own prefix";
        RemoveProgramTraces();
    }
    void TearDown() override {
        // Checked again because TearDown also runs for tests skipped in SetUp.
        if (zqtest::program_tests_enabled()) RemoveProgramTraces();
    }
    std::wstring Exe() const { return folder / L"ZQ7.exe"; }
    static bool IsMainWindow(HWND h) { return TextOf(h) == kMainTitle; }

    // Built for every test, skipped ones included, since members are constructed before SetUp
    // runs.
    ProgramFolder folder;
};

} // namespace

TEST_F(ZQ7Program, NormalStartPreparesTheMachineAndASecondStartEndsSilently) {
    Process first(Exe(), L"");
    ASSERT_TRUE(first.Started());
    HWND main = WaitForWindow(first.Pid(), IsMainWindow);
    ASSERT_NE(main, nullptr);

    // Data folders, driver service with its filter values, start counter, library data.
    EXPECT_NE(::GetFileAttributesW((g_Folders.LogsFolder.empty() ? App_GetDataFolder() + L"\\logs"
                                                                 : g_Folders.LogsFolder).c_str()),
              INVALID_FILE_ATTRIBUTES);
    // logs_raw always sits in the data folder, while the logs check above first tries the test
    // process's own g_Folders.
    EXPECT_NE(::GetFileAttributesW((App_GetDataFolder() + L"\\logs_raw").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, Driver_ServiceKey()));
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, Driver_ServiceKey() + L"\\Instances", L"DefaultInstance"),
              DRIVER_INSTANCE_NAME);
    EXPECT_FALSE(Reg_ReadString(HKEY_LOCAL_MACHINE, Driver_ServiceKey() + L"\\Parameters", DRIVER_RAWLOGROOT_VALUE)
                     .empty());
    // The counter is exactly 1 after the first start; the second start below must leave it there.
    EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\Stats", L"BM_Starts"), 1);
    EXPECT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\Options", L"CheckRights"));
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\qrv_inet", L"ProductVersion"),
              L"7.00.10");

    RECT r;
    ::GetClientRect(main, &r);
    // A 1050 by 700 client area, no caption, and a drop shadow on the window class.
    EXPECT_EQ(r.right, 1050);
    EXPECT_EQ(r.bottom, 700);
    EXPECT_EQ(::GetWindowLongW(main, GWL_STYLE) & WS_CAPTION, 0);
    EXPECT_EQ(ClassOf(main), L"TForm_BM7");
    EXPECT_TRUE(::GetClassLongW(main, GCL_STYLE) & CS_DROPSHADOW);

    Process second(Exe(), L"");
    ASSERT_TRUE(second.Started()) << second.Error();
    // The second start ends with 0 within 30 s, shows no window and leaves the first main window
    // alive.
    EXPECT_EQ(second.Wait(30000), std::optional<DWORD>(0));
    EXPECT_TRUE(WindowsOf(second.Pid()).empty());
    EXPECT_TRUE(::IsWindow(main));
    EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\Stats", L"BM_Starts"), 1);

    ::PostMessageW(main, WM_CLOSE, 0, 0);
    // A posted WM_CLOSE to the main window must end the program with 0.
    EXPECT_EQ(first.Wait(30000), std::optional<DWORD>(0));
}

// The options dialog is built when the user first opens it: the start takes the start page
// and the Explorer verbs' switch from the stored settings, and the program still ends on close.
TEST_F(ZQ7Program, TheOptionsDialogIsNotBuiltAtStart) {
    // The stored button name is in lower case, as the start reads it without the options dialog.
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, OPTIONS_KEY, settings::general::StartPage.Name,
                                L"radiobutton_startpage6"));
    Process run(Exe(), L"");
    ASSERT_TRUE(run.Started()) << run.Error();
    HWND main = WaitForWindow(run.Pid(), IsMainWindow);
    ASSERT_NE(main, nullptr);
    // Loading the dialog makes the program folder's "data" (its lists live there); nothing
    // else of the start does.
    EXPECT_EQ(::GetFileAttributesW((folder / L"data").c_str()), INVALID_FILE_ATTRIBUTES);

    ::PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.Wait(30000), std::optional<DWORD>(0));
}

TEST_F(ZQ7Program, SwitchesWithoutMainWindowEndQuietlyAfterTheDriverStep) {
    // Each switch runs alone and must end with 0 within 60 s. The driver key exists afterwards,
    // but no start is counted.
    for (const wchar_t* sw : {L"-SETUPLT2", L"-removeplannedtasks", L"-ADDOCOTASK", L"-REMOVECONTEXT", L"-SetupContext"}) {
        Process run(Exe(), sw);
        ASSERT_TRUE(run.Started()) << run.Error();
        EXPECT_EQ(run.Wait(60000), std::optional<DWORD>(0)) << sw;
        EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, Driver_ServiceKey())) << sw;
        EXPECT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\Stats", L"BM_Starts")) << sw;
    }
}

TEST_F(ZQ7Program, SaveWritesTheGermanLanguageFileAndIndexAndSaysSo) {
    // Neither the password nor the internet library play a part in this run.
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, PASSWORD_KEY, PASSWORD_VALUE,
                                Password_MakeStoredForm(L"open-sesame", 1000)));
    // Mixed case, since the switch is matched without case.
    Process run(Exe(), L"-SaVe");
    ASSERT_TRUE(run.Started()) << run.Error();
    // The export ends with a box saying so; the run waits there until it is confirmed.
    HWND box = WaitForWindow(run.Pid(), IsMessageBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(box), kTitle);
    EXPECT_NE(ChildTexts(box).find(L"Translation saved..."), std::wstring::npos);

    std::wstring german = ReadUtf16File(folder / L"translation\\de-de.vlang3");
    // The text is split after \x00DC because b is a hex digit that the escape would otherwise
    // swallow; after \x00FC comes r, so no split is needed there.
    EXPECT_NE(german.find(L"Form_BM7.Label_BreadNavi_Big1=\x00DC" L"bersicht"), std::wstring::npos);
    EXPECT_NE(german.find(L"Form_BM7.Label_BreadNavi_Uninstall2=K\x00FCrzlich installierte"), std::wstring::npos);
    EXPECT_NE(german.find(L"Form_BM_Password.Label_Password1=Kennwort:"), std::wstring::npos);
    EXPECT_NE(german.find(L"MESSAGES.MESSAGE_ASKER_YES="), std::wstring::npos);
    // The about box too, with its designed texts only (no version number in the label).
    EXPECT_NE(german.find(L"Form_About.Label_Version=Version\r\n"), std::wstring::npos);
    EXPECT_NE(german.find(L"Form_About.HTMLabel_Legal=Copyright &copy; Quorvane. Alle Rechte"), std::wstring::npos);
    // The index lists each form.control name followed by a type, for example HTML for the about
    // box's legal label.
    std::string index = ReadBytes(folder / L"translation\\index.txt");
    EXPECT_NE(index.find("Form_BM7.Label_BreadNavi_Big1="), std::string::npos);
    EXPECT_NE(index.find("Form_BM_Password.Button_Abort="), std::string::npos);
    EXPECT_NE(index.find("Form_About.HTMLabel_Legal=HTML,"), std::string::npos);

    PressOk(box);
    EXPECT_EQ(run.Wait(30000), std::optional<DWORD>(0));
    // Neither the internet library's key nor a start count may be left by the export.
    EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\qrv_inet"));
    EXPECT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\Stats", L"BM_Starts"));
}

TEST_F(ZQ7Program, ASetPasswordIsAskedAndAWrongOneRefused) {
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, PASSWORD_KEY, PASSWORD_VALUE,
                                Password_MakeStoredForm(L"open-sesame")));
    // The password window shares the message boxes' caption, so it is told apart by not being of
    // the message-box class.
    auto isPasswordWindow = [](HWND h) { return TextOf(h) == kTitle && !IsMessageBox(h); };
    {
        Process run(Exe(), L"");
        ASSERT_TRUE(run.Started()) << run.Error();
        HWND ask = WaitForWindow(run.Pid(), isPasswordWindow);
        ASSERT_NE(ask, nullptr);
        HWND edit = ChildOfClass(ask, L"Edit");
        ASSERT_NE(edit, nullptr);
        // The edit's password style hides the typed text.
        EXPECT_TRUE(::GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD);

        ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"wrong-password"));
        ::PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
        // A wrong password brings a warning within 30 s, and no main window may appear within 500
        // ms.
        HWND warning = WaitForWindow(run.Pid(), IsMessageBox, 30000);
        ASSERT_NE(warning, nullptr);
        EXPECT_EQ(WaitForWindow(run.Pid(), IsMainWindow, 500), nullptr);
        PressOk(warning);
        ::Sleep(300);
        // After the warning is confirmed, the question is still shown for another try.
        EXPECT_TRUE(::IsWindowVisible(ask));

        ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"open-sesame"));
        ::PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
        // The right password lets the start go on to the main window.
        HWND main = WaitForWindow(run.Pid(), IsMainWindow);
        ASSERT_NE(main, nullptr);
        ::PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.Wait(30000), std::optional<DWORD>(0));
    }
    {
        // Closing the question ends the program without its main window.
        Process run(Exe(), L"");
        ASSERT_TRUE(run.Started()) << run.Error();
        HWND ask = WaitForWindow(run.Pid(), isPasswordWindow);
        ASSERT_NE(ask, nullptr);
        ::PostMessageW(ask, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.Wait(30000), std::optional<DWORD>(0));
    }
    // Across both runs only the start that passed the password is counted.
    EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\Stats", L"BM_Starts"), 1);
}

TEST_F(ZQ7Program, GuardReportsKeepTheAutostartOfAnAnsweringGuardOnly) {
    Process run(Exe(), L"");
    ASSERT_TRUE(run.Started()) << run.Error();
    HWND main = WaitForWindow(run.Pid(), IsMainWindow);
    ASSERT_NE(main, nullptr);
    // The autostart value is set by hand so that the reports below can keep or remove it.
    ASSERT_TRUE(Guard_SetAutostart());
    // The program takes reports only from its own programs: the test's second process
    // reports in the guard's place.
    const std::wstring guard = folder / L"ZQ7Guard.exe";
    // The peer program is copied under the guard's file name in the program folder, the only file
    // the program accepts reports from.
    ASSERT_TRUE(::CopyFileW((zqtest::test_dir() + L"\\zq_ipc_peer.exe").c_str(), guard.c_str(), FALSE));
    // A report succeeds when the peer's send mode exits with 0 within 30 s.
    auto report = [&] {
        return Proc_RunAndWait(L"\"" + guard + L"\" send " + IPC_MAIN_CHANNEL + L" " +
                                   std::to_wstring(ID_GUARD_REPORT_ONOFF_TOMAINEXE),
                               folder.path(), SW_HIDE, 30000) == 0;
    };

    // A stand-in guard that answers "are you alive", run from the guard's program file:
    // the program believes no other.
    DWORD pid = 0;
    // STILL_ACTIVE means the serving peer started and kept running.
    ASSERT_EQ(Proc_RunNoWait(L"\"" + guard + L"\" serve " + Ipc_GuardChannelName() + L" 60000", folder.path(), SW_HIDE,
                             pid),
              STILL_ACTIVE);
    zq::unique_handle server(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    ASSERT_TRUE(server);
    struct EndServer {
        HANDLE process;
        ~EndServer() {
            if (::WaitForSingleObject(process, 0) != WAIT_OBJECT_0) ::TerminateProcess(process, 1);
        }
    } endServer{server.get()};
    DWORD start = ::GetTickCount();
    while (Ipc_QueryGuardAlive(guard) != 1 && ::GetTickCount() - start < 20000) ::Sleep(100);
    ASSERT_EQ(Ipc_QueryGuardAlive(guard), 1u);
    ASSERT_TRUE(report());
    ::Sleep(2500);
    EXPECT_TRUE(Guard_AutostartExists());
    ASSERT_TRUE(Ipc_SendGuardClose(guard));
    ASSERT_EQ(::WaitForSingleObject(server.get(), 20000), WAIT_OBJECT_0);

    // None answers: the value goes.
    ASSERT_TRUE(report());
    start = ::GetTickCount();
    while (Guard_AutostartExists() && ::GetTickCount() - start < 10000) ::Sleep(100);
    EXPECT_FALSE(Guard_AutostartExists());

    ::PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.Wait(30000), std::optional<DWORD>(0));
}

TEST_F(ZQ7Program, AMissingSkinIsReportedOnceAndTheCaptionButtonsStillShow) {
    // A second folder without skins, started instead of the fixture's folder.
    ProgramFolder bare(false);
    Process run(bare / L"ZQ7.exe", L"");
    ASSERT_TRUE(run.Started()) << run.Error();
    HWND box = WaitForWindow(run.Pid(), IsMessageBox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(box), kTitle);
    // The box names the missing skins\default folder.
    EXPECT_NE(ChildTexts(box).find(L"skins\\default"), std::wstring::npos) << ChildTexts(box);
    PressOk(box);
    HWND main = WaitForWindow(run.Pid(), IsMainWindow);
    ASSERT_NE(main, nullptr);
    // No second box may follow within 1.5 s: the missing skin is reported once.
    EXPECT_EQ(WaitForWindow(run.Pid(), IsMessageBox, 1500), nullptr);

    // The caption buttons' replacement symbols stand out from the dark header (the picture
    // comes from the screen: other tests' windows may cover it for a while).
    int light = 0;
    // Up to 20 captures 250 ms apart, each after raising the window without activating it.
    for (int attempt = 0; attempt < 20 && light <= 150; ++attempt) {
        ::Sleep(250);
        ::SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        zq::ui::Bitmap32 shot = zq::ui::testhooks::CaptureFromScreen(main);
        ASSERT_EQ(shot.Width(), 1050);
        light = 0;
        // Rows 4 to 31 across the header's right part, from 260 to 4 pixels before the right edge.
        // A pixel counts as light when R+G+B exceeds 480, that is, an average above 160.
        for (int y = 4; y < 32; ++y)
            for (int x = shot.Width() - 260; x < shot.Width() - 4; ++x) {
                zq::ui::Argb p = shot.Pixel(x, y);
                if (zq::ui::ArgbR(p) + zq::ui::ArgbG(p) + zq::ui::ArgbB(p) > 3 * 160) ++light;
            }
    }
    EXPECT_GT(light, 150);
    ::PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.Wait(30000), std::optional<DWORD>(0));
}
