// Picture switching of the three-state image.
#include "TolvekMouseImage3State.h"

namespace zq::ui {

TTolvekMouseImage3State::TTolvekMouseImage3State() {
    // Starts at 105×105 and takes part in tab navigation.
    width_ = 105;
    height_ = 105;
    TabStop = true;
}

void TTolvekMouseImage3State::SetPicture_Normal(const TPicture* p) {
    if (!p) return;
    // The copy is also shown at once, and with AutoSize the control takes the picture's size. This
    // is why builders set this picture last.
    normal_ = *p;
    shown_ = normal_;
    if (AutoSize && !normal_.Empty()) SetBounds(left_, top_, normal_.Width(), normal_.Height());
    Repaint();
}

void TTolvekMouseImage3State::SetPicture_Highlight(const TPicture* p) {
    // Only stored. The picture shows on the next mouse enter or release.
    if (p) highlight_ = *p;
}

void TTolvekMouseImage3State::SetPicture_Pressed(const TPicture* p) {
    if (p) pressed_pic_ = *p;
}

void TTolvekMouseImage3State::Paint(HDC dc) {
    // Stretch fits the picture to the control. Otherwise it is drawn at its own size from 0,0.
    if (Stretch) shown_.Draw(dc, 0, 0, Width(), Height());
    else shown_.Draw(dc, 0, 0);
}

void TTolvekMouseImage3State::MouseEnter() {
    // Tracked even while disabled, so that MouseUp knows whether the pointer is still inside.
    mouse_inside_ = true;
    if (!Enabled()) return;
    if (OnMouseEnter) OnMouseEnter(this);
    shown_ = highlight_;
    Repaint();
}

void TTolvekMouseImage3State::MouseLeave() {
    mouse_inside_ = false;
    if (!Enabled()) return;
    if (OnMouseLeave) OnMouseLeave(this);
    shown_ = normal_;
    Repaint();
}

void TTolvekMouseImage3State::MouseDown(TMouseButton button, WPARAM keys, int x, int y) {
    GraphicControl::MouseDown(button, keys, x, y);
    if (!Enabled() || button != TMouseButton::Left) return;
    // moved_ keeps repeated presses from shifting the control more than one pixel down-right.
    if (Move_If_MousePressed && !moved_) {
        moved_ = true;
        SetBounds(left_ + 1, top_ + 1, width_, height_);
    }
    shown_ = pressed_pic_;
    Repaint();
}

void TTolvekMouseImage3State::MouseUp(TMouseButton button, WPARAM keys, int x, int y) {
    GraphicControl::MouseUp(button, keys, x, y);
    if (!Enabled() || button != TMouseButton::Left) return;
    // Undoes the press shift before the picture changes.
    if (moved_) {
        moved_ = false;
        SetBounds(left_ - 1, top_ - 1, width_, height_);
    }
    // Goes back to the highlight only when the pointer is still over the control.
    if (mouse_inside_) {
        shown_ = highlight_;
        Repaint();
    }
}

} // namespace zq::ui
