// The options dialog: every sheet shown, settings surviving a restart (a fresh dialog),
// values of the wrong type, saves that fail and are reported, the list editors.
#include "FormOptions.h"
#include "OptionsSheets.h"
#include "FormPASSWORD.h"
#include "ProjectMessages.h"
#include "SaveControlsToRegistry.h"
#include "SecretText.h"
#include "SprachenHilfe.h"
#include "global.h"
#include "text_helpers.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"

#include "settings_Community.h"
#include "settings_DriveCleaner.h"
#include "settings_FileAssociations.h"
#include "settings_General.h"
#include "settings_InternetCleaner.h"
#include "settings_RegistryCleaner.h"
#include "settings_Snapshots.h"
#include "settings_Undeleter.h"
#include "settings_Uninstall.h"

#include "app/app_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

using namespace zq::ui;

namespace {

// An area's control on its sheet, found by the name it was designed with: the areas keep
// their controls, the dialog does not name them.
template <class Control>
Control* Named(const Component& form, const wchar_t* name) {
    // The dynamic_cast gives null both when no component has the name and when it has another
    // type. Both cases throw, so a test that asks for the wrong kind of control fails at once
    // instead of dereferencing null.
    auto* found = dynamic_cast<Control*>(form.FindComponent(name));
    if (!found) throw std::runtime_error("the dialog has no such control");
    return found;
}

// The system's data protection finds its providers under the machine key: the redirected
// key gets a copy of them.
class CryptographyKeys {
public:
    // If the real key cannot be opened, real_ stays null and CopyIntoRedirectedKey later does
    // nothing.
    CryptographyKeys() {
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, KEY_READ, &real_);
    }
    ~CryptographyKeys() {
        // The handle is closed only if the constructor opened it.
        if (real_) ::RegCloseKey(real_);
    }
    // Copies are deleted because two copies holding one handle would each close it in their
    // destructor.
    CryptographyKeys(const CryptographyKeys&) = delete;
    CryptographyKeys& operator=(const CryptographyKeys&) = delete;
    // It returns quietly when there is no real key or when the target cannot be created. Because
    // it runs after the machine key is redirected, the created key lands in the redirected store.
    void CopyIntoRedirectedKey() const {
        HKEY copy = nullptr;
        if (!real_ || ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &copy,
                                        nullptr) != ERROR_SUCCESS)
            return;
        ::RegCopyTreeW(real_, nullptr, copy);
        ::RegCloseKey(copy);
    }

private:
    // The same relative path is used for reading the real tree and for creating its copy.
    static constexpr wchar_t kPath[] = L"SOFTWARE\\Microsoft\\Cryptography";
    // Null means the real key was not opened; both the copy and the destructor check for it.
    HKEY real_ = nullptr;
};

// A dialog whose stores are scratch places: the machine key is redirected, the data
// folder is a temp folder and options.ini is a record in memory.
struct OptionsFixture {
    // It is declared before hklm, so its constructor opens the real machine key before the
    // redirection starts. The fixture's constructor body copies it once hklm is in place.
    CryptographyKeys crypto;
    zqtest::OverrideHKLM hklm;
    zqtest::UseDefaultSkin skin;
    zqtest::TempDir data;
    // This is the options.ini record that the read and write hooks installed by Make share; each
    // fresh dialog made by the same fixture sees what an earlier one wrote.
    TWatchOptions ini;
    // When false, ReadWatchOptions reports that there is no file and leaves the passed record
    // alone.
    bool iniExists = true;
    // When false, every write fails and ini keeps its old content, which is how a failed
    // options.ini save is produced.
    bool iniWritable = true;
    // This counts only successful writes, so a refused or skipped save leaves it unchanged.
    int iniWrites = 0;
    // Each ApplyExplorerVerbs argument is kept in call order; two OK-driven saves with the context
    // menu off give {false, false}.
    std::vector<bool> verbs;
    // Every question, notice and warning is recorded with an "ask: ", "info: " or "warning: "
    // prefix, so tests can tell the kind and count them.
    std::vector<std::wstring> messages;

    // The watch lists start non-empty, so the list editor has entries to show, select and delete.
    OptionsFixture() {
        crypto.CopyIntoRedirectedKey();
        ini.SetupFileNames = {L"*setup*.exe", L"*install*.exe"};
        ini.IgnoreThisSetupFileNames = {L"*uninst*.exe"};
        ini.Ressources = {L"Setup", L"Install"};
        ini.ParentNames = {L"explorer.exe"};
        ini.RemoveThisFileNamesFromLogFiles = {L"notepad.exe"};
    }

    // The hooks are set before LOAD_OPTIONS, so the load already reads through the fixture's
    // record and folders. The lambdas capture this, so the fixture must outlive every dialog it
    // makes. A second Make over the same fixture stands for a restart.
    std::unique_ptr<TForm_Options> Make() {
        auto form = std::make_unique<TForm_Options>();
        form->DataFolder = data.path();
        // The record is copied out only when a file is said to exist; the return value tells the
        // dialog which case it got.
        form->ReadWatchOptions = [this](TWatchOptions& o) {
            if (iniExists) o = ini;
            return iniExists;
        };
        // A refused write returns false before ini or the counter is touched.
        form->WriteWatchOptions = [this](const TWatchOptions& o) {
            if (!iniWritable) return false;
            ini = o;
            ++iniWrites;
            return true;
        };
        // Every request is recorded and reported as done.
        form->ApplyExplorerVerbs = [this](bool on) {
            verbs.push_back(on);
            return true;
        };
        // Every question is answered with 6. The registered page's Delete handler needs exactly
        // that value to go on, and here it lets Reset and similar questions proceed.
        form->AskYesOrNo = [this](const std::wstring& html, int) {
            messages.push_back(L"ask: " + html);
            return 6;
        };
        form->ShowInfo = [this](const std::wstring& html) { messages.push_back(L"info: " + html); };
        form->ShowWarning = [this](const std::wstring& html) { messages.push_back(L"warning: " + html); };
        // The dialog comes back already loaded, as the real one is when it opens.
        form->LOAD_OPTIONS(false);
        return form;
    }
};

