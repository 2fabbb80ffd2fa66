// The uninstall wizard: four hidden-tab steps over the run's engine, which does the work;
// the dialog shows what the engine reports and keeps the window alive while it waits.
#include "Form_ZQ7_DoUninstall.h"

#include "Backup_Registry.h"
#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "TreeBinding.h"
#include "VTree_Kram.h"
#include "global.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "ui_layout.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "win_handles.h"
#include "work_context.h"

#include <tlhelp32.h>

#include <algorithm>

using namespace zq::ui;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The heading, the sheets and their contents keep this distance to the dialog's sides.
constexpr int kRunMargin = 20;
// The width shared by the heading, the sheets and their contents: 640 minus two 20-pixel margins
// gives 600.
constexpr int kRunContentWidth = kWidth - 2 * kRunMargin;
constexpr int kRunHeadingTop = 14;
constexpr int kRunSheetsTop = 46;
constexpr int kRunFooterHeight = 52;
constexpr int kRunSheetTop = 4;  // first line of a sheet's contents
constexpr int kRunButtonHeight = 28;
constexpr int kRunBigIcon = 64;
constexpr int kPanelWidth = 150;
constexpr int kDoneTextHeight = 80;  // the summary's text, at least; the figures follow it
constexpr int kDoneTextGap = 16;
// Each figure panel is 150 wide, so these lefts set the four side by side with no gap; the last
// ends at 470 + 150 = 620, which is the right margin of 640 - 20. ShowSummary hands them to
// Summary_PlacePanels, which decides where the visible ones go.
constexpr int kPanelLefts[4] = {20, 170, 320, 470};

// Replaces every occurrence of from. The search resumes after the inserted text, so a replacement
// that contains from is not replaced again. For example, "%1 %2" with "%1" to "3" becomes "3 %2".
std::wstring replace_all(std::wstring text, const std::wstring& from, const std::wstring& to) {
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Add-ons whose removal changes registry data: the run's backup must hold it first.
bool NeedsRegistryBackup(const TUninstallOtherEntry& e) { return e.IsInternetExplorer || e.IsFirefox || e.IsMachineWide; }

bool process_running(const std::wstring& exeName) {
    // Takes a snapshot of all processes and compares only their executable names, ignoring case.
    // The full path plays no part.
    zq::unique_handle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // Both failure values of the snapshot call count as no process running. The value is released
    // from the wrapper rather than closed.
    if (!snap || snap.get() == INVALID_HANDLE_VALUE) {
        snap.release();
        return false;
    }
    PROCESSENTRY32W pe{};
    // Process32FirstW requires dwSize to be set to the structure's size before the first call.
    pe.dwSize = sizeof(pe);
    for (BOOL more = ::Process32FirstW(snap.get(), &pe); more; more = ::Process32NextW(snap.get(), &pe))
        if (Text_CompareOrdinalNoCase(pe.szExeFile, exeName) == 0) return true;
    return false;
}

// A designed button of the given width at the box's cursor.
TVurnButton& run_button(TBox& box, const wchar_t* name, const wchar_t* caption, int width) {
    // AutoWidth is off, so the button keeps the width it is given. This lets each pair in the
    // footer line up in the same places.
    TVurnButton& b = box.Add<TVurnButton>(name, width, kRunButtonHeight);
    b.Tag = 1;  // translated
    b.AutoWidth = false;
    b.AlignWithMargins = false;
    b.SetCaption(caption);
    return b;
}

// The tree keeps no visible header but gets one column of nearly the tree's width, so the row
// painter has a cell spanning the row.
void hide_columns_header(TVirtualDrawTree& tree) {
    tree.Header.Visible = false;
    tree.Header.Columns.clear();
    TVirtualTreeColumn column;
    column.Width = tree.Width() - 4;
    tree.Header.Columns.push_back(column);
}

} // namespace

// ---------------------------------------------------------------- TForm_DoUninstall

