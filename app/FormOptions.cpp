// The options dialog: nine categories of sheets behind a navigation column, every setting
// stored by control name (SaveControlsToRegistry), lists in the program folder's "data"
// and the watching programs' lists in options.ini.
#include "FormOptions.h"

#include "FormPASSWORD.h"
#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SaveControlsToRegistry.h"
#include "Unit1.h"
#include "SkinAll.h"
#include "SprachenHilfe.h"
#include "SprachenHilfeMenu.h"
#include "contextmenusupport.h"
#include "global.h"
#include "qrvnet.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "vurn_BrowseForFolder.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>

using namespace zq::ui;

namespace {

constexpr int kClientWidth = 920;
constexpr int kClientHeight = 600;
constexpr int kNaviWidth = 214;
constexpr int kPagesLeft = 228;
constexpr int kPagesTop = 46;
constexpr int kPagesWidth = kClientWidth - kPagesLeft - 12;
constexpr int kPagesHeight = 496;

constexpr wchar_t kRefusedFilter[] = L"This would delete all files. Too dangerous - will not add this filter.";

std::wstring ReplaceAllNoCase(std::wstring text, const std::wstring& what, const std::wstring& with) {
    std::wstring upper = Text_Upper(text);
    const std::wstring key = Text_Upper(what);
    for (std::size_t at = upper.find(key); at != std::wstring::npos; at = upper.find(key, at + with.size())) {
        text.replace(at, what.size(), with);
        upper.replace(at, what.size(), Text_Upper(with));
    }
    return text;
}

// The lists of "data" are plain lines in the system's ANSI code page.
std::vector<std::wstring> ReadLines(const std::wstring& file) {
    std::vector<std::wstring> lines;
    if (!File_Exists(file) || !Lang_ReadTextLines(file, lines)) return {};
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::wstring& l) { return l.empty(); }),
                lines.end());
    return lines;
}

// Written through a temporary file that replaces the old one, so a failed write never
// leaves the user without the list.
bool WriteLines(const std::wstring& file, const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& l : lines) text += l + L"\r\n";
    const std::string bytes = Text_ToAnsiCodePage(text);
    return File_WriteReplacing(file, bytes.data(), bytes.size());
}

std::vector<std::wstring> ListItems(const TListBox& list) { return list.Items; }

std::wstring DriveDisplayName(wchar_t letter) {
    const std::wstring root = std::wstring(1, letter) + L":\\";
    // Drives without media must not ask the user to insert one.
    const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    SHFILEINFOW info{};
    std::wstring name;
    if (::SHGetFileInfoW(root.c_str(), 0, &info, sizeof(info), SHGFI_DISPLAYNAME)) name = info.szDisplayName;
    ::SetErrorMode(oldMode);
    if (auto cut = name.find(L'('); cut != std::wstring::npos) name.resize(cut);
    return Text_Trim(name);
}

std::wstring GigabyteText(int64_t bytes) {
    wchar_t number[32];
    std::swprintf(number, 32, L"%.1f", static_cast<double>(bytes) / 1073741824.0);
    wchar_t formatted[64];
    NUMBERFMTW fmt{};
    wchar_t decimal[4] = L".", thousand[4] = L",";
    ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 4);
    ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousand, 4);
    fmt.NumDigits = 1;
    fmt.Grouping = 3;
    fmt.lpDecimalSep = decimal;
    fmt.lpThousandSep = thousand;
    fmt.NegativeOrder = 1;
    if (::GetNumberFormatW(LOCALE_USER_DEFAULT, 0, number, &fmt, formatted, 64) > 0) return formatted + std::wstring(L" GB");
    return number + std::wstring(L" GB");
}

} // namespace

// ---------------------------------------------------------------- options.ini

// The lists show what the watching programs will use: the file's values, or the built-in
// ones while there is no usable file.
bool WatchOptions_ReadFromIni(TWatchOptions& options) {
    GuardOptionDefaults();
    Guard_ReadOptionsIni();
    options = GuardOptions;
    return true;
}

bool WatchOptions_WriteToIni(const TWatchOptions& options) {
    GuardOptions = options;
    return WriteGuardOptionsIni();
}

// ---------------------------------------------------------------- creation

TForm_Options::TForm_Options() {
    Name = L"Form_Options";
    OptionsKey = OPTIONS_KEY;
    DataFolder = App_System().ProgramFolder + L"\\data";
    SetCaption(L"Optionen");
    Tag = 1;
    SetColor(clWhite);
    SetClientSize(kClientWidth, kClientHeight);
    Form_CenterOnScreen(*this);

    ApplyExplorerVerbs = [](bool on) {
        if (!on) return Shell_RemoveVerbs();
        ContextMenu_Caption = MESSAGE_ZQ7_EXPLORERCONTEXTMENU;
        return Shell_AddVerbs();
    };
    AskYesOrNo = [](const std::wstring& html, int defaultAnswer) {
        bool remember = false;
        TPicture icon;
        Stripe().CopyToPicture(64, icon, 2, false, 1.0f);
        return Msg_AskYesNo(&icon, html, g_ApplicationTitle, defaultAnswer, remember, false, L"");
    };
    auto okBox = [](int stripe) {
        return [stripe](const std::wstring& html) {
            bool remember = false;
            TPicture icon;
            Stripe().CopyToPicture(64, icon, stripe, false, 1.0f);
            Msg_ShowOkMessage(&icon, html, g_ApplicationTitle, remember, false, L"");
        };
    };
    ShowInfo = okBox(3);
    ShowWarning = okBox(4);

    BuildControls();
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);

    // The browser descriptions are composed from messages, the browser's name for "%1".
    const std::wstring general = MESSAGE_IC_OPTIONS_BROWSERDESC_GENERAL;
    const std::wstring closed = general + L" " + MESSAGE_IC_OPTIONS_BROWSERDESC_ADD_MUSTBECLOSED;
    const std::wstring noCookies = closed + L" " + MESSAGE_IC_OPTIONS_BROWSERDESC_ADD_NOSAFECOOKIES;
    auto describe = [](THTMLabel* label, const std::wstring& text, const std::wstring& browser) {
        label->SetHTMLText({ReplaceAllNoCase(text, L"%1", browser)});
    };
    describe(HTMLabel_Edge, noCookies, MESSAGE_IC_FILTER_BROWSER6);
    describe(HTMLabel_IC_Opera, noCookies, MESSAGE_IC_FILTER_BROWSER3);
    describe(HTMLabel_IC_Safari, noCookies, MESSAGE_IC_FILTER_BROWSER5);
    describe(HTMLabel_IC_Chrome, closed, MESSAGE_IC_FILTER_BROWSER4);
    describe(HTMLabel_IC_Firefox, closed, MESSAGE_IC_FILTER_BROWSER2);
    describe(HTMLabel_IC_IE, general, MESSAGE_IC_FILTER_BROWSER1);

    BuildNavigation();
    FillDrives();
    FillLanguages();
    SelectCategory(1);
    LOAD_OPTIONS(false);
}

DWORD TForm_Options::WindowStyle() const {
    return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
}

