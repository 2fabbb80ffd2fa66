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
#include "support/programs_page_e2e.h"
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

using zqtest::Narrow;
using zqtest::UpperSet;
using zqtest::SizeOf;
using zqtest::FilesBelow;
using zqtest::FilesIn;
using zqtest::ReadText;
using zqtest::ForeignWindowStartingWith;
using zqtest::RunSeen;
using zqtest::Ticker;
using EndToEnd = zqtest::ProgramsPageEndToEnd;

std::wstring Upper(const std::wstring& s) { return Text_Upper(s); }

// ---------------------------------------------------------------- the ticker

// A check that takes longer than the timer's period and then pumps, as a click on a
// loaded machine does, is not entered again from inside itself.
TEST(TickerChecks, ACheckThatPumpsIsNotEnteredAgainFromInside) {
    int runs = 0, depth = 0, deepest = 0;
    Ticker::Start([&] {
        ++runs;
        deepest = std::max(deepest, ++depth);
        if (runs == 1) {
            ::Sleep(250);  // the slow part: the timer is due again when the pumping starts
            zq::ui::PumpMessagesFor(300);
        }
        --depth;
        return true;
    });
    const uint64_t giveUp = ::GetTickCount64() + 10000;
    while (Ticker::step && ::GetTickCount64() < giveUp) zq::ui::PumpMessagesFor(20);
    EXPECT_FALSE(Ticker::step) << "the check never ran";
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(deepest, 1);
}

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
    int stopClicks = 0;  // runs of the stop-waiting button's handler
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
        zq::ui::TVurnButton& stop = *run.VurnButton_StopWaitingForOrgUninstall;
        stop.OnClick = [&stopClicks, handler = stop.OnClick](zq::ui::Component* sender) {
            ++stopClicks;
            handler(sender);
        };
        run.OnWaitingForUninstaller = [&](TForm_DoUninstall& d) {
            auto lastPress = std::make_shared<uint64_t>(0);
            const uint64_t giveUp = ::GetTickCount64() + 60000;
            Ticker::Start([&d, &waitedForButton, &stopClicks, lastPress, giveUp, kind] {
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
                // The user's "it is over" belongs to the wait: the run is in it and shows
                // the button for it.
                zq::ui::TVurnButton& button = *d.VurnButton_StopWaitingForOrgUninstall;
                if (!(d.CurrentStep() == 2 && d.Engine().IsWaiting() && button.Visible() && button.Enabled())) {
                    if (::GetTickCount64() < giveUp) return false;
                    ADD_FAILURE() << "no wait to end: step " << d.CurrentStep() << ", waiting "
                                  << d.Engine().IsWaiting() << ", stop-waiting button "
                                  << (button.Visible() ? "visible" : "hidden") << " and "
                                  << (button.Enabled() ? "enabled" : "disabled") << ", its handler ran "
                                  << stopClicks << " times, uninstaller finished "
                                  << setups::UninstallFinished(kind);
                    return true;
                }
                waitedForButton = true;
                hooks::Click(button);
                return true;
            });
        };
    };
    const RunSeen seen = uninstallThroughPage(*node, prepare, kind == setups::Kind::Inno ? L"TForm_DoUninstall_e2e" : L"");
    node = nullptr;  // the page read its list again

    // The program's own uninstaller ran.
    EXPECT_EQ(waitedForButton, kind == setups::Kind::Nsis);
    EXPECT_EQ(stopClicks, kind == setups::Kind::Nsis ? 1 : 0);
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

// ---------------------------------------------------------------- an uninstaller that removes nothing

