// The general sheets: skin, language and password; backups; start page and the rest.
#include "OptionsSheets.h"

#include "FormOptions.h"

#include "FormPASSWORD.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "SprachenHilfe.h"
#include "SprachenHilfeMenu.h"
#include "qrvnet.h"
#include "global.h"
#include "settings_General.h"
#include "text_helpers.h"
#include "Unit1.h"  // the run's internet library
#include "vurn_apptools2.h"

using namespace zq::ui;
namespace general_set = settings::general;

namespace {

// Builds the skin, language and password tabs. Skin and language choices are written on Save,
// while the password buttons act at once through the password functions.
class TAppearanceSheets : public TOptionsSheets {
public:
    explicit TAppearanceSheets(TOptionsDialog& form) : TOptionsSheets(form) {
        TForm_Options& f = Options_Dialog(Form());
        TTabSheet& skin = Sheet(f.TabSheet_SKIN, L"TabSheet_SKIN", L"Skin");
        Label(skin, L"Label_Skins", L"Wählen Sie das Aussehen der Software:", 20, 16);
        ListBox(skin, f.ListBox_Skins, L"ListBox_Skins", 20, 40, kOptionsListWidth, 300);
        f.ListBox_Skins->ItemHeight = 80;
        // Skin items are owner-drawn, each 80 pixels high, by Skin_DrawListItem.
        f.ListBox_Skins->OnDrawItem = [](TListBox& list, int index, HDC dc, const RECT& rect, bool) {
            Skin_DrawListItem(list, index, dc, rect);
        };

        TTabSheet& lang = Sheet(f.TabSheet_LANG, L"TabSheet_LANG", L"Sprache");
        Label(lang, L"Label_Language", L"Wählen Sie die Sprache der Software:", 20, 16);
        // The language file's index rides along as the items' last sub-item without a column:
        // it is the list's own bookkeeping, nothing a user reads.
        ListView(lang, f.ListView_Options_Language, L"ListView_Options_Language", 20, 40, kOptionsListWidth, 300,
                 {{L"Sprache", 260}, {L"Übersetzer", 260}});
        // The flags come from ImageList_Languages, which FillLanguages refills together with the
        // items.
        f.ListView_Options_Language->SmallImages = &f.ImageList_Languages;
        f.ListView_Options_Language->HighlightSelectionAlways = true;
        // The label is styled as a link, in blue and underlined with a hand cursor; a click opens
        // the translation target.
        f.Label_Translate = &Label(lang, L"Label_Translate",
                                   L"Möchten Sie die Software in Ihre Sprache übersetzen? Hier erfahren Sie mehr.", 20,
                                   352);
        f.Label_Translate->FontRef().Color = RGB(0, 102, 204);
        f.Label_Translate->FontRef().Underline = true;
        f.Label_Translate->Cursor = IDC_HAND;
        f.Label_Translate->OnClick = [](Component*) { OpenLinkTarget(L"translation"); };

        TTabSheet& pass = Sheet(f.TabSheet_PASSWORD, L"TabSheet_PASSWORD", L"Kennwort");
        Label(pass, L"Label_PassInfo", L"Mit einem Kennwort fragt die Software bei jedem Start danach.", 20, 16);
        Label(pass, L"Label_Pass1", L"Kennwort:", 20, 52, 160);
        Label(pass, L"Label_Pass2", L"Wiederholung:", 20, 84, 160);
        EditBox(pass, f.Edit_Pass1, L"Edit_Pass1", 190, 48, 220);
        EditBox(pass, f.Edit_Pass2, L"Edit_Pass2", 190, 80, 220);
        Button(pass, f.Button_PassSet, L"Button_PassSet", L"Kennwort setzen", 190, 120, 150);
        Button(pass, f.Button_PassDelete, L"Button_PassDelete", L"Kennwort entfernen", 350, 120, 150);
        // Shared by both password buttons. It clears the edits when the result asks, sets whether
        // removing is possible, and shows the message as a warning or as information.
        auto showSheetResult = [&f](const TPasswordSheetResult& r) {
            if (r.ClearEdits) {
                f.Edit_Pass1->SetText(L"");
                f.Edit_Pass2->SetText(L"");
            }
            f.Button_PassDelete->SetEnabled(r.DeleteEnabled);
            (r.Warning ? f.ShowWarning : f.ShowInfo)(r.Message);
        };
        f.Button_PassSet->OnClick = [&f, showSheetResult](Component*) {
            showSheetResult(Password_SheetSet(f.Edit_Pass1->Text(), f.Edit_Pass2->Text()));
        };
        f.Button_PassDelete->OnClick = [&f, showSheetResult](Component*) {
            showSheetResult(Password_SheetDelete(f.Edit_Pass1->Text()));
        };
    }