// The file is read in binary mode, so line ends and a byte-order mark arrive exactly as written.
// The wide path is narrowed one character at a time. A file that cannot be opened yields an empty
// string.
std::string FileBytes(const std::wstring& path) {
    std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

// The test visits each category and each of its sheets in turn and saves a picture of every sheet,
// once in German and once in English.
TEST(FormOptions, EveryCategoryShowsItsSheetsAndEachSheetIsPictured) {
    // Both shipped languages: the sheets' texts and layouts are looked at in each.
    for (const bool english : {false, true}) {
        // The trace labels every failure with the language of that round.
        SCOPED_TRACE(english ? "English" : "German");
        // Declared before the fixture, the language switch outlives the dialog of its round. It is
        // set only for English; without it the dialog runs in German.
        std::optional<zqtest::UseShippedLanguage> language;
        if (english) language.emplace(L"en-us");
        OptionsFixture fx;
        // The drive cleaner's sheet lists the shipped cleaning types.
        ASSERT_TRUE(::CopyFileW((zqtest::OutDir() + L"\\data\\dc.ini").c_str(), (fx.data / L"dc.ini").c_str(), FALSE));
        // The dialog is made after dc.ini is copied, so its load finds the shipped types.
        auto form = fx.Make();
        // On the screen: system buttons draw themselves only there, not when asked to print.
        form->Show();
        ::SetForegroundWindow(form->Handle());
        // Messages are pumped so the window is painted before the first click and capture.
        PumpMessagesFor(200);
        // The array is indexed by category, so index 0 is unused. The counts for 1 to 9 are
        // 6+5+2+7+1+1+2+4+3 = 31, the number of pictures expected at the end.
        const std::size_t expectedCounts[] = {0, 6, 5, 2, 7, 1, 1, 2, 4, 3};
        int pictures = 0;
        for (int category = 1; category <= 9; ++category) {
            // Each category is reached by clicking its image button, the way a user selects it.
            testhooks::Click(*form->TolvekMouseImage3State[std::size_t(category)]);
            EXPECT_EQ(form->Category(), category);
            // The button of the current category is disabled, so it cannot be pressed again.
            EXPECT_FALSE(form->TolvekMouseImage3State[std::size_t(category)]->Enabled());
            const std::vector<TTabSheet*> sheets = form->CategorySheets(category);
            ASSERT_EQ(sheets.size(), expectedCounts[category]);
            // The tab set has one tab per sheet of the category, in the same order.
            ASSERT_EQ(form->AdvOfficeTabSet1->Tabs.size(), sheets.size()) << category;
            for (std::size_t t = 0; t < sheets.size(); ++t) {
                // Choosing tab t must make sheet t the active page of the page control.
                form->AdvOfficeTabSet1->SetTabIndex(int(t));
                ASSERT_EQ(form->PageControl1->ActivePage(), sheets[t]) << category << "/" << t;
                EXPECT_EQ(form->AdvOfficeTabSet1->Tabs[t].Caption, sheets[t]->Caption());
                PumpMessagesFor(120);
                // The picture is named after the sheet's name without its "TabSheet_" prefix. For
                // example, "TabSheet_ZQ7Software" gives "TForm_Options_ZQ7Software", plus
                // "_english" in the English round.
                const std::wstring name = sheets[t]->Name.substr(std::wstring(L"TabSheet_").size());
                EXPECT_TRUE(testhooks::CaptureFromScreen(form->Handle()).SaveToPng(
                    zqtest::PagePicturePath(L"TForm_Options_" + name + (english ? L"_english" : L""))));
                ++pictures;
            }
        }
        // Every sheet of every category must have been pictured.
        EXPECT_EQ(pictures, 31);
    }
    // Page class names map to the category that opens first.
    EXPECT_EQ(TForm_Options::CategoryForPage(L"TForm_RC"), 3);
    // An all-lower-case name still finds category 9, so the lookup ignores case.
    EXPECT_EQ(TForm_Options::CategoryForPage(L"tform_zq7_uninstall"), 9);
    EXPECT_EQ(TForm_Options::CategoryForPage(L"TForm_Snapshots"), 7);
    EXPECT_EQ(TForm_Options::CategoryForPage(L"TForm_ZQ7Start"), 1);
}

namespace {

// The language files of the build, scanned as start-up does, with one of them running.
class ShippedLanguages {
public:
    // The initializers save the current list and language before the scan overwrites the list; the
    // destructor puts both back.
    explicit ShippedLanguages(uint32_t runningLcid) : files_(g_LangFiles), lcid_(g_InterfaceLanguageLCID) {
        Scan_vLangFiles(zqtest::OutDir() + L"\\translation");
        // The running language is set after the scan, so the dialog sees it as the language in
        // use.
        g_InterfaceLanguageLCID = runningLcid;
    }
    ~ShippedLanguages() {
        g_LangFiles = files_;
        g_InterfaceLanguageLCID = lcid_;
    }
    // Copies are deleted because each one would restore the globals again on destruction.
    ShippedLanguages(const ShippedLanguages&) = delete;
    ShippedLanguages& operator=(const ShippedLanguages&) = delete;

private:
    std::vector<TLangFileInfo> files_;
    uint32_t lcid_;
};

// The base name of the language list's item.
std::wstring LanguageOf(const TForm_Options& form, int item) {
    // An index of -1 means nothing is marked and gives "(none)" rather than a lookup.
    if (item < 0) return L"(none)";
    const auto& sub = form.ListView_Options_Language->Item(item).SubItems;
    // The second sub-item holds the row's index into g_LangFiles as digits; std::stoi throws if it
    // holds none. For example, a row with sub-items {x, "1"} names g_LangFiles[1].BaseName.
    const int index = sub.size() > 1 ? std::stoi(sub[1]) : -1;
    // An index outside the scanned list gives "(bad)", so a mismatched row fails the comparison
    // instead of reading past the vector.
    return index >= 0 && index < int(g_LangFiles.size()) ? g_LangFiles[std::size_t(index)].BaseName : L"(bad)";
}

// The column captions the list view window shows.
std::vector<std::wstring> ShownColumns(HWND list) {
    // The captions are read from the header window itself, so the test checks what is shown, not
    // what the control stores. Longer texts are cut to the 128-wide buffer.
    std::vector<std::wstring> captions;
    const HWND header = ListView_GetHeader(list);
    for (int i = 0; i < Header_GetItemCount(header); ++i) {
        wchar_t text[128] = {};
        HDITEMW item{};
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = 128;
        Header_GetItem(header, i, &item);
        captions.push_back(text);
    }
    return captions;
}

// The rows are searched in order; -1 comes back when no row names the base name.
int ItemOf(const TForm_Options& form, const std::wstring& baseName) {
    for (int i = 0; i < form.ListView_Options_Language->Count(); ++i)
        if (LanguageOf(form, i) == baseName) return i;
    return -1;
}

} // namespace

// The language list opens on the language in use, or on the one picked for the next start;
// only a changed pick is stored.
TEST(FormOptions, LanguageListMarksTheChosenLanguage) {
    // Each case pairs the running LCID with the forced choice stored beforehand and the language
    // the list must mark.
    const struct {
        uint32_t running;
        const wchar_t* forced;  // nullptr: none stored
        // In the third case, "DE-DE" still marks "de-de", so the stored choice is matched without
        // regard to case. In the fourth, an unknown choice falls back to the running language
        // 1031.
        const wchar_t* marked;
    } cases[] = {
        {1033, nullptr, L"en-us"},
        {1031, nullptr, L"de-de"},
        {1033, L"DE-DE", L"de-de"},
        {1031, L"gone-xx", L"de-de"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << " " << (c.forced ? c.forced : L"-"));
        OptionsFixture fx;
        ShippedLanguages languages(c.running);
        // The cases need at least the two shipped languages to tell them apart.
        ASSERT_GE(g_LangFiles.size(), 2u);
        // The forced choice is stored before Make, so the dialog's load sees it.
        if (c.forced) Lang_SetForcedLanguage(c.forced);
        auto form = fx.Make();
        // The list has one row per scanned language file.
        ASSERT_EQ(form->ListView_Options_Language->Count(), int(g_LangFiles.size()));
        form->Show();
        form->SelectCategory(1);
        // Tab index 1 of category 1 is the sheet holding the language list.
        form->AdvOfficeTabSet1->SetTabIndex(1);
        PumpMessagesFor(120);
        // The item index is the row the dialog marked while loading, with no user action.
        const int marked = form->ListView_Options_Language->ItemIndex();
        EXPECT_EQ(LanguageOf(*form, marked), c.marked);
        EXPECT_TRUE(form->ListView_Options_Language->Selected(marked));
        // The header, picture and colour checks run once, for the English case with no forced
        // choice.
        if (c.running == 1033 && !c.forced) {
            // The language file's index is the list's own: the user sees language and translator.
            EXPECT_EQ(ShownColumns(form->ListView_Options_Language->Handle()),
                      (std::vector<std::wstring>{L"Sprache", L"Übersetzer"}));
            // The capture is taken from the screen, so it holds the colours the window really
            // drew.
            const Bitmap32 shot = testhooks::CaptureFromScreen(form->Handle());
            EXPECT_TRUE(shot.SaveToPng(zqtest::PagePicturePath(L"TForm_Options_LANG_marked")));
            // The marked row shows in the highlight colour although the list has no focus.
            ASSERT_NE(::GetFocus(), form->ListView_Options_Language->Handle());
            RECT row{};
            ASSERT_TRUE(ListView_GetItemRect(form->ListView_Options_Language->Handle(), marked, &row, LVIR_BOUNDS));
            // The probe point lies 4 pixels inside the row's right end, halfway down, and is then
            // mapped into the form's coordinates where the capture lives.
            POINT inRow{row.right - 4, (row.top + row.bottom) / 2};
            ::MapWindowPoints(form->ListView_Options_Language->Handle(), form->Handle(), &inRow, 1);
            // This is the system highlight colour, which the marked row must show even without
            // focus.
            const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
            // The capture's pixels keep red in bits 16 to 23. RGB rebuilds a COLORREF with red in
            // the low byte, so the result compares directly with GetSysColor.
            const auto colourAt = [&shot](POINT p) {
                const uint32_t pixel = shot.Pixel(p.x, p.y);
                return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
            };
            EXPECT_EQ(colourAt(inRow), highlight);
            // The bar spans the row from the list's left edge (past the list view's own margin
            // of two pixels) to its right one: no room kept for pictures the languages do not
            // have, no end before the list's.
            RECT client{};
            ::GetClientRect(form->ListView_Options_Language->Handle(), &client);
            // Both ends of the row are probed 2 pixels inside the client area, past the list
            // view's own margin.
            for (const int x : {client.left + 2, client.right - 2}) {
                POINT at{x, (row.top + row.bottom) / 2};
                ::MapWindowPoints(form->ListView_Options_Language->Handle(), form->Handle(), &at, 1);
                EXPECT_EQ(colourAt(at), highlight) << x;
            }
        }
        // OK without a change keeps the choice to start-up.
        form->VurnButton_Ok->Click();
        // The stored text comes back exactly as given, "DE-DE" and "gone-xx" included; with no
        // choice stored it stays empty.
        EXPECT_EQ(Lang_ForcedLanguage(), c.forced ? c.forced : L"");
    }

    // A pick of the other language is stored, and the dialog opens on it next time.
    OptionsFixture fx;
    // This round runs in English, so choosing "de-de" is a real change.
    ShippedLanguages languages(1033);
    auto form = fx.Make();
    // ItemOf finds the row by base name, so the test does not depend on row order.
    form->ListView_Options_Language->SetItemIndex(ItemOf(*form, L"de-de"));
    EXPECT_EQ(LanguageOf(*form, form->ListView_Options_Language->ItemIndex()), L"de-de");
    form->VurnButton_Ok->Click();
    EXPECT_EQ(Lang_ForcedLanguage(), L"de-de");
    // Reloading the same dialog must mark the stored choice, as a new start would.
    form->LOAD_OPTIONS(false);
    EXPECT_EQ(LanguageOf(*form, form->ListView_Options_Language->ItemIndex()), L"de-de");
}

// The test changes one control of many kinds, presses OK, checks the stored values, then checks
// that a fresh dialog shows every change.
TEST(FormOptions, ChangedSettingsSurviveARestart) {
    OptionsFixture fx;
    {
        // The inner scope destroys the first dialog before the stores are inspected.
        auto form = fx.Make();
        // As designed before anything is stored.
        EXPECT_TRUE(form->CheckBox_Contextmenu->Checked());
        EXPECT_EQ(Named<TSpinEdit>(*form, L"AdvSpinEdit_ZQ7Software_LatestDays")->Value(), 30);
        EXPECT_TRUE(form->RadioButton_Startpage[1]->Checked());
        EXPECT_EQ(form->SetupFileNames.List->Items, fx.ini.SetupFileNames);
        // Snapshots list every fixed drive, checked by default.
        EXPECT_GT(Named<TCheckListBox>(*form, L"CheckListBox_SnapShots1")->Count(), 0);  // every fixed drive, checked
        EXPECT_TRUE(Named<TCheckListBox>(*form, L"CheckListBox_SnapShots1")->Checked(0));
        EXPECT_EQ(Named<TListView>(*form, L"ListView_SnapShots_Ausnahmen")->Item(0).Caption, L"\\RECYCLE");

        form->CheckBox_Contextmenu->SetChecked(false);
        // The Chrome warning box is unchecked here; it is stored inverted as
        // IC_Hide_Message_Chrome = 1.
        Named<TCheckBox>(*form, L"CheckBox_IC_Chrome_Warning")->SetChecked(false);
        Named<TSpinEdit>(*form, L"AdvSpinEdit_ZQ7Software_LatestDays")->SetValue(45);
        Named<TEdit>(*form, L"Edit_FA_Filter5")->SetText(L"xyz,abc");
        // In a radio group the old button is unchecked and the new one checked, as a click would
        // leave them.
        form->RadioButton_Startpage[1]->SetChecked(false);
        form->RadioButton_Startpage[6]->SetChecked(true);
        Named<TRadioButton>(*form, L"RadioButton_DC_CheckInUse_Always_BM12")->SetChecked(false);
        Named<TRadioButton>(*form, L"RadioButton_DC_CheckInUse_Never")->SetChecked(true);
        Named<TCheckListBox>(*form, L"CheckListBox_SnapShots1")->SetChecked(0, false);
        Named<TListView>(*form, L"ListView_SnapShots_Ausnahmen")->Clear();
        Named<TListView>(*form, L"ListView_SnapShots_Ausnahmen")->Add(L"D:\\Scratch\\", 0);
        // The cookies are given unsorted. The file keeps this order, while the list read back
        // later is sorted.
        Named<TListBox>(*form, L"ListBox_Cookies")->SetItems({L"example.org", L"another.net"});
        // The entry added with image index 1 is the one expected in DC-Files2.txt; the folder
        // entry, with image index 0, is not expected there.
        Named<TListView>(*form, L"ListView_DC_Ausnahmen")->Add(L"C:\\keep.txt", 1);
        Named<TListView>(*form, L"ListView_DC_Ausnahmen")->Add(L"C:\\KeepThis\\", 0);
        // The spaces around the filter are dropped: it is stored and read back as "*.tmp".
        Named<TEdit>(*form, L"Edit_DC_UserFilter")->SetText(L" *.tmp ");
        Named<TVurnButton>(*form, L"Button_DC_AddUserFilter")->Click();
        form->CheckBox_UseProxy->SetChecked(true);
        form->Edit_Host->SetText(L"proxy.local");
        form->Edit_Passwort->SetText(L"proxy-pass-1");
        form->Guard_ParentNames.Edit->SetText(L"cmd.exe");
        // The added parent name is appended after the existing explorer.exe.
        form->Guard_ParentNames.Add->Click();
        form->CheckBox_Guard_CheckParent->SetChecked(false);
        // The click goes through the test hook, as a user's click would, not through Click().
        testhooks::Click(*form->VurnButton_Ok);
        EXPECT_FALSE(form->Visible());
        // On failure the first recorded message is printed to show which save was reported.
        EXPECT_TRUE(fx.messages.empty()) << (fx.messages.empty() ? "" : std::string(fx.messages[0].begin(), fx.messages[0].end()));
        EXPECT_EQ(fx.verbs, (std::vector<bool>{false, false}));  // OK saves twice
    }
    // Value names are the control names, in the machine key's Options.
    EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"CheckBox_Contextmenu"), 0);
    EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"IC_Hide_Message_Chrome"), 1);
    EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"AdvSpinEdit_ZQ7Software_LatestDays"), 45);
    // The group's value name joins its first and last button names with a hyphen; its data is the
    // checked button's name.
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"RadioButton_Startpage1-RadioButton_Startpage6"),
              L"RadioButton_Startpage6");
    // Each checked user filter is a value name under the Userfilters\checked subkey.
    EXPECT_TRUE(Reg_ValueExists(HKEY_LOCAL_MACHINE, std::wstring(OPTIONS_KEY) + L"\\Userfilters\\checked", L"*.tmp"));
    // The proxy password never lies in the registry as text.
    DWORD type = 0;
    std::vector<BYTE> raw;
    // The raw value must be binary, so the password is not readable as a plain string.
    ASSERT_TRUE(Reg_ReadRaw(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"Edit_Passwort", type, raw));
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(Reg_ReadSecretText(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"Edit_Passwort").value_or(L""), L"proxy-pass-1");
    // The cookie file lists the entries in the order given, each ended by CR LF.
    EXPECT_EQ(FileBytes(fx.data / L"SafeCookies.txt"), "example.org\r\nanother.net\r\n");
    // The drive cleaner's exceptions in UTF-8 with its byte-order mark, as the page writes them.
    EXPECT_EQ(FileBytes(fx.data / L"DC-Files2.txt"), "\xEF\xBB\xBF" "C:\\keep.txt\r\n");
    // Two writes of options.ini match the two saves that OK performs.
    EXPECT_EQ(fx.iniWrites, 2);
    // The list stored in options.ini keeps the built-in entry first and appends the new one.
    EXPECT_EQ(fx.ini.ParentNames, (std::vector<std::wstring>{L"explorer.exe", L"cmd.exe"}));
    EXPECT_FALSE(fx.ini.Flag_Guard_CheckParent);

    // The second dialog reads the same redirected key, temp folder and ini record.
    auto again = fx.Make();
    EXPECT_FALSE(again->CheckBox_Contextmenu->Checked());
    EXPECT_FALSE(Named<TCheckBox>(*again, L"CheckBox_IC_Chrome_Warning")->Checked());
    // The Firefox warning was never touched, so it stays checked beside the changed Chrome one.
    EXPECT_TRUE(Named<TCheckBox>(*again, L"CheckBox_IC_Firefox_Warning")->Checked());
    EXPECT_EQ(Named<TSpinEdit>(*again, L"AdvSpinEdit_ZQ7Software_LatestDays")->Value(), 45);
    EXPECT_EQ(Named<TEdit>(*again, L"Edit_FA_Filter5")->Text(), L"xyz,abc");
    // Filters that were not changed keep their designed text.
    EXPECT_EQ(Named<TEdit>(*again, L"Edit_FA_Filter2")->Text().substr(0, 12), L"swf,flv,avi,");
    EXPECT_TRUE(again->RadioButton_Startpage[6]->Checked());
    EXPECT_FALSE(again->RadioButton_Startpage[1]->Checked());
    EXPECT_TRUE(Named<TRadioButton>(*again, L"RadioButton_DC_CheckInUse_Never")->Checked());
    EXPECT_FALSE(Named<TRadioButton>(*again, L"RadioButton_DC_CheckInUse_Always_BM12")->Checked());
    EXPECT_FALSE(Named<TCheckListBox>(*again, L"CheckListBox_SnapShots1")->Checked(0));
    ASSERT_EQ(Named<TListView>(*again, L"ListView_SnapShots_Ausnahmen")->Count(), 1);
    EXPECT_EQ(Named<TListView>(*again, L"ListView_SnapShots_Ausnahmen")->Item(0).Caption, L"D:\\Scratch\\");
    // Read back, the cookies come sorted: another.net before example.org.
    EXPECT_EQ(Named<TListBox>(*again, L"ListBox_Cookies")->Items, (std::vector<std::wstring>{L"another.net", L"example.org"}));
    ASSERT_EQ(Named<TListView>(*again, L"ListView_DC_Ausnahmen")->Count(), 2);
    // The entry added with image index 1 keeps that image after the round trip.
    EXPECT_EQ(Named<TListView>(*again, L"ListView_DC_Ausnahmen")->Item(0).ImageIndex, 1);
    EXPECT_EQ(Named<TListView>(*again, L"ListView_DC_Ausnahmen")->Item(1).Caption, L"C:\\KeepThis\\");
    ASSERT_EQ(Named<TCheckListBox>(*again, L"CheckListBox_DC_UserFilters")->Count(), 1);
    EXPECT_TRUE(Named<TCheckListBox>(*again, L"CheckListBox_DC_UserFilters")->Checked(0));
    EXPECT_TRUE(again->CheckBox_UseProxy->Checked());
    EXPECT_EQ(again->Edit_Host->Text(), L"proxy.local");
    EXPECT_EQ(again->Edit_Passwort->Text(), L"proxy-pass-1");
    EXPECT_EQ(again->Guard_ParentNames.List->Items, fx.ini.ParentNames);
    EXPECT_FALSE(again->CheckBox_Guard_CheckParent->Checked());
}