void TForm_Options::BuildControls() {
    Image_Navi_Back = &Make<TImage>();
    Image_Navi_Back->Name = L"Image_Navi_Back";
    Image_Navi_Back->SetParent(this);
    Image_Navi_Back->SetBounds(0, 0, kNaviWidth, kClientHeight);
    Image_Navi_Back->Stretch = true;

    AdvOfficeTabSet1 = &Make<TTabSet>();
    AdvOfficeTabSet1->Name = L"AdvOfficeTabSet1";
    AdvOfficeTabSet1->SetParent(this);
    AdvOfficeTabSet1->SetBounds(kPagesLeft, 12, kPagesWidth, 30);
    AdvOfficeTabSet1->SetColor(clWhite);
    AdvOfficeTabSet1->OnChange = [this](Component*) {
        int i = AdvOfficeTabSet1->TabIndex();
        if (i < 0 || i >= int(AdvOfficeTabSet1->Tabs.size())) return;
        PageControl1->SetActivePage(PageControl1->Pages(AdvOfficeTabSet1->Tabs[std::size_t(i)].ImageIndex));
    };
    Shape_Tabs = &Make<TShape>();
    Shape_Tabs->Name = L"Shape_Tabs";
    Shape_Tabs->SetParent(this);
    Shape_Tabs->SetBounds(kPagesLeft, 42, kPagesWidth, 2);
    Shape_Tabs->BrushColor = RGB(247, 164, 11);
    Shape_Tabs->PenColor = RGB(247, 164, 11);

    PageControl1 = &Make<TPageControl>();
    PageControl1->Name = L"PageControl1";
    PageControl1->SetParent(this);
    PageControl1->ShowTabs = false;
    PageControl1->SetBounds(kPagesLeft, kPagesTop + 1, kPagesWidth, kPagesHeight);
    PageControl1->SetColor(clWhite);

    auto button = [this](WinControl* parent, TVurnButton*& b, const wchar_t* name, const wchar_t* caption, int left,
                         int top, int width = 130) {
        b = &Make<TVurnButton>();
        b->Name = name;
        b->Tag = 1;
        b->SetParent(parent);
        b->AutoWidth = false;
        b->SetBounds(left, top, width, 27);
        b->SetCaption(caption);
        b->SetColor(clWhite);
    };
    button(this, VurnButton_Ok, L"VurnButton_Ok", L"OK", kClientWidth - 12 - 110, 558, 110);
    button(this, VurnButton_Reset, L"VurnButton_Reset", L"Zurücksetzen", kPagesLeft, 558, 140);
    VurnButton_Ok->OnClick = [this](Component*) { OkClick(); };
    VurnButton_Reset->OnClick = [this](Component*) { ResetClick(); };
    DefaultButton = nullptr;

    // ---- building blocks of the sheets
    auto sheet = [this](TTabSheet*& s, const wchar_t* name, const wchar_t* caption) {
        s = &Make<TTabSheet>();
        s->Name = name;
        s->Tag = 1;
        s->SetCaption(caption);
        s->SetPageControl(PageControl1);
        s->TabVisible = false;
        s->SetColor(clWhite);
    };
    auto label = [this](TTabSheet* s, const wchar_t* name, const wchar_t* caption, int left, int top,
                        int width = 600) {
        TLabel& l = MakeControl<TLabel>(*this, *s, name, left, top, width, 17, true);
        l.AutoSize = false;
        l.SetBounds(left, top, width, 17);
        l.SetCaption(caption);
        return &l;
    };
    auto check = [this](TTabSheet* s, TCheckBox*& c, const wchar_t* name, const wchar_t* caption, bool checked,
                        int left, int top, int width = 620) {
        c = &MakeControl<TCheckBox>(*this, *s, name, left, top, width, 20, true);
        c->SetCaption(caption);
        c->SetColor(clWhite);
        c->SetChecked(checked);
        return c;
    };
    auto radio = [this](TTabSheet* s, TRadioButton*& r, const wchar_t* name, const wchar_t* caption, bool checked,
                        int left, int top, int width = 620) {
        r = &MakeControl<TRadioButton>(*this, *s, name, left, top, width, 20, true);
        r->SetCaption(caption);
        r->SetColor(clWhite);
        r->SetChecked(checked);
    };
    auto edit = [this](WinControl* s, auto*& e, const wchar_t* name, int left, int top, int width) {
        using Edit = std::remove_pointer_t<std::remove_reference_t<decltype(e)>>;
        Edit& made = Make<Edit>();
        made.Name = name;
        made.SetParent(s);
        made.SetBounds(left, top, width, 22);
        e = &made;
    };
    auto spin = [this](TTabSheet* s, TSpinEdit*& e, const wchar_t* name, int value, int lo, int hi, int left,
                       int top) {
        e = &Make<TSpinEdit>();
        e->Name = name;
        e->SetParent(s);
        e->SetBounds(left, top, 90, 22);
        e->MinValue = lo;
        e->MaxValue = hi;
        e->SetValue(value);
    };
    auto listView = [this](TTabSheet* s, TListView*& v, const wchar_t* name, int left, int top, int width,
                           int height, std::vector<TListColumn> columns) {
        v = &Make<TListView>();
        v->Name = name;
        v->Tag = 1;
        v->SetParent(s);
        v->SetBounds(left, top, width, height);
        v->Columns = std::move(columns);
    };
    auto listBox = [this](TTabSheet* s, auto*& l, const wchar_t* name, int left, int top, int width, int height) {
        using List = std::remove_pointer_t<std::remove_reference_t<decltype(l)>>;
        List& made = Make<List>();
        made.Name = name;
        made.SetParent(s);
        made.SetBounds(left, top, width, height);
        l = &made;
    };
    const int W = kPagesWidth - 40;  // width of full-width lists

    // ---- 1: general
    sheet(TabSheet_SKIN, L"TabSheet_SKIN", L"Skin");
    label(TabSheet_SKIN, L"Label_Skins", L"Wählen Sie das Aussehen der Software:", 20, 16);
    listBox(TabSheet_SKIN, ListBox_Skins, L"ListBox_Skins", 20, 40, W, 300);
    ListBox_Skins->ItemHeight = 80;
    ListBox_Skins->OnDrawItem = [](TListBox& list, int index, HDC dc, const RECT& rect, bool) {
        Skin_DrawListItem(list, index, dc, rect);
    };

    sheet(TabSheet_LANG, L"TabSheet_LANG", L"Sprache");
    label(TabSheet_LANG, L"Label_Language", L"Wählen Sie die Sprache der Software:", 20, 16);
    listView(TabSheet_LANG, ListView_Options_Language, L"ListView_Options_Language", 20, 40, W, 300,
             {{L"Sprache", 260}, {L"Übersetzer", 260}, {L"Index", 80}});
    ListView_Options_Language->SmallImages = &ImageList_Languages;
    Label_Translate = label(TabSheet_LANG, L"Label_Translate",
                            L"Möchten Sie die Software in Ihre Sprache übersetzen? Hier erfahren Sie mehr.", 20, 352);
    Label_Translate->FontRef().Color = RGB(0, 102, 204);
    Label_Translate->FontRef().Underline = true;
    Label_Translate->Cursor = IDC_HAND;
    Label_Translate->OnClick = [](Component*) { OpenLinkTarget(L"translation"); };

    sheet(TabSheet_PASSWORD, L"TabSheet_PASSWORD", L"Kennwort");
    label(TabSheet_PASSWORD, L"Label_PassInfo",
          L"Mit einem Kennwort fragt die Software bei jedem Start danach.", 20, 16);
    label(TabSheet_PASSWORD, L"Label_Pass1", L"Kennwort:", 20, 52, 160);
    label(TabSheet_PASSWORD, L"Label_Pass2", L"Wiederholung:", 20, 84, 160);
    edit(TabSheet_PASSWORD, Edit_Pass1, L"Edit_Pass1", 190, 48, 220);
    edit(TabSheet_PASSWORD, Edit_Pass2, L"Edit_Pass2", 190, 80, 220);
    button(TabSheet_PASSWORD, Button_PassSet, L"Button_PassSet", L"Kennwort setzen", 190, 120, 150);
    button(TabSheet_PASSWORD, Button_PassDelete, L"Button_PassDelete", L"Kennwort entfernen", 350, 120, 150);
    auto showSheetResult = [this](const TPasswordSheetResult& r) {
        if (r.ClearEdits) {
            Edit_Pass1->SetText(L"");
            Edit_Pass2->SetText(L"");
        }
        Button_PassDelete->SetEnabled(r.DeleteEnabled);
        (r.Warning ? ShowWarning : ShowInfo)(r.Message);
    };
    Button_PassSet->OnClick = [this, showSheetResult](Component*) {
        showSheetResult(Password_SheetSet(Edit_Pass1->Text(), Edit_Pass2->Text()));
    };
    Button_PassDelete->OnClick = [this, showSheetResult](Component*) {
        showSheetResult(Password_SheetDelete(Edit_Pass1->Text()));
    };

    sheet(TabSheet_Backups, L"TabSheet_Backups", L"Sicherungen");
    label(TabSheet_Backups, L"Label_Backups_AutoDelete", L"Sicherungen automatisch löschen:", 20, 16);
    radio(TabSheet_Backups, RadioButton_Backups_AutoDelete_30, L"RadioButton_Backups_AutoDelete_30",
          L"nach 30 Tagen", true, 36, 40);
    radio(TabSheet_Backups, RadioButton_Backups_AutoDelete_14, L"RadioButton_Backups_AutoDelete_14",
          L"nach 14 Tagen", false, 36, 64);
    radio(TabSheet_Backups, RadioButton_Backups_AutoDelete_7, L"RadioButton_Backups_AutoDelete_7", L"nach 7 Tagen",
          false, 36, 88);
    radio(TabSheet_Backups, RadioButton_Backups_AutoDelete_Never, L"RadioButton_Backups_AutoDelete_Never", L"nie",
          false, 36, 112);
    check(TabSheet_Backups, CheckBox_Backups_Ask_Before_AutoDelete, L"CheckBox_Backups_Ask_Before_AutoDelete",
          L"Vor dem automatischen Löschen nachfragen", true, 20, 148);
    check(TabSheet_Backups, CheckBox_Backups_UseRecycleBin, L"CheckBox_Backups_UseRecycleBin",
          L"Sicherungen in den Papierkorb verschieben", false, 20, 172);
    check(TabSheet_Backups, CheckBox_Backups_DeleteAfterSuccessfullRestore,
          L"CheckBox_Backups_DeleteAfterSuccessfullRestore",
          L"Sicherung nach erfolgreicher Wiederherstellung löschen", false, 20, 196);

    sheet(TabSheet_ZQ7Startpage, L"TabSheet_ZQ7Startpage", L"Startseite");
    label(TabSheet_ZQ7Startpage, L"Label_Startpage", L"Beim Start der Software anzeigen:", 20, 16);
    const wchar_t* startCaptions[] = {L"Übersicht", L"Programme", L"Browser-Erweiterungen",
                                      L"Windows-Apps", L"Snapshots", L"Werkzeuge"};
    for (int i = 1; i <= 6; ++i) {
        std::wstring name = L"RadioButton_Startpage" + std::to_wstring(i);
        radio(TabSheet_ZQ7Startpage, RadioButton_Startpage[std::size_t(i)], name.c_str(), startCaptions[i - 1],
              i == 1, 36, 16 + 24 * i);
    }

    sheet(TabSheet_OTHER, L"TabSheet_OTHER", L"Sonstiges");
    check(TabSheet_OTHER, CheckBox_Contextmenu, L"CheckBox_Contextmenu",
          L"Eintrag \"Installieren mit Quorvane Tidewell\" im Kontextmenü des Explorers", true, 20, 16);
    button(TabSheet_OTHER, Button_ConfigChannels, L"Button_ConfigChannels", L"Info-Kanäle einstellen", 20, 52, 200);
    Button_ConfigChannels->OnClick = [this](Component*) {
        if (QrvNet().StartInfoChannelsConfig) QrvNet().StartInfoChannelsConfig(HandleIfCreated());
    };

    // ---- 2: drive cleaner
    sheet(TabSheet_DC1, L"TabSheet_DC1", L"Ordnerinhalte");
    label(TabSheet_DC1, L"Label_DC_Types", L"Diese Arten überflüssiger Dateien suchen:", 20, 16);
    VirtualDrawTree_DC_Types = &Make<TVirtualDrawTree>();
    VirtualDrawTree_DC_Types->Name = L"VirtualDrawTree_DC_Types";
    VirtualDrawTree_DC_Types->SetParent(TabSheet_DC1);
    VirtualDrawTree_DC_Types->SetBounds(20, 40, W, 420);

    sheet(TabSheet_DC2, L"TabSheet_DC2", L"Ausnahmen");
    label(TabSheet_DC2, L"Label_DC_Exceptions", L"Diese Dateien und Ordner werden nie gelöscht:", 20, 16);
    listView(TabSheet_DC2, ListView_DC_Ausnahmen, L"ListView_DC_Ausnahmen", 20, 40, W, 380, {{L"Pfad", W - 30}});
    ListView_DC_Ausnahmen->MultiSelect = true;
    button(TabSheet_DC2, Button_DC_AddFiles, L"Button_DC_AddFiles", L"Dateien hinzufügen", 20, 430, 160);
    button(TabSheet_DC2, Button_DC_AddFolder, L"Button_DC_AddFolder", L"Ordner hinzufügen", 190, 430, 160);
    button(TabSheet_DC2, Button_DC_DeleteExceptions, L"Button_DC_DeleteExceptions", L"Entfernen", 360, 430, 120);
    Button_DC_AddFiles->OnClick = [this](Component*) {
        std::vector<wchar_t> buffer(32768, L'\0');
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = HandleIfCreated();
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = DWORD(buffer.size());
        ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING;
        if (!::GetOpenFileNameW(&ofn)) return;
        std::vector<std::wstring> parts;
        for (const wchar_t* p = buffer.data(); *p; p += std::wcslen(p) + 1) parts.emplace_back(p);
        std::vector<std::wstring> files;
        if (parts.size() == 1) files = parts;
        for (std::size_t i = 1; i < parts.size(); ++i) files.push_back(parts[0] + L"\\" + parts[i]);
        for (const std::wstring& f : files) {
            bool listed = false;
            for (int i = 0; i < ListView_DC_Ausnahmen->Count(); ++i)
                listed = listed || Text_Upper(ListView_DC_Ausnahmen->Item(i).Caption) == Text_Upper(f);
            if (!listed) ListView_DC_Ausnahmen->Add(f, 1);
        }
        ListView_DC_Ausnahmen->Refresh();
    };
    Button_DC_AddFolder->OnClick = [this](Component*) {
        std::wstring folder = Folder_BrowseDialog(L"", L"", HandleIfCreated());
        if (folder.empty()) return;
        if (folder.back() != L'\\') folder += L'\\';
        for (int i = 0; i < ListView_DC_Ausnahmen->Count(); ++i)
            if (Text_Upper(ListView_DC_Ausnahmen->Item(i).Caption) == Text_Upper(folder)) return;
        ListView_DC_Ausnahmen->Add(folder, 0);
        ListView_DC_Ausnahmen->Refresh();
    };
    Button_DC_DeleteExceptions->OnClick = [this](Component*) {
        for (int i = ListView_DC_Ausnahmen->Count() - 1; i >= 0; --i)
            if (ListView_DC_Ausnahmen->Selected(i)) ListView_DC_Ausnahmen->Delete(i);
    };

    sheet(TabSheet_DC3, L"TabSheet_DC3", L"Optionen");
    check(TabSheet_DC3, CheckBox_Optionen_DC_IgnoreWriteProtected, L"CheckBox_Optionen_DC_IgnoreWriteProtected",
          L"Schreibgeschützte Dateien nicht anzeigen", true, 20, 16);
    check(TabSheet_DC3, CheckBox_Optionen_DC_MultiUser, L"CheckBox_Optionen_DC_MultiUser",
          L"Die Ordner aller Benutzer durchsuchen", true, 20, 40);
    label(TabSheet_DC3, L"Label_DC_CheckInUse", L"Prüfen, ob Dateien gerade verwendet werden:", 20, 76);
    radio(TabSheet_DC3, RadioButton_DC_CheckInUse_Always_BM12, L"RadioButton_DC_CheckInUse_Always_BM12", L"immer",
          true, 36, 100);
    radio(TabSheet_DC3, RadioButton_DC_CheckInUse_TempOnly_BM12, L"RadioButton_DC_CheckInUse_TempOnly_BM12",
          L"nur bei temporären Dateien", false, 36, 124);
    radio(TabSheet_DC3, RadioButton_DC_CheckInUse_Never, L"RadioButton_DC_CheckInUse_Never", L"nie", false, 36, 148);
    check(TabSheet_DC3, CheckBox_Optionen_DC_RecycleFiles, L"CheckBox_Optionen_DC_RecycleFiles",
          L"Dateien in den Papierkorb verschieben statt sie zu löschen", false, 20, 184);
    check(TabSheet_DC3, CheckBox_Optionen_DC_MinAge, L"CheckBox_Optionen_DC_MinAge",
          L"Nur Dateien, die älter sind als so viele Stunden:", false, 20, 208, 360);
    spin(TabSheet_DC3, AdvSpinEdit_DC_MinAge, L"AdvSpinEdit_DC_MinAge", 120, 5, 99999, 390, 207);

    sheet(TabSheet_DC4, L"TabSheet_DC4", L"Laufwerke");
    label(TabSheet_DC4, L"Label_DC_Drives", L"Diese Laufwerke durchsuchen:", 20, 16);
    listView(TabSheet_DC4, ListView_Drives, L"ListView_Drives", 20, 40, W, 200, {{L"Laufwerk", 420}, {L"Größe", 140}});
    ListView_Drives->Checkboxes = true;
    check(TabSheet_DC4, Checkbox_DC_Format_TMP, L"Checkbox_DC_Format_TMP", L"Temporäre Dateien (*.tmp, ~*.*)",
          true, 20, 256);
    check(TabSheet_DC4, CheckBox_DC_Format_Backup, L"CheckBox_DC_Format_Backup", L"Sicherungsdateien (*.bak, *.old)",
          true, 20, 280);
    check(TabSheet_DC4, CheckBox_DC_Format_Backup2, L"CheckBox_DC_Format_Backup2",
          L"Weitere Sicherungsdateien (*.~*, *.sik)", true, 20, 304);
    check(TabSheet_DC4, CheckBox_DC_Format_ThumbsDB, L"CheckBox_DC_Format_ThumbsDB",
          L"Miniaturansichten (Thumbs.db)", true, 20, 328);
    check(TabSheet_DC4, CheckBox_DC_Format_Useless, L"CheckBox_DC_Format_Useless",
          L"Sonstige überflüssige Dateien (*.chk, *.dmp)", true, 20, 352);
    check(TabSheet_DC4, CheckBox_DC_DontUseUndeleterDLL, L"CheckBox_DC_DontUseUndeleterDLL",
          L"Laufwerke ohne die Undelete-Bibliothek durchsuchen (langsamer)", false, 20, 388);

    sheet(TabSheet_DC5, L"TabSheet_DC5", L"Eigene Filter");
    label(TabSheet_DC5, L"Label_DC_UserFilters", L"Eigene Dateifilter (zum Beispiel *.tmp):", 20, 16);
    listBox(TabSheet_DC5, CheckListBox_DC_UserFilters, L"CheckListBox_DC_UserFilters", 20, 40, W, 340);
    TEnterEdit* filterEdit = nullptr;
    edit(TabSheet_DC5, filterEdit, L"Edit_DC_UserFilter", 20, 392, 260);
    Edit_DC_UserFilter = filterEdit;
    button(TabSheet_DC5, Button_DC_AddUserFilter, L"Button_DC_AddUserFilter", L"Hinzufügen", 290, 390, 120);
    button(TabSheet_DC5, Button_DC_DeleteUserFilter, L"Button_DC_DeleteUserFilter", L"Entfernen", 420, 390, 120);
    filterEdit->OnEnter = [this](Component*) {
        if (!Text_Trim(Edit_DC_UserFilter->Text()).empty()) Button_DC_AddUserFilter->Click();
    };
    Button_DC_AddUserFilter->OnClick = [this](Component*) { AddUserFilter(); };
    Button_DC_DeleteUserFilter->OnClick = [this](Component*) {
        int i = CheckListBox_DC_UserFilters->ItemIndex();
        if (i < 0) return;
        std::vector<std::pair<std::wstring, bool>> rest;
        for (int k = 0; k < CheckListBox_DC_UserFilters->Count(); ++k)
            if (k != i) rest.emplace_back(CheckListBox_DC_UserFilters->Items[std::size_t(k)],
                                          CheckListBox_DC_UserFilters->Checked(k));
        CheckListBox_DC_UserFilters->Clear();
        for (const auto& [text, checked] : rest) CheckListBox_DC_UserFilters->AddItem(text, checked);
    };

    // ---- 3: registry cleaner
    sheet(TabSheet_RC1, L"TabSheet_RC1", L"Suchen nach");
    label(TabSheet_RC1, L"Label_RC_Scan", L"Diese Bereiche der Registrierung prüfen:", 20, 16);
    const std::pair<const wchar_t*, const wchar_t*> rcBoxes[] = {
        {L"CheckBox_RC_FileFormate_BM8", L"Dateiformate"},
        {L"CheckBox_RC_COMOLEActiveX_BM8", L"COM, OLE und ActiveX"},
        {L"CheckBox_RC_Shared_BM8", L"Gemeinsam genutzte Dateien"},
        {L"CheckBox_RC_Fonts_BM8", L"Schriftarten"},
        {L"CheckBox_RC_Media_BM8", L"Multimedia"},
        {L"CheckBox_RC_Help_BM8", L"Hilfedateien"},
        {L"CheckBox_RC_AppPaths_BM8", L"Programmpfade"},
        {L"CheckBox_RC_WindowsHistory_BM8", L"Windows-Verlauf"},
        {L"CheckBox_RC_Installer_BM8", L"Installer"},
        {L"CheckBox_RC_Startmenu_BM8", L"Startmenü"},
        {L"CheckBox_RC_WindowsFirewall_BM10", L"Windows-Firewall"},
        {L"CheckBox_RC_Other_BM10", L"Sonstiges"},
    };
    int rcTop = 40;
    check(TabSheet_RC1, CheckBox_RC_IgnoreNoHDDs, L"CheckBox_RC_IgnoreNoHDDs",
          L"Einträge auf Wechseldatenträgern und Netzlaufwerken übergehen", true, 20, 360);
    RegistryCleanerBoxes.push_back(CheckBox_RC_IgnoreNoHDDs);
    for (const auto& [name, caption] : rcBoxes) {
        TCheckBox* box = nullptr;
        check(TabSheet_RC1, box, name, caption, true, 36, rcTop, 400);
        RegistryCleanerBoxes.push_back(box);
        rcTop += 24;
    }
    sheet(TabSheet_RC2, L"TabSheet_RC2", L"Ausnahmen");
    label(TabSheet_RC2, L"Label_RC_Exceptions", L"Diese Schlüssel und Werte werden nie gemeldet:", 20, 16);
    listView(TabSheet_RC2, ListView_RC_Exceptions, L"ListView_RC_Exceptions", 20, 40, W, 380,
             {{L"Art", 90}, {L"Stamm", 160}, {L"Schlüssel", 260}, {L"Wert", 100}});
    ListView_RC_Exceptions->MultiSelect = true;
    button(TabSheet_RC2, Button_RC_RemoveException, L"Button_RC_RemoveException", L"Entfernen", 20, 430, 120);
    Button_RC_RemoveException->OnClick = [this](Component*) {
        for (int i = ListView_RC_Exceptions->Count() - 1; i >= 0; --i)
            if (ListView_RC_Exceptions->Selected(i)) ListView_RC_Exceptions->Delete(i);
    };

    // ---- 4: internet cleaner
    struct BrowserSheet {
        TTabSheet** Sheet;
        const wchar_t* SheetName;
        const wchar_t* Caption;
        THTMLabel** Label;
        const wchar_t* LabelName;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> Boxes;
        TCheckBox** Warning;
        const wchar_t* WarningName;
    };
    const BrowserSheet browsers[] = {
        {&TabSheet_IC1, L"TabSheet_IC1", L"Internet Explorer", &HTMLabel_IC_IE, L"HTMLabel_IC_IE",
         {{L"CheckBox_IC_IE_Cache", L"Zwischenspeicher"}, {L"CheckBox_IC_IE_Cookies", L"Cookies"},
          {L"CheckBox_IC_IE_History", L"Verlauf"}, {L"CheckBox_IC_IE_TypedURLs", L"Eingegebene Adressen"},
          {L"CheckBox_IC_IE_FormData", L"Formulardaten"}},
         nullptr, nullptr},
        {&TabSheet_IC3, L"TabSheet_IC3", L"Firefox", &HTMLabel_IC_Firefox, L"HTMLabel_IC_Firefox",
         {{L"CheckBox_IC_FireFox_Cache", L"Zwischenspeicher"}, {L"CheckBox_IC_FireFox_Cookies", L"Cookies"},
          {L"CheckBox_IC_FireFox_History_BM8", L"Verlauf"},
          {L"CheckBox_IC_FireFox_DownloadHistory", L"Download-Verlauf"},
          {L"CheckBox_IC_FireFox_FormData", L"Formulardaten"}, {L"CheckBox_IC_FireFox_Session", L"Sitzung"},
          {L"CheckBox_IC_FireFox_MultiUser", L"Profile aller Benutzer"}},
         &CheckBox_IC_Firefox_Warning, L"CheckBox_IC_Firefox_Warning"},
        {&TabSheet_IC4, L"TabSheet_IC4", L"Chrome", &HTMLabel_IC_Chrome, L"HTMLabel_IC_Chrome",
         {{L"CheckBox_IC_Chrome_Cache", L"Zwischenspeicher"}, {L"CheckBox_IC_Chrome_Cookies", L"Cookies"},
          {L"CheckBox_IC_Chrome_History_andMore", L"Verlauf und mehr"}, {L"CheckBox_IC_Chrome_Other", L"Sonstiges"},
          {L"CheckBox_IC_Chrome_MultiUser", L"Profile aller Benutzer"}},
         &CheckBox_IC_Chrome_Warning, L"CheckBox_IC_Chrome_Warning"},
        {&TabSheet_IC5, L"TabSheet_IC5", L"Opera", &HTMLabel_IC_Opera, L"HTMLabel_IC_Opera",
         {{L"CheckBox_IC_Opera_Cache", L"Zwischenspeicher"}, {L"CheckBox_IC_Opera_Cookies", L"Cookies"},
          {L"CheckBox_IC_Opera_History", L"Verlauf"}, {L"CheckBox_IC_Opera_Icons", L"Symbole"},
          {L"CheckBox_IC_Opera_DownloadHistory", L"Download-Verlauf"},
          {L"CheckBox_IC_Opera_MultiUser", L"Profile aller Benutzer"}},
         &CheckBox_IC_Opera_Warning, L"CheckBox_IC_Opera_Warning"},
        {&TabSheet_IC7, L"TabSheet_IC7", L"Edge", &HTMLabel_Edge, L"HTMLabel_Edge",
         {{L"CheckBox_IC_Edge_Cache", L"Zwischenspeicher"}, {L"CheckBox_IC_Edge_Cookies", L"Cookies"},
          {L"CheckBox_IC_Edge_History", L"Verlauf"}, {L"CheckBox_IC_Edge_Other", L"Sonstiges"},
          {L"CheckBox_IC_Edge_MultiUser", L"Profile aller Benutzer"}},
         &CheckBox_IC_Edge_Warning, L"CheckBox_IC_Edge_Warning"},
        {&TabSheet_IC6, L"TabSheet_IC6", L"Safari", &HTMLabel_IC_Safari, L"HTMLabel_IC_Safari",
         {{L"CheckBox_IC_Safari_Cache", L"Zwischenspeicher"}, {L"CheckBox_IC_Safari_Cookies", L"Cookies"},
          {L"CheckBox_IC_Safari_History", L"Verlauf"}, {L"CheckBox_IC_Safari_FormData", L"Formulardaten"}},
         &CheckBox_IC_Safari_Warning, L"CheckBox_IC_Safari_Warning"},
    };
    for (const BrowserSheet& b : browsers) {
        sheet(*b.Sheet, b.SheetName, b.Caption);
        THTMLabel& l = Make<THTMLabel>();
        l.Name = b.LabelName;
        l.SetParent(*b.Sheet);
        l.SetBounds(20, 12, W, 40);
        *b.Label = &l;
        int top = 60;
        for (const auto& [name, caption] : b.Boxes) {
            TCheckBox* box = nullptr;
            check(*b.Sheet, box, name, caption, true, 20, top, 400);
            InternetCleanerBoxes.push_back(box);
            top += 24;
        }
        if (b.Warning)
            check(*b.Sheet, *b.Warning, b.WarningName, L"Warnen, wenn der Browser noch geöffnet ist", true, 20,
                  top + 12, 400);
    }
    // The hidden box is kept: its value is still stored.
    InternetCleanerBoxes[4]->SetVisible(false);

    sheet(TabSheet_IC2, L"TabSheet_IC2", L"Sichere Cookies");
    check(TabSheet_IC2, CheckBox_KeepCookies_ZQ6, L"CheckBox_KeepCookies_ZQ6",
          L"Cookies dieser Seiten nie löschen:", true, 20, 16);
    listBox(TabSheet_IC2, ListBox_Cookies, L"ListBox_Cookies", 20, 44, W, 336);
    TEnterEdit* cookieEdit = nullptr;
    edit(TabSheet_IC2, cookieEdit, L"Edit_Cookie", 20, 392, 260);
    Edit_Cookie = cookieEdit;
    button(TabSheet_IC2, Button_AddCookie, L"Button_AddCookie", L"Hinzufügen", 290, 390, 120);
    button(TabSheet_IC2, Button_DeleteSelectedCookies, L"Button_DeleteSelectedCookies", L"Entfernen", 420, 390, 120);
    auto addCookie = [this](Component*) {
        const std::wstring site = Text_Trim(Edit_Cookie->Text());
        if (site.empty() || std::find(ListBox_Cookies->Items.begin(), ListBox_Cookies->Items.end(), site) !=
                                ListBox_Cookies->Items.end())
            return;
        std::vector<std::wstring> items = ListBox_Cookies->Items;
        items.push_back(site);
        std::sort(items.begin(), items.end(), [](const std::wstring& a, const std::wstring& b) {
            return Text_Upper(a) < Text_Upper(b);
        });
        ListBox_Cookies->SetItems(items);
    };
    cookieEdit->OnEnter = addCookie;
    Button_AddCookie->OnClick = addCookie;
    Button_DeleteSelectedCookies->OnClick = [this](Component*) {
        int i = ListBox_Cookies->ItemIndex();
        if (i < 0) return;
        std::vector<std::wstring> items = ListBox_Cookies->Items;
        items.erase(items.begin() + i);
        ListBox_Cookies->SetItems(items);
    };

    // ---- 5: file associations
    sheet(TabSheet_FA1, L"TabSheet_FA1", L"Filter");
    const wchar_t* faCaptions[] = {L"Bilder:", L"Videos:", L"Musik:", L"Dokumente:", L"Eigener Filter:"};
    const wchar_t* faDefaults[] = {
        L"bmp,cam,crw,cr2,cur,dcx,dds,ecw,emf,eps,ps,gif,hdp,wdp,iff,lbm,jls,jp2,jpc,j2k,jpf,jpg,jpeg,jpe,jpm,kdc,mng,"
        L"jng,nlm,nol,ngg,gsm,pbm,pcd,pcx,pgm,png,ppm,psd,psp,tga,raw,tif,tiff,wmf",
        L"swf,flv,avi,mpg,mpe,mpeg,mpeg1,mpeg2,mpeg4,mov,wmv,3g2,3gp,3gp2,3gpp,mkv,mka,mp4,mqv,qt,qtl,divx,vob",
        L"aif,mid,midi,rmi,med,mp3,ogg,ra,wav,wma,cda,flac,mod,stm,s3m,s3z,xm,xmz,669,amf,voc,m3u,m3u8,pls,b4s,wpl,asx,"
        L"aac,ac3",
        L"pdf,pdx,xdp,fdf,xfdf, pot,potm,potx,pps,ppsm,ppsx,ppt,pptm,pptx, doc,docx,docm,dot,dotm,dotx,wri,rtf,ott,stw,"
        L"sdw,sxw,hwp,odt,wpd, 123,csv,dbf,ods,slk,wk1,wks,xlw,ots,ott,stc,stw,sdc,sds,xlt,xltm,xltx,xls,xlsb,xlsm,xlsx",
        L""};
    for (int i = 1; i <= 5; ++i) {
        std::wstring labelName = L"Label_FA_Filter" + std::to_wstring(i);
        std::wstring name = L"Edit_FA_Filter" + std::to_wstring(i);
        label(TabSheet_FA1, labelName.c_str(), faCaptions[i - 1], 20, 20 + (i - 1) * 56, 300);
        edit(TabSheet_FA1, Edit_FA_Filter[std::size_t(i)], name.c_str(), 20, 40 + (i - 1) * 56, W);
        Edit_FA_Filter[std::size_t(i)]->SetText(faDefaults[i - 1]);
    }

    // ---- 6: undeleter
    sheet(TabSheet_Undeleter1, L"TabSheet_Undeleter1", L"Anzeige");
    check(TabSheet_Undeleter1, CheckBox_Undeleter_DontShowZeroBytes, L"CheckBox_Undeleter_DontShowZeroBytes",
          L"Leere Dateien (0 Byte) nicht anzeigen", true, 20, 16);
    check(TabSheet_Undeleter1, CheckBox_Undeleter_DontShowLost, L"CheckBox_Undeleter_DontShowLost",
          L"Dateien ohne Ordner nicht anzeigen", false, 20, 40);
    check(TabSheet_Undeleter1, CheckBox_Undeleter_DontShowIcon, L"CheckBox_Undeleter_DontShowIcon",
          L"Keine Dateisymbole anzeigen (schneller)", false, 20, 64);
    check(TabSheet_Undeleter1, CheckBox_Undeleter_IgnoreFolderStructures,
          L"CheckBox_Undeleter_IgnoreFolderStructures", L"Ordnerstrukturen nicht anzeigen", false, 20, 88);

    // ---- 7: snapshots
    sheet(TabSheet_SnapShots1, L"TabSheet_SnapShots1", L"Laufwerke");
    radio(TabSheet_SnapShots1, RadioButton_Snapshots1_1, L"RadioButton_Snapshots1_1", L"Nur das Systemlaufwerk", true,
          20, 16);
    radio(TabSheet_SnapShots1, RadioButton_Snapshots1_2, L"RadioButton_Snapshots1_2", L"Diese Laufwerke:", false, 20,
          40);
    listBox(TabSheet_SnapShots1, CheckListBox_SnapShots1, L"CheckListBox_SnapShots1", 36, 66, 300, 200);
    check(TabSheet_SnapShots1, CheckBox_SnapShots_Alternate, L"CheckBox_SnapShots_Alternate",
          L"Alternative Methode zum Einlesen der Laufwerke verwenden", false, 20, 280);
    sheet(TabSheet_SnapShots2, L"TabSheet_SnapShots2", L"Ausnahmen");
    label(TabSheet_SnapShots2, L"Label_SnapShots_Exceptions",
          L"Diese Ordner und Ordnerenden werden nicht aufgenommen:", 20, 16);
    listView(TabSheet_SnapShots2, ListView_SnapShots_Ausnahmen, L"ListView_SnapShots_Ausnahmen", 20, 40, W, 380,
             {{L"Ordner", W - 30}});
    ListView_SnapShots_Ausnahmen->MultiSelect = true;
    button(TabSheet_SnapShots2, Button_SnapShots_AddFolder, L"Button_SnapShots_AddFolder", L"Ordner hinzufügen", 20,
           430, 160);
    button(TabSheet_SnapShots2, Button_SnapShots_Remove, L"Button_SnapShots_Remove", L"Entfernen", 190, 430, 120);
    Button_SnapShots_AddFolder->OnClick = [this](Component*) {
        std::wstring folder = Folder_BrowseDialog(L"", L"", HandleIfCreated());
        if (folder.empty()) return;
        if (folder.back() != L'\\') folder += L'\\';
        for (int i = 0; i < ListView_SnapShots_Ausnahmen->Count(); ++i) {
            const TListItem& it = ListView_SnapShots_Ausnahmen->Item(i);
            if (it.ImageIndex == 0 && Text_Upper(it.Caption) == Text_Upper(folder)) return;
        }
        ListView_SnapShots_Ausnahmen->Add(folder, 0);
        ListView_SnapShots_Ausnahmen->Refresh();
    };
    Button_SnapShots_Remove->OnClick = [this](Component*) {
        for (int i = ListView_SnapShots_Ausnahmen->Count() - 1; i >= 0; --i)
            if (ListView_SnapShots_Ausnahmen->Selected(i)) ListView_SnapShots_Ausnahmen->Delete(i);
    };

    // ---- 8: guard; 9: uninstall
    auto watchList = [&](TTabSheet* s, TWatchListEditor& e, const std::wstring& listName,
                         const std::wstring& editName, const std::wstring& suffix, int top, int height) {
        listBox(s, e.List, listName.c_str(), 20, top, W, height);
        edit(s, e.Edit, editName.c_str(), 20, top + height + 12, 260);
        button(s, e.Add, (L"Button_Add_" + suffix).c_str(), L"Hinzufügen", 290, top + height + 10, 120);
        button(s, e.Delete, (L"Button_Delete_" + suffix).c_str(), L"Entfernen", 420, top + height + 10, 120);
        ConnectWatchList(e);
    };
    sheet(TabSheet_Guard1, L"TabSheet_Guard1", L"Setup-Dateinamen");
    label(TabSheet_Guard1, L"Label_Guard1", L"Programme mit diesen Dateinamen gelten als Setup (* und ? erlaubt):",
          20, 16);
    watchList(TabSheet_Guard1, SetupFileNames, L"ListBox_SetupFileNames", L"Edit_SetupFileNames", L"SetupFileNames",
              40, 340);
    sheet(TabSheet_Guard2, L"TabSheet_Guard2", L"Ausnahmen");
    label(TabSheet_Guard2, L"Label_Guard2", L"Programme mit diesen Dateinamen gelten nie als Setup:", 20, 16);
    watchList(TabSheet_Guard2, IgnoreThisSetupFileNames, L"ListBox_IgnoreThisSetupFileNames",
              L"Edit_IgnoreThisSetupFileNames", L"IgnoreThisSetupFileNames", 40, 340);
    sheet(TabSheet_Guard3_ZQ7, L"TabSheet_Guard3_ZQ7", L"Versionsinformationen");
    check(TabSheet_Guard3_ZQ7, CheckBox_Guard_Ressources_Description, L"CheckBox_Guard_Ressources_Description",
          L"Dateibeschreibung durchsuchen", true, 20, 16);
    check(TabSheet_Guard3_ZQ7, CheckBox_Guard_Ressources_ProductName, L"CheckBox_Guard_Ressources_ProductName",
          L"Produktnamen durchsuchen", true, 20, 40);
    check(TabSheet_Guard3_ZQ7, CheckBox_Guard_Ressources_Comments, L"CheckBox_Guard_Ressources_Comments",
          L"Kommentare durchsuchen", true, 20, 64);
    label(TabSheet_Guard3_ZQ7, L"Label_Guard3", L"Nach diesen Wörtern suchen:", 20, 96);
    watchList(TabSheet_Guard3_ZQ7, Guard_Ressources, L"ListBox_Guard_Ressources", L"Edit_Guard_Ressources",
              L"Guard_Ressources", 120, 260);
    sheet(TabSheet_Guard4, L"TabSheet_Guard4", L"Sicherheit");
    check(TabSheet_Guard4, CheckBox_Guard_CheckParent, L"CheckBox_Guard_CheckParent",
          L"Nur Setups beachten, die von diesen Programmen gestartet wurden:", true, 20, 16);
    watchList(TabSheet_Guard4, Guard_ParentNames, L"ListBox_Guard_ParentNames", L"Edit_Guard_ParentNames",
              L"Guard_ParentNames", 44, 336);

    sheet(TabSheet_ZQ7Software, L"TabSheet_ZQ7Software", L"Programme");
    check(TabSheet_ZQ7Software, CheckBox_ZQ7Software_ShowSysCompOther, L"CheckBox_ZQ7Software_ShowSysCompOther",
          L"Systemkomponenten anderer Hersteller anzeigen", false, 20, 16);
    check(TabSheet_ZQ7Software, CheckBox_ZQ7Software_ShowSysCompMS, L"CheckBox_ZQ7Software_ShowSysCompMS",
          L"Systemkomponenten von Microsoft anzeigen", false, 20, 40);
    label(TabSheet_ZQ7Software, L"Label_ZQ7Software_LatestDays", L"Als kürzlich installiert gelten (Tage):", 20, 80,
          360);
    spin(TabSheet_ZQ7Software, AdvSpinEdit_ZQ7Software_LatestDays, L"AdvSpinEdit_ZQ7Software_LatestDays", 30, 7, 999,
         390, 76);
    label(TabSheet_ZQ7Software, L"Label_ZQ7Software_MinSize", L"Als groß gelten Programme ab (MB):", 20, 112, 360);
    spin(TabSheet_ZQ7Software, AdvSpinEdit_ZQ7Software_MinSize, L"AdvSpinEdit_ZQ7Software_MinSize", 100, 10, 999999,
         390, 108);

    sheet(TabSheet_ZQ5_RemoveThisFileNamesFromLogFiles, L"TabSheet_ZQ5_RemoveThisFileNamesFromLogFiles",
          L"Nicht protokollieren");
    label(TabSheet_ZQ5_RemoveThisFileNamesFromLogFiles, L"Label_DontLog",
          L"Was diese Programme während einer Installation tun, wird nicht protokolliert:", 20, 16);
    watchList(TabSheet_ZQ5_RemoveThisFileNamesFromLogFiles, RemoveThisFileNamesFromLogFiles,
              L"ListBox_RemoveThisFileNamesFromLogFiles", L"Edit_DontLog", L"DontLog", 40, 340);

    sheet(TabSheet_Community, L"TabSheet_Community", L"Community");
    check(TabSheet_Community, CheckBox_Community_AutoDownloadDB, L"CheckBox_Community_AutoDownloadDB",
          L"Bewertungen der Programme täglich herunterladen", true, 20, 16);
    check(TabSheet_Community, CheckBox_AutoDownload_Apps, L"CheckBox_AutoDownload_Apps",
          L"Bewertungen der Windows-Apps täglich herunterladen", true, 20, 40);
    check(TabSheet_Community, CheckBox_AutoDownload_ToolBars, L"CheckBox_AutoDownload_ToolBars",
          L"Bewertungen der Browser-Erweiterungen täglich herunterladen", true, 20, 64);
    check(TabSheet_Community, CheckBox_AutoDownload_SM_ZQ7, L"CheckBox_AutoDownload_SM_ZQ7",
          L"Bewertungen der Dienste täglich herunterladen", true, 20, 88);
    check(TabSheet_Community, CheckBox_AutoDownload_ST_ZQ7, L"CheckBox_AutoDownload_ST_ZQ7",
          L"Bewertungen der Autostart-Einträge täglich herunterladen", true, 20, 112);
    check(TabSheet_Community, CheckBox_Community_AutoUpload, L"CheckBox_Community_AutoUpload",
          L"Eigene Bewertungen automatisch senden", true, 20, 136);
    CheckBox_Community_AutoUpload->SetVisible(false);
    check(TabSheet_Community, CheckBox_UseProxy, L"CheckBox_UseProxy", L"Proxyserver verwenden", false, 20, 160);
    label(TabSheet_Community, L"Label_Host", L"Server:", 40, 192, 120);
    edit(TabSheet_Community, Edit_Host, L"Edit_Host", 170, 188, 240);
    label(TabSheet_Community, L"Label_Port", L"Port:", 430, 192, 50);
    edit(TabSheet_Community, Edit_Port, L"Edit_Port", 480, 188, 70);
    check(TabSheet_Community, CheckBox_ProxyAuth, L"CheckBox_ProxyAuth", L"Der Proxyserver verlangt eine Anmeldung",
          false, 40, 224);
    label(TabSheet_Community, L"Label_Username", L"Benutzername:", 40, 256, 120);
    edit(TabSheet_Community, Edit_Username, L"Edit_Username", 170, 252, 240);
    label(TabSheet_Community, L"Label_Passwort", L"Kennwort:", 40, 288, 120);
    edit(TabSheet_Community, Edit_Passwort, L"Edit_Passwort", 170, 284, 240);
}

