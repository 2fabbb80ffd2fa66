// The internet cleaner's sheets: one per browser, and the safe cookies.
#include "OptionsSheets.h"

#include "ProjectMessages.h"
#include "settings_InternetCleaner.h"
#include "text_helpers.h"

#include <algorithm>

using namespace zq::ui;
namespace ic_set = settings::internet_cleaner;

namespace {

// Sorts without regard to case by comparing upper-cased copies; std::sort is not stable, so two
// sites that differ only in case may come out in either order.
void SortSites(std::vector<std::wstring>& sites) {
    std::sort(sites.begin(), sites.end(),
              [](const std::wstring& a, const std::wstring& b) { return Text_Upper(a) < Text_Upper(b); });
}

// One check box of a browser sheet: the boolean setting it shows and saves, and its caption.
struct TBrowserBox {
    const zq::TSetting<bool>* Setting;
    const wchar_t* Caption;
};

class TInternetCleanerSheets : public TOptionsSheets {
    // The sheets' controls, named as designed.
    TTabSheet *TabSheet_IC1 = nullptr, *TabSheet_IC2 = nullptr, *TabSheet_IC3 = nullptr,
                      *TabSheet_IC4 = nullptr, *TabSheet_IC5 = nullptr, *TabSheet_IC6 = nullptr,
                      *TabSheet_IC7 = nullptr;
    THTMLabel *HTMLabel_IC_IE = nullptr, *HTMLabel_IC_Firefox = nullptr, *HTMLabel_IC_Chrome = nullptr,
                      *HTMLabel_IC_Opera = nullptr, *HTMLabel_IC_Safari = nullptr, *HTMLabel_Edge = nullptr;
    // Every per-browser and multi-user box, saved under its own name.
    std::vector<TCheckBox*> InternetCleanerBoxes;
    TCheckBox *CheckBox_IC_Firefox_Warning = nullptr, *CheckBox_IC_Opera_Warning = nullptr,
                      *CheckBox_IC_Chrome_Warning = nullptr, *CheckBox_IC_Safari_Warning = nullptr,
                      *CheckBox_IC_Edge_Warning = nullptr;
    TCheckBox* CheckBox_KeepCookies_ZQ6 = nullptr;
    TListBox* ListBox_Cookies = nullptr;
    TEdit* Edit_Cookie = nullptr;
    TVurnButton *Button_AddCookie = nullptr, *Button_DeleteSelectedCookies = nullptr;


public:
    // Each browser sheet is built from the table below, in the order IE, Firefox, Chrome, Opera,
    // Edge, Safari. InternetCleanerBoxes and boxSettings_ fill in that same order (5 + 7 + 5 + 6 +
    // 5 + 4 = 32 boxes), and warnings_ fills in it as well, leaving out IE, which has no warning
    // box.
    explicit TInternetCleanerSheets(TOptionsDialog& form) : TOptionsSheets(form) {
        TOptionsDialog& f = Form();
        const wchar_t* kCache = L"Zwischenspeicher";
        const wchar_t* kAllUsers = L"Profile aller Benutzer";
        struct BrowserSheet {
            TTabSheet** Sheet;
            const wchar_t* SheetName;
            const wchar_t* Caption;
            THTMLabel** Label;
            const wchar_t* LabelName;
            std::vector<TBrowserBox> Boxes;
            TCheckBox** Warning;
            const wchar_t* WarningName;
            const zq::TSetting<bool>* HideWarning;
        };
        const BrowserSheet browsers[] = {
            {&TabSheet_IC1, L"TabSheet_IC1", L"Internet Explorer", &HTMLabel_IC_IE, L"HTMLabel_IC_IE",
             {{&ic_set::IE_Cache, kCache}, {&ic_set::IE_Cookies, L"Cookies"}, {&ic_set::IE_History, L"Verlauf"},
              {&ic_set::IE_TypedURLs, L"Eingegebene Adressen"}, {&ic_set::IE_FormData, L"Formulardaten"}},
             nullptr, nullptr, nullptr},
            {&TabSheet_IC3, L"TabSheet_IC3", L"Firefox", &HTMLabel_IC_Firefox, L"HTMLabel_IC_Firefox",
             {{&ic_set::FireFox_Cache, kCache}, {&ic_set::FireFox_Cookies, L"Cookies"}, {&ic_set::FireFox_History, L"Verlauf"},
              {&ic_set::FireFox_DownloadHistory, L"Download-Verlauf"}, {&ic_set::FireFox_FormData, L"Formulardaten"},
              {&ic_set::FireFox_Session, L"Sitzung"}, {&ic_set::FireFox_MultiUser, kAllUsers}},
             &CheckBox_IC_Firefox_Warning, L"CheckBox_IC_Firefox_Warning", &ic_set::HideWarningFireFox},
            {&TabSheet_IC4, L"TabSheet_IC4", L"Chrome", &HTMLabel_IC_Chrome, L"HTMLabel_IC_Chrome",
             {{&ic_set::Chrome_Cache, kCache}, {&ic_set::Chrome_Cookies, L"Cookies"},
              {&ic_set::Chrome_History, L"Verlauf und mehr"}, {&ic_set::Chrome_Other, L"Sonstiges"},
              {&ic_set::Chrome_MultiUser, kAllUsers}},
             &CheckBox_IC_Chrome_Warning, L"CheckBox_IC_Chrome_Warning", &ic_set::HideWarningChrome},
            {&TabSheet_IC5, L"TabSheet_IC5", L"Opera", &HTMLabel_IC_Opera, L"HTMLabel_IC_Opera",
             {{&ic_set::Opera_Cache, kCache}, {&ic_set::Opera_Cookies, L"Cookies"}, {&ic_set::Opera_History, L"Verlauf"},
              {&ic_set::Opera_Icons, L"Symbole"}, {&ic_set::Opera_DownloadHistory, L"Download-Verlauf"},
              {&ic_set::Opera_MultiUser, kAllUsers}},
             &CheckBox_IC_Opera_Warning, L"CheckBox_IC_Opera_Warning", &ic_set::HideWarningOpera},
            {&TabSheet_IC7, L"TabSheet_IC7", L"Edge", &HTMLabel_Edge, L"HTMLabel_Edge",
             {{&ic_set::Edge_Cache, kCache}, {&ic_set::Edge_Cookies, L"Cookies"}, {&ic_set::Edge_History, L"Verlauf"},
              {&ic_set::Edge_Other, L"Sonstiges"}, {&ic_set::Edge_MultiUser, kAllUsers}},
             &CheckBox_IC_Edge_Warning, L"CheckBox_IC_Edge_Warning", &ic_set::HideWarningEdge},
            {&TabSheet_IC6, L"TabSheet_IC6", L"Safari", &HTMLabel_IC_Safari, L"HTMLabel_IC_Safari",
             {{&ic_set::Safari_Cache, kCache}, {&ic_set::Safari_Cookies, L"Cookies"}, {&ic_set::Safari_History, L"Verlauf"},
              {&ic_set::Safari_FormData, L"Formulardaten"}},
             &CheckBox_IC_Safari_Warning, L"CheckBox_IC_Safari_Warning", &ic_set::HideWarningSafari},
        };
        for (const BrowserSheet& b : browsers) {
            TTabSheet& s = Sheet(*b.Sheet, b.SheetName, b.Caption);
            THTMLabel& l = f.Make<THTMLabel>();
            l.Name = b.LabelName;
            l.SetParent(&s);
            // The description label sits above the boxes; Translated() fills in its text.
            l.SetBounds(20, 12, kOptionsListWidth, 40);
            *b.Label = &l;
            // Boxes start at 60 and step 24 down. For example, Firefox's seven boxes lie at 60 to
            // 204, so its warning box goes at 60 + 7 * 24 + 12 = 240.
            int top = 60;
            for (const TBrowserBox& box : b.Boxes) {
                TCheckBox* made = nullptr;
                // Check fills in made with the new box, which is then recorded alongside its
                // setting.
                Check(s, made, *box.Setting, box.Caption, 20, top, 400);
                InternetCleanerBoxes.push_back(made);
                // Kept parallel to InternetCleanerBoxes: Load and Save pair box i with setting i,
                // so both pushes must always happen together.
                boxSettings_.push_back(box.Setting);
                top += 24;
            }
            // The box shows the warning; the store keeps whether it is hidden.
            if (b.Warning) {
                // The box's initial state is the inverse of the hide setting's default, because a
                // ticked box means the warning is shown.
                Check(s, *b.Warning, b.WarningName, L"Warnen, wenn der Browser noch geöffnet ist",
                      !b.HideWarning->Default, 20, top + 12, 400);
                // The trailing true passed to Read and Store for these pairs is what makes them
                // handle the setting inverted.
                warnings_.push_back({*b.Warning, b.HideWarning});
            }
        }
        // The hidden box is kept: its value is still stored.
        InternetCleanerBoxes[4]->SetVisible(false);

        TTabSheet& cookies = Sheet(TabSheet_IC2, L"TabSheet_IC2", L"Sichere Cookies");
        Check(cookies, CheckBox_KeepCookies_ZQ6, ic_set::KeepCookies, L"Cookies dieser Seiten nie löschen:", 20, 16);
        ListBox(cookies, ListBox_Cookies, L"ListBox_Cookies", 20, 44, kOptionsListWidth, 336);
        TEnterEdit* cookieEdit = nullptr;
        // A TEnterEdit is created so that the Enter key can add a site; the member keeps it only
        // as a TEdit.
        EditBox(cookies, cookieEdit, L"Edit_Cookie", 20, 392, 260);
        Edit_Cookie = cookieEdit;
        Button(cookies, Button_AddCookie, L"Button_AddCookie", L"Hinzufügen", 290, 390, 120);
        Button(cookies, Button_DeleteSelectedCookies, L"Button_DeleteSelectedCookies", L"Entfernen", 420, 390, 120);
        // Trims the typed text and ignores it when empty or already listed. The duplicate test is
        // an exact comparison, so two entries that differ only in case are both kept. The edit box
        // is not cleared after adding.
        auto addCookie = [this](Component*) {
            const std::wstring site = Text_Trim(Edit_Cookie->Text());
            std::vector<std::wstring> items = ListBox_Cookies->Items;
            if (site.empty() || std::find(items.begin(), items.end(), site) != items.end()) return;
            items.push_back(site);
            SortSites(items);
            ListBox_Cookies->SetItems(items);
        };
        // The Enter key and the button share the same handler.
        cookieEdit->OnEnter = addCookie;
        Button_AddCookie->OnClick = addCookie;
        Button_DeleteSelectedCookies->OnClick = [this](Component*) {
            // Only the item at ItemIndex is removed; when nothing is selected (index below 0),
            // nothing happens.
            int i = ListBox_Cookies->ItemIndex();
            if (i < 0) return;
            std::vector<std::wstring> items = ListBox_Cookies->Items;
            items.erase(items.begin() + i);
            ListBox_Cookies->SetItems(items);
        };
    }