// The test checks that an exception's kind is kept even when the shown captions change, and that
// the file comes back as UTF-8.
TEST(FormOptions, RegistryCleanerExceptionsKeepTheirKindWhateverTheWordsShownAndAreStoredAsUtf8) {
    OptionsFixture fx;
    // An older file in the ANSI code page: one key, one value.
    ASSERT_TRUE(zqtest::write_file(fx.data / L"rc_exceptions.txt",
                                   "1\r\nHKEY_CLASSES_ROOT\r\n.abc\r\n\r\n0\r\nHKEY_CURRENT_USER\r\nSoftware\\\xC4\r\nv\r\n"));
    {
        auto form = fx.Make();
        ASSERT_EQ(Named<TListView>(*form, L"ListView_RC_Exceptions")->Count(), 2);
        // Each entry's caption shows the text for its kind.
        EXPECT_EQ(Named<TListView>(*form, L"ListView_RC_Exceptions")->Item(0).Caption, MESSAGE_RC_KEY);
        EXPECT_EQ(Named<TListView>(*form, L"ListView_RC_Exceptions")->Item(1).Caption, MESSAGE_RC_VALUE);
        // The words shown are only words: another language's (or an equal one) changes no kind.
        for (TListItem& item : Named<TListView>(*form, L"ListView_RC_Exceptions")->Items()) item.Caption = L"Eintrag";
        testhooks::Click(*form->VurnButton_Ok);
    }
    const std::string bytes = FileBytes(fx.data / L"rc_exceptions.txt");
    // The file is rewritten with a byte-order mark, the kinds "1" and "0" are unchanged, and the
    // high byte becomes two UTF-8 bytes.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" "1\r\nHKEY_CLASSES_ROOT\r\n.abc\r\n\r\n0\r\nHKEY_CURRENT_USER\r\nSoftware\\\xC3\x84\r\nv\r\n");
    auto again = fx.Make();
    ASSERT_EQ(Named<TListView>(*again, L"ListView_RC_Exceptions")->Count(), 2);
    EXPECT_EQ(Named<TListView>(*again, L"ListView_RC_Exceptions")->Item(0).Caption, MESSAGE_RC_KEY);
    // Sub-item 1 holds the path, decoded back to the same character.
    EXPECT_EQ(Named<TListView>(*again, L"ListView_RC_Exceptions")->Item(1).SubItems[1], L"Software\\\u00C4");
}