TForm_DoUninstall::TForm_DoUninstall(TModuleHost& host, WorkContext& work)
    : host_(host),
      work_(work),
      engine_(std::make_unique<TUninstallRun>()),
      rowTexts_(std::make_unique<TUninstallManager>(false)),
      rowLook_(std::make_unique<TUninstallManagerView>(*rowTexts_)) {
    // The registry backup of toolbar and add-on removals is opened under this folder (see
    // StartRun).
    BackupFolder = App_System().ProgramFolder + L"\\Backups";
    // The default process check. StartRun and ShowSummary test it for emptiness before calling it,
    // so it can be replaced or cleared.
    ProcessRunning = process_running;
    Name = L"Form_DoUninstall";
    Tag = 1;  // the caption is translated like the controls
    SetCaption(L"Deinstallation");
    SetColor(clWhite);
    SetClientSize(kWidth, kHeight);
    Form_CenterOnScreen(*this);
    TPicture icon;
    // The default icon is cut from the stripe and given to the row look. Rows are drawn with it by
    // default.
    Stripe().CopyToPicture(32, icon, 64, false, 0.25f);
    defaultIcon_.reset(Skin_IconOf(icon));
    // The row look keeps a raw pointer. defaultIcon_ owns the icon and must outlive every drawing.
    rowLook_->DefaultIcon = defaultIcon_.get();
    BuildControls();

    // Stripe cells: entry, current, done, leftovers folder, warning, leftover file.
    for (int cell : {17, 16, 19, 58, 48, 18}) Stripe().AddOneToImageList(images_, cell, false, 1.0f);
    // Each figure's 64-pixel picture comes from its own stripe cell and is drawn faded.
    const std::pair<TImage*, int> stats[] = {
        {Image_Stats_Registry, 196}, {Image_Stats_Files, 49}, {Image_Stats_Bytes, 30}, {Image_Stats_Other, 23}};
    for (const auto& [image, cell] : stats) {
        TPicture picture;
        Stripe().CopyToPicture(64, picture, cell, false, 0.1f);
        image->SetPicture(picture);
    }

    // The designed texts that the language files translate.
    for (Control* c : std::initializer_list<Control*>{
             HTMLabel_DoUninstall_Confirm1, CheckBox_Progs_AutoWait, CheckBox_Progs_HideOrgSetups,
             CheckBox_Progs_ResteSuchen, CheckBox_Progs_AutoUseOrgSetups, CheckBox_Options_ReallyRemoveApps,
             HTMLabel_DoUninstall_Step2, Label_Watch, HTMLabel_Reste, Label_Stats_Registry_Text, Label_Stats_Files_Text,
             Label_Stats_Bytes_Text, Label_Stats_Other_Text})
        c->Tag = 1;
    Skin_ApplyButtonsInForm(*this);
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    // The heading is stored after translation and before any substitution. SetHeading always
    // replaces %1 and %2 in this untouched copy; without it, the placeholders would already be
    // gone after the first call.
    Text_Step1_Header = HTMLabel_DoUninstall_Confirm1->Caption();

    {
        TreeBinding<UninstallNode>::Handlers rows;
        // Both program trees draw their rows through the same row look, in column 0.
        rows.DrawCell = [this](const TVTPaintInfo& pi, const UninstallNode& node) {
            rowLook_->DefaultEvent_DrawNode(pi, node.Data, 0);
        };
        // The entry tree has no check field (nullptr): its rows only show what will be removed.
        entriesBinding_ = std::make_unique<TreeBinding<UninstallNode>>(*VirtualDrawTree_UNINSTALLThis, nullptr, rows);
        currentBinding_ = std::make_unique<TreeBinding<UninstallNode>>(*VirtualDrawTree_UNINSTALLCurrent, nullptr, rows);
        TreeBinding<LeftoverFile>::Handlers reste;
        // Each leftover row is drawn as the image at index 5 followed by the path. That index is
        // the sixth cell added above, the leftover file.
        reste.DrawCell = [this](const TVTPaintInfo& pi, const LeftoverFile& file) {
            const RECT& r = pi.ContentRect;
            // The 16-pixel image is centred vertically; in a 20-pixel row, for example, it sits 2
            // pixels below the top. The text starts 20 pixels to the right.
            images_.Draw(pi.Canvas, r.left, r.top + (r.bottom - r.top - 16) / 2, 5);
            RECT text{r.left + 20, r.top, r.right, r.bottom};
            ::DrawTextW(pi.Canvas, file.Path.c_str(), static_cast<int>(file.Path.size()), &text,
                        DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS);
        };
        // The leftover tree's check marks are bound to LeftoverFile::Checked. This is the field
        // SelectAndDeleteLeftovers counts and the engine's deletion reads.
        resteBinding_ = std::make_unique<TreeBinding<LeftoverFile>>(*VirtualDrawTree_Reste, &LeftoverFile::Checked, reste);
    }

    TUninstallRun& run = *engine_;
    run.Status = [this](const std::wstring& text) { SetStatus(text); };
    // Each removed file the engine reports is shown at once. Pumping makes the label repaint while
    // the engine still holds the thread.
    run.FileDeletedShown = [this](const std::wstring& path) {
        Label_WatchDetail->SetCaption(path);
        work_.PumpNow();
    };
    // Called when a waiting phase starts and when it ends. The watch line is shown with its detail
    // cleared, and the stop button is enabled only while waiting. OnWaitingForUninstaller is told
    // only when waiting starts.
    run.Waiting = [this](bool waiting) {
        Label_Watch->SetVisible(waiting);
        Label_WatchDetail->SetVisible(waiting);
        Label_WatchDetail->SetCaption(L"");
        VurnButton_StopWaitingForOrgUninstall->SetEnabled(waiting);
        if (waiting && OnWaitingForUninstaller) OnWaitingForUninstaller(*this);
    };
    run.ShowBackupError = [this](const std::wstring& text) { host_.Show_Error(text); };

    VurnButton_Uninstall->OnClick = [this](Component*) { StartRun(); };
    VurnButton_Abort->OnClick = [this](Component*) { Abort(); };
    // Tells the engine to stop waiting for the uninstaller and hides the button, so it cannot be
    // pressed twice for the same program.
    VurnButton_StopWaitingForOrgUninstall->OnClick = [this](Component*) {
        engine_->StopWaiting();
        VurnButton_StopWaitingForOrgUninstall->SetVisible(false);
    };
    // Sets the global flag that the waiting loop in SelectAndDeleteLeftovers polls. The button is
    // disabled so a second click does nothing.
    VurnButton_DeleteReste->OnClick = [this](Component*) {
        GLOBAL_FERTIGSTELLEN_CLICKED = true;
        VurnButton_DeleteReste->SetEnabled(false);
    };
    VurnButton_CheckAll->OnClick = [this](Component*) { Tree_CheckAll(VirtualDrawTree_Reste, false); };
    VurnButton_uncheckAll->OnClick = [this](Component*) { Tree_UncheckAll(VirtualDrawTree_Reste, false); };
    // OK is the modal result of a finished run. Abort gives IDCANCEL only from step 1.
    VurnButton_Close->OnClick = [this](Component*) {
        SetModalResult(IDOK);
        Close();
    };
    // The dialog opens on the confirm step. The add functions then fill its list and heading.
    ShowStep(1, TabSheet_Confirm, MESSAGE_ZQ7_DOUNINSTALL_STEP1);
}

TForm_DoUninstall::~TForm_DoUninstall() {
    // The bindings go before the trees they point into.
    resteBinding_.reset();
    currentBinding_.reset();
    entriesBinding_.reset();
}

void TForm_DoUninstall::BuildControls() {
    // The heading line above the sheets, in a larger bold font.
    Label_Step = &MakeControl<TLabel>(*this, *this, L"Label_Step", kRunMargin, kRunHeadingTop, kRunContentWidth, 24);
    TFont heading = Label_Step->Font();
    heading.Height = -17;
    heading.Bold = true;
    Label_Step->SetFont(heading);

    // The hidden-tab pages fill the full width between the heading and the footer: 480 - 46 - 52 =
    // 382 pixels high.
    PageControl1 = &MakeControl<TPageControl>(*this, *this, L"PageControl1", 0, kRunSheetsTop, kWidth,
                                              kHeight - kRunSheetsTop - kRunFooterHeight);
    // The tabs are hidden, so ShowStep is the only way between steps.
    PageControl1->ShowTabs = false;
    auto page = [this](const wchar_t* name) {
        TTabSheet& sheet = Make<TTabSheet>();
        sheet.Name = name;
        sheet.TabVisible = false;
        sheet.SetPageControl(PageControl1);
        sheet.SetColor(clWhite);
        return &sheet;
    };
    // The sheets must exist before the Build functions fill them.
    TabSheet_Confirm = page(L"TabSheet_Confirm");
    TabSheet_WindowsUninstall = page(L"TabSheet_WindowsUninstall");
    TabSheet_Reste = page(L"TabSheet_Reste");
    TabSheet_Done = page(L"TabSheet_Done");

    BuildConfirmSheet();
    BuildRunSheet();
    BuildLeftoversSheet();
    BuildSummarySheet();
    // The footer comes last because it hides the check-all buttons that BuildLeftoversSheet
    // creates.
    BuildFooter();
}

