// The log viewer dialog: the reader's tree with two columns that share the width, and
// buttons to expand, collapse and close.
#include "Form_ZQ7_Protocoll.h"

#include "FormYesNo.h"
#include "global_Module.h"
#include "ProjectMessagesForms.h"
#include "SkinAll.h"
#include "global.h"
#include "stripeskins.h"
#include "ui_layout.h"
#include "VTree_Kram.h"
#include "work_context.h"

using namespace zq::ui;

namespace {

// Wide enough that the information lines, the states of files and values and the column
// captions show whole in German and in English.
constexpr int kOpeningWidth = 900;
constexpr int kOpeningHeight = 560;
// Horizontal room kept for the 16-pixel icon before the text of column 0; DrawNode and
// CellTextFits subtract the same 20, so the measured width matches the drawn one.
constexpr int kIconRoom = 20;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 29;
constexpr int kGap = 8;

// Takes the system message font's face, or "MS Shell Dlg 2" when SystemParametersInfoW fails, and
// always sets the height to 9 points at the screen's DPI. At 96 dpi, -MulDiv(9, 96, 72) = -12, a
// character height of 12 pixels; at 144 dpi it is -18. The caller owns the font through the
// returned handle.
zq::unique_hgdiobj ViewerFont(bool bold) {
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    LOGFONTW lf{};
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) lf = ncm.lfMessageFont;
    else std::wcscpy(lf.lfFaceName, L"MS Shell Dlg 2");
    WindowDC screen;
    lf.lfHeight = -::MulDiv(9, ::GetDeviceCaps(screen.get(), LOGPIXELSY), 72);
    lf.lfWidth = 0;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    return zq::unique_hgdiobj(::CreateFontIndirectW(&lf));
}

// Draws nothing for empty text or a cell with no width. DrawTextW takes a non-const buffer, so a
// copy is passed. The text is drawn on one vertically centred line, with "&" shown as is and cut
// with an ellipsis when it is too wide.
void DrawCellText(HDC dc, const std::wstring& text, RECT r) {
    if (text.empty() || r.right <= r.left) return;
    std::wstring copy = text;
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &r,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

} // namespace