// The test closes the modal dialog with WM_CLOSE after a change and expects nothing to be stored.
TEST(FormOptions, ClosingWithoutOkDiscardsTheChanges) {
    OptionsFixture fx;
    auto form = fx.Make();
    // The callback runs while Execute shows the dialog modally. It checks the state, makes a
    // change and closes the window without OK.
    zqtest::AnswerDialogs answer([&](Form&) {
        EXPECT_EQ(form->Category(), 3);  // opened on the registry cleaner's sheets
        // The start page's choices carry the navigation's captions; store apps only on Windows 10.
        EXPECT_EQ(form->RadioButton_Startpage[1]->Caption(), L"\u00dcbersicht");
        EXPECT_EQ(form->RadioButton_Startpage[2]->Caption(), L"My programs");
        EXPECT_EQ(form->RadioButton_Startpage[6]->Caption(), L"My tools");
        // The store-apps choice is enabled only when the system reports Windows 10.
        EXPECT_EQ(form->RadioButton_Startpage[4]->Enabled(), App_System().IsWin10);
        form->CheckBox_Contextmenu->SetChecked(false);
        ::SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
    });
    // "TForm_RC" opens category 3. Caption i of the list goes to start-page button i+1, so "My
    // programs" labels button 2 and "My tools" labels button 6; empty entries keep the designed
    // caption, such as button 1's.
    form->Execute(L"TForm_RC", {L"", L"My programs", L"", L"", L"", L"My tools"});
    // No value appears in the registry after closing without OK.
    EXPECT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"CheckBox_Contextmenu"));
    EXPECT_EQ(fx.iniWrites, 0);
    auto again = fx.Make();
    // The unsaved unchecking is lost in a fresh dialog.
    EXPECT_TRUE(again->CheckBox_Contextmenu->Checked());
}