    // Rebuilds the language list, and with it runningLanguageItem_.
    void Translated() override { FillLanguages(); }

    void Load() override {
        TForm_Options& f = Options_Dialog(Form());
        // The skin list is refilled on each load.
        FillSkinList(*f.ListBox_Skins);
        MarkChosenLanguage();
        // The stored password is never shown.
        f.Edit_Pass1->SetText(L"");
        f.Edit_Pass2->SetText(L"");
        // Removing is offered only when Password_SheetDeleteEnabled allows it.
        f.Button_PassDelete->SetEnabled(Password_SheetDeleteEnabled());
    }

    void Save() override {
        TForm_Options& f = Options_Dialog(Form());
        // No skin is saved when none is selected.
        if (f.ListBox_Skins->ItemIndex() >= 0) Skin_SaveChoice(*f.ListBox_Skins);
        // Only a changed mark is a pick: the running language is no choice for the next start.
        if (int lang = f.ListView_Options_Language->ItemIndex(); lang >= 0 && lang != markedLanguageItem_)
            if (int index = LanguageIndex(lang); index >= 0)
                Lang_SetForcedLanguage(g_LangFiles[std::size_t(index)].BaseName);
    }

private:
    // The index into the language files that the list's item carries; -1 when it is none.
    int LanguageIndex(int item) const {
        // The file index sits at SubItems[1]. A missing sub-item, text that is not a number, or an
        // index outside g_LangFiles all give -1, e.g. the "-1" that FillLanguages writes for a
        // menu item without a file.
        const auto& sub = Options_Dialog(Form()).ListView_Options_Language->Item(item).SubItems;
        int32_t index = -1;
        if (sub.size() > 1 && Text_ToInt32(sub[1], index) && index >= 0 && index < int(g_LangFiles.size()))
            return index;
        return -1;
    }

    // Refills the list from the language menu. Each menu item's HelpContext minus one indexes
    // g_LangFiles, and the translator's name is read from that file.
    void FillLanguages() {
        TForm_Options& f = Options_Dialog(Form());
        f.ListView_Options_Language->Clear();
        f.ImageList_Languages.Clear();
        TLangMenuParent parent;
        Lang_BuildLanguageMenu(parent, f.ImageList_Languages);
        const std::wstring folder = App_TranslationFolder();
        for (const TLangMenuItem& m : parent.Items) {
            const int index = m.HelpContext - 1;
            std::wstring translator;
            // Menu items without a file in range keep an empty translator and still carry their
            // index, which LanguageIndex then rejects.
            if (index >= 0 && index < int(g_LangFiles.size())) {
                TLang lang;
                // A file in an encoding the format does not allow is named as such, never
                // shown as a language without a translator.
                translator = lang.Load_Translation(folder + L"\\" + g_LangFiles[std::size_t(index)].BaseName +
                                                       L".vlang3",
                                                   folder + L"\\index.txt")
                                 ? lang.Get_StringW(L"MESSAGES", L"MESSAGE_TRANSLATOR_NAME")
                                 : std::wstring(MESSAGE_OPTIONS_LANGUAGE_NOTLOADABLE);
            }
            // The count before Add is the index the new item gets, e.g. a checked third item gives
            // 2.
            if (m.Checked) runningLanguageItem_ = f.ListView_Options_Language->Count();
            TListItem& item = f.ListView_Options_Language->Add(m.Caption, m.ImageIndex);
            item.SubItems = {translator, std::to_wstring(index)};
        }
        f.ListView_Options_Language->Refresh();
    }