// The action and the way out at the right of the footer; each step shows one pair of them
// in the same two places.
void TForm_DoUninstall::BuildFooter() {
    constexpr int actionWidth = 110, closeWidth = 100, gap = 10;
    // With the numbers given: left = 640 - 20 - 100 - 10 - 110 = 400 and top = 480 - 52 + 10 =
    // 438.
    const int left = kWidth - kRunMargin - closeWidth - gap - actionWidth;
    const int top = kHeight - kRunFooterHeight + 10;
    TBox start = TBox::Row(*this, *this, left, top, gap);
    VurnButton_Uninstall = &run_button(start, L"VurnButton_Uninstall", L"Deinstallieren", actionWidth);
    VurnButton_Uninstall->SetActionButton(true);
    VurnButton_Abort = &run_button(start, L"VurnButton_Abort", L"Abbrechen", closeWidth);
    // The second row starts at the same spot as the first, so both pairs overlap.
    // SelectAndDeleteLeftovers and ShowSummary show only one pair at a time.
    TBox finish = TBox::Row(*this, *this, left, top, gap);
    VurnButton_DeleteReste = &run_button(finish, L"VurnButton_DeleteReste", L"Fertigstellen", actionWidth);
    VurnButton_DeleteReste->SetActionButton(true);
    VurnButton_DeleteReste->SetVisible(false);
    VurnButton_Close = &run_button(finish, L"VurnButton_Close", L"Ok", closeWidth);
    VurnButton_Close->SetVisible(false);
    VurnButton_CheckAll->SetVisible(false);
    VurnButton_uncheckAll->SetVisible(false);
    // Enter starts the run and Escape aborts it. ShowSummary later points both at the close
    // button.
    DefaultButton = VurnButton_Uninstall;
    CancelButton = VurnButton_Abort;
}

// What will be removed, and how.
void TForm_DoUninstall::BuildConfirmSheet() {
    TBox column = TBox::Column(*this, *TabSheet_Confirm, kRunMargin, kRunSheetTop);
    HTMLabel_DoUninstall_Confirm1 = &column.Add<THTMLabel>(L"HTMLabel_DoUninstall_Confirm1", kRunContentWidth, 36);
    // The designed caption carries %1 (the count) and %2 (the type word) for SetHeading to fill.
    HTMLabel_DoUninstall_Confirm1->SetCaption(L"Folgende <b>%1 %2</b> werden jetzt deinstalliert:");
    // 196 pixels at 36 per row shows five whole rows before scrolling.
    VirtualDrawTree_UNINSTALLThis = &column.Add<TVirtualDrawTree>(L"VirtualDrawTree_UNINSTALLThis", kRunContentWidth, 196);
    VirtualDrawTree_UNINSTALLThis->DefaultNodeHeight = 36;
    hide_columns_header(*VirtualDrawTree_UNINSTALLThis);

    // Below the list, in one place: the programs' options, or for add-ons and apps the
    // warning, and for apps the removal for all users under it.
    TBox warning = TBox::Column(*this, *TabSheet_Confirm, kRunMargin, column.Top() + 8, 8);
    // The warning panel and the program options both start just below the list and share that
    // area. SetHeading shows either the options or the panel, never both.
    Panel_Warning = &warning.Add<TPanel>(L"Panel_Warning", kRunContentWidth, 40);
    Panel_Warning->SetColor(RGB(255, 244, 206));
    constexpr int inset = 8;
    HTMLabel_Warning =
        &TBox::Column(*this, *Panel_Warning, inset, 4).Add<THTMLabel>(L"HTMLabel_Warning", kRunContentWidth - 2 * inset, 32);
    Panel_Warning->SetVisible(false);
    TBox options = TBox::Column(*this, *TabSheet_Confirm, kRunMargin, column.Top() + 14, 4);
    auto check = [this](TBox& box, TCheckBox*& target, const wchar_t* name, const wchar_t* caption, bool checked,
                        int height = 20) {
        target = &box.Add<TCheckBox>(name, kRunContentWidth, height);
        target->SetCaption(caption);
        target->SetChecked(checked);
        target->SetColor(clWhite);
    };
    check(options, CheckBox_Progs_AutoWait, L"CheckBox_Progs_AutoWait",
          L"Abschluss der Original-Deinstallation automatisch erkennen", true);
    check(options, CheckBox_Progs_HideOrgSetups, L"CheckBox_Progs_HideOrgSetups",
          L"Original Programm-Deinstallation verbergen (wenn möglich)", false);
    check(options, CheckBox_Progs_ResteSuchen, L"CheckBox_Progs_ResteSuchen", L"Zusätzliche Tiefenreinigung durchführen",
          true);
    check(options, CheckBox_Progs_AutoUseOrgSetups, L"CheckBox_Progs_AutoUseOrgSetups",
          L"Abfragen der Original Programm-Deinstallation automatisch beantworten (wenn möglich)", false);
    // The apps option is added to the warning column, so it sits directly under the warning panel.
    check(warning, CheckBox_Options_ReallyRemoveApps, L"CheckBox_Options_ReallyRemoveApps",
          L"Windows-Standard-Apps für alle Benutzer deinstallieren und von der Festplatte entfernen (nur für "
          L"erfahrene Anwender empfohlen!)",
          false, 36);
    CheckBox_Options_ReallyRemoveApps->SetVisible(false);
}

// The uninstall program running, and what is watched meanwhile.
void TForm_DoUninstall::BuildRunSheet() {
    TBox column = TBox::Column(*this, *TabSheet_WindowsUninstall, kRunMargin, kRunSheetTop, 4);
    HTMLabel_DoUninstall_Step2 = &column.Add<THTMLabel>(L"HTMLabel_DoUninstall_Step2", kRunContentWidth, 40);
    HTMLabel_DoUninstall_Step2->SetCaption(
        L"Die ausgewählten Programme werden jetzt deinstalliert. Bitte folgen Sie den Anweisungen der "
        L"Original-Deinstallation.");
    column.Skip(2);
    // The current-entry tree is 42 pixels high and holds the single 36-pixel row of the entry in
    // progress.
    VirtualDrawTree_UNINSTALLCurrent =
        &column.Add<TVirtualDrawTree>(L"VirtualDrawTree_UNINSTALLCurrent", kRunContentWidth, 42);
    VirtualDrawTree_UNINSTALLCurrent->DefaultNodeHeight = 36;
    hide_columns_header(*VirtualDrawTree_UNINSTALLCurrent);
    column.Skip(10);
    Label_Progress = &column.Add<TLabel>(L"Label_Progress", kRunContentWidth, 16);
    ProgressBar1 = &column.Add<TProgressBar>(L"ProgressBar1", kRunContentWidth, 18);
    column.Skip(4);
    Label_Status = &column.Add<TLabel>(L"Label_Status", kRunContentWidth, 16);
    // Long status texts keep the label at its designed width instead of resizing it.
    Label_Status->AutoSize = false;
    column.Skip(8);

    // "Überwache:" and the file the uninstaller last removed, on one line.
    constexpr int watchCaptionWidth = 80, lineHeight = 16;
    TBox watch = TBox::Row(*this, *TabSheet_WindowsUninstall, column.Left(), column.Top());
    Label_Watch = &watch.Add<TLabel>(L"Label_Watch", watchCaptionWidth, lineHeight);
    Label_Watch->SetCaption(L"Überwache:");
    // The detail takes the rest of the line, 600 - 80 = 520 pixels. It keeps that width, so long
    // paths do not push it past the sheet.
    Label_WatchDetail = &watch.Add<TLabel>(L"Label_WatchDetail", kRunContentWidth - watchCaptionWidth, lineHeight);
    Label_WatchDetail->AutoSize = false;
    Label_Watch->SetVisible(false);
    Label_WatchDetail->SetVisible(false);
    column.Skip(lineHeight + 16);  // the line, and a wider gap above the button
    VurnButton_StopWaitingForOrgUninstall =
        &run_button(column, L"VurnButton_StopWaitingForOrgUninstall", L"Original-Deinstallation ist beendet", 260);
    // Shown per program by RunPrograms, only while that program's uninstaller runs.
    VurnButton_StopWaitingForOrgUninstall->SetVisible(false);
}