    // The browser descriptions are composed from messages, the browser's name for "%1".
    void Translated() override {
        // Three texts, each extending the one before: general, general plus "must be closed", and
        // that plus "no safe cookies".
        const std::wstring general = MESSAGE_IC_OPTIONS_BROWSERDESC_GENERAL;
        const std::wstring closed = general + L" " + MESSAGE_IC_OPTIONS_BROWSERDESC_ADD_MUSTBECLOSED;
        const std::wstring noCookies = closed + L" " + MESSAGE_IC_OPTIONS_BROWSERDESC_ADD_NOSAFECOOKIES;
        auto describe = [](THTMLabel* label, const std::wstring& text, const std::wstring& browser) {
            // %1 is replaced without regard to case.
            label->SetHTMLText({Text_ReplaceNoCase(text, L"%1", browser)});
        };
        // Edge, Opera and Safari get all three parts; Chrome and Firefox get the general and
        // closed parts; IE gets only the general text.
        describe(HTMLabel_Edge, noCookies, MESSAGE_IC_FILTER_BROWSER6);
        describe(HTMLabel_IC_Opera, noCookies, MESSAGE_IC_FILTER_BROWSER3);
        describe(HTMLabel_IC_Safari, noCookies, MESSAGE_IC_FILTER_BROWSER5);
        describe(HTMLabel_IC_Chrome, closed, MESSAGE_IC_FILTER_BROWSER4);
        describe(HTMLabel_IC_Firefox, closed, MESSAGE_IC_FILTER_BROWSER2);
        describe(HTMLabel_IC_IE, general, MESSAGE_IC_FILTER_BROWSER1);
    }