// The test stores values of the wrong registry type under known names and checks what the dialog
// shows for them.
TEST(FormOptions, ValuesOfTheWrongTypeReadAsTheDesignedState) {
    OptionsFixture fx;
    // The checkbox value is binary data instead of an integer.
    const BYTE junk[] = {7, 7, 7};
    ASSERT_TRUE(Reg_WriteValue(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"CheckBox_Contextmenu", junk, 3, REG_BINARY));
    // A text is stored where the spin edit expects a number.
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"AdvSpinEdit_ZQ7Software_LatestDays", L"many"));
    ASSERT_TRUE(Reg_WriteInteger(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"Edit_FA_Filter1", 5));
    // An integer other than 0 or 1 is stored for a checkbox; the box still reads as designed,
    // checked.
    ASSERT_TRUE(Reg_WriteInteger(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"CheckBox_KeepCookies_ZQ6", 2));
    // An integer is stored where the radio group expects a button name.
    ASSERT_TRUE(Reg_WriteInteger(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"RadioButton_Startpage1-RadioButton_Startpage6", 3));
    // A plain string is stored where the password should be binary; the edit then shows nothing.
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"Edit_Passwort", L"clear-text"));
    // For this integer under DC-Drives, every drive in the list is shown unchecked.
    ASSERT_TRUE(Reg_WriteInteger(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"DC-Drives", 1));
    auto form = fx.Make();
    EXPECT_TRUE(form->CheckBox_Contextmenu->Checked());
    EXPECT_EQ(Named<TSpinEdit>(*form, L"AdvSpinEdit_ZQ7Software_LatestDays")->Value(), 30);
    EXPECT_EQ(Named<TEdit>(*form, L"Edit_FA_Filter1")->Text().substr(0, 8), L"bmp,cam,");
    EXPECT_TRUE(Named<TCheckBox>(*form, L"CheckBox_KeepCookies_ZQ6")->Checked());
    EXPECT_TRUE(form->RadioButton_Startpage[1]->Checked());
    EXPECT_EQ(form->Edit_Passwort->Text(), L"");
    for (const TListItem& item : Named<TListView>(*form, L"ListView_Drives")->Items()) EXPECT_FALSE(item.Checked) << item.Caption;
}