void TForm_Options::ConnectWatchList(TWatchListEditor& e) {
    e.Add->SetEnabled(false);
    e.Delete->SetEnabled(false);
    e.List->OnChange = [&e](Component*) {
        int i = e.List->ItemIndex();
        e.Delete->SetEnabled(i >= 0);
        if (i >= 0) e.Edit->SetText(e.List->Items[std::size_t(i)]);
    };
    e.Edit->OnChange = [&e](Component*) { e.Add->SetEnabled(!Text_Trim(e.Edit->Text()).empty()); };
    e.Add->OnClick = [&e](Component*) {
        const std::wstring text = Text_Trim(e.Edit->Text());
        if (text.empty()) return;
        if (std::find(e.List->Items.begin(), e.List->Items.end(), text) == e.List->Items.end()) e.List->AddItem(text);
    };
    e.Delete->OnClick = [&e](Component*) {
        int i = e.List->ItemIndex();
        if (i >= 0) {
            std::vector<std::wstring> items = e.List->Items;
            items.erase(items.begin() + i);
            e.List->SetItems(items);
        }
        e.Edit->SetText(L"");
        e.Add->SetEnabled(false);
        e.Delete->SetEnabled(false);
    };
}

void TForm_Options::AddUserFilter() {
    const std::wstring filter = Text_Trim(Edit_DC_UserFilter->Text());
    if (filter.empty()) return;
    for (const wchar_t* all : {L"*", L"?", L"?*.*", L"*.*"})
        if (filter == all) {
            if (ShowInfo) ShowInfo(kRefusedFilter);
            return;
        }
    auto& items = CheckListBox_DC_UserFilters->Items;
    if (std::find(items.begin(), items.end(), filter) != items.end()) return;
    CheckListBox_DC_UserFilters->AddItem(filter, true);
    CheckListBox_DC_UserFilters->SetItemIndex(CheckListBox_DC_UserFilters->Count() - 1);
}