    void Load() override {
        TOptionsDialog& f = Form();
        // Relies on the constructor's parallel order of boxes and settings.
        for (std::size_t i = 0; i < boxSettings_.size(); ++i) Read(*InternetCleanerBoxes[i], *boxSettings_[i]);
        for (const auto& [box, hide] : warnings_) Read(*box, *hide, true);
        Read(*CheckBox_KeepCookies_ZQ6, ic_set::KeepCookies);
        ::CreateDirectoryW(f.DataFolder.c_str(), nullptr);
        // The safe cookies live in a text file in the data folder rather than in the settings
        // store, and they are shown sorted.
        std::vector<std::wstring> cookies = Options_ReadLines(f.DataFolder + L"\\SafeCookies.txt");
        SortSites(cookies);
        ListBox_Cookies->SetItems(cookies);
    }

    void Save() override {
        TOptionsDialog& f = Form();
        for (std::size_t i = 0; i < boxSettings_.size(); ++i)
            Store(*InternetCleanerBoxes[i], *boxSettings_[i], InternetCleanerBoxes[i]->Name);
        // Warning boxes are stored inverted, under the name of the hide setting.
        for (const auto& [box, hide] : warnings_) Store(*box, *hide, hide->Name, true);
        Store(*CheckBox_KeepCookies_ZQ6, ic_set::KeepCookies, CheckBox_KeepCookies_ZQ6->Caption());
        ::CreateDirectoryW(f.DataFolder.c_str(), nullptr);
        // The result of the write is handed to the dialog together with the file name.
        f.Stored(Options_WriteLines(f.DataFolder + L"\\SafeCookies.txt", ListBox_Cookies->Items), L"SafeCookies.txt");
    }

private:
    // The setting of each of InternetCleanerBoxes, in its order.
    std::vector<const zq::TSetting<bool>*> boxSettings_;
    // The warning boxes in the order Firefox, Chrome, Opera, Edge, Safari, with the inverted setting.
    std::vector<std::pair<TCheckBox*, const zq::TSetting<bool>*>> warnings_;
};

const TOptionsSheetRegistration<TInternetCleanerSheets> internetCleanerRegistration(
    4, L"internet cleaner", /*tab*/ 10, /*load*/ 60, /*save*/ 50);

} // namespace
