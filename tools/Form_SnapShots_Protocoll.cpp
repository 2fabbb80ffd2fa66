// The log wizard of the snapshots page.
#include "Form_SnapShots_Protocoll.h"

#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "VTree_Kram.h"
#include "debug_output.h"
#include "global.h"
#include "page_look.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "ui_layout.h"
#include "work_context.h"

#include <algorithm>

using namespace zq::ui;

namespace {

// Icon cell of the strip shown beside the warning text on the selection page.
constexpr int kWarnCell = 4;
constexpr int kCreatingCell = 71;
constexpr TColor kWarningColor = RGB(255, 248, 225);
constexpr int kClientWidth = 680;
// These page numbers follow the order in which CreateControls adds the four sheets, so ShowPage
// and Page() can use them directly as indices of the page control.
enum { pageSelect = 0, pageCompare = 1, pageElements = 2, pageDone = 3 };

} // namespace

TForm_SnapShots_Protocoll::TForm_SnapShots_Protocoll(TModuleHost& host) : host_(host) {
    Name = L"Form_SnapShots_Protocoll";
    SetCaption(L"Installationsprotokoll aus 2 Snapshots erstellen");
    Tag = 1;  // the caption is translated
    SetColor(clWhite);
    SetClientSize(kClientWidth, 480);
    // Runs before translation, skinning and ShowPage, since all three work on the controls it
    // makes.
    CreateControls();

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    // Starts on the selection page with that page's buttons. Prepare must still be called to fill
    // the two lists and attach the work.
    ShowPage(pageSelect);
    Form_CenterOnScreen(*this);
}