void TForm_Options::BuildNavigation() {
    struct Entry {
        const std::wstring* Caption;
        int Stripe;
    };
    const Entry entries[] = {
        {&MESSAGE_OPTIONS_NAVI1, 127},       {&MESSAGE_MODULNAME_DC, 85},  {&MESSAGE_MODULNAME_RC, 86},
        {&MESSAGE_MODULNAME_IC, 87},         {&MESSAGE_MODULNAME_FA, 99},  {&MESSAGE_MODULNAME_UNDELETER, 105},
        {&MESSAGE_MAINMENU_NAVI5_ZQ6, 228}, {&MESSAGE_GUARD, 225},        {&MESSAGE_OPTIONS_NAVI_ZQ7, 224},
    };
    naviBack_ = Skin_LoadPicture(L"navi.bmp");
    if (!naviBack_.Empty()) naviBack_ = naviBack_.Resampled(kNaviWidth, kClientHeight);
    Image_Navi_Back->SetPicture(naviBack_);
    for (int i = 1; i <= 9; ++i) {
        auto& b = Make<TTolvekMouseImage3State>();
        b.Name = L"TolvekMouseImage3State" + std::to_wstring(i);
        b.SetParent(this);
        b.SetBounds(6, 12 + (i - 1) * 44, kNaviWidth - 12, 40);
        b.OnClick = [this, i](Component*) { SelectCategory(i); };
        TolvekMouseImage3State[std::size_t(i)] = &b;
        if (!naviBack_.Empty()) Skin_BuildNaviButton(naviBack_, b, *entries[i - 1].Caption, entries[i - 1].Stripe);
    }
}

