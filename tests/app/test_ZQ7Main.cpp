// The start-up decisions of the main program and the navigation's layout.
#include "Unit1.h"
#include "ZQ7Main.h"
#include "global.h"
#include "vurn_REG.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <set>

#include <algorithm>

// Checks the start-up decisions and the navigation layout by calling the helper functions
// directly, without starting the program. Most tests feed literal inputs to functions such as
// Startup_ModeOf, Startup_CheckRights and Nav_ComputeLayout and compare the results with fixed
// values, so a renamed switch, a changed label mapping or a moved pixel offset fails here. Two
// tests touch the registry, one through a ScratchKey and one inside an OverrideHKLM scope from
// test_support. The export-list test builds a real TForm_BM7 as host and creates every window the
// list offers.
TEST(Startup, FirstArgumentChoosesTheRun) {
    struct Case {
        const wchar_t* arg;
        TStartMode mode;
    };
    // Matching ignores case, so -save and -SaVe both give SaveTranslation. The whole switch must
    // match, so -SAVEX stays Normal. Unknown switches, -CONTEXTUNDELETERECYCLE among them, fall
    // back to a normal start instead of failing, and so does an empty argument.
    for (const Case& c : {Case{L"", TStartMode::Normal}, Case{L"-save", TStartMode::SaveTranslation},
                          Case{L"-SaVe", TStartMode::SaveTranslation}, Case{L"-SETUPLT2", TStartMode::NoMainWindow},
                          Case{L"-removeplannedtasks", TStartMode::NoMainWindow},
                          Case{L"-ADDOCOTASK", TStartMode::NoMainWindow}, Case{L"-RemoveContext", TStartMode::NoMainWindow},
                          Case{L"-SETUPCONTEXT", TStartMode::NoMainWindow}, Case{L"-FAKE", TStartMode::Normal},
                          Case{L"-CONTEXTUNDELETERECYCLE", TStartMode::Normal}, Case{L"-SAVEX", TStartMode::Normal}})
        EXPECT_EQ(Startup_ModeOf(c.arg), c.mode) << c.arg;
    // The quoted program path counts as one token despite its space, and only the token after it
    // is returned, so -fake is ignored. A command line holding only the program name gives an
    // empty string.
    EXPECT_EQ(Startup_FirstArgument(L"\"C:\\Program Files\\ZQ7.exe\" -save -fake"), L"-save");
    EXPECT_EQ(Startup_FirstArgument(L"ZQ7.exe"), L"");
}

TEST(Startup, RightsCheckRefusesNonAdministratorsBeforeTheProbe) {
    // Counts the calls of either probe callback, so the test can tell whether the rights check ran
    // the probe at all.
    int probes = 0;
    auto ok = [&] { ++probes; return true; };
    auto fails = [&] { ++probes; return false; };
    // With 6 and no administrator rights the answer is NotAdmin. With 6 and a failing probe it is
    // ProbeFailed. With 4 the answer is Ok even without rights and with a failing probe.
    EXPECT_EQ(Startup_CheckRights(6, false, ok), TRightsCheck::NotAdmin);
    // No probe call was made, so the administrator test comes before the probe.
    EXPECT_EQ(probes, 0);
    EXPECT_EQ(Startup_CheckRights(6, true, fails), TRightsCheck::ProbeFailed);
    EXPECT_EQ(Startup_CheckRights(5, true, ok), TRightsCheck::Ok);
    EXPECT_EQ(Startup_CheckRights(4, false, fails), TRightsCheck::Ok);
}

TEST(Startup, RightsProbeLeavesNoValueBehind) {
    zqtest::OverrideHKLM hklm;
    // Inside the OverrideHKLM scope the probe must succeed. It leaves the Options key in place but
    // removes its own RIGHTS_PROBE_VALUE again.
    EXPECT_TRUE(Startup_RightsProbe());
    EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\Options"));
    EXPECT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, std::wstring(PRODUCT_KEY) + L"\\Options", RIGHTS_PROBE_VALUE));
}

TEST(Startup, StartPageFollowsTheCheckedRadioButton) {
    struct Case {
        const wchar_t* button;
        const wchar_t* label;
    };
    // The buttons do not map to labels by number: button 3 gives Big5, 5 gives Big6 and 6 gives
    // Big7, while 1, 2 and 4 keep their own number. Case is ignored, and an empty name or a
    // seventh button gives an empty label.
    for (const Case& c : {Case{L"RadioButton_Startpage1", L"Label_BreadNavi_Big1"},
                          Case{L"RadioButton_Startpage2", L"Label_BreadNavi_Big2"},
                          Case{L"RADIOBUTTON_STARTPAGE3", L"Label_BreadNavi_Big5"},
                          Case{L"RadioButton_Startpage4", L"Label_BreadNavi_Big4"},
                          Case{L"RadioButton_Startpage5", L"Label_BreadNavi_Big6"},
                          Case{L"RadioButton_Startpage6", L"Label_BreadNavi_Big7"}, Case{L"", L""},
                          Case{L"RadioButton_Startpage7", L""}})
        EXPECT_EQ(Startup_StartPageLabel(c.button), c.label) << c.button;
}