// The files left in the programs' folders, to be chosen for deletion.
void TForm_DoUninstall::BuildLeftoversSheet() {
    TBox column = TBox::Column(*this, *TabSheet_Reste, kRunMargin, kRunSheetTop, 4);
    HTMLabel_Reste = &column.Add<THTMLabel>(L"HTMLabel_Reste", kRunContentWidth, 36);
    HTMLabel_Reste->SetCaption(
        L"Diese Dateien sind in den Programmordnern übrig geblieben. Markieren Sie die Dateien, die gelöscht "
        L"werden sollen, und klicken Sie auf <b>Fertigstellen</b>.");
    VirtualDrawTree_Reste = &column.Add<TVirtualDrawTree>(L"VirtualDrawTree_Reste", kRunContentWidth, 280);
    // Several rows can be selected at once.
    VirtualDrawTree_Reste->MultiSelect = true;
    hide_columns_header(*VirtualDrawTree_Reste);
    column.Skip(6);
    TBox buttons = TBox::Row(*this, *TabSheet_Reste, column.Left(), column.Top(), 10);
    VurnButton_CheckAll = &run_button(buttons, L"VurnButton_CheckAll", L"Alle markieren", 130);
    VurnButton_uncheckAll = &run_button(buttons, L"VurnButton_uncheckAll", L"Keine markieren", 130);
}

// What the run removed, in four figures.
void TForm_DoUninstall::BuildSummarySheet() {
    constexpr int iconTop = 10;
    // The result icon is centred across the dialog: (640 - 64) / 2 = 288.
    Image_Done =
        &TBox::Row(*this, *TabSheet_Done, (kWidth - kRunBigIcon) / 2, iconTop).Add<TImage>(L"Image_Done", kRunBigIcon, kRunBigIcon);
    // The summary text starts below the icon, at 10 + 64 + 10 = 84. ShowSummary later changes its
    // height and moves the figures under it.
    TBox column = TBox::Column(*this, *TabSheet_Done, kRunMargin, iconTop + kRunBigIcon + 10, kDoneTextGap);
    HTMLabel_Done = &column.Add<THTMLabel>(L"HTMLabel_Done", kRunContentWidth, kDoneTextHeight);
    struct Figure {
        TPanel** panel;
        TImage** image;
        TLabel** value;
        TLabel** text;
        const wchar_t* part;
        const wchar_t* caption;
    };
    // Each row ties four control fields to a name part. The loop below creates the controls, names
    // them by that part (for example "Panel_Stats_Files" and "Label_Stats_Files_Text"), and stores
    // them through these pointers.
    const Figure figures[] = {
        {&Panel_Stats_Registry, &Image_Stats_Registry, &Label_Stats_Registry, &Label_Stats_Registry_Text, L"Registry",
         L"Registry-Einträge gelöscht"},
        {&Panel_Stats_Files, &Image_Stats_Files, &Label_Stats_Files, &Label_Stats_Files_Text, L"Files",
         L"Dateien gelöscht"},
        {&Panel_Stats_Bytes, &Image_Stats_Bytes, &Label_Stats_Bytes, &Label_Stats_Bytes_Text, L"Bytes",
         L"Speicherplatz freigegeben"},
        {&Panel_Stats_Other, &Image_Stats_Other, &Label_Stats_Other, &Label_Stats_Other_Text, L"Other",
         L"Weitere Aktionen"},
    };
    // The four figures side by side, each its icon over its value and caption; the summary
    // hides the empty ones and closes the gaps.
    TBox row = TBox::Row(*this, *TabSheet_Done, kPanelLefts[0], column.Top());
    for (const Figure& f : figures) {
        const std::wstring suffix = f.part;
        TPanel& panel = row.Add<TPanel>((L"Panel_Stats_" + suffix).c_str(), kPanelWidth, 120);
        panel.SetColor(clWhite);
        *f.panel = &panel;
        *f.image = &TBox::Row(*this, panel, (kPanelWidth - kRunBigIcon) / 2, 4)
                        .Add<TImage>((L"Image_Stats_" + suffix).c_str(), kRunBigIcon, kRunBigIcon);
        // Value and caption follow under the icon, from 4 + 64 + 6 = 74, each spanning the panel's
        // width.
        TBox lines = TBox::Column(*this, panel, 0, 4 + kRunBigIcon + 6, 2);
        TLabel& value = lines.Add<TLabel>((L"Label_Stats_" + suffix).c_str(), kPanelWidth, 18);
        TFont bold = value.Font();
        bold.Bold = true;
        bold.Height = -13;
        value.SetFont(bold);
        TLabel& text = lines.Add<TLabel>((L"Label_Stats_" + suffix + L"_Text").c_str(), kPanelWidth, 18);
        text.SetCaption(f.caption);
        for (TLabel* label : {&value, &text}) {
            label->AutoSize = false;
            label->Alignment = 2;
        }
        *f.value = &value;
        *f.text = &text;
    }
}

// The step is read from the active page. Any page other than the three named, including the
// confirm page, counts as step 1.
int TForm_DoUninstall::CurrentStep() const {
    const TTabSheet* page = PageControl1->ActivePage();
    if (page == TabSheet_WindowsUninstall) return 2;
    if (page == TabSheet_Reste) return 3;
    if (page == TabSheet_Done) return 4;
    return 1;
}

// Pumping lets the new page paint before the caller goes on with work that holds the thread.
// OnStepShown then gets the step number.
void TForm_DoUninstall::ShowStep(int step, TTabSheet* page, const std::wstring& stepText) {
    Label_Step->SetCaption(stepText);
    PageControl1->SetActivePage(page);
    work_.PumpNow();
    if (OnStepShown) OnStepShown(*this, step);
}

size_t TForm_DoUninstall::EntryCount() const {
    // For apps and add-ons, entries_ holds one display row per other entry, so both counts agree.
    // The entries that are actually processed are in others_.
    return UNINSTALL_TYP == TUninstallType::uninstallType_Software ? entries_.Count() : others_.size();
}