// ---------------------------------------------------------------- categories

std::vector<TTabSheet*> TForm_Options::CategorySheets(int category) const {
    switch (category) {
    case 1: return {TabSheet_SKIN, TabSheet_LANG, TabSheet_PASSWORD, TabSheet_Backups, TabSheet_ZQ7Startpage, TabSheet_OTHER};
    case 2: return {TabSheet_DC1, TabSheet_DC2, TabSheet_DC3, TabSheet_DC4, TabSheet_DC5};
    case 3: return {TabSheet_RC1, TabSheet_RC2};
    case 4: return {TabSheet_IC1, TabSheet_IC3, TabSheet_IC4, TabSheet_IC5, TabSheet_IC7, TabSheet_IC6, TabSheet_IC2};
    case 5: return {TabSheet_FA1};
    case 6: return {TabSheet_Undeleter1};
    case 7: return {TabSheet_SnapShots1, TabSheet_SnapShots2};
    case 8: return {TabSheet_Guard1, TabSheet_Guard2, TabSheet_Guard3_ZQ7, TabSheet_Guard4};
    case 9: return {TabSheet_ZQ7Software, TabSheet_ZQ5_RemoveThisFileNamesFromLogFiles, TabSheet_Community};
    default: return {};
    }
}

void TForm_Options::SelectCategory(int category) {
    if (category < 1 || category > 9) return;
    category_ = category;
    for (int i = 1; i <= 9; ++i) {
        TTolvekMouseImage3State* b = TolvekMouseImage3State[std::size_t(i)];
        b->SetEnabled(i != category);
        b->ShowPicture(i == category ? b->Picture_Pressed() : b->Picture_Normal());
    }
    std::vector<TTabSheet*> sheets = CategorySheets(category);
    Skin_BuildTabSetFromPages(*AdvOfficeTabSet1, *PageControl1, sheets, int(sheets.size()) - 1);
    AdvOfficeTabSet1->SetTabIndex(0);
}