// The test makes every save fail and expects one warning that names what could not be stored.
TEST(FormOptions, SettingsThatCannotBeSavedAreNamedToTheUser) {
    OptionsFixture fx;
    auto form = fx.Make();
    // A key is created and opened, then deleted while its handle stays open, so writes through
    // that handle fail.
    ASSERT_TRUE(Reg_WriteInteger(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Gone", L"x", 1));
    HKEY gone = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Gone", 0, KEY_ALL_ACCESS, &gone), ERROR_SUCCESS);
    ASSERT_TRUE(Reg_DeleteKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Gone"));
    // The dialog's options root is pointed at the deleted key; the redirected options key itself
    // stays usable.
    form->OptionsRoot = gone;
    // With the ini write refused, options.ini joins the failures.
    fx.iniWritable = false;
    testhooks::Click(*form->VurnButton_Ok);
    ::RegCloseKey(gone);
    // All failures are gathered into a single warning, not one message each.
    ASSERT_EQ(fx.messages.size(), 1u);
    const std::wstring& m = fx.messages[0];
    EXPECT_EQ(m.rfind(L"warning: ", 0), 0u);
    // A checkbox is named by its caption, the spin edit and password by their control names, and
    // the file by "options.ini"; each must appear HTML-escaped in the warning.
    for (const std::wstring& named : {form->CheckBox_Contextmenu->Caption(), std::wstring(L"AdvSpinEdit_ZQ7Software_LatestDays"),
                                      std::wstring(L"Edit_Passwort"), std::wstring(L"options.ini")})
        EXPECT_NE(m.find(Text_HtmlEscape(named)), std::wstring::npos) << std::string(named.begin(), named.end());
    // The files of "data" were still written.
    EXPECT_NE(std::find(form->SaveFailures.begin(), form->SaveFailures.end(), L"options.ini"), form->SaveFailures.end());
    // Files in the data folder do not go through the registry, so SafeCookies.txt is missing from
    // the failures.
    EXPECT_EQ(std::find(form->SaveFailures.begin(), form->SaveFailures.end(), L"SafeCookies.txt"), form->SaveFailures.end());
}

// The test drives the watch-list editor, the drive cleaner's user filters and the cookie list as a
// user would.
TEST(FormOptions, WatchListsFiltersAndCookiesAreEditedAsDescribed) {
    OptionsFixture fx;
    auto form = fx.Make();
    TWatchListEditor& e = form->SetupFileNames;
    // With an empty edit and no selection, both Add and Delete start disabled.
    EXPECT_FALSE(e.Add->Enabled());
    EXPECT_FALSE(e.Delete->Enabled());
    e.Edit->SetText(L"   ");
    // The change handler is called by the test, so the button states follow the new text.
    if (e.Edit->OnChange) e.Edit->OnChange(e.Edit);
    // Text of spaces only does not enable Add.
    EXPECT_FALSE(e.Add->Enabled());
    e.Edit->SetText(L" new*.exe ");
    if (e.Edit->OnChange) e.Edit->OnChange(e.Edit);
    // Text with spaces around it enables Add; the entry is stored trimmed, as new*.exe.
    EXPECT_TRUE(e.Add->Enabled());
    e.Add->Click();
    // A second Add of the same text leaves the list unchanged.
    e.Add->Click();  // already listed
    EXPECT_EQ(e.List->Items, (std::vector<std::wstring>{L"*setup*.exe", L"*install*.exe", L"new*.exe"}));
    e.List->SetItemIndex(0);
    // Selecting a row copies it into the edit and enables Delete.
    if (e.List->OnChange) e.List->OnChange(e.List);
    EXPECT_TRUE(e.Delete->Enabled());
    EXPECT_EQ(e.Edit->Text(), L"*setup*.exe");
    // Delete removes the selected row, clears the edit and disables both buttons again.
    e.Delete->Click();
    EXPECT_EQ(e.List->Items, (std::vector<std::wstring>{L"*install*.exe", L"new*.exe"}));
    EXPECT_EQ(e.Edit->Text(), L"");
    EXPECT_FALSE(e.Add->Enabled());
    EXPECT_FALSE(e.Delete->Enabled());

    // Each of these four patterns is refused with one message and is not added.
    for (const wchar_t* refused : {L"*", L"?", L"?*.*", L"*.*"}) {
        Named<TEdit>(*form, L"Edit_DC_UserFilter")->SetText(refused);
        Named<TVurnButton>(*form, L"Button_DC_AddUserFilter")->Click();
    }
    EXPECT_EQ(Named<TCheckListBox>(*form, L"CheckListBox_DC_UserFilters")->Count(), 0);
    EXPECT_EQ(fx.messages.size(), 4u);
    Named<TEdit>(*form, L"Edit_DC_UserFilter")->SetText(L"*.tmp");
    Named<TVurnButton>(*form, L"Button_DC_AddUserFilter")->Click();
    // Adding the same filter twice keeps a single entry.
    Named<TVurnButton>(*form, L"Button_DC_AddUserFilter")->Click();
    ASSERT_EQ(Named<TCheckListBox>(*form, L"CheckListBox_DC_UserFilters")->Count(), 1);
    EXPECT_TRUE(Named<TCheckListBox>(*form, L"CheckListBox_DC_UserFilters")->Checked(0));
    // The newly added filter is checked and selected.
    EXPECT_EQ(Named<TCheckListBox>(*form, L"CheckListBox_DC_UserFilters")->ItemIndex(), 0);

    // The cookie is trimmed, the list is sorted, and the repeated alpha.com is added only once.
    Named<TEdit>(*form, L"Edit_Cookie")->SetText(L" zeta.com ");
    Named<TVurnButton>(*form, L"Button_AddCookie")->Click();
    Named<TEdit>(*form, L"Edit_Cookie")->SetText(L"alpha.com");
    Named<TVurnButton>(*form, L"Button_AddCookie")->Click();
    Named<TVurnButton>(*form, L"Button_AddCookie")->Click();
    EXPECT_EQ(Named<TListBox>(*form, L"ListBox_Cookies")->Items, (std::vector<std::wstring>{L"alpha.com", L"zeta.com"}));
}

// The test presses Reset, confirms it, and expects every stored value to be gone and the defaults
// back.
TEST(FormOptions, ResetAsksThenForgetsEveryStoredValue) {
    OptionsFixture fx;
    auto form = fx.Make();
    ASSERT_TRUE(Reg_WriteInteger(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"CheckBox_KeepCookies_ZQ6", 0));
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, OPTIONS_KEY, L"UseSkin", L"other"));
    zqtest::write_file(fx.data / L"DC-Files2.txt", "mine.txt\r\n");
    zqtest::write_file(fx.data / L"DC-Files2_default.txt", "default.txt\r\n");
    // Reset asks first; the fixture's answer of 6 lets it go on.
    testhooks::Click(*form->VurnButton_Reset);
    ASSERT_EQ(fx.messages.size(), 1u);
    EXPECT_EQ(fx.messages[0], L"ask: " + MESSAGEHTML_OPTIONS_ASKER_SURETORESET);
    // The whole options key is deleted, not just single values.
    EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, OPTIONS_KEY));
    // The user's exceptions file is replaced byte for byte by the default file, with no byte-order
    // mark added.
    EXPECT_EQ(FileBytes(fx.data / L"DC-Files2.txt"), "default.txt\r\n");
    ASSERT_EQ(Named<TListView>(*form, L"ListView_DC_Ausnahmen")->Count(), 1);
    // The exception list on screen is reloaded from the replaced file.
    EXPECT_EQ(Named<TListView>(*form, L"ListView_DC_Ausnahmen")->Item(0).Caption, L"default.txt");
}


// An options.ini the watching programs' reader could not read whole is written over only
// with what the user chose: neither the OK button nor a page's save puts the values shown
// in its place while the user changed none of them.
TEST(FormOptions, AnOptionsFileThatWasNotReadIsWrittenOnlyWithTheUsersChanges) {
    // The test checks that an options.ini which could not be read whole is overwritten only after
    // the user changes something there.
    OptionsFixture fx;
    // The record holds the built-in values but is marked as not read.
    fx.ini = GuardOptions_BuiltIn();
    fx.ini.FileNotReadable = true;
    auto form = fx.Make();
    EXPECT_TRUE(form->SAVE_OPTIONS());
    EXPECT_TRUE(form->SAVE_OPTIONS());
    // Two saves without a change write nothing, and nothing is reported as failed.
    EXPECT_EQ(fx.iniWrites, 0);
    EXPECT_TRUE(form->SaveFailures.empty());

    // Changing one watch setting is enough to allow a write.
    form->CheckBox_Guard_Ressources_Comments->SetChecked(false);
    EXPECT_TRUE(form->SAVE_OPTIONS());
    EXPECT_EQ(fx.iniWrites, 1);
    EXPECT_FALSE(fx.ini.Flag_Guard_Ressources_Comments);
    // Values the user did not touch are written as the built-ins they were shown as.
    EXPECT_EQ(fx.ini.ParentNames, GuardOptions_BuiltIn().ParentNames);
    // Written now, the file takes every later save.
    EXPECT_TRUE(form->SAVE_OPTIONS());
    // Once written, the file takes every later save, changed or not.
    EXPECT_EQ(fx.iniWrites, 2);

    // A file that was read is written by every save, as before.
    OptionsFixture read;
    // A file that was read is written by the very first save.
    auto other = read.Make();
    EXPECT_TRUE(other->SAVE_OPTIONS());
    EXPECT_EQ(read.iniWrites, 1);
}

