// The install page in a stand-in main window: drops on the page and on the main window,
// the open dialog's choice, and the logger start. The logger is a copy of zq_child named
// ZQ7Log.exe that writes down the arguments it was started with.
#include "Form_ZQ7_Install.h"

#include "app/app_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include "vurn_apptools2.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

using namespace zq::ui;

namespace {

// A drop as Explorer hands it over: DROPFILES followed by the wide names, each ended by a
// zero, and one zero more. The receiver releases it with DragFinish.
HDROP MakeDrop(const std::vector<std::wstring>& names) {
    std::wstring list;
    for (const auto& name : names) list += name + L'\0';
    list += L'\0';
    const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

std::wstring ReadWide(const std::wstring& path) {
    // The record is renamed into place: until the rename lets go of it, it is still open for
    // deletion, and an opening that does not share deletion fails.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::wstring text(::GetFileSize(h, nullptr) / sizeof(wchar_t), L'\0');
    DWORD read = 0;
    ::ReadFile(h, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &read, nullptr);
    ::CloseHandle(h);
    return text;
}

// Cancels the thread's shown dialog box, if any, and says so through `seen`.
BOOL CALLBACK CancelShownDialog(HWND w, LPARAM seen) {
    wchar_t cls[16] = {};
    ::GetClassNameW(w, cls, 16);
    if (std::wstring(cls) != L"#32770" || !::IsWindowVisible(w)) return TRUE;
    *reinterpret_cast<std::atomic<bool>*>(seen) = true;
    ::PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
    return FALSE;
}

class InstallPage : public ::testing::Test {
protected:
    void SetUp() override {
        records_ = tmp_ / L"started";
        ::CreateDirectoryW(records_.c_str(), nullptr);
        logger_ = tmp_ / L"ZQ7Log.exe";
        ASSERT_TRUE(::CopyFileW((zqtest::test_dir() + L"\\zq_child.exe").c_str(), logger_.c_str(), FALSE));
        ::SetEnvironmentVariableW(L"ZQ_CHILD_RECORD", records_.c_str());

        main_.SetColor(clWhite);
        main_.SetClientSize(760, 520);
        main_.PlaceOffScreen();
        hostPanel_ = &main_.Make<TPanel>();
        hostPanel_->SetParent(&main_);
        hostPanel_->SetBounds(0, 60, 760, 460);
        OpenPage();
        main_.Show();
    }
    void TearDown() override {
        page_.reset();
        ::SetEnvironmentVariableW(L"ZQ_CHILD_RECORD", nullptr);
    }

    // As the main window places a page it creates.
    void OpenPage() {
        const TFormClass* cls = Module_Pages().Find(MODULE_INSTALL);
        ASSERT_NE(cls, nullptr);
        std::unique_ptr<TModuleForm> made = cls->Create(host_);
        page_.reset(dynamic_cast<TForm_ZQ7Install*>(made.release()));
        ASSERT_NE(page_, nullptr);
        page_->LoggerProgram = logger_;
        page_->AskBeforeStartingDroppedFiles = false;
        page_->SetParent(hostPanel_);
        page_->BorderStyle = WinControl::Border::None;
        page_->SetBounds(0, 0, hostPanel_->Width(), hostPanel_->Height());
        page_->HandleNeeded();
        page_->SetVisible(true);
    }

    void DropOn(HWND target, const std::vector<std::wstring>& names) {
        ::SendMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(names)), 0);
    }

    // The argument lists of the loggers started so far, once `count` of them have written
    // theirs (sorted, as the starts do not finish in order).
    std::vector<std::wstring> Started(size_t count,
                                      std::chrono::milliseconds patience = std::chrono::seconds(20)) {
        std::vector<std::wstring> found;
        const auto end = std::chrono::steady_clock::now() + patience;
        do {
            found.clear();
            WIN32_FIND_DATAW fd;
            HANDLE h = ::FindFirstFileW((records_ + L"\\*.txt").c_str(), &fd);
            if (h != INVALID_HANDLE_VALUE) {
                do found.push_back(ReadWide(records_ + L"\\" + fd.cFileName));
                while (::FindNextFileW(h, &fd));
                ::FindClose(h);
            }
            // A record that could not be read yet counts as not there.
            const bool complete = std::all_of(found.begin(), found.end(),
                                              [](const std::wstring& r) { return !r.empty() && r.back() == L'\n'; });
            if (found.size() >= count && complete) break;
            App_ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        std::sort(found.begin(), found.end());
        return found;
    }

    zqtest::TempDir tmp_;
    std::wstring records_, logger_;
    zqtest::RecordingHost host_;
    Form main_;
    TPanel* hostPanel_ = nullptr;
    std::unique_ptr<TForm_ZQ7Install> page_;
};

} // namespace