int TForm_Options::CategoryForPage(const std::wstring& pageClass) {
    const std::wstring cls = Text_Upper(pageClass);
    if (cls == L"TFORM_FA") return 5;
    if (cls == L"TFORM_UNDELETE") return 6;
    if (cls == L"TFORM_IC") return 4;
    if (cls == L"TFORM_DC") return 2;
    if (cls == L"TFORM_RC") return 3;
    if (cls == L"TFORM_ZQ7_UNINSTALL") return 9;
    if (cls == L"TFORM_SNAPSHOTS") return 7;
    return 1;
}

void TForm_Options::Execute(const std::wstring& hostedPageClass, const std::array<std::wstring, 6>& startPageCaptions) {
    LOAD_OPTIONS(false);
    for (std::size_t i = 0; i < 6; ++i)
        if (!startPageCaptions[i].empty()) RadioButton_Startpage[i + 1]->SetCaption(startPageCaptions[i]);
    RadioButton_Startpage[4]->SetEnabled(App_System().IsWin10);
    if (!hostedPageClass.empty()) SelectCategory(CategoryForPage(hostedPageClass));
    Form_ShowModal(*this);
}

// ---------------------------------------------------------------- lists built at creation

void TForm_Options::FillDrives() {
    ListView_Drives->Clear();
    for (wchar_t letter : Disk_GetFixedDriveLetters()) {
        std::wstring caption = std::wstring(1, letter) + L":\\ " + DriveDisplayName(letter);
        TListItem& item = ListView_Drives->Add(Text_Trim(caption));
        int64_t freeBytes = 0, total = 0;
        item.SubItems.push_back(Disk_GetDriveSpace(letter, freeBytes, total) ? GigabyteText(total) : std::wstring());
    }
    ListView_Drives->Refresh();
}

void TForm_Options::FillLanguages() {
    ListView_Options_Language->Clear();
    ImageList_Languages.Clear();
    TLangMenuParent parent;
    Lang_BuildLanguageMenu(parent, ImageList_Languages);
    const std::wstring folder = App_TranslationFolder();
    for (const TLangMenuItem& m : parent.Items) {
        const int index = m.HelpContext - 1;
        std::wstring translator;
        if (index >= 0 && index < int(g_LangFiles.size())) {
            TLang lang;
            lang.Load_Translation(folder + L"\\" + g_LangFiles[std::size_t(index)].BaseName + L".vlang3",
                                  folder + L"\\index.txt");
            translator = lang.Get_StringW(L"MESSAGES", L"MESSAGE_TRANSLATOR_NAME");
        }
        if (m.Checked) runningLanguageItem_ = ListView_Options_Language->Count();
        TListItem& item = ListView_Options_Language->Add(m.Caption, m.ImageIndex);
        item.SubItems = {translator, std::to_wstring(index)};
    }
    ListView_Options_Language->Refresh();
}

void TForm_Options::MarkChosenLanguage() {
    // The language picked for the next start when there is one, else the running one.
    int mark = runningLanguageItem_;
    const std::wstring forced = Lang_ForcedLanguage();
    for (int i = 0; i < ListView_Options_Language->Count() && !forced.empty(); ++i) {
        const auto& sub = ListView_Options_Language->Item(i).SubItems;
        int32_t index = -1;
        if (sub.size() > 1 && Text_ToInt32(sub[1], index) && index >= 0 && index < int(g_LangFiles.size()) &&
            Text_CompareOrdinalNoCase(g_LangFiles[std::size_t(index)].BaseName, forced) == 0)
            mark = i;
    }
    ListView_Options_Language->SetItemIndex(mark);
    markedLanguageItem_ = ListView_Options_Language->ItemIndex();
}

// ---------------------------------------------------------------- load and save

void TForm_Options::Stored(bool ok, const std::wstring& setting) {
    if (ok) return;
    if (std::find(SaveFailures.begin(), SaveFailures.end(), setting) == SaveFailures.end())
        SaveFailures.push_back(setting);
}