    void MarkChosenLanguage() {
        TForm_Options& f = Options_Dialog(Form());
        // The language picked for the next start when there is one, else the running one.
        int mark = runningLanguageItem_;
        // With no forced language the loop does not run. Otherwise, the last item whose file name
        // matches it in any case becomes the mark.
        const std::wstring forced = Lang_ForcedLanguage();
        for (int i = 0; i < f.ListView_Options_Language->Count() && !forced.empty(); ++i)
            if (int index = LanguageIndex(i);
                index >= 0 && Text_CompareOrdinalNoCase(g_LangFiles[std::size_t(index)].BaseName, forced) == 0)
                mark = i;
        f.ListView_Options_Language->SetItemIndex(mark);
        // Read back from the list rather than copied from mark, so Save compares against the
        // selection the list really took.
        markedLanguageItem_ = f.ListView_Options_Language->ItemIndex();
    }

    // The list's item of the running language, and the item marked when the dialog opened.
    int runningLanguageItem_ = -1;
    int markedLanguageItem_ = -1;
};

// Four radios choose when backups are deleted, in the order 30, 14, 7 days and never. Group
// returns them in that order, and BackupsAutoDelete is read and stored through it. Three boxes
// hold the other backup settings.
class TBackupSheets : public TOptionsSheets {
public:
    explicit TBackupSheets(TOptionsDialog& form) : TOptionsSheets(form) {
        TForm_Options& f = Options_Dialog(Form());
        TTabSheet& s = Sheet(f.TabSheet_Backups, L"TabSheet_Backups", L"Sicherungen");
        Label(s, L"Label_Backups_AutoDelete", L"Sicherungen automatisch löschen:", 20, 16);
        Radio(s, f.RadioButton_Backups_AutoDelete_30, L"RadioButton_Backups_AutoDelete_30", L"nach 30 Tagen", true,
              36, 40);
        Radio(s, f.RadioButton_Backups_AutoDelete_14, L"RadioButton_Backups_AutoDelete_14", L"nach 14 Tagen", false,
              36, 64);
        Radio(s, f.RadioButton_Backups_AutoDelete_7, L"RadioButton_Backups_AutoDelete_7", L"nach 7 Tagen", false, 36,
              88);
        Radio(s, f.RadioButton_Backups_AutoDelete_Never, L"RadioButton_Backups_AutoDelete_Never", L"nie", false, 36,
              112);
        Check(s, f.CheckBox_Backups_Ask_Before_AutoDelete, general_set::BackupsAskBeforeAutoDelete,
              L"Vor dem automatischen Löschen nachfragen", 20, 148);
        Check(s, f.CheckBox_Backups_UseRecycleBin, general_set::BackupsUseRecycleBin,
              L"Sicherungen in den Papierkorb verschieben", 20, 172);
        Check(s, f.CheckBox_Backups_DeleteAfterSuccessfullRestore, general_set::BackupsDeleteAfterRestore,
              L"Sicherung nach erfolgreicher Wiederherstellung löschen", 20, 196);
    }

    void Load() override {
        TForm_Options& f = Options_Dialog(Form());
        Read(Group(), general_set::BackupsAutoDelete);
        Read(*f.CheckBox_Backups_Ask_Before_AutoDelete, general_set::BackupsAskBeforeAutoDelete);
        Read(*f.CheckBox_Backups_UseRecycleBin, general_set::BackupsUseRecycleBin);
        Read(*f.CheckBox_Backups_DeleteAfterSuccessfullRestore, general_set::BackupsDeleteAfterRestore);
    }