std::wstring TForm_DoUninstall::TypeWord(bool one) const {
    switch (UNINSTALL_TYP) {
    case TUninstallType::uninstallType_ToolBars:
        return one ? MESSAGE_ZQ7_DOUNINSTALL_TYP_TOOLBARS_ONE : MESSAGE_ZQ7_DOUNINSTALL_TYP_TOOLBARS;
    case TUninstallType::uninstallType_Apps:
        return one ? MESSAGE_ZQ7_DOUNINSTALL_TYP_APPS_ONE : MESSAGE_ZQ7_DOUNINSTALL_TYP_APPS;
    default: return one ? MESSAGE_ZQ7_DOUNINSTALL_TYP_SOFTWARE_ONE : MESSAGE_ZQ7_DOUNINSTALL_TYP_SOFTWARE;
    }
}

void TForm_DoUninstall::SetHeading(size_t count) {
    // The designed heading speaks of several entries; one entry has a sentence of its own.
    const bool one = count == 1;
    HTMLabel_DoUninstall_Confirm1->SetCaption(replace_all(
        replace_all(one ? MESSAGEHTML_UNINSTALL_STEP1_HEADER_ONE : Text_Step1_Header, L"%1", std::to_wstring(count)),
        L"%2", TypeWord(one)));
    const bool programs = UNINSTALL_TYP == TUninstallType::uninstallType_Software;
    const bool apps = UNINSTALL_TYP == TUninstallType::uninstallType_Apps;
    // The four program options are shown only for programs. The warning panel is shown for the
    // other types, and the all-users option only for apps.
    for (TCheckBox* box : {CheckBox_Progs_AutoWait, CheckBox_Progs_HideOrgSetups, CheckBox_Progs_ResteSuchen,
                           CheckBox_Progs_AutoUseOrgSetups})
        box->SetVisible(programs);
    CheckBox_Options_ReallyRemoveApps->SetVisible(apps);
    Panel_Warning->SetVisible(!programs);
    if (apps) HTMLabel_Warning->SetCaption(MESSAGEHTML_UNINSTALL_STEP1_WARN_APPS);
    else if (!programs) HTMLabel_Warning->SetCaption(MESSAGEHTML_UNINSTALL_STEP1_WARN_TOOLBARS);
}

void TForm_DoUninstall::Add_SourceTree_To_UninstallList(const UninstallNodeList& list,
                                                        const TTreeData_Uninstall* selected) {
    // An unset type is taken as programs before any entry is added.
    if (UNINSTALL_TYP == TUninstallType::uninstallType_Unknown) UNINSTALL_TYP = TUninstallType::uninstallType_Software;
    // Copies that own their texts: the caller's list may change while the dialog shows.
    for (const auto& node : list.Nodes)
        if (node->Checked) entries_.Add().Data = node->Data;
    // If nothing is checked, the selected entry alone is used. For example, five nodes with two
    // checked give two entries; none checked with a selection gives one. With neither, the list
    // stays empty and StartRun refuses to start.
    if (entries_.Empty() && selected) entries_.Add().Data = *selected;
    entriesBinding_->Fill(entries_.Nodes);
    SetHeading(entries_.Count());
}

void TForm_DoUninstall::Add_OtherEntries_To_UninstallList(const std::vector<TUninstallOtherEntry>& entries,
                                                          const TUninstallOtherEntry* selected) {
    // The same rule as for programs: the checked entries, or the selected one when none is
    // checked.
    for (const TUninstallOtherEntry& e : entries)
        if (e.Checked) others_.push_back(e);
    if (others_.empty() && selected) others_.push_back(*selected);
    // The entry tree draws program rows; apps and add-ons show their names as such rows.
    for (const TUninstallOtherEntry& e : others_) entries_.Add().Data.DisplayName = e.DisplayName;
    entriesBinding_->Fill(entries_.Nodes);
    SetHeading(others_.size());
}

void TForm_DoUninstall::SetStatus(const std::wstring& text) {
    Label_Status->SetCaption(text);
    // Pumping repaints the status line during work that holds the thread.
    work_.PumpNow();
}

// The dialog keeps its window alive only through the run it was handed, so that whatever
// locks the opening page's switching while the run lasts also holds during these waits.
void TForm_DoUninstall::Pump(uint32_t ms) {
    // GetTickCount64 does not wrap, so the deadline compare stays valid. Each pass handles pending
    // messages, then sleeps until input arrives or the time is up; Pump(100) thus returns after
    // about 100 ms with the window kept responsive.
    const uint64_t until = ::GetTickCount64() + ms;
    for (;;) {
        work_.PumpNow();
        const uint64_t now = ::GetTickCount64();
        if (now >= until) break;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(until - now), QS_ALLINPUT,
                                      MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
    }
}

void TForm_DoUninstall::StartRun() {
    // The run is refused while it is already running, and when the list is empty.
    if (running_ || EntryCount() == 0) return;
    const bool programs = UNINSTALL_TYP == TUninstallType::uninstallType_Software;
    const bool toolbars = UNINSTALL_TYP == TUninstallType::uninstallType_ToolBars;
    const bool apps = UNINSTALL_TYP == TUninstallType::uninstallType_Apps;
    // Removing apps for all users needs a yes in the warning dialog first. A no returns before any
    // state of the run is reset.
    if (apps && CheckBox_Options_ReallyRemoveApps->Checked() &&
        !Warning_Ask(Handle(), MESSAGEHTML_TOTALREMOVEAPP_WARNING_OBEN, MESSAGEHTML_TOTALREMOVEAPP_WARNING_MITTE,
                     MESSAGEHTML_UNINSTALL_WARNING_UNTEN))
        return;

    // Resets what a previous run of this dialog left behind.
    RESULT_ABORTED_STEP1 = false;
    STOP = false;
    GLOBAL_COUNT_FILES_DELETE_ONREBOOT = 0;
    firefoxRestart_ = false;
    engine_->Reset();
    // The values are given in the order of the options' fields; ResteSuchen, used by
    // SelectAndDeleteLeftovers, is the third.
    engine_->Options = {CheckBox_Progs_AutoWait->Checked(), CheckBox_Progs_HideOrgSetups->Checked(),
                        CheckBox_Progs_ResteSuchen->Checked(), CheckBox_Progs_AutoUseOrgSetups->Checked()};
    if (programs) {
        std::vector<TTreeData_Uninstall> chosen;
        for (const auto& node : entries_.Nodes) chosen.push_back(node->Data);
        engine_->Choose(chosen);
        // A log written for several programs removes all of them: without a yes that names
        // each of them, it is left for the programs the user did not pick.
        for (const SharedLog& shared : engine_->SharedLogsToConfirm())
            if (host_.AskYesOrNo(SharedLog_Question(shared), IDNO) == IDYES) engine_->ConfirmSharedLog(shared.Log);
    }

    if (toolbars) {
        // Open browsers only raise a notice; the run goes on.
        if (ProcessRunning && (ProcessRunning(L"firefox.exe") || ProcessRunning(L"chrome.exe") ||
                               ProcessRunning(L"MicrosoftEdge.exe")))
            host_.Show_Info(MESSAGEHTML_UNINSTALL_STEP1_OPENBROWSER);
        toolbarBackup_.reset();
        toolbarBackupFailed_ = false;
        // A backup is opened only if some entry changes registry data. If opening it fails,
        // RunOthers counts those entries as failures instead of removing them.
        if (std::any_of(others_.begin(), others_.end(), NeedsRegistryBackup)) {
            toolbarBackup_ = AddOnRun_OpenBackup(BackupFolder);
            if (!toolbarBackup_) {
                toolbarBackupFailed_ = true;
                host_.Show_Error(BACKUP_FAILED_TEXT);
            }
        }
        // The toolbar engine writes into this backup. ShowSummary detaches it before closing the
        // backup.
        if (USE_THIS_OBJECT_TOOLBARS) USE_THIS_OBJECT_TOOLBARS->Backup = toolbarBackup_.get();
    }

    // running_ makes Abort and WM_CLOSE stop the run instead of closing the dialog.
    running_ = true;
    // Hiding the start button prevents a second start during the run.
    VurnButton_Uninstall->SetVisible(false);
    VurnButton_Abort->SetEnabled(true);
    ProgressBar1->SetMax(static_cast<int>(EntryCount()));
    ProgressBar1->SetPosition(0);
    if (toolbars) HTMLabel_DoUninstall_Step2->SetCaption(MESSAGEHTML_DOUNINSTALL_STEP2_TOOLBARS);
    if (apps) HTMLabel_DoUninstall_Step2->SetCaption(MESSAGEHTML_DOUNINSTALL_STEP2_APPS);
    ShowStep(2, TabSheet_WindowsUninstall, MESSAGE_ZQ7_DOUNINSTALL_STEP2);

    // The page's run, stopped by the dialog's own Abort rather than by the page's stop.
    WorkContext work = work_;
    work.SetStopFlag(&STOP);
    uint64_t n = 0;
    // Programs go through uninstallers, then the leftover choice, then the removal of empty
    // folders. Add-ons and apps go through their engines one by one.
    if (programs) {
        RunPrograms(work);
        SelectAndDeleteLeftovers(work);
        engine_->RemoveEmptyFolders(work);
    } else {
        RunOthers(work, n);
    }
    // running_ is cleared only after the summary is on screen.
    ShowSummary();
    running_ = false;
}