// The start reads the start page without the options dialog: as the dialog's load would show
// it, a stored name that is none of the six buttons leaves the first one checked.
TEST(Startup, StartPageIsReadAsTheOptionsDialogWouldShowIt) {
    struct Case {
        const wchar_t* stored;  // nullptr: no value
        const wchar_t* checked;
    };
    // The value name comes from the settings definition, so the test writes exactly where the
    // start reads.
    const std::wstring value = settings::general::StartPage.Name;
    // No value, an empty string and an unknown seventh button all fall back to button 1. A known
    // name comes back exactly as stored, lower case included.
    for (const Case& c : {Case{nullptr, L"RadioButton_Startpage1"}, Case{L"RadioButton_Startpage4", L"RadioButton_Startpage4"},
                          Case{L"radiobutton_startpage6", L"radiobutton_startpage6"},
                          Case{L"RadioButton_Startpage7", L"RadioButton_Startpage1"}, Case{L"", L"RadioButton_Startpage1"}}) {
        // A fresh scratch key for each case keeps a value written by one case from being seen by
        // the next.
        zqtest::ScratchKey key;
        if (c.stored) {
            ASSERT_TRUE(Reg_WriteString(key.root(), key.path(), value, c.stored));
        }
        // Streaming the stored value, or "(none)", names the failing case in the message.
        EXPECT_EQ(Startup_CheckedStartPage(key.root(), key.path()), c.checked) << (c.stored ? c.stored : L"(none)");
    }
}

TEST(Startup, ExportListHoldsTheWindowsThatExistInOrder) {
    TForm_BM7 host;
    // Each entry carries a ClassName and a Create factory that takes the host window.
    const auto windows = Startup_ExportWindows(host);
    std::vector<std::wstring> names;
    for (const auto& w : windows) names.push_back(w.ClassName);
    // The fixed order first, then the program's own windows by name; pages registered by
    // nothing but their units are found too.
    auto at = [&](const wchar_t* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    // The fixed order is main window, options, password dialog, about box.
    ASSERT_LT(at(L"TForm_BM7"), at(L"TForm_Options"));
    ASSERT_LT(at(L"TForm_Options"), at(L"TForm_BM_Password"));
    ASSERT_LT(at(L"TForm_BM_Password"), at(L"TForm_About"));
    // A page known only through its unit still appears somewhere in the list.
    ASSERT_LT(at(L"TForm_TestRegistered"), static_cast<std::ptrdiff_t>(names.size()));
    // A set of the names having the same size as the list means no window is listed twice.
    EXPECT_EQ(std::set<std::wstring>(names.begin(), names.end()).size(), names.size());
    // Every factory must build a window whose run-time class name equals the name it is listed
    // under.
    for (const auto& w : windows) EXPECT_EQ(w.Create(host)->ClassName(), w.ClassName);
}

TEST(Navigation, LayoutPerEntryAndWindowsVersion) {
    // The first argument picks the open entry and the second shows the store-apps row. With entry
    // 0 nothing is open, and a MarkerTop of -1 means no marker band.
    TNavLayout none7 = Nav_ComputeLayout(0, false);
    EXPECT_EQ(none7.MarkerTop, -1);
    EXPECT_FALSE(none7.BigVisible[4]);
    // Windows 7: no store apps, everything below moves up by 48.
    EXPECT_EQ(none7.BigTop[5], 224);
    // With the flag set, row 4 appears at 224 and pushes row 5 from 224 to 272. The same 48-pixel
    // shift reaches row 7.
    TNavLayout none8 = Nav_ComputeLayout(0, true);
    EXPECT_TRUE(none8.BigVisible[4]);
    EXPECT_EQ(none8.BigTop[4], 224);
    EXPECT_EQ(none8.BigTop[5], 272);
    EXPECT_EQ(none8.BigTop[7] - none7.BigTop[7], 48);

    TNavLayout programs = Nav_ComputeLayout(2, true);
    // With entry 2 open, its sub-rows run from 160 to 320 in steps of 32, since (320-160)/5 = 32.
    // Row 3 follows at 320+48 = 368.
    EXPECT_EQ(programs.UninstallTop[1], 160);
    EXPECT_EQ(programs.UninstallTop[6], 320);
    EXPECT_EQ(programs.BigTop[3], 368);
    // The open entry's row ends where its first sub-entry begins; the band covers it.
    EXPECT_EQ(programs.BigHeight[2], 32);
    EXPECT_EQ(programs.BigHeight[3], 48);
    // The marker spans 128 to 160, ending exactly at the first sub-row. Sub-rows of a closed
    // entry, such as the toolbars, stay at 0.
    EXPECT_EQ(programs.MarkerTop, 128);
    EXPECT_EQ(programs.MarkerHeight, 32);
    EXPECT_EQ(programs.ToolbarsTop[1], 0);

    TNavLayout addons = Nav_ComputeLayout(5, false);
    // With entry 5 open, its sub-rows span 256 to 416, five steps of 32. Row 6 starts one full row
    // later, at 416+48 = 464.
    EXPECT_EQ(addons.BigTop[5], 224);
    EXPECT_EQ(addons.ToolbarsTop[1], 256);
    EXPECT_EQ(addons.ToolbarsTop[6], 416);
    EXPECT_EQ(addons.BigTop[6], 464);

    TNavLayout tools = Nav_ComputeLayout(7, false);
    // With entry 7 open, the tools sub-rows run from 352 to 576, seven steps of 32.
    EXPECT_EQ(tools.BigTop[6], 272);
    EXPECT_EQ(tools.BigTop[7], 320);
    EXPECT_EQ(tools.ToolsTop[0], 352);
    EXPECT_EQ(tools.ToolsTop[7], 576);
    EXPECT_EQ(tools.MarkerTop, 320);
    EXPECT_EQ(tools.MarkerHeight, 32);
    // The marker, 320 to 352, meets the first tool sub-row with no gap.
    EXPECT_EQ(tools.MarkerTop + tools.MarkerHeight, tools.ToolsTop[0]);
    TNavLayout snapshots = Nav_ComputeLayout(6, true);
    // Entry 6 gets a marker that starts at its own row and covers the full 48-pixel height, where
    // entries 2 and 7 get 32.
    EXPECT_EQ(snapshots.MarkerTop, snapshots.BigTop[6]);
    EXPECT_EQ(snapshots.MarkerHeight, 48);
}