    void Save() override {
        TForm_Options& f = Options_Dialog(Form());
        // The group is stored with the tab's caption as its label, and each box with its own
        // caption.
        Store(Group(), general_set::BackupsAutoDelete, f.TabSheet_Backups->Caption());
        for (auto [box, setting] : {std::pair{f.CheckBox_Backups_Ask_Before_AutoDelete, &general_set::BackupsAskBeforeAutoDelete},
                                    std::pair{f.CheckBox_Backups_UseRecycleBin, &general_set::BackupsUseRecycleBin},
                                    std::pair{f.CheckBox_Backups_DeleteAfterSuccessfullRestore,
                                              &general_set::BackupsDeleteAfterRestore}})
            Store(*box, *setting, box->Caption());
    }

private:
    std::vector<TRadioButton*> Group() const {
        TForm_Options& f = Options_Dialog(Form());
        return {f.RadioButton_Backups_AutoDelete_30, f.RadioButton_Backups_AutoDelete_14,
                f.RadioButton_Backups_AutoDelete_7, f.RadioButton_Backups_AutoDelete_Never};
    }
};

// Builds the start page and the other tab. Six radios choose the start page, and on Save the
// context menu box is also applied to Explorer.
class TStartSheets : public TOptionsSheets {
public:
    explicit TStartSheets(TOptionsDialog& form) : TOptionsSheets(form) {
        TForm_Options& f = Options_Dialog(Form());
        TTabSheet& start = Sheet(f.TabSheet_ZQ7Startpage, L"TabSheet_ZQ7Startpage", L"Startseite");
        Label(start, L"Label_Startpage", L"Beim Start der Software anzeigen:", 20, 16);
        const wchar_t* captions[] = {L"Übersicht", L"Programme", L"Browser-Erweiterungen",
                                     L"Windows-Apps", L"Snapshots", L"Werkzeuge"};
        // The radios fill slots 1 to 6 of RadioButton_Startpage, 24 pixels apart from y 40 to 160.
        // Slot 0 is not filled here, and the first radio starts checked.
        for (int i = 1; i <= 6; ++i) {
            const std::wstring name = L"RadioButton_Startpage" + std::to_wstring(i);
            Radio(start, f.RadioButton_Startpage[std::size_t(i)], name.c_str(), captions[i - 1], i == 1, 36,
                  16 + 24 * i);
        }

        TTabSheet& other = Sheet(f.TabSheet_OTHER, L"TabSheet_OTHER", L"Sonstiges");
        Check(other, f.CheckBox_Contextmenu, general_set::ExplorerContextMenu,
              L"Eintrag \"Installieren mit Quorvane Tidewell\" im Kontextmenü des Explorers", 20, 16);
        Button(other, f.Button_ConfigChannels, L"Button_ConfigChannels", L"Info-Kanäle einstellen", 20, 52, 200);
        f.Button_ConfigChannels->OnClick = [&f](Component*) {
            // The channel setup runs only when the internet library provides it.
            if (QrvNet().StartInfoChannelsConfig) QrvNet().StartInfoChannelsConfig(f.HandleIfCreated());
        };
    }

    void Load() override {
        Read(*Options_Dialog(Form()).CheckBox_Contextmenu, general_set::ExplorerContextMenu);
        Read(Group(), general_set::StartPage);
    }

    void Save() override {
        TForm_Options& f = Options_Dialog(Form());
        Store(*f.CheckBox_Contextmenu, general_set::ExplorerContextMenu, f.CheckBox_Contextmenu->Caption());
        Store(Group(), general_set::StartPage, f.TabSheet_ZQ7Startpage->Caption());
        // After the box is stored, the Explorer entries are changed to match it when the form
        // provides the function; the result is reported under the box's caption.
        if (f.ApplyExplorerVerbs)
            f.Stored(f.ApplyExplorerVerbs(f.CheckBox_Contextmenu->Checked()), f.CheckBox_Contextmenu->Caption());
    }

private:
    std::vector<TRadioButton*> Group() const {
        const auto& b = Options_Dialog(Form()).RadioButton_Startpage;
        // Drops slot 0, so the group starts at the first radio and its positions follow the start
        // pages in order.
        return std::vector<TRadioButton*>(b.begin() + 1, b.end());
    }
};

// Loaded and stored in the order the stores have always been read and written.
const TOptionsSheetRegistration<TAppearanceSheets> appearance(1, L"appearance", /*tab*/ 10, /*load*/ 30, /*save*/ 10);
const TOptionsSheetRegistration<TBackupSheets> backups(1, L"backups", /*tab*/ 20, /*load*/ 80, /*save*/ 80);
const TOptionsSheetRegistration<TStartSheets> start(1, L"start", /*tab*/ 30, /*load*/ 110, /*save*/ 110);

} // namespace