void TForm_Options::LoadDriveCleaner() {
    const HKEY root = OptionsRoot;
    const std::wstring& key = OptionsKey;
    // The type tree and its check states come with the drive cleaner's engine (its
    // definitions in "data\dc.ini" and the sub-key "dc-types"); the tree stays empty here.
    ListView_DC_Ausnahmen->Clear();
    for (const std::wstring& f : ReadLines(DataFolder + L"\\DC-Files2.txt")) ListView_DC_Ausnahmen->Add(f, 1);
    for (const std::wstring& f : ReadLines(DataFolder + L"\\DC-Folders2.txt")) ListView_DC_Ausnahmen->Add(f, 0);
    ListView_DC_Ausnahmen->Refresh();
    for (TCheckBox* c : {CheckBox_Optionen_DC_IgnoreWriteProtected, CheckBox_Optionen_DC_MultiUser,
                         CheckBox_Optionen_DC_RecycleFiles, CheckBox_Optionen_DC_MinAge})
        Reg_LoadCheckBox(root, key, *c);
    Reg_LoadRadioGroup(root, key, {RadioButton_DC_CheckInUse_Always_BM12, RadioButton_DC_CheckInUse_TempOnly_BM12,
                                   RadioButton_DC_CheckInUse_Never});
    Reg_LoadSpinValue(root, key, *AdvSpinEdit_DC_MinAge);
    std::wstring drives;
    const bool stored = Reg_ReadOptionText(root, key, L"DC-Drives", drives);
    const std::wstring upper = Text_Upper(drives);
    for (TListItem& item : ListView_Drives->Items())
        item.Checked = stored && !item.Caption.empty() && upper.find(Text_Upper(item.Caption.substr(0, 1))) != std::wstring::npos;
    ListView_Drives->Refresh();
    for (TCheckBox* c : {Checkbox_DC_Format_TMP, CheckBox_DC_Format_Backup, CheckBox_DC_Format_Backup2,
                         CheckBox_DC_Format_ThumbsDB, CheckBox_DC_Format_Useless, CheckBox_DC_DontUseUndeleterDLL})
        Reg_LoadCheckBox(root, key, *c);
    CheckListBox_DC_UserFilters->Clear();
    for (bool checked : {true, false}) {
        std::vector<std::wstring> names;
        Reg_GetValueNames(root, key + (checked ? L"\\Userfilters\\checked" : L"\\Userfilters\\unchecked"), names);
        for (const std::wstring& n : names)
            if (!n.empty()) CheckListBox_DC_UserFilters->AddItem(n, checked);
    }
}

void TForm_Options::LOAD_OPTIONS(bool forDcOnly) {
    const HKEY root = OptionsRoot;
    const std::wstring& key = OptionsKey;
    for (TCheckBox* c : {CheckBox_Community_AutoDownloadDB, CheckBox_AutoDownload_Apps, CheckBox_AutoDownload_ToolBars,
                         CheckBox_AutoDownload_SM_ZQ7, CheckBox_AutoDownload_ST_ZQ7, CheckBox_Community_AutoUpload,
                         CheckBox_ZQ7Software_ShowSysCompOther, CheckBox_ZQ7Software_ShowSysCompMS, CheckBox_UseProxy,
                         CheckBox_ProxyAuth})
        Reg_LoadCheckBox(root, key, *c);
    Reg_LoadSpinValue(root, key, *AdvSpinEdit_ZQ7Software_LatestDays);
    Reg_LoadSpinValue(root, key, *AdvSpinEdit_ZQ7Software_MinSize);
    for (TEdit* e : {Edit_Host, Edit_Port, Edit_Username}) Reg_LoadEditText(root, key, *e);
    Reg_LoadEditSecret(root, key, *Edit_Passwort);

    LoadDriveCleaner();
    if (forDcOnly) return;

    FillSkinList(*ListBox_Skins);
    MarkChosenLanguage();
    Edit_Pass1->SetText(L"");
    Edit_Pass2->SetText(L"");
    Button_PassDelete->SetEnabled(Password_SheetDeleteEnabled());
    for (TCheckBox* c : {CheckBox_Undeleter_DontShowZeroBytes, CheckBox_Undeleter_DontShowLost,
                         CheckBox_Undeleter_DontShowIcon, CheckBox_Undeleter_IgnoreFolderStructures})
        Reg_LoadCheckBox(root, key, *c);
    for (int i = 1; i <= 5; ++i) Reg_LoadEditText(root, key, *Edit_FA_Filter[std::size_t(i)]);
    for (TCheckBox* c : InternetCleanerBoxes) Reg_LoadCheckBox(root, key, *c);
    Reg_LoadCheckBoxAs(root, key, *CheckBox_IC_Firefox_Warning, L"IC_Hide_Message_FireFox", true);
    Reg_LoadCheckBoxAs(root, key, *CheckBox_IC_Opera_Warning, L"IC_Hide_Message_Opera", true);
    Reg_LoadCheckBoxAs(root, key, *CheckBox_IC_Chrome_Warning, L"IC_Hide_Message_Chrome", true);
    Reg_LoadCheckBoxAs(root, key, *CheckBox_IC_Safari_Warning, L"IC_Hide_Message_Safari", true);
    Reg_LoadCheckBoxAs(root, key, *CheckBox_IC_Edge_Warning, L"IC_Hide_Message_Edge", true);
    Reg_LoadCheckBox(root, key, *CheckBox_KeepCookies_ZQ6);
    ::CreateDirectoryW(DataFolder.c_str(), nullptr);
    std::vector<std::wstring> cookies = ReadLines(DataFolder + L"\\SafeCookies.txt");
    std::sort(cookies.begin(), cookies.end(), [](const std::wstring& a, const std::wstring& b) {
        return Text_Upper(a) < Text_Upper(b);
    });
    ListBox_Cookies->SetItems(cookies);
    for (TCheckBox* c : RegistryCleanerBoxes) Reg_LoadCheckBox(root, key, *c);
    // Four lines per exception: kind ("1" key, "0" value), root name, key path, value name.
    ListView_RC_Exceptions->Clear();
    {
        std::vector<std::wstring> lines;
        const std::wstring file = DataFolder + L"\\rc_exceptions.txt";
        if (File_Exists(file)) Lang_ReadTextLines(file, lines);
        for (std::size_t i = 0; i + 2 < lines.size(); i += 4) {
            TListItem& item = ListView_RC_Exceptions->Add(lines[i] == L"1" ? MESSAGE_RC_KEY : MESSAGE_RC_VALUE);
            item.SubItems = {lines[i + 1], lines[i + 2], i + 3 < lines.size() ? lines[i + 3] : std::wstring()};
        }
        ListView_RC_Exceptions->Refresh();
    }
    Reg_LoadRadioGroup(root, key, {RadioButton_Backups_AutoDelete_30, RadioButton_Backups_AutoDelete_14,
                                   RadioButton_Backups_AutoDelete_7, RadioButton_Backups_AutoDelete_Never});
    for (TCheckBox* c : {CheckBox_Backups_Ask_Before_AutoDelete, CheckBox_Backups_UseRecycleBin,
                         CheckBox_Backups_DeleteAfterSuccessfullRestore})
        Reg_LoadCheckBox(root, key, *c);

    Reg_LoadRadioGroup(root, key, {RadioButton_Snapshots1_1, RadioButton_Snapshots1_2});
    Reg_LoadCheckListBox(root, key + L"\\SnapShots\\SearchIn", *CheckListBox_SnapShots1);
    if (CheckListBox_SnapShots1->Count() == 0)
        for (wchar_t letter : Disk_GetFixedDriveLetters())
            CheckListBox_SnapShots1->AddItem(std::wstring(1, letter) + L":\\", true);
    Reg_LoadCheckBox(root, key, *CheckBox_SnapShots_Alternate);
    Reg_LoadListView(root, key + L"\\SnapShots\\Ausnahmen", *ListView_SnapShots_Ausnahmen);
    if (ListView_SnapShots_Ausnahmen->Count() == 0) {
        const AppSystemInfo& sys = App_System();
        for (const wchar_t* fixed : {L"\\RECYCLE", L"\\$RECYCLE", L"\\SYSTEM VOLUME INFORMATION", L"\\Cookies",
                                     L"\\TEMPORARY INTERNET FILES", L"\\History.IE5", L"\\Recent"})
            ListView_SnapShots_Ausnahmen->Add(fixed, 0);
        ListView_SnapShots_Ausnahmen->Add(sys.ProgramFolder, 0);
        for (const std::wstring& f : {sys.WindowsFolder + L"\\TEMP", sys.UserTempFolder,
                                      sys.WindowsFolder + L"\\Prefetch", sys.SystemFolder + L"\\config"})
            if (!f.empty() && Folder_Exists(f)) ListView_SnapShots_Ausnahmen->Add(f, 0);
    }
    ListView_SnapShots_Ausnahmen->Refresh();

    TWatchOptions watch;
    if (ReadWatchOptions && ReadWatchOptions(watch)) {
        SetupFileNames.List->SetItems(watch.SetupFileNames);
        IgnoreThisSetupFileNames.List->SetItems(watch.IgnoreThisSetupFileNames);
        Guard_Ressources.List->SetItems(watch.Ressources);
        Guard_ParentNames.List->SetItems(watch.ParentNames);
        RemoveThisFileNamesFromLogFiles.List->SetItems(watch.RemoveThisFileNamesFromLogFiles);
        CheckBox_Guard_CheckParent->SetChecked(watch.Flag_Guard_CheckParent);
        CheckBox_Guard_Ressources_Description->SetChecked(watch.Flag_Guard_Ressources_Description);
        CheckBox_Guard_Ressources_ProductName->SetChecked(watch.Flag_Guard_Ressources_ProductName);
        CheckBox_Guard_Ressources_Comments->SetChecked(watch.Flag_Guard_Ressources_Comments);
    }
    Reg_LoadCheckBox(root, key, *CheckBox_Contextmenu);
    std::vector<TRadioButton*> start(RadioButton_Startpage.begin() + 1, RadioButton_Startpage.end());
    Reg_LoadRadioGroup(root, key, start);
}