void TForm_SnapShots_Protocoll::CreateControls() {
    // The bottom panel is aligned to the bottom, and the page control, aligned to the client, then
    // takes the rest of the form.
    Panel_Unten = &MakeControl<TPanel>(*this, *this, L"Panel_Unten", 0, 0, kClientWidth, 48);
    Panel_Unten->SetAlign(TAlign::alBottom);
    Panel_Unten->SetColor(RGB(246, 247, 249));
    Panel_Unten->SetCaption(L"");
    // The list's commands on the left; the wizard's steps on the right, "Fertigstellen" in
    // the place of "Weiter" on the last page, with "Zurück" (shown there only) to its left.
    TPanel& bottom = *Panel_Unten;
    // Places a dialog button of the given width, 28 high, in a row and returns it so it can be
    // stored in the member pointers.
    const auto button = [&](TBox& row, const wchar_t* name, const wchar_t* caption, int width) {
        TVurnButton& b = row.Place(MakeDialogButton(*this, bottom, name, caption, 0, 0), width, 28);
        b.TabStop = true;
        return &b;
    };
    TBox left = TBox::Row(*this, bottom, 12, 10, 8);
    VurnButton_Abort = button(left, L"VurnButton_Abort", L"Abbrechen", 100);
    VurnButton_CheckSelected = button(left, L"VurnButton_CheckSelected", L"Markierte auswählen", 150);
    VurnButton_uncheckSelected = button(left, L"VurnButton_uncheckSelected", L"Markierte nicht auswählen", 170);
    // The right-hand row starts at 680 - 12 - 100 - 8 - 100 = 460. Zurück and Weiter, each 100
    // wide with an 8 gap, then end at 668, leaving the same 12-pixel margin as on the left.
    TBox steps = TBox::Row(*this, bottom, kClientWidth - 12 - 100 - 8 - 100, 10, 8);
    VurnButton_Back = button(steps, L"VurnButton_Back", L"Zurück", 100);
    // This x is read after Zurück has been placed, so it is where Weiter starts. Fertigstellen is
    // put at the same x in a row of its own.
    const int last = steps.Left();
    VurnButton_Continue = button(steps, L"VurnButton_Continue", L"Weiter", 100);
    TBox lastStep = TBox::Row(*this, bottom, last, 10);
    VurnButton_Done = button(lastStep, L"VurnButton_Done", L"Fertigstellen", 100);
    for (TVurnButton* b : {VurnButton_Back, VurnButton_Continue, VurnButton_Done}) b->Anchors = {false, true, true, false};
    // Weiter and Fertigstellen are the action buttons. ShowPage makes exactly one of them visible
    // on any page.
    VurnButton_Continue->ActionButton = true;
    VurnButton_Done->ActionButton = true;
    VurnButton_Abort->OnClick = [this](Component*) { AbortClick(); };
    VurnButton_Continue->OnClick = [this](Component*) { ContinueClick(); };
    VurnButton_Back->OnClick = [this](Component*) { BackClick(); };
    VurnButton_Done->OnClick = [this](Component*) { DoneClick(); };
    // Both marking buttons share one handler, and the flag tells it whether to check or uncheck.
    VurnButton_CheckSelected->OnClick = [this](Component*) { CheckSelectedClick(true); };
    VurnButton_uncheckSelected->OnClick = [this](Component*) { CheckSelectedClick(false); };

    PageControl1 = &MakeControl<TPageControl>(*this, *this, L"PageControl1", 0, 0, 680, 432);
    PageControl1->SetAlign(TAlign::alClient);
    // The wizard moves between pages only through ShowPage; neither tabs nor tab sheets offer the
    // user a way to switch.
    PageControl1->ShowTabs = false;
    PageControl1->SetColor(clWhite);
    // Creates a tab sheet, attaches it to PageControl1 and hides its tab. The order of the calls
    // below fixes the page indices named in the enum.
    const auto sheet = [this](TTabSheet*& s, const wchar_t* name) {
        s = &Make<TTabSheet>();
        s->Name = name;
        s->SetPageControl(PageControl1);
        s->TabVisible = false;
        s->SetColor(clWhite);
    };
    sheet(TabSheet_SelectSnapshots, L"TabSheet_SelectSnapshots");
    sheet(TabSheet_Compare, L"TabSheet_Compare");
    sheet(TabSheet_Elements, L"TabSheet_Elements");
    sheet(TabSheet_Done, L"TabSheet_Done");

    CreateSelectPage();

    // Page 1: the comparison running.
    TBox compare = TBox::Column(*this, *TabSheet_Compare, 24, 160, 8);
    Label_CurrentStatus = &compare.Add<TLabel>(L"Label_CurrentStatus", 632, 18);
    Label_CurrentStatus->Anchors = {true, true, true, false};
    ProgressBar_Compare = &compare.Add<TProgressBar>(L"ProgressBar_Compare", 632, 18);
    ProgressBar_Compare->Anchors = {true, true, true, false};

    // Page 2: the added objects.
    TBox elements = TBox::Column(*this, *TabSheet_Elements, 12, 10, 6);
    Label_Elements = &elements.Add<TLabel>(L"Label_Elements", 640, 18, true);
    Label_Elements->SetCaption(L"Diese Objekte werden in das Protokoll übernommen:");
    VirtualDrawTree_Compare = &elements.Add<TVirtualDrawTree>(L"VirtualDrawTree_Compare", 656, 390, true);
    TVirtualDrawTree& tree = *VirtualDrawTree_Compare;
    tree.Anchors = {true, true, true, true};
    tree.MultiSelect = true;
    tree.TabStop = true;
    tree.BorderStyle = Border::Single;
    tree.DefaultNodeHeight = 20;
    tree.Header.Height = 22;
    tree.Header.Visible = true;
    tree.Header.Columns.push_back({L"Objekt", 630, 10, 0, true});
    // The view is built over the Nodes vector. CompareStep therefore fills Nodes before calling
    // Fill, and clears the view before emptying Nodes.
    view_ = std::make_unique<TCompareView>(Nodes);
    view_->Create(tree, true, TCompareView::TIcons::ByObject);

    // Page 3: the summary, and the note while the log is written.
    TBox done = TBox::Column(*this, *TabSheet_Done, 24, 24, 16);
    HTMLabel_Done = &done.Add<THTMLabel>(L"HTMLabel_Done", 632, 260);
    HTMLabel_Done->Anchors = {true, true, true, false};
    Panel_CreatingProtocoll = &done.Add<TPanel>(L"Panel_CreatingProtocoll", 632, 88);
    Panel_CreatingProtocoll->SetColor(clWhite);
    Panel_CreatingProtocoll->SetCaption(L"");
    TBox creating = TBox::Row(*this, *Panel_CreatingProtocoll, 0, 12, 16);
    Image_CreatingProtocoll = &creating.Add<TImage>(L"Image_CreatingProtocoll", 64, 64);
    Image_CreatingProtocoll->SetPicture(StripeIcon(kCreatingCell, 64));
    // Placed by hand at the row's x after the 64-pixel image and at y 34, instead of in the row's
    // flow, so the text sits beside the picture.
    Label_Creating_Status = &MakeControl<TLabel>(*this, *Panel_CreatingProtocoll, L"Label_Creating_Status",
                                                 creating.Left(), 34, 540, 18);
    // Stays hidden until DoneClick shows it while the log is written.
    Panel_CreatingProtocoll->SetVisible(false);
}