TEST_F(InstallPage, DropsOnPageAndMainWindowStartTheLoggerForEveryFileButNoFolder) {
    const std::wstring folder = tmp_ / L"Setups";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring a = folder + L"\\a.exe", b = folder + L"\\b.msi";
    zqtest::write_file(a, "MZ");
    zqtest::write_file(b, "MSI");
    ASSERT_EQ(page_->HookedMainWindow(), main_.Handle());

    struct Case {
        const char* where;
        bool onPage;
        std::vector<std::wstring> dropped;
        std::vector<std::wstring> started;
    };
    const Case cases[] = {
        {"a folder on the main window", false, {folder}, {}},
        {"a folder and two setups on the main window", false, {folder, a, b}, {a + L"\n", b + L"\n"}},
        {"a folder and two setups on the page", true, {b, folder, a}, {a + L"\n", b + L"\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        zqtest::TempDir::remove_tree(records_);
        ::CreateDirectoryW(records_.c_str(), nullptr);
        DropOn(c.onPage ? page_->Handle() : main_.Handle(), c.dropped);
        // A later start of a known file shows that the drop before it has started all it did.
        page_->StartLogger(L"C:\\marker.exe");
        std::vector<std::wstring> expected = c.started;
        expected.push_back(L"C:\\marker.exe\n");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Started(expected.size()), expected);
    }
    EXPECT_TRUE(host_.Calls.empty());
}

TEST_F(InstallPage, ADropOnTheMainWindowDoesNothingOnceAnotherModuleIsShown) {
    const HWND mainWindow = main_.Handle();
    EXPECT_NE(::GetWindowLongPtrW(mainWindow, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    page_.reset();
    EXPECT_EQ(::GetWindowLongPtrW(mainWindow, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    DropOn(mainWindow, {tmp_ / L"late.exe"});
    // The page made next listens again: its own start is the only one.
    OpenPage();
    page_->StartLogger(L"C:\\marker.exe");
    EXPECT_EQ(Started(1), std::vector<std::wstring>{L"C:\\marker.exe\n"});
    EXPECT_EQ(Started(2, std::chrono::milliseconds(500)).size(), 1u);
}

TEST_F(InstallPage, PathsWithBlanksAndPathsLongerThan260CharactersReachTheLoggerAsOneArgument) {
    std::wstring deep = tmp_ / L"Program Setups";
    while (deep.size() < 300) deep += L"\\a rather long folder name";
    const std::wstring blanks = tmp_ / L"My Setups\\Setup Tool 1.0 (x64).exe";
    const std::wstring longName = deep + L"\\Setup.exe";
    DropOn(main_.Handle(), {blanks, longName});
    EXPECT_EQ(Started(2), (std::vector<std::wstring>{blanks + L"\n", longName + L"\n"}));
}

TEST_F(InstallPage, DroppedFilesWaitForTheUsersYesWhenTheProgramMayReceiveThemFromBelow) {
    const std::wstring a = tmp_ / L"setup one.exe", b = tmp_ / L"setup<two>.exe";
    page_->AskBeforeStartingDroppedFiles = true;
    host_.Answer = 7;
    DropOn(main_.Handle(), {a, b});
    ASSERT_EQ(host_.Calls.size(), 1u);
    // Both names are in the question, the second one escaped for the HTML label.
    EXPECT_NE(host_.Calls[0].find(L"setup one.exe<br>"), std::wstring::npos) << host_.Calls[0];
    EXPECT_NE(host_.Calls[0].find(L"setup&lt;two&gt;.exe"), std::wstring::npos) << host_.Calls[0];
    page_->StartLogger(L"C:\\marker.exe");
    EXPECT_EQ(Started(1), std::vector<std::wstring>{L"C:\\marker.exe\n"});

    zqtest::TempDir::remove_tree(records_);
    ::CreateDirectoryW(records_.c_str(), nullptr);
    host_.Answer = 6;
    DropOn(main_.Handle(), {a});
    EXPECT_EQ(Started(1), std::vector<std::wstring>{a + L"\n"});
    EXPECT_EQ(host_.Calls.size(), 2u);
}

TEST_F(InstallPage, TheChosenFilesGoToTheLoggerAndTheirFolderIsWhereTheDialogStartsNext) {
    const std::wstring a = tmp_ / L"Downloads\\one.exe", b = tmp_ / L"Downloads\\two.msi";
    std::vector<std::wstring> startFolders;
    std::vector<std::wstring> answer = {a, b};
    page_->PickSetupFiles = [&](HWND owner, const std::wstring& start) {
        EXPECT_EQ(owner, main_.Handle());
        startFolders.push_back(start);
        return answer;
    };
    testhooks::Click(*page_->VurnButton_Options);
    EXPECT_EQ(Started(2), (std::vector<std::wstring>{a + L"\n", b + L"\n"}));
    EXPECT_EQ(page_->LastFolder(), tmp_ / L"Downloads\\");
    answer.clear();  // cancelled: nothing starts, the folder stays
    testhooks::Click(*page_->VurnButton_Options);
    EXPECT_EQ(startFolders, (std::vector<std::wstring>{L"", tmp_ / L"Downloads\\"}));
    EXPECT_EQ(page_->LastFolder(), tmp_ / L"Downloads\\");
}

TEST_F(InstallPage, AMissingLoggerIsReportedThroughTheHost) {
    page_->LoggerProgram = tmp_ / L"missing\\ZQ7Log.exe";
    DropOn(main_.Handle(), {tmp_ / L"setup.exe"});
    ASSERT_EQ(host_.Calls.size(), 1u);
    EXPECT_EQ(host_.Calls[0].rfind(L"error: Das Protokollierungsprogramm konnte nicht gestartet werden.<br>", 0), 0u)
        << host_.Calls[0];
    EXPECT_GT(host_.Calls[0].size(), 80u);  // the system's reason follows
}

TEST(InstallPagePicture, LooksRightWithTheDefaultSkin) {
    zqtest::UseDefaultSkin skin;
    zqtest::RecordingHost host;
    zqtest::HostForm window(clWhite, 760, 460);
    TForm_ZQ7Install page(host);
    page.SetParent(&window);
    page.BorderStyle = WinControl::Border::None;
    page.SetBounds(0, 0, 760, 460);
    page.SetVisible(true);
    EXPECT_FALSE(page.Image_NothingDoneYet->Picture.Empty());
    // The drop panel stays in the middle of the page.
    EXPECT_EQ(page.Panel_NothingDoneYet->Left(), (760 - page.Panel_NothingDoneYet->Width()) / 2);
    EXPECT_EQ(page.Panel_NothingDoneYet->Top(), (460 - page.Panel_NothingDoneYet->Height()) / 2);
    window.Show();
    EXPECT_TRUE(testhooks::Capture(page.Handle()).SaveToPng(zqtest::PagePicturePath(L"TForm_ZQ7Install")));
}

// The rule for dropped files: a program above medium integrity that opened the message
// filter asks first; otherwise the drop came from a program with the same rights.
TEST(InstallPageRights, DroppedFilesAreConfirmedExactlyWhenTheProgramRunsAboveMediumIntegrity) {
    zqtest::RecordingHost host;
    TForm_ZQ7Install page(host);
    const bool filterOpen = AllowDropsFromLowerIntegrity();
    EXPECT_EQ(filterOpen, App_System().MajorVersion >= 6);
    EXPECT_EQ(page.AskBeforeStartingDroppedFiles, filterOpen && Process_RunsAboveMediumIntegrity());
}

// The system's open dialog itself: it shows, owned by the main window, and cancelling it
// starts nothing.
TEST_F(InstallPage, TheOpenDialogShowsAndACancelStartsNothing) {
    page_->PickSetupFiles = nullptr;
    OpenPage();  // a fresh page with the system's dialog
    const HWND owner = main_.Handle();
    std::atomic<bool> seen{false}, returned{false};
    // The first showing loads the shell's libraries and lists a folder: on a loaded machine
    // that takes longer than ten seconds, so the closer watches until the click has returned.
    std::thread closer([&] {
        while (!seen && !returned) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::EnumThreadWindows(::GetWindowThreadProcessId(owner, nullptr), CancelShownDialog,
                                reinterpret_cast<LPARAM>(&seen));
        }
    });
    testhooks::Click(*page_->VurnButton_Options);
    returned = true;
    closer.join();
    EXPECT_TRUE(seen);
    EXPECT_EQ(page_->LastFolder(), L"");
    page_->StartLogger(L"C:\\marker.exe");
    EXPECT_EQ(Started(1), std::vector<std::wstring>{L"C:\\marker.exe\n"});
    EXPECT_TRUE(host_.Calls.empty());
}
