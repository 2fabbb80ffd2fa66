// An image that switches between a normal, a highlight and a pressed picture (caption
// buttons of the main window, start page tiles, navigation of the options dialog).
#pragma once

#include "ui_bitmap32.h"
#include "ui_component.h"

namespace zq::ui {

class TTolvekMouseImage3State : public GraphicControl {
public:
    TTolvekMouseImage3State();
    std::wstring ClassName() const override { return L"TTolvekMouseImage3State"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::None; }

    const TPicture& Picture_Normal() const { return normal_; }
    const TPicture& Picture_Highlight() const { return highlight_; }
    const TPicture& Picture_Pressed() const { return pressed_pic_; }
    // Normal: copied, shown and refreshed. Highlight and pressed: copied only.
    void SetPicture_Normal(const TPicture* p);
    void SetPicture_Highlight(const TPicture* p);
    void SetPicture_Pressed(const TPicture* p);
    // The picture on display (the image's own picture).
    const TPicture& Picture() const { return shown_; }
    void ShowPicture(const TPicture& p) { shown_ = p; Invalidate(); }

    bool Move_If_MousePressed = true;
    bool Stretch = true;
    bool AutoSize = false;

    void Paint(HDC dc) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseDown(TMouseButton button, WPARAM keys, int x, int y) override;
    void MouseUp(TMouseButton button, WPARAM keys, int x, int y) override;

private:
    TPicture normal_, highlight_, pressed_pic_, shown_;
    bool moved_ = false;
};

} // namespace zq::ui