// Page 0: the two snapshots, each a label over its list, and the warning below them.
void TForm_SnapShots_Protocoll::CreateSelectPage() {
    TTabSheet& select = *TabSheet_SelectSnapshots;
    TBox column = TBox::Column(*this, select, 24, 20, 4);
    HTMLabel_Intro = &column.Add<THTMLabel>(L"HTMLabel_Intro", 632, 60, true);
    HTMLabel_Intro->SetHTMLText({L"Wählen Sie den Snapshot, der <b>vor</b> der Installation erstellt wurde, und den "
                                 L"Snapshot, der <b>nach</b> der Installation erstellt wurde. Aus den Unterschieden "
                                 L"entsteht ein Installationsprotokoll."});
    HTMLabel_Intro->Anchors = {true, true, true, false};
    Label_Before = &column.Skip(12).Add<TLabel>(L"Label_Before", 400, 18, true);
    Label_Before->SetCaption(L"Snapshot vor der Installation:");
    ComboBox1 = &column.Add<TComboBox>(L"ComboBox1", 400, 24);
    Label_After = &column.Skip(10).Add<TLabel>(L"Label_After", 400, 18, true);
    Label_After->SetCaption(L"Snapshot nach der Installation:");
    ComboBox2 = &column.Add<TComboBox>(L"ComboBox2", 400, 24);
    for (TComboBox* c : {ComboBox1, ComboBox2}) c->TabStop = true;
    Panel_Warning = &column.Skip(26).Add<TPanel>(L"Panel_Warning", 632, 88);
    Panel_Warning->SetColor(kWarningColor);
    Panel_Warning->SetCaption(L"");
    Panel_Warning->Anchors = {true, true, true, false};
    Image_PreUninstall_Warn = &MakeControl<TImage>(*this, *Panel_Warning, L"Image_PreUninstall_Warn", 12, 12, 32, 32);
    Image_PreUninstall_Warn->SetPicture(StripeIcon(kWarnCell, 32));
    HTMLabel_Warning = &MakeControl<THTMLabel>(*this, *Panel_Warning, L"HTMLabel_Warning", 56, 10, 564, 70, true);
    HTMLabel_Warning->Anchors = {true, true, true, false};
    HTMLabel_Warning->SetHTMLText({L"Alles, was zwischen den beiden Snapshots hinzugekommen ist, wird in das Protokoll "
                                   L"übernommen. Prüfen Sie die Liste im nächsten Schritt und entfernen Sie Einträge, "
                                   L"die nicht zur Installation gehören."});
}

// Clears the view in the destructor body, while Nodes, which the view was built over, still
// exists.
TForm_SnapShots_Protocoll::~TForm_SnapShots_Protocoll() { view_->Clear(); }

void TForm_SnapShots_Protocoll::Prepare(const TSnapshots& TreeSnapShots, WorkContext& work,
                                        std::function<void()> requestStop) {
    // Only a pointer is kept, so the caller must keep the work alive while the wizard is open.
    // CreateProtokollClick does this by showing the wizard modally inside its long run.
    work_ = &work;
    requestStop_ = std::move(requestStop);
    // A copy of the store's list, so the combo box indices stay aligned with fTreeSnapShots.
    fTreeSnapShots = TreeSnapShots.Items;
    std::vector<std::wstring> names;
    for (const auto& s : fTreeSnapShots) names.push_back(s.DisplayName);
    ComboBox1->SetItems(names);
    ComboBox2->SetItems(names);
    // "Before" and "after" are the two newest snapshots, the older of them before: taken
    // around an installation, they are the last two, in whatever order the list shows them.
    int newest = -1, previous = -1;
    // Example: snapshots A, B and C are taken at times 1, 3 and 2. A becomes newest. B is not
    // before A, so A moves to previous and B becomes newest. C is before B but not before A, so C
    // replaces A as previous. The result is before = C and after = B.
    for (int i = 0; i < static_cast<int>(fTreeSnapShots.size()); ++i) {
        const TTreeData_SnapShot& s = fTreeSnapShots[static_cast<size_t>(i)];
        if (newest < 0 || !Snapshot_TakenBefore(s, fTreeSnapShots[static_cast<size_t>(newest)])) {
            previous = newest;
            newest = i;
        } else if (previous < 0 || !Snapshot_TakenBefore(s, fTreeSnapShots[static_cast<size_t>(previous)])) {
            previous = i;
        }
    }
    // With a single snapshot only the first list gets a choice, and the second list is left as it
    // was.
    if (previous >= 0) ComboBox1->SetItemIndex(previous);
    else if (newest >= 0) ComboBox1->SetItemIndex(newest);
    if (previous >= 0) ComboBox2->SetItemIndex(newest);
}