TForm_ZQ7Protocoll::TForm_ZQ7Protocoll() {
    Name = L"Form_ZQ7Protocoll";
    Tag = 1;  // translated like its controls
    SetCaption(L"Installationsprotokoll");
    SetColor(clWhite);
    SetClientSize(kOpeningWidth, kOpeningHeight);
    Form_CenterOnScreen(*this);

    VirtualDrawTree_ProtocolView = &Make<TVirtualDrawTree>();
    VirtualDrawTree_ProtocolView->Name = L"VirtualDrawTree_ProtocolView";
    VirtualDrawTree_ProtocolView->Tag = 1;
    VirtualDrawTree_ProtocolView->SetParent(this);
    // The log over the whole dialog but the row of buttons along its bottom.
    VirtualDrawTree_ProtocolView->AlignWithMargins = true;
    // The bottom margin is 8 + 29 + 8 = 45 pixels: the button row's height plus a gap above and
    // below it, so the tree never covers the buttons.
    VirtualDrawTree_ProtocolView->Margins = {kGap, kGap, kGap, kGap + kButtonHeight + kGap};
    VirtualDrawTree_ProtocolView->SetAlign(TAlign::alClient);
    // Opening widths only: Layout stretches both columns to the client width on every WM_SIZE.
    VirtualDrawTree_ProtocolView->Header.Columns = {{L"Objekt", 275}, {L"Aktueller Status", 110}};
    VirtualDrawTree_ProtocolView->OnDrawNode = [this](TVirtualDrawTree&, const TVTPaintInfo& info) { DrawNode(info); };
    // The reader must exist before LoadLog, which fills it and builds the rows from it.
    reader_ = ProtocolView_NewReader();

    // Expanding and collapsing from the bottom's left, Ok at its right; they keep to the
    // bottom and their side as the dialog is resized.
    const int buttonTop = ClientHeight() - kGap - kButtonHeight;
    // Adds a fixed-size button to a row box. Anchoring to the bottom and to one side keeps the
    // button in that corner when the dialog is resized.
    const auto button = [this](TBox& row, TVurnButton*& b, const wchar_t* name, const wchar_t* caption, bool right) {
        b = &row.Add<TVurnButton>(name, kButtonWidth, kButtonHeight, true);
        b->AutoWidth = false;
        b->AlignWithMargins = false;
        b->SetCaption(caption);
        b->Anchors = {.Left = !right, .Top = false, .Right = right, .Bottom = true};
    };
    TBox left = TBox::Row(*this, *this, kGap, buttonTop, kGap);
    button(left, VurnButton_Expand, L"VurnButton_Expand", L"Ausklappen", false);
    button(left, VurnButton_Collapse, L"VurnButton_Collapse", L"Einklappen", false);
    // The right-hand row starts at 900 - 8 - 110 = 782, so Ok ends 8 pixels inside the right edge.
    TBox right = TBox::Row(*this, *this, ClientWidth() - kGap - kButtonWidth, buttonTop);
    button(right, VurnButton_Ok, L"VurnButton_Ok", L"Ok", true);
    VurnButton_Expand->OnClick = [this](Component*) { SetAllExpanded(true); };
    VurnButton_Collapse->OnClick = [this](Component*) { SetAllExpanded(false); };
    VurnButton_Ok->OnClick = [this](Component*) { Close(); };
    // Ok is both the default and the cancel button, so Enter and Escape both close the dialog.
    DefaultButton = VurnButton_Ok;
    CancelButton = VurnButton_Ok;

    font_ = ViewerFont(false);
    boldFont_ = ViewerFont(true);
    // 0 folder, 1 file, 2 key (folder with the value mark), 3 value, 4 information.
    Stripe().AddOneToImageList(icons_, 48, false, 1.0f);
    Stripe().AddOneToImageList(icons_, 49, false, 1.0f);
    // Index 2 is cell 48 combined with cell 58, so keys show as a folder carrying the value mark.
    Stripe().CombineToImageList(icons_, 48, 58, false, 1.0f, 0, 0);
    Stripe().AddOneToImageList(icons_, 58, false, 1.0f);
    Stripe().AddOneToImageList(icons_, 3, false, 1.0f);

    // Runs after every control exists, so that all controls are translated along with the form.
    Lang_TranslateForm(App_TranslationFolder(), g_InterfaceLanguage, *this);
    Skin_ApplyButtonsInForm(*this);
    Layout();
}

// A resizable popup with a caption and a system menu but no minimize or maximize box; WS_DISABLED
// follows the form's Enabled state.
DWORD TForm_ZQ7Protocoll::WindowStyle() const {
    DWORD s = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    if (!Enabled()) s |= WS_DISABLED;
    return s;
}

bool TForm_ZQ7Protocoll::HandleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // The base class handles the message first; after a WM_SIZE the columns are then refitted to
    // the new client width.
    const bool handled = Form::HandleMessage(msg, wp, lp, result);
    if (msg == WM_SIZE) Layout();
    return handled;
}

void TForm_ZQ7Protocoll::Layout() {
    // VurnButton_Ok is the last control the constructor assigns, so a resize during construction
    // returns here without touching the columns.
    if (!VurnButton_Ok) return;
    // Both columns share the client width.
    Tree_FitColumnsToClientWidth(VirtualDrawTree_ProtocolView, {0, 1});
}

void TForm_ZQ7Protocoll::SetAllExpanded(bool expanded) {
    TVirtualDrawTree& tree = *VirtualDrawTree_ProtocolView;
    // BeginUpdate/EndUpdate around the walk means the tree repaints once, not once per node; only
    // nodes with children are expanded or collapsed.
    tree.BeginUpdate();
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
        if (tree.HasChildren(n)) tree.SetExpanded(n, expanded);
    tree.EndUpdate();
}

void TForm_ZQ7Protocoll::LoadLog(const std::wstring& logPath, WorkContext& work) {
    // The old cursor is kept and restored once the tree is filled.
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    // The rows point at the reader's records, which the reading replaces.
    VirtualDrawTree_ProtocolView->Clear();
    // Reading may take long; it reports through the caller's work context.
    reader_->Fill(logPath, work);
    ProtocolView_FillTree(*VirtualDrawTree_ProtocolView, *reader_);
    ::SetCursor(old);
}

