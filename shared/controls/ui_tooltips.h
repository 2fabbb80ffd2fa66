// Tooltips of the system's tooltip control for the windowless controls of one window:
// each control is a tool of its parent's window whose area follows the control's bounds.
#pragma once

#include "ui_component.h"

#include <commctrl.h>

#include <string>
#include <vector>

namespace zq::ui {

class TToolTips {
public:
    TToolTips() = default;
    TToolTips(const TToolTips&) = delete;
    TToolTips& operator=(const TToolTips&) = delete;

    // Sets or replaces the tip of a windowless control; its parent's window is created
    // when needed. An empty text removes the tip.
    void SetTip(Control& control, const std::wstring& text);
    // Moves every tool to its control's current bounds; hidden controls get no area.
    void UpdateAreas();
    // The tip the tooltip control shows at a point of the parent's client area (empty
    // when no tool is there).
    std::wstring TipAt(HWND parent, POINT clientPoint) const;
    // Takes a shown tip away (a click starts what the tip announced).
    void Hide();
    // While inactive no tip shows, and a shown one goes: the window's modal dialogs disable
    // it, and a tip of the window would stay in front of the dialog.
    void SetActive(bool active);
    // The tooltip control (null until the first tip is set).
    HWND Handle() const { return tip_.get(); }

private:
    struct Tool {
        Control* control;
        HWND parent;
        UINT_PTR id;
        std::wstring text;
    };
    bool EnsureWindow();
    void Describe(Tool& tool, TTTOOLINFOW& info) const;

    unique_hwnd tip_;
    std::vector<Tool> tools_;
    UINT_PTR nextId_ = 1;
};

} // namespace zq::ui