// The frame can be resized (WS_THICKFRAME), unlike the name dialog. WS_DISABLED follows the form's
// enabled state.
DWORD TForm_SnapShots_Protocoll::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

// SetClientSize in the constructor runs before CreateControls has made the tree, hence the null
// check. After that, column 0 is stretched to the tree's width on every resize.
void TForm_SnapShots_Protocoll::BoundsChanged() {
    Form::BoundsChanged();
    if (VirtualDrawTree_Compare) Tree_FitColumnsToClientWidth(VirtualDrawTree_Compare, {0});
}

// Sets both the visible page and its button states. Callers rely on it to re-enable Abort,
// Fertigstellen and Zurück after DoneClick has disabled them.
void TForm_SnapShots_Protocoll::ShowPage(int page) {
    PageControl1->SetActivePage(PageControl1->Pages(page));
    const bool elements = page == pageElements;
    VurnButton_CheckSelected->SetVisible(elements);
    VurnButton_uncheckSelected->SetVisible(elements);
    VurnButton_Continue->SetVisible(page != pageDone);
    // On the comparison page Weiter is visible but disabled, so a comparison cannot be started
    // again from inside its own run.
    VurnButton_Continue->SetEnabled(page != pageCompare);
    VurnButton_Done->SetVisible(page == pageDone);
    VurnButton_Back->SetVisible(page == pageDone);
    VurnButton_Abort->SetEnabled(true);
    if (page == pageDone) {
        VurnButton_Done->SetEnabled(true);
        VurnButton_Back->SetEnabled(true);
    }
}

// PumpNow is called after each caption change so the label can update between the stages of a
// comparison running inside CompareStep. Before Prepare there is no work to pump.
void TForm_SnapShots_Protocoll::Status(const std::wstring& text) {
    Label_CurrentStatus->SetCaption(text);
    if (work_) work_->PumpNow();
}

// Weiter leads from the selection page to the comparison, and from the list to the summary. On the
// other pages it does nothing.
void TForm_SnapShots_Protocoll::ContinueClick() {
    if (Page() == pageSelect) CompareStep();
    else if (Page() == pageElements) SummaryStep();
}