TEST(FormOptions, WatchListsTravelThroughOptionsIni) {
    zqtest::TempDir dir;
    const std::wstring oldFolder = GuardOptions_Folder;
    const TGuardOptions oldOptions = GuardOptions;
    // The folder and the options are globals; both are saved above and put back at the end.
    GuardOptions_Folder = dir.path();

    // Without a file the dialog shows the built-in lists.
    TWatchOptions shown;
    // With no file yet, reading succeeds and yields the built-in lists.
    ASSERT_TRUE(WatchOptions_ReadFromIni(shown));
    EXPECT_EQ(shown.SetupFileNames, GuardOptions_BuiltIn().SetupFileNames);

    shown.SetupFileNames = {L"go*.exe"};
    shown.Flag_Guard_CheckParent = false;
    ASSERT_TRUE(WatchOptions_WriteToIni(shown));
    // The global is set back to the built-ins, so values read next that differ from them came from
    // the file.
    GuardOptions = GuardOptions_BuiltIn();
    TWatchOptions again;
    ASSERT_TRUE(WatchOptions_ReadFromIni(again));
    EXPECT_EQ(again.SetupFileNames, std::vector<std::wstring>{L"go*.exe"});
    EXPECT_FALSE(again.Flag_Guard_CheckParent);
    // A list that was not changed still reads back as the built-in one.
    EXPECT_EQ(again.ParentNames, GuardOptions_BuiltIn().ParentNames);

    GuardOptions_Folder = oldFolder;
    GuardOptions = oldOptions;
}

namespace {

// Every setting of every area, by kind.
struct AllSettings {
    // The vectors hold pointers to the areas' own setting objects, grouped by value type.
    std::vector<const zq::TSetting<bool>*> flags;
    std::vector<const zq::TSetting<int>*> numbers;
    std::vector<const zq::TSetting<std::wstring>*> texts;

    AllSettings() {
        // The lambda appends a whole list of setting pointers to the vector of its kind.
        auto add = [](auto& to, const auto& list) { to.insert(to.end(), std::begin(list), std::end(list)); };
        add(flags, settings::uninstall::Flags);
        add(flags, settings::community::Flags);
        add(flags, settings::general::Flags);
        add(flags, settings::drive_cleaner::Options);
        add(flags, settings::drive_cleaner::Formats);
        // This single setting is added by address, apart from any list.
        flags.push_back(&settings::registry_cleaner::IgnoreNoHDDs);
        add(flags, settings::registry_cleaner::Parts);
        add(flags, settings::internet_cleaner::Flags);
        add(flags, settings::undeleter::Flags);
        add(flags, settings::snapshots::Flags);
        add(numbers, settings::uninstall::Numbers);
        add(numbers, settings::drive_cleaner::Numbers);
        add(texts, settings::community::Texts);
        add(texts, settings::general::Texts);
        add(texts, settings::drive_cleaner::Texts);
        add(texts, settings::file_associations::Filters);
        add(texts, settings::snapshots::Texts);
    }
};

// Radio groups keep the checked button's name under "<first>-<last>".
bool IsRadioGroup(const zq::TSetting<std::wstring>& s) {
    // A hyphen marks a radio group's "<first>-<last>" name; DC-Drives also has one but is
    // excluded.
    const std::wstring_view name = s.Name;
    return name.find(L'-') != std::wstring_view::npos && name != L"DC-Drives";
}

// A stored value other than the default: for a radio group its last button.
std::wstring OtherText(const zq::TSetting<std::wstring>& s) {
    // For a radio group the other value is the last button's name, e.g. "RadioButton_Startpage6";
    // any other text gets "other " in front of its name.
    const std::wstring name = s.Name;
    return IsRadioGroup(s) ? name.substr(name.find(L'-') + 1) : L"other " + name;
}

// Settings the dialog keeps by other means (the skin and language lists, the drive list's
// checks) or does not edit at all (the programs page's own notice).
bool DialogEdits(const wchar_t* name) {
    // These names are read or written outside the checked controls, so no control is looked up for
    // them.
    static const std::set<std::wstring> elsewhere = {L"UseSkin", L"ForceLanguage_LCID", L"DC-Drives",
                                                     L"HideRegExportMessage"};
    return !elsewhere.contains(name);
}

// The warning boxes show the opposite of the stored "hide" values.
bool IsHiddenWarning(const wchar_t* name) { return std::wstring_view(name).starts_with(L"IC_Hide_Message_"); }

} // namespace

