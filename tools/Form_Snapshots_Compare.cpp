// The comparison dialog of the snapshots page.
#include "Form_Snapshots_Compare.h"

#include "FormYesNo.h"
#include "ProjectMessages.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "VTree_Kram.h"
#include "global.h"
#include "page_look.h"
#include "stripeskins.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

using namespace zq::ui;

namespace {

// Strip cells loaded into tabIcons_ in this order, one for each of the six tabs the constructor
// adds.
constexpr int kTabCells[] = {48, 18, 58, 17, 16, 19};

// Drops every colon and trims the rest, so "Hinzugefügt:" becomes "Hinzugefügt". This lets the
// last three tabs reuse the translated captions of the count labels.
std::wstring WithoutColons(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text)
        if (c != L':') out += c;
    return Text_Trim(out);
}

} // namespace

std::wstring CompareNode_ParentOf(const std::wstring& path) {
    // A registry path ending in "\" names a default value: its key is the path without it.
    const size_t slash = path.rfind(L'\\', path.size() >= 2 ? path.size() - 2 : 0);
    if (!path.empty() && path.back() == L'\\') return path.substr(0, path.size() - 1);
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool CompareNode_ParentKeyExists(const std::wstring& path) {
    const std::wstring key = CompareNode_ParentOf(path);
    HKEY root = nullptr;
    std::wstring sub;
    const std::wstring upper = Text_Upper(key);
    // The prefix test is case-insensitive through Text_Upper. Only HKEY_LOCAL_MACHINE and
    // HKEY_USERS paths can pass, so any other root gives false even when its key exists.
    if (upper.rfind(L"HKEY_LOCAL_MACHINE\\", 0) != 0 && upper.rfind(L"HKEY_USERS\\", 0) != 0) return false;
    return Reg_SplitRootPath(key, root, sub) && Reg_KeyExists(root, sub);
}

TForm_Snapshots_Compare::TForm_Snapshots_Compare(TModuleHost& host) : host_(host) {
    Name = L"Form_Snapshots_Compare";
    SetCaption(L"Snapshots vergleichen");
    SetColor(clWhite);
    SetClientSize(720, 520);

    // One icon per tab. The list must be filled before it is handed to the tab set below.
    for (int cell : kTabCells) Stripe().AddOneToImageList(tabIcons_, cell, false, 1.0f);
    AdvOfficeTabSet1 = &MakeControl<TTabSet>(*this, *this, L"AdvOfficeTabSet1", 0, 0, 720, 28);
    AdvOfficeTabSet1->SetAlign(TAlign::alTop);
    AdvOfficeTabSet1->Images = &tabIcons_;

    Panel_Counts = &MakeControl<TPanel>(*this, *this, L"Panel_Counts", 0, 0, 720, 84);
    Panel_Counts->SetAlign(TAlign::alBottom);
    Panel_Counts->SetColor(clWhite);
    Panel_Counts->SetCaption(L"");
    TPanel& p = *Panel_Counts;
    // Builds one count row: the icon at left, the description 22 px to its right, and the count
    // 124 px to its right, all at y 14. Each count starts at "0" until ShowCounts runs.
    const auto row = [&](TImage*& image, const wchar_t* imageName, TLabel*& desc, const wchar_t* descName,
                         const wchar_t* caption, TLabel*& count, const wchar_t* countName, int left, int cell) {
        image = &MakeControl<TImage>(*this, p, imageName, left, 14, 16, 16);
        image->SetPicture(StripeIcon(cell, 16));
        desc = &MakeControl<TLabel>(*this, p, descName, left + 22, 14, 100, 18, true);
        desc->SetCaption(caption);
        count = &MakeControl<TLabel>(*this, p, countName, left + 124, 14, 60, 18);
        count->SetCaption(L"0");
    };
    // The three rows start 200 px apart: at 12, 212 and 412.
    row(Image_Added, L"Image_Added", Label_DESC1, L"Label_DESC1", L"Hinzugefügt:", Label_Added, L"Label_Added", 12,
        kKindCells[0]);
    row(Image_Removed, L"Image_Removed", Label_DESC2, L"Label_DESC2", L"Gelöscht:", Label_Removed, L"Label_Removed",
        212, kKindCells[1]);
    row(Image_Changed, L"Image_Changed", Label_DESC3, L"Label_DESC3", L"Geändert:", Label_Changed, L"Label_Changed",
        412, kKindCells[2]);
    Button_Export = &MakeDialogButton(*this, p, L"Button_Export", L"Bericht erstellen", 12, 46, 160, 27);
    Button_Ok = &MakeDialogButton(*this, p, L"Button_Ok", L"Ok", 616, 46);
    Button_Ok->Anchors = {false, true, true, false};
    for (TVurnButton* b : {Button_Export, Button_Ok}) b->TabStop = true;
    Button_Export->OnClick = [this](Component*) { ExportClick(); };
    Button_Ok->OnClick = [this](Component*) { Close(); };
    // Ok is both the default and the cancel button, so the dialog has only one way to close.
    DefaultButton = Button_Ok;
    CancelButton = Button_Ok;

    VirtualDrawTree_Compare = &MakeControl<TVirtualDrawTree>(*this, *this, L"VirtualDrawTree_Compare", 0, 0, 720, 400, true);
    TVirtualDrawTree& tree = *VirtualDrawTree_Compare;
    tree.SetAlign(TAlign::alClient);
    tree.AlignWithMargins = true;
    tree.Margins = RECT{8, 6, 8, 0};
    tree.MultiSelect = true;
    tree.TabStop = true;
    tree.BorderStyle = Border::Single;
    tree.DefaultNodeHeight = 20;
    tree.Header.Height = 22;
    tree.Header.Visible = true;
    // The only column. BoundsChanged refits column 0 to the client width whenever the form is
    // resized.
    tree.Header.Columns.push_back({L"Objekt", 672, 10, 0, true});

    AdvPopupMenu_Compare = &Make<TPopupMenu>();
    AdvPopupMenu_Compare->Name = L"AdvPopupMenu_Compare";
    MenuItem_OpenInRegEdit = &AdvPopupMenu_Compare->Add(L"Ausgewählten Eintrag in Regedit öffnen",
                                                        [this](Component*) { OpenInRegEditClick(); });
    MenuItem_OpenInRegEdit->Name = L"MenuItem_OpenInRegEdit";
    MenuItem_OpenInExplorer = &AdvPopupMenu_Compare->Add(L"Ordner des ausgewählten Eintrages im Explorer öffnen",
                                                         [this](Component*) { OpenInExplorerClick(); });
    MenuItem_OpenInExplorer->Name = L"MenuItem_OpenInExplorer";
    for (TMenuItem* m : {MenuItem_OpenInRegEdit, MenuItem_OpenInExplorer}) m->Tag = 1;
    AdvPopupMenu_Compare->OnPopup = [this](Component*) { PopupPrepare(); };
    // Only a right click opens the menu. The click point is in tree-client coordinates and is
    // converted to screen coordinates for Popup. OnPopup then runs PopupPrepare before the menu
    // shows.
    tree.OnMouseUp = [this](Component*, TMouseButton button, WPARAM, int x, int y) {
        if (button != TMouseButton::Right) return;
        POINT pt{x, y};
        ::ClientToScreen(VirtualDrawTree_Compare->Handle(), &pt);
        AdvPopupMenu_Compare->Popup(Handle(), pt.x, pt.y);
    };

    // The view is built over Nodes. Prepare later replaces Nodes' contents, and TabChanged refills
    // the view from them.
    view_ = std::make_unique<TCompareView>(Nodes);
    view_->Create(tree, false, TCompareView::TIcons::ByKind);

    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    // The tabs take their captions from the translated texts.
    AdvOfficeTabSet1->ClearTabs();
    // The order must match the tab numbers TabChanged uses: 0 all, 1 files, 2 registry, 3 added, 4
    // removed, 5 changed.
    const std::wstring tabs[] = {MESSAGE_ALL,
                                 MESSAGE_FILES,
                                 MESSAGE_REGISTRY,
                                 WithoutColons(Label_DESC1->Caption()),
                                 WithoutColons(Label_DESC2->Caption()),
                                 WithoutColons(Label_DESC3->Caption())};
    for (int i = 0; i < 6; ++i) AdvOfficeTabSet1->AddTab(tabs[i], i);
    AdvOfficeTabSet1->SetTabIndex(0);
    AdvOfficeTabSet1->OnChange = [this](Component*) { TabChanged(AdvOfficeTabSet1->TabIndex()); };
    Skin_ApplyButtonsInForm(*this);
    Form_CenterOnScreen(*this);
}

// Empties the tree's rows while the view and Nodes still exist.
TForm_Snapshots_Compare::~TForm_Snapshots_Compare() { view_->Clear(); }

void TForm_Snapshots_Compare::Prepare(const TTreeData_SnapShot& data1, const TTreeData_SnapShot& data2,
                                      std::vector<CompareNode> nodes, const std::wstring& exportFile) {
    // Clearing comes before Nodes is replaced, so the view holds no rows of the old nodes when the
    // move destroys them. Each Prepare then restarts on the "all" tab.
    view_->Clear();
    Data1 = data1;
    Data2 = data2;
    Nodes = std::move(nodes);
    exportFile_ = exportFile;
    AdvOfficeTabSet1->SetTabIndex(0);
    TabChanged(0);
}

DWORD TForm_Snapshots_Compare::WindowStyle() const {
    // A resizable popup with a caption and a system menu. WS_DISABLED is added only while the form
    // itself is disabled.
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

void TForm_Snapshots_Compare::BoundsChanged() {
    Form::BoundsChanged();
    if (VirtualDrawTree_Compare) Tree_FitColumnsToClientWidth(VirtualDrawTree_Compare, {0});
}

void TForm_Snapshots_Compare::TabChanged(int tab) {
    // Visibility is recomputed for every node, and the view is refilled from the flags. The counts
    // below therefore cover only what the current tab shows.
    for (CompareNode& n : Nodes) n.Visible = CompareNode_VisibleOnTab(n, tab);
    view_->Fill();
    ShowCounts();
}

void TForm_Snapshots_Compare::ShowCounts() {
    size_t counts[3] = {0, 0, 0};
    for (const CompareNode& n : Nodes)
        if (n.Visible && n.Kind >= 0 && n.Kind < 3) ++counts[n.Kind];
    Label_Added->SetCaption(std::to_wstring(counts[kindAdded]));
    Label_Removed->SetCaption(std::to_wstring(counts[kindRemoved]));
    Label_Changed->SetCaption(std::to_wstring(counts[kindChanged]));
}

bool TForm_Snapshots_Compare::ExportClick() {
    if (!Snapshot_ExportCompareReport(exportFile_, Data1, Data2, Nodes, DateTime_Now())) {
        host_.Show_Error(MsgHtml_Format(MESSAGEHTML_SNAPSHOTS_EXPORT_FAILED, {exportFile_}));
        return false;
    }
    // With no nodes the report is still written and true is returned, but the file is not opened.
    if (Nodes.empty()) return true;
    host_.ShellOpen(exportFile_);
    return true;
}

const CompareNode* TForm_Snapshots_Compare::FirstSelected() {
    // Copies the tree's selection into the nodes' Selected flags first. The first selected node is
    // then found in Nodes order, not in the order of clicking.
    view_->TakeSelection();
    for (const CompareNode& n : Nodes)
        if (n.Selected) return &n;
    return nullptr;
}

void TForm_Snapshots_Compare::PopupPrepare() {
    // Both items start disabled, so with no selection neither can be chosen.
    MenuItem_OpenInExplorer->Enabled = false;
    MenuItem_OpenInRegEdit->Enabled = false;
    const CompareNode* n = FirstSelected();
    if (!n) return;
    if (CompareNode_IsFile(*n)) MenuItem_OpenInExplorer->Enabled = Folder_Exists(CompareNode_ParentOf(n->Path));
    // A left-out value's path is the code page's picture of it and may name another key.
    else MenuItem_OpenInRegEdit->Enabled = n->LeftOut == TLeftOutReason::None && CompareNode_ParentKeyExists(n->Path);
}

void TForm_Snapshots_Compare::OpenInExplorerClick() {
    // The node is checked again here, because the selection may differ from the one PopupPrepare
    // saw.
    if (const CompareNode* n = FirstSelected(); n && CompareNode_IsFile(*n))
        host_.ShellOpen(CompareNode_ParentOf(n->Path));
}

void TForm_Snapshots_Compare::OpenInRegEditClick() {
    const CompareNode* n = FirstSelected();
    // Refuses files and left-out values, matching the rule PopupPrepare applies to the menu item.
    if (!n || CompareNode_IsFile(*n) || n->LeftOut != TLeftOutReason::None) return;
    host_.OpenInRegEdit(CompareNode_ParentOf(n->Path));
}

namespace {
// Registers the dialog under its class name.
const TDialogRegistration<TForm_Snapshots_Compare> compareRegistration(L"TForm_Snapshots_Compare");
}
