// The main road from end to end, as a user walks it: the programs page lists an installed
// program, "Deinstallieren" opens the run, the program's own uninstaller runs, the
// leftovers are offered and deleted, the summary counts what went, and the page no longer
// lists the program. Once for each real fixture setup installed into the prefix, and once
// for a program known only from its installation log.
#include "FormUNINSTALL.h"
#include "Form_ZQ7_DoUninstall.h"

#include "Backup_Registry.h"
#include "InstallationLog.h"
#include "global.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

#include "app/app_test_support.h"
#include "support/fixture_setups.h"
#include "test_support.h"
#include "uninstall_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

using zqtest::ScratchKey;
using zqtest::TempDir;
namespace hooks = zq::ui::testhooks;
namespace setups = zqtest::setups;
using zq::ui::PVirtualNode;
using zq::ui::Text_FormatByteCount;

namespace {

// As shown on the screen: the native check boxes draw themselves only there.
void save_picture(zq::ui::Form& form, const std::wstring& name) {
    ::RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    zq::ui::PumpMessagesFor(150);
    EXPECT_TRUE(hooks::CaptureFromScreen(form.Handle()).SaveToPng(zqtest::PagePicturePath(name)));
}

// Runs a check every 100 ms from a thread timer while the run pumps messages, until the
// check reports that it is done.
struct Ticker {
    static inline std::function<bool()> step;
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
        if (!step) {
            ::KillTimer(nullptr, id);
            return;
        }
        auto current = step;  // the step may replace itself
        if (current()) {
            ::KillTimer(nullptr, id);
            step = nullptr;
        }
    }
    static void Start(std::function<bool()> s) {
        step = std::move(s);
        ::SetTimer(nullptr, 0, 100, Tick);
    }
};

std::wstring Upper(const std::wstring& s) { return Text_Upper(s); }

// For failure messages: the text as UTF-8.
std::string Narrow(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::set<std::wstring> UpperSet(const std::vector<std::wstring>& paths) {
    std::set<std::wstring> out;
    for (const auto& p : paths) out.insert(Upper(p));
    return out;
}

uint64_t SizeOf(const std::wstring& file) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &d)) return 0;
    return (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

// Every file of the folder's tree.
void FilesBelow(const std::wstring& folder, std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) FilesBelow(folder + L"\\" + name, out);
        else out.push_back(folder + L"\\" + name);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(folder + L"\\" + fd.cFileName);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    std::sort(out.begin(), out.end());
    return out;
}

// A file's text: UTF-16 with byte-order mark, else the ANSI code page.
std::wstring ReadText(const std::wstring& file) {
    std::vector<BYTE> bytes;
    if (!File_ReadAllBytes(file, bytes)) return {};
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
    return std::wstring(bytes.begin(), bytes.end());
}