void TForm_ZQ7Protocoll::DrawNode(const TVTPaintInfo& info) {
    // A node without a record draws nothing.
    const TTreeData_ProtocolView* record = ProtocolView_RecordOf(*VirtualDrawTree_ProtocolView, info.Node);
    if (!record) return;
    HDC dc = info.Canvas;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, info.Selected ? VirtualDrawTree_ProtocolView->SelectionTextColor : RGB(0, 0, 0));
    RECT r = info.ContentRect;
    if (info.Column == 0) {
        // Header lines are drawn bold, without an icon, using their own text.
        if (record->IsHeader) {
            SelectedObject font(dc, boldFont_.get());
            DrawCellText(dc, record->text, r);
            return;
        }
        SelectedObject font(dc, font_.get());
        // Centres the icon vertically; in a 22-pixel row with a 16-pixel icon, the icon's top is
        // r.top + 3.
        const int iconTop = r.top + (r.bottom - r.top - icons_.Height) / 2;
        icons_.Draw(dc, r.left, iconTop, ProtocolView_IconIndex(*record));
        r.left += kIconRoom;
        DrawCellText(dc, ProtocolView_NodeText(*VirtualDrawTree_ProtocolView, info.Node), r);
        return;
    }
    // The live state: computed for drawn rows only, so long logs open at once.
    SelectedObject font(dc, font_.get());
    DrawCellText(dc, ProtocolView_StateText(*record), r);
}

// Mirrors DrawNode: the same text and font are measured on the screen DC and compared with the
// column's width minus what the tree and icon take.
bool TForm_ZQ7Protocoll::CellTextFits(PVirtualNode node, int column) const {
    const TVirtualDrawTree& tree = *VirtualDrawTree_ProtocolView;
    const TTreeData_ProtocolView* record = ProtocolView_RecordOf(tree, node);
    // A missing record or a column outside the header counts as fitting.
    if (!record || column < 0 || column >= static_cast<int>(tree.Header.Columns.size())) return true;
    int room = tree.Header.Columns[std::size_t(column)].Width;
    // Column 1's text, the state; column 0 replaces it below.
    std::wstring text = ProtocolView_StateText(*record);
    HGDIOBJ font = font_.get();
    if (column == 0) {
        // The tree's own indentation comes first, then the icon for all but headers.
        const int level = tree.GetNodeLevel(node);
        // Subtracts 2 pixels plus one indent per level, plus one more for a node with children or
        // below the root. With level 1 and Indent 18, that is 2 + 18 + 18 = 38; a non-header in a
        // 275-wide column then has 275 - 38 - 20 = 217 pixels left.
        room -= 2 + level * tree.Indent + (tree.HasChildren(node) || level > 0 ? tree.Indent : 0);
        if (record->IsHeader) {
            text = record->text;
            font = boldFont_.get();
        } else {
            text = ProtocolView_NodeText(tree, node);
            room -= kIconRoom;
        }
    }
    WindowDC screen;
    SelectedObject selected(screen.get(), font);
    SIZE size{};
    ::GetTextExtentPoint32W(screen.get(), text.c_str(), static_cast<int>(text.size()), &size);
    // Text exactly as wide as the room still fits.
    return size.cx <= room;
}

void ProtocolView_Show(HWND owner, const std::wstring& logPath, WorkContext& work) {
    // The dialog lives on the stack and is destroyed when the modal run returns.
    TForm_ZQ7Protocoll dialog;
    // The log is read before the window shows, inside the caller's work run.
    dialog.LoadLog(logPath, work);
    // Over the owner's window rather than wherever the screen's centre is.
    if (owner) Form_CenterOver(dialog, owner);
    Form_ShowModal(dialog);
}

namespace {
// Registers the form under its class name.
const TDialogRegistration<TForm_ZQ7Protocoll> protocolRegistration(L"TForm_ZQ7Protocoll");
}
