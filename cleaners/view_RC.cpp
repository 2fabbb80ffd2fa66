// The registry cleaner's findings in a tree: binding, painter and the icons of its kinds.
#include "view_RC.h"

#include "stripeskins.h"

using namespace zq::ui;

namespace {

// The icon of each description index: a strip cell, or a cell with a half-size overlay.
struct IconCell {
    int Cell;
    int Overlay;  // -1: none
};
constexpr IconCell kIcons[] = {
    {58, -1},  {182, -1}, {178, -1}, {180, -1}, {179, -1}, {186, -1},  {150, -1},  {127, -1}, {27, 66},
    {72, 183}, {143, 51}, {181, 127}, {181, 18}, {181, 16}, {181, 24}, {184, 24}, {184, 127}, {184, 24},
    {184, 18}, {184, 16}, {27, 16},  {127, 58}, {178, 47}, {50, 178}, {127, 48},
};

void DrawLine(HDC dc, const std::wstring& text, int left, int top, int right, COLORREF color) {
    if (text.empty() || right <= left) return;
    ::SetTextColor(dc, color);
    RECT r{left, top, right, top + 16};
    std::wstring copy = text;
    ::DrawTextW(dc, copy.data(), static_cast<int>(copy.size()), &r,
                DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

} // namespace

TRegistryCleanerView::TRegistryCleanerView(TRegistryCleaner& rc) : TCleanerRecordList(rc.Findings, nullptr) {
    for (const IconCell& icon : kIcons) {
        if (icon.Overlay < 0) Stripe().AddOneToImageList(PngImageList_RC32, icon.Cell, false, 1.0f);
        else Stripe().CombineToImageList(PngImageList_RC32, icon.Cell, icon.Overlay, false, 1.0f, 0, 0);
    }
}

TRegistryCleanerView::~TRegistryCleanerView() {
    // The rows point into the engine's records: none may outlive the view's binding.
    Clear();
}

void TRegistryCleanerView::AttachTree(TVirtualDrawTree& Tree) {
    TreeBinding<TTreeData_RC_Finding>::Handlers handlers;
    handlers.DrawCell = [this](const TVTPaintInfo& pi, const TTreeData_RC_Finding& d) { Findings_DrawNode(pi, d); };
    Bind(Tree, std::move(handlers));
}

void TRegistryCleanerView::Findings_DrawNode(const TVTPaintInfo& pi, const TTreeData_RC_Finding& d) {
    if (pi.Column != 0) return;
    HDC dc = pi.Canvas;
    const RECT& cell = pi.ContentRect;
    ::SetBkMode(dc, TRANSPARENT);
    const TRC_Description text = TRegistryCleaner::DescribeFinding(d);
    PngImageList_RC32.Draw(dc, cell.left, cell.top + 1, text.Icon);
    // Light text on the selection, which the tree paints dark whether it has the focus or not.
    const bool inverse = pi.Selected;
    DrawLine(dc, text.Line1, cell.left + 36, cell.top + 1, cell.right, inverse ? RGB(255, 255, 255) : RGB(0, 0, 0));
    DrawLine(dc, text.Line2, cell.left + 36, cell.top + 17, cell.right,
             inverse ? RGB(0xC0, 0xC0, 0xC0) : RGB(0x80, 0x80, 0x80));
}
