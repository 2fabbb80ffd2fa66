// Hooks for automated checks of windows: find a control by name, read its text, bounds
// and state, send it clicks and keys, and save a picture of a window as PNG.
#pragma once

#include "ui_bitmap32.h"
#include "ui_component.h"

#include <string>

namespace zq::ui::testhooks {

// Control of that name below root (owned components, any depth), or null.
Control* FindControl(Component& root, const std::wstring& name);

struct ControlState {
    std::wstring className;
    std::wstring text;      // the first text slot, or the window text
    RECT bounds{};          // in the parent's client coordinates
    RECT screenBounds{};    // on the screen (valid when the parent has a window)
    bool visible = false;
    bool showing = false;
    bool enabled = false;
    bool mouseInside = false;
};
ControlState ReadState(Control& c);

// A left click at (x, y) of the control (default: its centre) delivered through the
// window messages a real click produces, then pending messages are run.
void Click(Control& c, int x = -1, int y = -1);
// Mouse moved onto / away from the control (enter and leave handling).
void HoverEnter(Control& c, int x = -1, int y = -1);
void HoverLeave(Control& c);
void MouseDown(Control& c, int x = -1, int y = -1);
void MouseUp(Control& c, int x, int y);
// Key press (down and up) to the control's window or, for windowless ones, its parent's.
void Key(Control& c, WORD virtualKey);
// A key pressed in a window as the user presses it: posted to the window with the focus
// (the root window when the focus is elsewhere) with the modifier keys held, then run
// through the message loop, so the windows' keyboard handling (Tab, arrows, Enter,
// Escape, Alt with a letter) sees it as it sees a real key.
void PressKey(Form& root, WORD virtualKey, TShiftState modifiers = 0);
// Types text as WM_CHAR messages.
void Type(Control& c, const std::wstring& text);

// Picture of a window's client area (with children): the window paints itself into a
// memory DC through WM_PRINT / WM_PRINTCLIENT, so it need not be on the screen.
Bitmap32 Capture(HWND hwnd);
// Picture of the visible window as shown on the screen.
Bitmap32 CaptureFromScreen(HWND hwnd);
bool SaveScreenshot(HWND hwnd, const std::wstring& pngPath);

// Exceptions the window procedures caught and swallowed so far in this process, and the
// text of the last one: a handler that threw did not finish what a click or key started.
inline uint64_t SwallowedExceptions() { return SwallowedExceptionCount(); }
inline std::wstring LastSwallowedExceptionText() { return LastSwallowedException(); }
// A check that makes a handler throw on purpose announces how many it expects; the count
// of the others is what every test must leave unchanged.
void ExpectSwallowedExceptions(uint64_t n);
uint64_t UnexpectedSwallowedExceptions();

} // namespace zq::ui::testhooks