// The visible top-level window of another process whose caption starts with the text.
struct ForeignWindowSearch {
    std::wstring caption;
    HWND found = nullptr;
    static BOOL CALLBACK Visit(HWND w, LPARAM lp) {
        auto& s = *reinterpret_cast<ForeignWindowSearch*>(lp);
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        if (pid == ::GetCurrentProcessId() || !::IsWindowVisible(w)) return TRUE;
        wchar_t text[256] = {};
        ::GetWindowTextW(w, text, 256);
        if (std::wstring(text).rfind(s.caption, 0) != 0) return TRUE;
        s.found = w;
        return FALSE;
    }
};
HWND ForeignWindowStartingWith(const std::wstring& caption) {
    ForeignWindowSearch search{caption};
    ::EnumWindows(ForeignWindowSearch::Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What a run through the page saw.
struct RunSeen {
    std::vector<int> steps;
    std::set<std::wstring> leftoversShown;  // upper case
    uint64_t leftoverBytes = 0;
    bool waited = false;
    TUninstallCounters counters;
    uint32_t successes = 0, failures = 0;
    std::map<std::wstring, std::wstring> figures;  // label name -> caption
    std::wstring summaryHtml;
};

// The page over the prefix's real Uninstall keys, with everything it writes besides
// pointed at scratch places.
class EndToEnd : public ::testing::Test {
protected:
    zqtest::UseDefaultSkin skin;
    zqtest::RecordingHost host;
    ScratchKey key;
    TempDir dir;
    GlobalFolders savedFolders = g_Folders;
    std::unique_ptr<TForm_ZQ7_Uninstall> page;

    std::wstring backups() const { return dir / L"Backups"; }

    void SetUp() override {
        g_AbortFlag = false;
        g_Folders.LogsFolder = dir / L"logs";
        g_Folders.OldLogsFolder = dir / L"old logs";
        ::CreateDirectoryW(g_Folders.LogsFolder.c_str(), nullptr);
        ::CreateDirectoryW(backups().c_str(), nullptr);
    }
    void TearDown() override {
        page.reset();
        Ticker::step = nullptr;
        g_Folders = savedFolders;
        g_AbortFlag = false;
    }

    void openPage(std::vector<UninstallSource> sources) {
        page = std::make_unique<TForm_ZQ7_Uninstall>(host);
        page->VurnThreadTimer_Starter->SetEnabled(false);
        page->OptionsRoot = HKEY_CURRENT_USER;
        page->OptionsKey = key.sub(L"Options");
        page->ReportFile = dir / L"report.html";
        page->ShellOpen = [](const std::wstring&) {};
        TUninstallManager& m = *page->UNINSTALL;
        if (!sources.empty()) m.Sources = std::move(sources);
        m.SizeCacheRoot = HKEY_CURRENT_USER;
        m.SizeCacheKey = key.sub(L"Cache");
        m.RatingFile = dir / L"ratings_Software.dat";
        m.BackupFolder = backups();
        m.ShowBackupError = [](const std::wstring&) { ADD_FAILURE() << "backup error shown"; };
        page->SetBounds(0, 0, 840, 560);
        page->PlaceOffScreen();
        page->Show();
        page->Refresh();
    }

    UninstallNode* listed(const std::wstring& nameStart) const {
        for (const auto& n : page->UNINSTALL->Tree_Normal.Nodes)
            if (n->Data.DisplayName.rfind(nameStart, 0) == 0) return n.get();
        return nullptr;
    }

    // Checks the program on the page, presses "Deinstallieren" and walks the run: the
    // caller's hooks drive the wait; the leftovers step checks all and finishes; the
    // summary is read and closed. picturePrefix empty: no pictures.
    RunSeen uninstallThroughPage(UninstallNode& node, std::function<void(TForm_DoUninstall&)> prepare,
                                 const std::wstring& picturePrefix) {
        RunSeen seen;
        zq::ui::TVirtualDrawTree& tree = page->VisibleTree();
        for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
            if (*tree.GetNodeData<UninstallNode*>(n) == &node) {
                // As a click on the row's check box does.
                tree.SetCheckState(n, zq::ui::TCheckState::csCheckedNormal);
                if (tree.OnChecked) tree.OnChecked(tree, n);
            }
        EXPECT_TRUE(node.Checked);
        EXPECT_TRUE(page->VurnButton_Uninstall->Enabled());
        int shown = 0;
        zqtest::AnswerDialogs answer([&](zq::ui::Form& form) {
            auto* run = dynamic_cast<TForm_DoUninstall*>(&form);
            ASSERT_NE(run, nullptr) << "unexpected dialog " << Narrow(form.ClassName());
            ++shown;
            EXPECT_EQ(run->CurrentStep(), 1);
            TUninstallRun& engine = run->Engine();
            engine.BackupFolder = backups();
            run->BackupFolder = backups();
            if (prepare) prepare(*run);
            run->OnStepShown = [&](TForm_DoUninstall& d, int step) {
                seen.steps.push_back(step);
                if (step != 3) return;
                for (const LeftoverFile& f : d.Leftovers()) {
                    seen.leftoversShown.insert(Upper(f.Path));
                    seen.leftoverBytes += f.Size;
                }
                hooks::Click(*d.VurnButton_CheckAll);
                for (const LeftoverFile& f : d.Leftovers()) EXPECT_TRUE(f.Checked) << Narrow(f.Path);
                if (!picturePrefix.empty()) save_picture(d, picturePrefix + L"_leftovers");
                hooks::Click(*d.VurnButton_DeleteReste);
            };
            hooks::Click(*run->VurnButton_Uninstall);
            EXPECT_EQ(run->CurrentStep(), 4);
            seen.counters = run->Counters();
            seen.successes = run->Successes();
            seen.failures = run->Failures();
            seen.summaryHtml = run->HTMLabel_Done->Caption();
            for (zq::ui::TLabel* l : {run->Label_Stats_Registry, run->Label_Stats_Files, run->Label_Stats_Bytes,
                                      run->Label_Stats_Other})
                seen.figures[l->Name] = l->Visible() ? l->Caption() : L"(hidden)";
            seen.figures[L"Panel_Stats_Registry"] = run->Panel_Stats_Registry->Visible() ? L"shown" : L"hidden";
            if (!picturePrefix.empty()) save_picture(*run, picturePrefix + L"_summary");
            hooks::Click(*run->VurnButton_Close);
        });
        // The page's own run, counted.
        int runs = 0;
        auto original = page->RunUninstall;
        page->RunUninstall = [&](const UninstallNodeList& list, const TTreeData_Uninstall* selected) {
            ++runs;
            return original(list, selected);
        };
        hooks::Click(*page->VurnButton_Uninstall);
        page->RunUninstall = original;
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(shown, 1);
        return seen;
    }
};

// ---------------------------------------------------------------- the fixture setups

class EndToEndSetups : public EndToEnd, public ::testing::WithParamInterface<setups::Kind> {};

TEST_P(EndToEndSetups, PageRunLeftoversSummary) {
    const setups::Kind kind = GetParam();
    const setups::Fixture& f = setups::Get(kind);
    setups::CleanSlate slate(kind);
    ASSERT_TRUE(setups::Install(kind));
    std::vector<uint64_t> leftoverSizes;
    for (const auto& file : setups::LeftoverFiles(kind)) leftoverSizes.push_back(SizeOf(file));

    openPage({});  // the product's own sources: the prefix's Uninstall keys
    UninstallNode* node = listed(f.name);
    ASSERT_NE(node, nullptr) << "the page does not list " << Narrow(f.name);
    EXPECT_FALSE(node->Data.defekt);
    const uint64_t sizeKB = node->Data.SizeKB;

    // The NSIS uninstaller takes no silent switch from the run: the user answers its
    // window ("Uninstall", then "Close") and says when it is over. The others end by rule,
    // silenced by the confirm page's option.
    bool waitedForButton = false;
    const auto prepare = [&](TForm_DoUninstall& run) {
        // Wine's folder watcher does not report removals in subfolders of the watched
        // folder: a poller over every file of the program's folder stands in for it.
        run.Engine().WatchFactory = [kind] {
            std::vector<std::wstring> files;
            FilesBelow(setups::ProgramFolder(kind), files);
            return std::make_unique<zqtest::PollingWatch>(files);
        };
        run.CheckBox_Progs_HideOrgSetups->SetChecked(kind != setups::Kind::Nsis);
        if (kind != setups::Kind::Nsis) return;
        run.OnWaitingForUninstaller = [&](TForm_DoUninstall& d) {
            auto lastPress = std::make_shared<uint64_t>(0);
            const uint64_t giveUp = ::GetTickCount64() + 60000;
            Ticker::Start([&d, &waitedForButton, lastPress, giveUp, kind] {
                const HWND w = ForeignWindowStartingWith(L"ZQ Fixture NSIS");
                if (w) {
                    const HWND next = ::GetDlgItem(w, IDOK);
                    if (next && ::IsWindowEnabled(next) && ::IsWindowVisible(next) &&
                        ::GetTickCount64() - *lastPress > 1000) {
                        *lastPress = ::GetTickCount64();
                        ::PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(next));
                    }
                    return false;
                }
                if (!setups::UninstallFinished(kind) && ::GetTickCount64() < giveUp) return false;
                waitedForButton = true;
                EXPECT_TRUE(d.VurnButton_StopWaitingForOrgUninstall->Visible());
                hooks::Click(*d.VurnButton_StopWaitingForOrgUninstall);
                return true;
            });
        };
    };
    const RunSeen seen = uninstallThroughPage(*node, prepare, kind == setups::Kind::Inno ? L"TForm_DoUninstall_e2e" : L"");
    node = nullptr;  // the page read its list again

    // The program's own uninstaller ran.
    EXPECT_EQ(waitedForButton, kind == setups::Kind::Nsis);
    EXPECT_TRUE(setups::UninstallFinished(kind));
    EXPECT_FALSE(setups::KeyExists(setups::UninstallKeyPath(kind)));
    // Its leftovers were offered, exactly, and are gone with their folder.
    EXPECT_EQ(seen.steps, (std::vector<int>{2, 3, 2, 4}));
    EXPECT_EQ(seen.leftoversShown, UpperSet(setups::LeftoverFiles(kind)));
    for (const auto& file : setups::LeftoverFiles(kind)) EXPECT_FALSE(setups::FileExists(file)) << Narrow(file);
    EXPECT_FALSE(Folder_Exists(setups::ProgramFolder(kind)));
    // The leftover values of the program's own key are no business of the run.
    for (const auto& value : f.leftoverValues) EXPECT_TRUE(setups::ValueExists(f.appKey, value));

    // The summary counts what is really gone: the uninstaller's files as the watcher saw
    // them go, then the leftovers; the entry's size stands for the uninstaller's bytes.
    uint64_t leftoverBytes = 0;
    for (uint64_t s : leftoverSizes) leftoverBytes += s;
    EXPECT_EQ(seen.leftoverBytes, leftoverBytes);
    EXPECT_EQ(seen.successes, 1u);
    EXPECT_EQ(seen.failures, 0u);
    EXPECT_EQ(seen.counters.Files, f.removedFiles.size() + f.leftoverFiles.size());
    EXPECT_EQ(seen.counters.Bytes, sizeKB * 1024 + leftoverBytes);
    EXPECT_EQ(seen.counters.RegistryKeys + seen.counters.RegistryValues, 0u);
    EXPECT_EQ(seen.counters.Other, 0u);
    EXPECT_EQ(seen.figures.at(L"Label_Stats_Files"), std::to_wstring(seen.counters.Files));
    EXPECT_EQ(seen.figures.at(L"Label_Stats_Bytes"), Text_FormatByteCount(static_cast<int64_t>(seen.counters.Bytes)));
    EXPECT_EQ(seen.figures.at(L"Panel_Stats_Registry"), L"hidden");
    EXPECT_NE(seen.summaryHtml.find(L"vollständig deinstalliert"), std::wstring::npos);
    // The run deleted no registry data of its own: no backup.
    EXPECT_TRUE(FilesIn(backups()).empty());

    // The page read the list again and the program is gone from it.
    EXPECT_EQ(listed(f.name), nullptr);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, EndToEndSetups,
                         ::testing::Values(setups::Kind::Nsis, setups::Kind::Msi, setups::Kind::Inno),
                         [](const ::testing::TestParamInfo<setups::Kind>& info) {
                             const std::wstring name = setups::KindName(info.param);
                             return std::string(name.begin(), name.end());
                         });

// ---------------------------------------------------------------- a logged program

// A program known from its installation log, with an entry that names no uninstaller:
// the run deletes the entry (with a backup) and removes by log exactly what the log
// recorded, restoring the values the installation changed.
class EndToEndLogged : public EndToEnd {
protected:
    std::wstring sid = ConsoleUserSid();
    zqtest::OverrideHKLM hklm;  // the backup statistics and anything else of the product's own
    TempDir program;

    std::wstring logKey(const std::wstring& rest) const { return L"USER\\" + sid + L"\\" + Text_Upper(key.sub(rest)); }
    std::wstring undoKey(const std::wstring& rest) const { return L"HKEY_USERS\\" + sid + L"\\" + key.sub(rest); }
};

TEST_F(EndToEndLogged, RemovalByLogThroughPageAndRun) {
    ASSERT_FALSE(sid.empty());
    // What the installation brought, and what was there before or came later.
    const std::vector<std::wstring> logged = {program / L"app.exe", program / L"lib\\core.dll", program / L"readme.txt"};
    ::CreateDirectoryW((program / L"lib").c_str(), nullptr);
    uint64_t loggedBytes = 0;
    for (size_t i = 0; i < logged.size(); ++i) {
        ASSERT_TRUE(zqtest::write_file(logged[i], std::string(1000 * (i + 1), 'x')));
        loggedBytes += 1000 * (i + 1);
    }
    const std::wstring userFile = program / L"user settings.ini";
    ASSERT_TRUE(zqtest::write_file(userFile, "[mine]\r\n"));
    const std::wstring values = key.sub(L"Software\\Logged App");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"Added", L"by the setup"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"Changed", L"by the setup"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, values, L"Untouched", L"the user's"));
    const std::wstring entryKey = key.sub(L"Uninstall\\LoggedApp");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, entryKey, L"DisplayName", L"Logged App"));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, entryKey, L"Publisher", L"Careful Makers"));

    InstallationLog log;
    log.FilesAdded = logged;
    log.FileCount = static_cast<int64_t>(logged.size());
    log.TotalBytes = static_cast<int64_t>(loggedBytes);
    log.RegistryValues = 2;
    log.DisplayNames = {L"Logged App"};
    log.UninstallFullKeys = {logKey(L"Uninstall\\LoggedApp")};
    log.Registry = {logKey(L"Software\\Logged App") + LOG_VALUE_SEPARATOR + L"ADDED",
                    logKey(L"Software\\Logged App") + LOG_VALUE_SEPARATOR + L"CHANGED"};
    const std::wstring logPath = g_Folders.LogsFolder + L"\\Logged App.txt";
    ASSERT_TRUE(InstallLog_Write(logPath, log));
    const std::wstring undoPath = InstallLog_UndoFileOf(logPath);
    {
        const std::wstring undo = L"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n[" + undoKey(L"Software\\Logged App") +
                                  L"]\r\n\"Added\"=-\r\n\"Changed\"=\"before the setup\"\r\n\r\n";
        const std::string bytes(reinterpret_cast<const char*>(undo.data()), undo.size() * sizeof(wchar_t));
        ASSERT_TRUE(zqtest::write_file(undoPath, bytes));
    }
    const uint64_t logBytes = SizeOf(logPath) + SizeOf(undoPath);

    openPage({{HKEY_CURRENT_USER, key.sub(L"Uninstall"), RegView::Default, false, false}});
    UninstallNode* node = listed(L"Logged App");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Upper(node->Data.Protokollfile), Upper(logPath));
    EXPECT_TRUE(node->Data.Command.empty());
    // It counts among the logged programs.
    host.SubEntry = subLogged;
    page->BreadNavi_SubEntryChosen(subLogged);
    bool shownAsLogged = false;
    zq::ui::TVirtualDrawTree& tree = page->VisibleTree();
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
        if (tree.IsVisible(n) && *tree.GetNodeData<UninstallNode*>(n) == node) shownAsLogged = true;
    EXPECT_TRUE(shownAsLogged);

    const RunSeen seen = uninstallThroughPage(*node, {}, L"");
    node = nullptr;

    // Exactly what the log recorded is gone; the changed value is as before the setup.
    for (const auto& file : logged) EXPECT_FALSE(File_Exists(file)) << Narrow(file);
    EXPECT_TRUE(File_Exists(userFile));
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, values, L"Added"));
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, values, L"Changed"), L"before the setup");
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, values, L"Untouched"), L"the user's");
    EXPECT_FALSE(Reg_KeyExists(HKEY_CURRENT_USER, entryKey));
    // The logs went with it.
    EXPECT_FALSE(File_Exists(logPath));
    EXPECT_FALSE(File_Exists(undoPath));

    // No uninstaller: no wait and no leftovers step.
    EXPECT_EQ(seen.steps, (std::vector<int>{2, 4}));
    EXPECT_EQ(seen.successes, 1u);
    EXPECT_EQ(seen.failures, 0u);
    // The entry's key, one value really gone (the other restored); the logged files and
    // the two logs, with the log's own byte figure and the logs' sizes.
    EXPECT_EQ(seen.counters.RegistryKeys, 1u);
    EXPECT_EQ(seen.counters.RegistryValues, 1u);
    EXPECT_EQ(seen.counters.Files, logged.size() + 2);
    EXPECT_EQ(seen.counters.Bytes, loggedBytes + logBytes);
    EXPECT_EQ(seen.figures.at(L"Label_Stats_Registry"), L"2");
    EXPECT_EQ(seen.figures.at(L"Label_Stats_Files"), std::to_wstring(logged.size() + 2));

    // The entry's key was saved before it went: one backup and its information file.
    const std::vector<std::wstring> files = FilesIn(backups());
    ASSERT_EQ(files.size(), 2u);
    std::wstring backup;
    for (const auto& file : files)
        if (std::find(files.begin(), files.end(), Backup_InfoFileName(file)) != files.end()) backup = file;
    ASSERT_FALSE(backup.empty());
    EXPECT_NE(Upper(ReadText(backup)).find(Upper(L"Uninstall\\LoggedApp")), std::wstring::npos);
    EXPECT_NE(ReadText(backup).find(L"Logged App"), std::wstring::npos);

    // The page read the list again without it.
    EXPECT_EQ(listed(L"Logged App"), nullptr);
}

} // namespace