void TForm_DoUninstall::RunPrograms(WorkContext& work) {
    const size_t total = entries_.Count();
    // STOP is checked between programs, so an abort takes effect after the current uninstaller
    // returns.
    for (size_t i = 0; i < total && !STOP; ++i) {
        const TTreeData_Uninstall& data = entries_.Nodes[i]->Data;
        Label_Progress->SetCaption(std::to_wstring(i + 1) + L" / " + std::to_wstring(total));
        // The bar shows the programs already finished. With three programs it goes 0, 1, 2 and
        // then 3 after the loop.
        ProgressBar1->SetPosition(static_cast<int>(i));
        // The current tree shows only the program being processed.
        current_.Clear();
        current_.Add().Data = data;
        currentBinding_->Fill(current_.Nodes);
        SetStatus(MESSAGE_ZQ7_DOUNINSTALL_STATUS_UNINSTALL);
        // The stop-waiting button is offered for this program only and hidden again when the
        // engine returns.
        VurnButton_StopWaitingForOrgUninstall->SetVisible(true);
        VurnButton_StopWaitingForOrgUninstall->SetEnabled(true);
        engine_->RunProgram(data, work);
        VurnButton_StopWaitingForOrgUninstall->SetVisible(false);
        Pump(100);
    }
    ProgressBar1->SetPosition(static_cast<int>(total));
    // The reboot-delete count is read only if the engine provides it. ShowSummary reports it when
    // it is above zero.
    if (engine_->FilesDeleteOnReboot) GLOBAL_COUNT_FILES_DELETE_ONREBOOT = engine_->FilesDeleteOnReboot();
}

void TForm_DoUninstall::RunOthers(WorkContext& work, uint64_t& n) {
    const bool apps = UNINSTALL_TYP == TUninstallType::uninstallType_Apps;
    const size_t total = others_.size();
    TUninstallRun& run = *engine_;
    // The engines' status texts.
    work.SetProgressSink([this](const WorkProgress& p) { SetStatus(p.Item); });
    for (size_t i = 0; i < total && !STOP; ++i) {
        const TUninstallOtherEntry& e = others_[i];
        // n holds the one-based index of the entry last started.
        n = i + 1;
        Label_Progress->SetCaption(std::to_wstring(i + 1) + L" / " + std::to_wstring(total));
        ProgressBar1->SetPosition(static_cast<int>(i));
        current_.Clear();
        current_.Add().Data.DisplayName = e.DisplayName;
        currentBinding_->Fill(current_.Nodes);
        SetStatus(MESSAGE_ZQ7_DOUNINSTALL_STATUS_UNINSTALL);
        bool ok = false;
        if (apps && USE_THIS_OBJECT_APPS) {
            TUninstallAppsEngine& engine = *USE_THIS_OBJECT_APPS;
            const bool all = CheckBox_Options_ReallyRemoveApps->Checked();
            // The all-users and provisioned flags follow the option for this call only. They are
            // reset afterwards, so other users of the shared apps engine get the defaults.
            engine.FLAG_UNINSTALL_ALLUSERS = all;
            engine.FLAG_DELETE_PROVISIONED = all;
            ok = engine.UninstallThis(e.ID, e.RelevantFolder, run.Counters, work);
            engine.FLAG_UNINSTALL_ALLUSERS = false;
            engine.FLAG_DELETE_PROVISIONED = false;
        } else if (!apps && toolbarBackupFailed_ && NeedsRegistryBackup(e)) {
            ok = false;  // what cannot come back is not deleted
        } else if (!apps && USE_THIS_OBJECT_TOOLBARS) {
            TUninstallToolBarsEngine& engine = *USE_THIS_OBJECT_TOOLBARS;
            ok = engine.UninstallThis(e, run.Counters, work);
            if (engine.FirefoxRestartNeeded()) firefoxRestart_ = true;
        }
        // An entry with no matching engine stays ok == false and counts as a failure.
        if (ok) ++run.Successes;
        else ++run.Failures;
        Pump(100);
    }
    // The sink is removed before the context copy ends, so later progress no longer reaches this
    // dialog's status line.
    work.SetProgressSink({});
    ProgressBar1->SetPosition(static_cast<int>(total));
}