void TForm_SnapShots_Protocoll::CompareStep() {
    if (!work_) return;  // not prepared: no page's run to compare in
    const int i1 = ComboBox1->ItemIndex(), i2 = ComboBox2->ItemIndex();
    // If either list has no choice, or an index lies beyond the copied snapshots, the wizard stays
    // on the selection page without a message.
    if (i1 < 0 || i2 < 0 || i1 >= static_cast<int>(fTreeSnapShots.size()) ||
        i2 >= static_cast<int>(fTreeSnapShots.size()))
        return;
    // The same snapshot in both lists would yield no differences, so the user is asked to pick two
    // different ones.
    if (i1 == i2) {
        host_.Show_CustomMessage(MESSAGEHTML_SNAPSHOTS2PROT_NEED_DIFF_PROTS, kNoticeCell);
        return;
    }
    const TTreeData_SnapShot* s1p = &fTreeSnapShots[static_cast<size_t>(i1)];
    const TTreeData_SnapShot* s2p = &fTreeSnapShots[static_cast<size_t>(i2)];
    // What an installation added is what the newer snapshot has more, whichever list the
    // user chose it in.
    if (Snapshot_TakenBefore(*s2p, *s1p)) std::swap(s1p, s2p);
    const TTreeData_SnapShot& s1 = *s1p;
    const TTreeData_SnapShot& s2 = *s2p;
    // The view is cleared first, since it was built over Nodes.
    view_->Clear();
    Nodes.clear();
    // Results of an earlier run are dropped so that going back and comparing again starts from
    // nothing.
    uninstallKeys.clear();
    uninstall_Displaynames.clear();
    // The bar's range is the older snapshot's files plus its registry values, capped at INT32_MAX.
    // Example: 1000 files and 500 values give a maximum of 1500.
    ProgressBar_Compare->SetMax(static_cast<int>(std::min<uint64_t>(INT32_MAX, uint64_t(s1.count_Files) + s1.count_RegistryValues)));
    ProgressBar_Compare->SetPosition(0);
    ShowPage(pageCompare);

    WorkContext& work = *work_;
    uint64_t base = 0;
    // The sink adds base to the reported count. In the example, base is 1000 after the files, so a
    // registry stage reporting 200 done moves the bar to 1200.
    work.SetProgressSink([this, &base](const WorkProgress& p) {
        ProgressBar_Compare->SetPosition(static_cast<int>(std::min<uint64_t>(INT32_MAX, base + p.Done)));
    });
    TCompareCounters counters;
    Status(MESSAGE_ZQ5_PROTOKOLLVIEW_HEADER_FILESYSTEM);
    TCompareError error = Compare_Files(s1, s2, Nodes, counters, true, work);
    base = s1.count_Files;
    // The three registry parts are compared in order. The third has no root text, so the status
    // keeps the previous caption while it runs.
    const std::pair<const wchar_t*, const wchar_t*> parts[] = {
        {SNAPSHOT_EXT_MACHINE, L" : HKEY_LOCAL_MACHINE"}, {SNAPSHOT_EXT_USERS, L" : HKEY_USERS"}, {SNAPSHOT_EXT_REG3, L""}};
    for (const auto& [ext, root] : parts) {
        // The first error, whether from the files or from any registry part, skips the remaining
        // parts and is kept for the check below.
        if (error) break;
        if (*root) Status(MESSAGE_ZQ5_PROTOKOLLVIEW_HEADER_REGISTRY + root);
        error = Compare_Registry(ext, s1, s2, Nodes, counters, true, work);
    }
    // The sink holds a reference to this call's local base, so it is removed before the function
    // can return.
    work.SetProgressSink({});
    // A stop from Abort ends the wizard without a message, and whatever was gathered is discarded.
    if (work.StopRequested()) {
        Nodes.clear();
        Close();
        return;
    }
    if (error) {
        // Nothing of a comparison that could not be made may reach a log.
        Nodes.clear();
        host_.Show_Error(Snapshot_CompareErrorHtml(error));
        ShowPage(pageSelect);
        return;
    }
    const std::wstring upperData = Text_Upper(host_.Places().DataFolder);
    // Entries the noise rule rejects are removed before anything is shown or counted. The rule is
    // given the data folder in upper case.
    std::erase_if(Nodes, [&](const CompareNode& n) { return SnapshotLog_IsNoise(n, upperData); });
    // Every entry starts checked, and the user unchecks what does not belong to the installation.
    for (CompareNode& n : Nodes) n.Checked = true;
    uninstallKeys = SnapshotLog_UninstallKeys(Nodes);
    // A log needs at least one added uninstall key. Without one, or without any added object, the
    // wizard returns to the selection page.
    if (Nodes.empty() || uninstallKeys.empty()) {
        host_.Show_CustomMessage(MESSAGEHTML_SNAPSHOTS2PROT_NOTHING_INSTALLED, kNoticeCell);
        Nodes.clear();
        ShowPage(pageSelect);
        return;
    }
    view_->Fill();
    ShowPage(pageElements);
}