// The command Windows writes for an MSI entry, "MsiExec.exe /I{...}", run as it is (without
// the silent switches): Windows Installer takes it as a repair, ends with 0 and removes
// nothing. Once it has ended the user says so; the program is still installed, so the
// summary says so, names the two options that run its removal command instead (the run of
// each setup above removes it with one of them), and nothing of it is offered as a leftover.
TEST_F(EndToEnd, MsiEntryWhoseOwnCommandRemovesNothingIsNotUninstalled) {
    const setups::Kind kind = setups::Kind::Msi;
    const setups::Fixture& f = setups::Get(kind);
    setups::CleanSlate slate(kind);
    ASSERT_TRUE(setups::Install(kind));
    const std::wstring command = std::wstring(L"MsiExec.exe /I") + setups::kMsiProductCode;
    {
        zq::unique_hkey entry = setups::OpenKey(setups::UninstallKeyPath(kind), KEY_SET_VALUE);
        ASSERT_TRUE(entry);
        ASSERT_EQ(::RegSetValueExW(entry.get(), L"UninstallString", 0, REG_EXPAND_SZ,
                                   reinterpret_cast<const BYTE*>(command.c_str()),
                                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    std::vector<std::wstring> programFiles;
    FilesBelow(setups::ProgramFolder(kind), programFiles);
    ASSERT_FALSE(programFiles.empty());

    openPage({});
    UninstallNode* node = listed(f.name);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Data.Command, command);

    DWORD pid = 0;
    bool saidOver = false;
    const auto prepare = [&](TForm_DoUninstall& run) {
        run.Engine().WatchFactory = [kind] {
            std::vector<std::wstring> files;
            FilesBelow(setups::ProgramFolder(kind), files);
            return std::make_unique<zqtest::PollingWatch>(files);
        };
        EXPECT_FALSE(run.CheckBox_Progs_HideOrgSetups->Checked());
        EXPECT_FALSE(run.CheckBox_Progs_AutoUseOrgSetups->Checked());
        run.OnWaitingForUninstaller = [&](TForm_DoUninstall& d) {
            const uint64_t giveUp = ::GetTickCount64() + 120000;
            Ticker::Start([&d, &pid, &saidOver, giveUp] {
                if (!pid) pid = d.Engine().CurrentProcessId();
                zq::unique_handle process(pid ? ::OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr);
                const bool ended = pid && (!process || ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0);
                if (!ended && ::GetTickCount64() < giveUp) return false;
                if (!ended) ADD_FAILURE() << "the installer never ended";
                saidOver = ended;
                hooks::Click(*d.VurnButton_StopWaitingForOrgUninstall);
                return true;
            });
        };
    };
    const RunSeen seen = uninstallThroughPage(*node, prepare, L"TForm_DoUninstall_e2e_msi_repair");
    node = nullptr;

    EXPECT_TRUE(saidOver);
    // Nothing went: the entry (which the repair writes anew, with the installer's own
    // command) and every file of the program are still there.
    EXPECT_TRUE(setups::ValueExists(setups::UninstallKeyPath(kind), L"UninstallString"));
    for (const auto& file : programFiles) EXPECT_TRUE(setups::FileExists(file)) << Narrow(file);
    // No leftovers step, and the summary counts it as not uninstalled.
    EXPECT_EQ(seen.steps, (std::vector<int>{2, 4}));
    EXPECT_TRUE(seen.leftoversShown.empty());
    EXPECT_EQ(seen.successes, 0u);
    EXPECT_EQ(seen.failures, 1u);
    EXPECT_EQ(seen.counters.Files, 0u);
    EXPECT_EQ(seen.summaryHtml,
              L"<P align=\"center\">1 Programm konnte <b>nicht</b> deinstalliert werden: Das Deinstallationsprogramm "
              L"wurde beendet, aber das Programm ist noch installiert (sein Eintrag ist noch vorhanden).<br>Sein "
              L"eingetragener Befehl repariert oder \u00E4ndert es nur. Markieren Sie <b>\"Original "
              L"Programm-Deinstallation verbergen (wenn m\u00F6glich)\"</b> oder <b>\"Abfragen der Original "
              L"Programm-Deinstallation automatisch beantworten (wenn m\u00F6glich)\"</b> und versuchen Sie es erneut: "
              L"Dann wird der Befehl zum Entfernen verwendet.</P>");
    // The page still lists it.
    EXPECT_NE(listed(f.name), nullptr);
}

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
    EXPECT_TRUE(shownAsLogged(node));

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

    // The entry's key was saved before it went, and so were the values the undo file
    // deleted or set back: two backups, each with its information file.
    const std::vector<std::wstring> files = FilesIn(backups());
    ASSERT_EQ(files.size(), 4u);
    std::wstring entryBackup, valuesBackup;
    for (const auto& file : files) {
        if (std::find(files.begin(), files.end(), Backup_InfoFileName(file)) == files.end()) continue;
        const std::wstring text = ReadText(file);
        if (Upper(text).find(Upper(L"Uninstall\\LoggedApp")) != std::wstring::npos) entryBackup = file;
        if (text.find(L"\"Added\"=\"by the setup\"") != std::wstring::npos &&
            text.find(L"\"Changed\"=\"by the setup\"") != std::wstring::npos)
            valuesBackup = file;
    }
    ASSERT_FALSE(entryBackup.empty());
    EXPECT_NE(ReadText(entryBackup).find(L"Logged App"), std::wstring::npos);
    EXPECT_FALSE(valuesBackup.empty());

    // The page read the list again without it.
    EXPECT_EQ(listed(L"Logged App"), nullptr);
}

} // namespace