void TForm_DoUninstall::SelectAndDeleteLeftovers(WorkContext& work) {
    std::vector<LeftoverFile>& files = engine_->Leftovers;
    // Nothing is offered when no leftovers were found or the deep-clean option was off.
    if (files.empty() || !engine_->Options.ResteSuchen) return;
    resteBinding_->Fill(files);
    // The footer swaps Abort and Cancel for Finish and the check-all buttons while the user
    // chooses.
    VurnButton_Abort->SetVisible(false);
    VurnButton_DeleteReste->SetVisible(true);
    VurnButton_DeleteReste->SetEnabled(true);
    VurnButton_CheckAll->SetVisible(true);
    VurnButton_uncheckAll->SetVisible(true);
    GLOBAL_FERTIGSTELLEN_CLICKED = false;
    ShowStep(3, TabSheet_Reste, MESSAGE_ZQ7_DOUNINSTALL_STEP3);
    while (!GLOBAL_FERTIGSTELLEN_CLICKED && Handle() && !STOP && !g_AbortFlag) Pump(25);
    VurnButton_DeleteReste->SetVisible(false);
    VurnButton_CheckAll->SetVisible(false);
    VurnButton_uncheckAll->SetVisible(false);

    size_t checked = 0;
    // Counts the files the user checked through the tree binding. None checked means nothing is
    // deleted.
    for (const LeftoverFile& f : files) checked += f.Checked ? 1 : 0;
    if (checked == 0) return;
    VurnButton_Abort->SetVisible(true);
    VurnButton_Abort->SetEnabled(true);
    // The run sheet is reused for the deletion: it gets a new text, its entry row and watch line
    // are hidden, and the bar runs over the checked files.
    HTMLabel_DoUninstall_Step2->SetCaption(MESSAGEHTML_DOUNINSTALL_STEP2_DELETE_RESTE);
    static_cast<Control*>(VirtualDrawTree_UNINSTALLCurrent)->SetVisible(false);
    Label_Watch->SetVisible(false);
    Label_WatchDetail->SetVisible(false);
    ProgressBar1->SetMax(static_cast<int>(checked));
    ProgressBar1->SetPosition(0);
    ShowStep(2, TabSheet_WindowsUninstall, MESSAGE_ZQ7_DOUNINSTALL_STEP2);
    // The engine reports the number deleted so far. For example, 4 of 10 checked shows "4 / 10"
    // and sets the bar to 4.
    engine_->Progress = [this, checked](uint64_t done, uint64_t, const std::wstring&) {
        Label_Progress->SetCaption(std::to_wstring(done) + L" / " + std::to_wstring(checked));
        ProgressBar1->SetPosition(static_cast<int>(done));
    };
    engine_->DeleteCheckedLeftovers(work);
    // The callback captures this dialog, so it is cleared once the deletion returns. The tree is
    // then emptied.
    engine_->Progress = nullptr;
    resteBinding_->Clear();
}

void TForm_DoUninstall::ShowSummary() {
    TUninstallRun& run = *engine_;
    // The toolbar backup gets a description with the number removed, for example the single-entry
    // text with %1 as "1". It is then detached from the engine and closed.
    if (UNINSTALL_TYP == TUninstallType::uninstallType_ToolBars && toolbarBackup_) {
        toolbarBackup_->Describe(L"REMOVED_IE",
                                 replace_all(Msg_ForCount(run.Successes, MESSAGE_BACKUPACTION_TOOLBARS_IE_REMOVED,
                                                          MESSAGE_BACKUPACTION_TOOLBARS_IE_REMOVED_ONE),
                                             L"%1", std::to_wstring(run.Successes)));
        if (USE_THIS_OBJECT_TOOLBARS) USE_THIS_OBJECT_TOOLBARS->Backup = nullptr;
        toolbarBackup_.reset();
    }
    // The options named as the confirm page shows them, in the language loaded.
    const SummaryTexts texts = Summary_MessageTexts(TypeWord(false), TypeWord(true),
                                                    CheckBox_Progs_HideOrgSetups->Caption(),
                                                    CheckBox_Progs_AutoUseOrgSetups->Caption());
    // Programs that went with a log the user agreed to apply whole count as entries too.
    const UninstallSummary summary = Summary_Build(static_cast<uint32_t>(EntryCount()) + run.RemovedWithSharedLogs,
                                                   run.Successes, run.Failures, texts, run.FailureKinds);
    TPicture icon;
    Stripe().CopyToPicture(64, icon, summary.StripeIcon, false, 1.0f);
    Image_Done->SetPicture(icon);
    HTMLabel_Done->SetCaption(summary.Html);
    // Programs that failed for different reasons take more lines: the text grows and the
    // figures move down below it, as far as the page allows.
    int textHeight = kDoneTextHeight;
    if (zq::unique_hdc dc(::CreateCompatibleDC(nullptr)); dc) {
        const HtmlRenderOptions layout{HTMLabel_Done->Font(), nullptr, true, HTMLabel_Done->Width()};
        textHeight = std::max(textHeight, static_cast<int>(Html_Render(dc.get(), summary.Html, layout, 0, 0, false).cy));
    }
    // The figures go 16 pixels under the text, but no lower than lets the panels fit on the sheet.
    // The clamp applies only while it still leaves the minimum 80 pixels. Example, with the label
    // at 84 on a 360-pixel sheet: lowest = 360 - 120 = 240; a 200-pixel text gives 84 + 200 + 16 =
    // 300, clamped to 240; the label becomes 240 - 16 - 84 = 140 high.
    int figuresTop = HTMLabel_Done->Top() + textHeight + kDoneTextGap;
    const int lowest = TabSheet_Done->Height() - Panel_Stats_Registry->Height();
    if (lowest >= HTMLabel_Done->Top() + kDoneTextHeight + kDoneTextGap) figuresTop = std::min(figuresTop, lowest);
    HTMLabel_Done->SetHeight(figuresTop - kDoneTextGap - HTMLabel_Done->Top());

    const TUninstallCounters& c = run.Counters;
    // The registry figure adds deleted keys and values.
    Label_Stats_Registry->SetCaption(std::to_wstring(c.RegistryKeys + c.RegistryValues));
    Label_Stats_Files->SetCaption(std::to_wstring(c.Files));
    Label_Stats_Bytes->SetCaption(Text_FormatByteCount(static_cast<int64_t>(c.Bytes)));
    Label_Stats_Other->SetCaption(std::to_wstring(c.Other));
    // Summary_PlacePanels decides which figures show and where, from the panel lefts, the width
    // and the counters.
    const SummaryPanels placed = Summary_PlacePanels(kPanelLefts, kPanelWidth, c);
    TPanel* panels[4] = {Panel_Stats_Registry, Panel_Stats_Files, Panel_Stats_Bytes, Panel_Stats_Other};
    for (int i = 0; i < 4; ++i) {
        panels[i]->SetVisible(placed.Visible[i]);
        panels[i]->SetBounds(placed.Left[i], figuresTop, panels[i]->Width(), panels[i]->Height());
    }

    // STOP is reset after the run, and every run and choice button is hidden. Only Close remains,
    // for Enter and Escape alike.
    STOP = false;
    for (Control* c2 : std::initializer_list<Control*>{VurnButton_Uninstall, VurnButton_Abort, VurnButton_DeleteReste,
                                                       VurnButton_CheckAll, VurnButton_uncheckAll,
                                                       VurnButton_StopWaitingForOrgUninstall})
        c2->SetVisible(false);
    VurnButton_Close->SetVisible(true);
    DefaultButton = VurnButton_Close;
    CancelButton = VurnButton_Close;
    ShowStep(4, TabSheet_Done, MESSAGE_ZQ7_DOUNINSTALL_STEP4);

    // The browser restart notice appears only if the toolbar engine asked for it and Firefox is
    // still running.
    if (firefoxRestart_ && ProcessRunning && ProcessRunning(L"firefox.exe"))
        host_.Show_Info(MESSAGEHTML_UNINSTALL_STEP4_RESTART_FF);
    if (GLOBAL_COUNT_FILES_DELETE_ONREBOOT > 0)
        host_.Show_Info(replace_all(Msg_ForCount(GLOBAL_COUNT_FILES_DELETE_ONREBOOT, MESSAGEHTML_UNINSTALL_STEP4_DELETE_AFTER_REBOOT,
                                                 MESSAGEHTML_UNINSTALL_STEP4_DELETE_AFTER_REBOOT_ONE),
                                    L"%1",
                                    std::to_wstring(GLOBAL_COUNT_FILES_DELETE_ONREBOOT)));
}