void TForm_SnapShots_Protocoll::SummaryStep() {
    // Recounted on every visit, because the user can go back to the list and change the checks.
    checkedcount_files = 0;
    checkedcount_reg = 0;
    // The counts are those of the log: items it cannot hold are listed below, not counted.
    for (const CompareNode& n : Nodes)
        if (n.Checked && SnapshotLog_CanWrite(n)) ++(SnapshotLog_IsRegistryItem(n) ? checkedcount_reg : checkedcount_files);
    // Only files decide here: checked registry values alone are not enough for a log.
    if (checkedcount_files == 0) {
        host_.Show_CustomMessage(MESSAGEHTML_SNAPSHOTS2PROT_NOTENOUGH_CHECKED, kNoticeCell);
        return;
    }
    // Rebuilt on every visit, so DoneClick writes exactly the names listed in this summary.
    uninstall_Displaynames.clear();
    std::wstring html = Text_HtmlEscape(MESSAGE_SNAPSHOTS2PROT_DONE_ADDER_INSTALLS);
    for (const TSnapshotLogEntry& e : SnapshotLog_Entries(uninstallKeys)) {
        if (!e.DisplayName.empty()) {
            html += L"<IND x=\"200\">" + Text_HtmlEscape(e.DisplayName) + L"<br>";
            uninstall_Displaynames.push_back(e.DisplayName);
        } else {
            // Without a display name, the key's last segment is shown. If the key has no
            // backslash, rfind gives npos and npos + 1 wraps to 0, so the whole key is shown.
            html += L"<IND x=\"200\">" + Text_HtmlEscape(e.Key.substr(e.Key.rfind(L'\\') + 1)) + L"<br>";
        }
    }
    html += L"<br>" + Text_HtmlEscape(MESSAGE_SNAPSHOTS2PROT_DONE_ADDER_FILES) + L"<IND x=\"200\">" +
            std::to_wstring(checkedcount_files) + L"<br><br>" +
            Text_HtmlEscape(MESSAGE_SNAPSHOTS2PROT_DONE_ADDER_REGVALUES) + L"<IND x=\"200\">" +
            std::to_wstring(checkedcount_reg);
    // Example: with 11 entries left out, the first 8 are shown with their reasons, followed by
    // "... (11)". The number is the total, not the 3 that are hidden.
    const std::vector<CompareNode> leftOut = SnapshotLog_LeftOut(Nodes);
    if (!leftOut.empty()) {
        html += L"<br><br>" + Text_HtmlEscape(MESSAGE_SNAPSHOTS2PROT_DONE_LEFTOUT);
        // The label has room for a few lines; the count tells how many more there are.
        constexpr size_t kLeftOutShown = 8;
        for (size_t i = 0; i < leftOut.size() && i < kLeftOutShown; ++i)
            html += L"<br>" + Text_HtmlEscape(SnapshotLog_VisiblePath(leftOut[i])) + L"<br><IND x=\"20\"><i>" +
                    Text_HtmlEscape(Snapshot_LeftOutWhy(SnapshotLog_LeftOutReason(leftOut[i]))) + L"</i>";
        if (leftOut.size() > kLeftOutShown) html += L"<br>... (" + std::to_wstring(leftOut.size()) + L")";
    }
    HTMLabel_Done->SetHTMLText({html});
    ShowPage(pageDone);
}

void TForm_SnapShots_Protocoll::BackClick() {
    // Zurück exists only on the summary page. The list and its checks are kept, so the user can
    // change them and pass through SummaryStep again.
    if (Page() == pageDone) ShowPage(pageElements);
}

void TForm_SnapShots_Protocoll::DoneClick() {
    // All three buttons are turned off so the write cannot be started twice or the form closed
    // halfway. ShowPage turns them back on after a failed write.
    VurnButton_Done->SetEnabled(false);
    VurnButton_Back->SetEnabled(false);
    VurnButton_Abort->SetEnabled(false);
    Panel_CreatingProtocoll->SetVisible(true);
    Label_Creating_Status->SetCaption(L"Creating log...");
    // Lets the note panel paint before SnapshotLog_Write runs inside this call.
    if (work_) work_->PumpNow();
    std::wstring path;
    const bool written =
        SnapshotLog_Write(host_.Places().LogsFolder, Nodes, uninstallKeys, uninstall_Displaynames, path);
    Label_Creating_Status->SetCaption(L"Done");
    Panel_CreatingProtocoll->SetVisible(false);
    if (!written) {
        // The message shows whatever path SnapshotLog_Write left in path.
        host_.Show_Error(MsgHtml_Format(MESSAGEHTML_SNAPSHOTS2PROT_WRITE_FAILED, {path}));
        ShowPage(pageDone);
        return;
    }
    // Set only on success, so WrittenLog stays empty after a failed write or an abort.
    WrittenLog = path;
    DebugLine(L"snapshot log written: " + path);
    host_.Show_CustomMessage(MESSAGEHTML_SNAPSHOTS2PROT_SUCCESS, kNoticeCell);
    Close();
}

void TForm_SnapShots_Protocoll::AbortClick() {
    // Asks the page's long work to stop. A running CompareStep checks StopRequested once its
    // comparisons return, and then closes the form itself. Before Prepare there is nothing to ask.
    if (requestStop_) requestStop_();
    VurnButton_Abort->SetEnabled(false);
    if (work_) work_->PumpNow();
    Close();
}

void TForm_SnapShots_Protocoll::CheckSelectedClick(bool check) {
    if (check) Tree_CheckAll(VirtualDrawTree_Compare, true);
    else Tree_UncheckAll(VirtualDrawTree_Compare, true);
    // Repaints the tree so the changed check marks show.
    VirtualDrawTree_Compare->Invalidate();
}

namespace {
// Registers the wizard under the same name its ClassName() returns.
const TDialogRegistration<TForm_SnapShots_Protocoll> protocolRegistration(L"TForm_SnapShots_Protocoll");
}