void TForm_Options::SaveDriveCleaner() {
    const HKEY root = OptionsRoot;
    const std::wstring& key = OptionsKey;
    std::vector<std::wstring> files, folders;
    for (int i = 0; i < ListView_DC_Ausnahmen->Count(); ++i) {
        const TListItem& it = ListView_DC_Ausnahmen->Item(i);
        (it.ImageIndex == 1 ? files : folders).push_back(it.Caption);
    }
    Stored(WriteLines(DataFolder + L"\\DC-Files2.txt", files) && WriteLines(DataFolder + L"\\DC-Folders2.txt", folders),
           L"DC-Files2.txt, DC-Folders2.txt");
    for (TCheckBox* c : {CheckBox_Optionen_DC_IgnoreWriteProtected, CheckBox_Optionen_DC_MultiUser,
                         CheckBox_Optionen_DC_RecycleFiles, CheckBox_Optionen_DC_MinAge})
        Stored(Reg_SaveCheckBox(root, key, *c), c->Caption());
    Stored(Reg_SaveRadioGroup(root, key, {RadioButton_DC_CheckInUse_Always_BM12,
                                          RadioButton_DC_CheckInUse_TempOnly_BM12, RadioButton_DC_CheckInUse_Never}),
           RadioButton_DC_CheckInUse_Always_BM12->Name);
    Stored(Reg_SaveSpinValue(root, key, *AdvSpinEdit_DC_MinAge), AdvSpinEdit_DC_MinAge->Name);
    if (ListView_Drives->Count() > 0) {
        std::wstring letters;
        for (const TListItem& item : ListView_Drives->Items())
            if (item.Checked && !item.Caption.empty()) letters += item.Caption[0];
        Stored(Reg_WriteString(root, key, L"DC-Drives", letters), L"DC-Drives");
    }
    for (TCheckBox* c : {Checkbox_DC_Format_TMP, CheckBox_DC_Format_Backup, CheckBox_DC_Format_Backup2,
                         CheckBox_DC_Format_ThumbsDB, CheckBox_DC_Format_Useless, CheckBox_DC_DontUseUndeleterDLL})
        Stored(Reg_SaveCheckBox(root, key, *c), c->Caption());
    bool filtersStored = Reg_DeleteKey(root, key + L"\\Userfilters");
    for (int i = 0; i < CheckListBox_DC_UserFilters->Count(); ++i) {
        const std::wstring sub = CheckListBox_DC_UserFilters->Checked(i) ? L"\\Userfilters\\checked"
                                                                           : L"\\Userfilters\\unchecked";
        filtersStored = Reg_WriteString(root, key + sub, CheckListBox_DC_UserFilters->Items[std::size_t(i)], L"") &&
                        filtersStored;
    }
    Stored(filtersStored, CheckListBox_DC_UserFilters->Name);
}

bool TForm_Options::SAVE_OPTIONS() {
    SaveFailures.clear();
    const HKEY root = OptionsRoot;
    const std::wstring& key = OptionsKey;
    if (ListBox_Skins->ItemIndex() >= 0) Skin_SaveChoice(*ListBox_Skins);
    if (int lang = ListView_Options_Language->ItemIndex(); lang >= 0 && lang != markedLanguageItem_) {
        const auto& sub = ListView_Options_Language->Item(lang).SubItems;
        int32_t index = -1;
        if (sub.size() > 1 && Text_ToInt32(sub[1], index) && index >= 0 && index < int(g_LangFiles.size()))
            Lang_SetForcedLanguage(g_LangFiles[std::size_t(index)].BaseName);
    }
    for (TCheckBox* c : {CheckBox_Community_AutoDownloadDB, CheckBox_AutoDownload_Apps, CheckBox_AutoDownload_ToolBars,
                         CheckBox_AutoDownload_SM_ZQ7, CheckBox_AutoDownload_ST_ZQ7, CheckBox_Community_AutoUpload,
                         CheckBox_ZQ7Software_ShowSysCompOther, CheckBox_ZQ7Software_ShowSysCompMS, CheckBox_UseProxy,
                         CheckBox_ProxyAuth})
        Stored(Reg_SaveCheckBox(root, key, *c), c->Caption());
    for (TSpinEdit* s : {AdvSpinEdit_ZQ7Software_LatestDays, AdvSpinEdit_ZQ7Software_MinSize})
        Stored(Reg_SaveSpinValue(root, key, *s), s->Name);
    for (TEdit* e : {Edit_Host, Edit_Port, Edit_Username}) Stored(Reg_SaveEditText(root, key, *e), e->Name);
    Stored(Reg_SaveEditSecret(root, key, *Edit_Passwort), Edit_Passwort->Name);
    for (TCheckBox* c : {CheckBox_Undeleter_DontShowZeroBytes, CheckBox_Undeleter_DontShowLost,
                         CheckBox_Undeleter_DontShowIcon, CheckBox_Undeleter_IgnoreFolderStructures})
        Stored(Reg_SaveCheckBox(root, key, *c), c->Caption());
    for (int i = 1; i <= 5; ++i)
        Stored(Reg_SaveEditText(root, key, *Edit_FA_Filter[std::size_t(i)]), Edit_FA_Filter[std::size_t(i)]->Name);
    for (TCheckBox* c : InternetCleanerBoxes) Stored(Reg_SaveCheckBox(root, key, *c), c->Name);
    Stored(Reg_SaveCheckBoxAs(root, key, *CheckBox_IC_Firefox_Warning, L"IC_Hide_Message_FireFox", true), L"IC_Hide_Message_FireFox");
    Stored(Reg_SaveCheckBoxAs(root, key, *CheckBox_IC_Opera_Warning, L"IC_Hide_Message_Opera", true), L"IC_Hide_Message_Opera");
    Stored(Reg_SaveCheckBoxAs(root, key, *CheckBox_IC_Chrome_Warning, L"IC_Hide_Message_Chrome", true), L"IC_Hide_Message_Chrome");
    Stored(Reg_SaveCheckBoxAs(root, key, *CheckBox_IC_Safari_Warning, L"IC_Hide_Message_Safari", true), L"IC_Hide_Message_Safari");
    Stored(Reg_SaveCheckBoxAs(root, key, *CheckBox_IC_Edge_Warning, L"IC_Hide_Message_Edge", true), L"IC_Hide_Message_Edge");
    Stored(Reg_SaveCheckBox(root, key, *CheckBox_KeepCookies_ZQ6), CheckBox_KeepCookies_ZQ6->Caption());
    ::CreateDirectoryW(DataFolder.c_str(), nullptr);
    Stored(WriteLines(DataFolder + L"\\SafeCookies.txt", ListItems(*ListBox_Cookies)), L"SafeCookies.txt");
    for (TCheckBox* c : RegistryCleanerBoxes) Stored(Reg_SaveCheckBox(root, key, *c), c->Name);
    {
        std::vector<std::wstring> lines;
        for (int i = 0; i < ListView_RC_Exceptions->Count(); ++i) {
            const TListItem& it = ListView_RC_Exceptions->Item(i);
            lines.push_back(it.Caption == MESSAGE_RC_KEY ? L"1" : L"0");
            for (std::size_t k = 0; k < 3; ++k) lines.push_back(k < it.SubItems.size() ? it.SubItems[k] : L"");
        }
        std::wstring text;
        for (const std::wstring& l : lines) text += l + L"\r\n";
        const std::string bytes = Text_ToAnsiCodePage(text);
        Stored(File_WriteReplacing(DataFolder + L"\\rc_exceptions.txt", bytes.data(), bytes.size()),
               L"rc_exceptions.txt");
    }
    SaveDriveCleaner();
    Stored(Reg_SaveRadioGroup(root, key, {RadioButton_Backups_AutoDelete_30, RadioButton_Backups_AutoDelete_14,
                                          RadioButton_Backups_AutoDelete_7, RadioButton_Backups_AutoDelete_Never}),
           TabSheet_Backups->Caption());
    for (TCheckBox* c : {CheckBox_Backups_Ask_Before_AutoDelete, CheckBox_Backups_UseRecycleBin,
                         CheckBox_Backups_DeleteAfterSuccessfullRestore})
        Stored(Reg_SaveCheckBox(root, key, *c), c->Caption());
    Stored(Reg_SaveRadioGroup(root, key, {RadioButton_Snapshots1_1, RadioButton_Snapshots1_2}),
           RadioButton_Snapshots1_2->Caption());
    Stored(Reg_SaveCheckListBox(root, key + L"\\SnapShots\\SearchIn", *CheckListBox_SnapShots1),
           CheckListBox_SnapShots1->Name);
    Stored(Reg_SaveCheckBox(root, key, *CheckBox_SnapShots_Alternate), CheckBox_SnapShots_Alternate->Caption());
    Stored(Reg_SaveListView(root, key + L"\\SnapShots\\Ausnahmen", *ListView_SnapShots_Ausnahmen),
           ListView_SnapShots_Ausnahmen->Name);

    TWatchOptions watch;
    watch.SetupFileNames = SetupFileNames.List->Items;
    watch.IgnoreThisSetupFileNames = IgnoreThisSetupFileNames.List->Items;
    watch.Ressources = Guard_Ressources.List->Items;
    watch.ParentNames = Guard_ParentNames.List->Items;
    watch.RemoveThisFileNamesFromLogFiles = RemoveThisFileNamesFromLogFiles.List->Items;
    watch.Flag_Guard_CheckParent = CheckBox_Guard_CheckParent->Checked();
    watch.Flag_Guard_Ressources_Description = CheckBox_Guard_Ressources_Description->Checked();
    watch.Flag_Guard_Ressources_ProductName = CheckBox_Guard_Ressources_ProductName->Checked();
    watch.Flag_Guard_Ressources_Comments = CheckBox_Guard_Ressources_Comments->Checked();
    Stored(WriteWatchOptions && WriteWatchOptions(watch), L"options.ini");

    Stored(Reg_SaveCheckBox(root, key, *CheckBox_Contextmenu), CheckBox_Contextmenu->Caption());
    std::vector<TRadioButton*> start(RadioButton_Startpage.begin() + 1, RadioButton_Startpage.end());
    Stored(Reg_SaveRadioGroup(root, key, start), TabSheet_ZQ7Startpage->Caption());
    if (ApplyExplorerVerbs) Stored(ApplyExplorerVerbs(CheckBox_Contextmenu->Checked()), CheckBox_Contextmenu->Caption());
    return SaveFailures.empty();
}

// ---------------------------------------------------------------- buttons

void TForm_Options::OkClick() {
    SAVE_OPTIONS();
    ::Sleep(50);
    if (!SAVE_OPTIONS() && ShowWarning) {
        // The count of settings that were not stored, then their names one per line.
        std::wstring text = Msg_Format(MESSAGEHTML_FA_UNABLE_TO_WRITE, {std::to_wstring(SaveFailures.size())});
        for (const std::wstring& n : SaveFailures) text += L"<br>" + Text_HtmlEscape(n);
        ShowWarning(text);
    }
    Close();
}

void TForm_Options::ResetClick() {
    if (!AskYesOrNo || AskYesOrNo(MESSAGEHTML_OPTIONS_ASKER_SURETORESET, 7) != 6) return;
    Reg_DeleteKey(OptionsRoot, OptionsKey);
    for (const wchar_t* base : {L"DC-Files2", L"DC-Folders2"}) {
        const std::wstring file = DataFolder + L"\\" + base + L".txt";
        const std::wstring defaults = DataFolder + L"\\" + base + L"_default.txt";
        if (File_Exists(file) && File_Exists(defaults)) {
            std::vector<BYTE> bytes;
            if (File_ReadAllBytes(defaults, bytes)) File_WriteReplacing(file, bytes.data(), bytes.size());
        }
    }
    LOAD_OPTIONS(false);
}