void TForm_DoUninstall::Abort() {
    // STOP is always set, so the run loops and the leftover wait end.
    STOP = true;
    // The dialog closes only on step 1 with no run going. During a run it only stops the work, and
    // ShowSummary follows.
    const bool confirm = CurrentStep() == 1 && !running_;
    // Disabling the button blocks repeated aborts. Pumping shows the change while the run may
    // still hold the thread.
    VurnButton_Abort->SetEnabled(false);
    work_.PumpNow();
    if (confirm) {
        SetModalResult(IDCANCEL);
        Close();
    }
}

bool TForm_DoUninstall::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // Closing the window in the middle of a run ends the run first, as the abort button does.
    if (msg == WM_CLOSE && running_) {
        if (VurnButton_Abort->Visible() && VurnButton_Abort->Enabled()) Abort();
        result = 0;
        return true;
    }
    return Form::HandleMessage(msg, wp, lp, result);
}

// ---------------------------------------------------------------- TForm_Warning

TForm_Warning::TForm_Warning() {
    constexpr int width = 460, height = 240, buttonWidth = 96, buttonGap = 12;
    Name = L"Form_Warning";
    SetColor(RGB(255, 250, 235));
    SetClientSize(width, height);
    Form_CenterOnScreen(*this);

    // The skin's picture fills the window; the three texts and the answers lie over it.
    Image_Back = &MakeControl<TImage>(*this, *this, L"Image_Back", 0, 0, width, height);
    const std::wstring back = App_System().ProgramFolder + L"\\skins\\WARNING.bmp";
    if (File_Exists(back)) {
        TPicture picture;
        if (picture.LoadFromFile(back)) Image_Back->SetPicture(picture);
    }
    TBox column = TBox::Column(*this, *this, kRunMargin, 16, 8);
    HTMLabel_oben = &column.Add<THTMLabel>(L"HTMLabel_oben", width - 2 * kRunMargin, 28);
    HTMLabel_Mitte = &column.Add<THTMLabel>(L"HTMLabel_Mitte", width - 2 * kRunMargin, 96);
    HTMLabel_unten = &column.Add<THTMLabel>(L"HTMLabel_unten", width - 2 * kRunMargin, 24);
    column.Skip(8);
    // The two answers are centred: (460 - 2 * 96 - 12) / 2 = 128.
    TBox answers = TBox::Row(*this, *this, (width - 2 * buttonWidth - buttonGap) / 2, column.Top(), buttonGap);
    Button_Yes = &run_button(answers, L"Button_Yes", MESSAGE_YES.c_str(), buttonWidth);
    Button_No = &run_button(answers, L"Button_No", MESSAGE_NO.c_str(), buttonWidth);
    // Their captions come from the message table, not from the form's section.
    Button_Yes->Tag = 0;
    Button_No->Tag = 0;
    Button_Yes->OnClick = [this](Component*) {
        RESULT_YES = true;
        Close();
    };
    Button_No->OnClick = [this](Component*) {
        RESULT_YES = false;
        Close();
    };
    Skin_ApplyButtonsInForm(*this);
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    // The captions are set again after translation, from the message table.
    Button_Yes->SetCaption(MESSAGE_YES);
    Button_No->SetCaption(MESSAGE_NO);
    // Enter and Escape both answer no, and focus starts on No when the window is shown.
    DefaultButton = Button_No;
    CancelButton = Button_No;
    OnShow = [this](Component*) { Button_No->SetFocus(); };
}

// A bordered popup with no caption bar. The disabled style follows the form's Enabled state.
DWORD TForm_Warning::WindowStyle() const {
    DWORD s = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

DWORD TForm_Warning::WindowExStyle() const { return WS_EX_TOPMOST; }

// The first parameter is unnamed, so no owner window is used. The result is the RESULT_YES of the
// last button pressed.
bool Warning_Ask(HWND, const std::wstring& htmlTop, const std::wstring& htmlMiddle, const std::wstring& htmlBottom) {
    TForm_Warning warning;
    warning.HTMLabel_oben->SetCaption(htmlTop);
    warning.HTMLabel_Mitte->SetCaption(htmlMiddle);
    warning.HTMLabel_unten->SetCaption(htmlBottom);
    Form_ShowModal(warning);
    return warning.RESULT_YES;
}

namespace {
// Makes both dialogs known under their class names.
const TDialogRegistration<TForm_DoUninstall> doUninstallRegistration(L"TForm_DoUninstall");
const TDialogRegistration<TForm_Warning> warningRegistration(L"TForm_Warning");

// The run and the warning are offered to every page through its host.
const bool areaDialogsOffered = [] {
    TAreaDialogs& dialogs = Module_AreaDialogs();
    // Opens the run as a modal program uninstall over the given list. The result is true unless
    // RESULT_ABORTED_STEP1 is set; StartRun clears that flag when a run begins.
    dialogs.UninstallRun = [](TModuleHost& host, WorkContext& work, const UninstallNodeList& list,
                              const TTreeData_Uninstall* selected) {
        TForm_DoUninstall run(host, work);
        run.UNINSTALL_TYP = TUninstallType::uninstallType_Software;
        run.Add_SourceTree_To_UninstallList(list, selected);
        Form_ShowModal(run);
        return !run.RESULT_ABORTED_STEP1;
    };
    // The warning is offered to pages with no owner window.
    dialogs.Warning = [](const std::wstring& top, const std::wstring& middle, const std::wstring& bottom) {
        return Warning_Ask(nullptr, top, middle, bottom);
    };
    // The value only marks that the callbacks were set during static initialisation.
    return true;
}();
}