// Each setting's name and default exist once: the dialog's controls carry them as designed,
// and what is stored under them travels through the dialog unchanged.
TEST(FormOptions, EverySettingReadsItsDefaultAndTravelsThroughTheDialog) {
    // The test checks that setting names are unique, that each reads its default with nothing
    // stored, and that stored values pass through a fresh dialog and its save unchanged.
    OptionsFixture fx;
    const AllSettings all;
    const HKEY root = HKEY_LOCAL_MACHINE;
    const std::wstring key = OPTIONS_KEY;
    std::set<std::wstring> names;
    // Names must be unique across all three kinds; a repeat is reported with its name.
    for (auto* s : all.flags) EXPECT_TRUE(names.insert(s->Name).second) << "twice: " << std::wstring(s->Name);
    for (auto* s : all.numbers) EXPECT_TRUE(names.insert(s->Name).second);
    for (auto* s : all.texts) EXPECT_TRUE(names.insert(s->Name).second);

    // Nothing stored: each reads its default, and the dialog shows it.
    {
        auto form = fx.Make();
        for (auto* s : all.flags) {
            SCOPED_TRACE(testing::Message() << std::wstring(s->Name));
            EXPECT_EQ(s->Read(root, key), s->Default);
            // Hidden-warning settings have no box under their own name, so the box may be null and
            // is checked only for the others.
            auto* box = dynamic_cast<TCheckBox*>(form->FindComponent(s->Name));
            if (DialogEdits(s->Name) && !IsHiddenWarning(s->Name)) {
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->Checked(), s->Default);
            }
        }
        for (auto* s : all.numbers) {
            SCOPED_TRACE(testing::Message() << std::wstring(s->Name));
            EXPECT_EQ(s->Read(root, key), s->Default);
            auto* spin = dynamic_cast<TSpinEdit*>(form->FindComponent(s->Name));
            // Every numeric setting must have a spin edit under its own name.
            ASSERT_NE(spin, nullptr);
            EXPECT_EQ(spin->Value(), s->Default);
        }
        for (auto* s : all.texts) {
            SCOPED_TRACE(testing::Message() << std::wstring(s->Name));
            EXPECT_EQ(s->Read(root, key), s->Default);
            if (!DialogEdits(s->Name)) continue;
            if (IsRadioGroup(*s)) {
                // A radio group's default text names the button that must start checked.
                auto* checked = dynamic_cast<TRadioButton*>(form->FindComponent(s->Default));
                ASSERT_NE(checked, nullptr);
                EXPECT_TRUE(checked->Checked());
            } else {
                auto* edit = dynamic_cast<TEdit*>(form->FindComponent(s->Name));
                ASSERT_NE(edit, nullptr);
                EXPECT_EQ(edit->Text(), s->Default);
            }
        }
    }

    // Other values stored: each reads back, a fresh dialog shows them, and its save
    // stores them again under the same names.
    for (auto* s : all.flags) ASSERT_TRUE(s->Write(root, key, !s->Default));
    // Numbers are stored 7 above their default, e.g. 30 becomes 37.
    for (auto* s : all.numbers) ASSERT_TRUE(s->Write(root, key, s->Default + 7));
    for (auto* s : all.texts) ASSERT_TRUE(s->Write(root, key, OtherText(*s)));
    for (auto* s : all.flags) EXPECT_EQ(s->Read(root, key), !s->Default) << std::wstring(s->Name);
    for (auto* s : all.numbers) EXPECT_EQ(s->Read(root, key), s->Default + 7) << std::wstring(s->Name);
    for (auto* s : all.texts) EXPECT_EQ(s->Read(root, key), OtherText(*s)) << std::wstring(s->Name);
    auto form = fx.Make();
    for (auto* s : all.flags) {
        // Only flags that have a checkbox under their own name are compared here.
        if (auto* box = dynamic_cast<TCheckBox*>(form->FindComponent(s->Name))) {
            EXPECT_EQ(box->Checked(), !s->Default) << std::wstring(s->Name);
        }
    }
    // The hide value stored as true shows the Chrome warning box unchecked.
    EXPECT_FALSE(Named<TCheckBox>(*form, L"CheckBox_IC_Chrome_Warning")->Checked());
    // The options key is deleted first, so everything found afterwards was written by this save.
    ASSERT_TRUE(Reg_DeleteKey(root, key));
    form->SAVE_OPTIONS();
    EXPECT_TRUE(form->SaveFailures.empty());
    for (auto* s : all.flags) {
        if (DialogEdits(s->Name)) {
            // Only flags the dialog edits are expected back after its save.
            EXPECT_EQ(s->Load(root, key), !s->Default) << std::wstring(s->Name);
        }
    }
    for (auto* s : all.numbers) EXPECT_EQ(s->Load(root, key), s->Default + 7) << std::wstring(s->Name);
    for (auto* s : all.texts) {
        if (DialogEdits(s->Name)) {
            EXPECT_EQ(s->Load(root, key), OtherText(*s)) << std::wstring(s->Name);
        }
    }
}

// The dialog is the sum of the registered sheet sets; a set under a category and name
// already taken is refused.
TEST(FormOptions, ASecondSheetSetUnderATakenNameIsRefused) {
    // A local table tests the rule without touching the program's own registrations.
    TOptionsSheetTable table;
    TOptionsSheetSet first;
    first.Category = 2;
    first.Name = L"drive cleaner";
    table.Register(first);
    TOptionsSheetSet again = first;
    // A second set under the same category and name throws std::logic_error.
    EXPECT_THROW(table.Register(again), std::logic_error);
    again.Category = 3;
    // The same name under another category is accepted.
    EXPECT_NO_THROW(table.Register(again));
    EXPECT_EQ(table.All().size(), 2u);
    table.Unregister(again);
    table.Unregister(first);

    const std::size_t registered = Options_SheetSets().All().size();
    // Registering under category 9 and the name "programs" collides with the program's own set,
    // throws, and leaves the global table unchanged.
    EXPECT_THROW((TOptionsSheetRegistration<TOptionsSheets>(9, L"programs", 10, 0, 0)), std::logic_error);
    ASSERT_EQ(Options_SheetSets().All().size(), registered);
    std::set<int> categories;
    for (const TOptionsSheetSet* set : Options_SheetSets().All()) categories.insert(set->Category);
    // The registered sets cover every category from 1 to 9.
    EXPECT_EQ(categories, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The program's own set still builds its sheets.
    OptionsFixture fx;
    auto form = fx.Make();
    // Category 9's first sheet is still built by the program's own set.
    EXPECT_EQ(form->CategorySheets(9).front(), Named<TTabSheet>(*form, L"TabSheet_ZQ7Software"));
}

TEST(FormOptions, TheDriveCleanerTypeTreeShowsTheDefinitionsAndStoresTheirCheckStates) {
    // The test builds a type tree from a small dc.ini and checks how the dialog loads and saves
    // each type's check state.
    OptionsFixture fx;
    // The file defines two types, ID 5 and ID 31. Only ID 5 has Translate=1; its caption is the
    // translated message checked below.
    ASSERT_TRUE(zqtest::write_file(fx.data / L"dc.ini", "[ThisINI]\r\nMinVersion=10\r\n\r\n"
                                                        "[Temporary files]\r\nID=5\r\nTranslate=1\r\nDir1=C:\\T\r\nFilter1=*.*\r\n\r\n"
                                                        "[Own type]\r\nID=31\r\nDir1=C:\\O\r\nFilter1=*.*\r\n"));
    const std::wstring types = std::wstring(OPTIONS_KEY) + L"\\dc-types";
    // Type 31 is stored unchecked; type 5 has nothing stored and starts checked.
    ASSERT_TRUE(Reg_WriteInteger(HKEY_LOCAL_MACHINE, types, L"31", 0));
    auto form = fx.Make();
    TVirtualDrawTree& tree = *Named<TVirtualDrawTree>(*form, L"VirtualDrawTree_DC_Types");
    ASSERT_EQ(tree.RootNodeCount(), 2);
    const PVirtualNode first = tree.GetFirst(), second = tree.GetNextSibling(first);
    EXPECT_EQ(tree.CheckState(first), TCheckState::csCheckedNormal);
    EXPECT_EQ(tree.CheckState(second), TCheckState::csUncheckedNormal);
    EXPECT_EQ(DC_TypeCaption(**tree.GetNodeData<TTreeData_DC_Type*>(first)), MESSAGE_DC_FILTER_ID_5_BM8);

    // Toggling both types swaps their states, so the save stores 5 as 0 and 31 as 1.
    tree.ToggleCheck(first);
    tree.ToggleCheck(second);
    EXPECT_TRUE(form->SAVE_OPTIONS());
    EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, types, L"5"), 0);
    EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, types, L"31"), 1);
    auto again = fx.Make();
    // A fresh dialog shows type 5 unchecked, read back from the saved state.
    EXPECT_EQ(Named<TVirtualDrawTree>(*again, L"VirtualDrawTree_DC_Types")->CheckState(Named<TVirtualDrawTree>(*again, L"VirtualDrawTree_DC_Types")->GetFirst()),
              TCheckState::csUncheckedNormal);
}
