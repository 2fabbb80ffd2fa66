// The tooltip control behind TToolTips. The control watches the parent window's mouse
// messages itself (subclassing), so windowless controls need nothing of their own.
#include "ui_tooltips.h"

#include <algorithm>
#include <iterator>

namespace zq::ui {

// No owner: under Wine without a window manager an owned tip window kept its owner from
// being maximised. The tool window style keeps it off the taskbar all the same.
bool TToolTips::EnsureWindow() {
    if (tip_) return true;
    tip_.reset(::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr));
    if (!tip_) return false;
    // Long texts wrap instead of running across the screen.
    ::SendMessageW(tip_.get(), TTM_SETMAXTIPWIDTH, 0, 320);
    // The text keeps the system's edge distance from the border on every side: without a
    // margin Wine draws it against the border.
    const int cx = ::GetSystemMetrics(SM_CXEDGE), cy = ::GetSystemMetrics(SM_CYEDGE);
    RECT margin{2 * cx, cy, 2 * cx, cy};
    ::SendMessageW(tip_.get(), TTM_SETMARGIN, 0, reinterpret_cast<LPARAM>(&margin));
    return true;
}

// The structure's second version: the first one every comctl32 accepts with lParam.
void TToolTips::Describe(Tool& tool, TTTOOLINFOW& info) const {
    info = TTTOOLINFOW{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.uFlags = TTF_SUBCLASS;
    info.hwnd = tool.parent;
    info.uId = tool.id;
    if (tool.control->Visible()) info.rect = tool.control->BoundsRect();
    info.hinst = nullptr;
    info.lpszText = tool.text.data();
}

void TToolTips::SetTip(Control& control, const std::wstring& text) {
    auto it = std::find_if(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.control == &control; });
    if (text.empty()) {
        if (it == tools_.end()) return;
        TTTOOLINFOW info;
        Describe(*it, info);
        if (tip_) ::SendMessageW(tip_.get(), TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        tools_.erase(it);
        return;
    }
    WinControl* parent = control.Parent();
    HWND parentWnd = parent ? parent->Handle() : nullptr;
    if (!parentWnd) return;
    if (!EnsureWindow()) return;

    TTTOOLINFOW info;
    if (it != tools_.end()) {
        // Only a changed text reaches the control: this runs while the window is resized.
        if (it->text == text) return;
        it->text = text;
        Describe(*it, info);
        ::SendMessageW(tip_.get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
        return;
    }
    tools_.push_back(Tool{&control, parentWnd, nextId_++, text});
    Describe(tools_.back(), info);
    ::SendMessageW(tip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void TToolTips::UpdateAreas() {
    if (!tip_) return;
    for (Tool& tool : tools_) {
        TTTOOLINFOW info;
        Describe(tool, info);
        ::SendMessageW(tip_.get(), TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
    }
}

void TToolTips::Hide() {
    if (tip_) ::SendMessageW(tip_.get(), TTM_POP, 0, 0);
}

void TToolTips::SetActive(bool active) {
    if (!tip_) return;
    if (!active) ::SendMessageW(tip_.get(), TTM_POP, 0, 0);
    ::SendMessageW(tip_.get(), TTM_ACTIVATE, active ? TRUE : FALSE, 0);
}

std::wstring TToolTips::TipAt(HWND parent, POINT clientPoint) const {
    if (!tip_) return {};
    TTHITTESTINFOW hit{};
    hit.hwnd = parent;
    hit.pt = clientPoint;
    hit.ti.cbSize = TTTOOLINFOW_V2_SIZE;
    if (!::SendMessageW(tip_.get(), TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit))) return {};
    // The text as the tooltip control holds it for that tool.
    wchar_t text[512] = {};
    TTTOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = parent;
    info.uId = hit.ti.uId;
    info.lpszText = text;
    ::SendMessageW(tip_.get(), TTM_GETTEXTW, static_cast<WPARAM>(std::size(text)), reinterpret_cast<LPARAM>(&info));
    return text;
}

} // namespace zq::ui
