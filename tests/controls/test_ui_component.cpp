// Component model: ownership, names and tags, text slots, bounds, windows made on demand,
// mouse routing to windowless controls and window pictures.
#include "ui_component.h"
#include "ui_testhooks.h"

#include <gtest/gtest.h>

using namespace zq::ui;

namespace {

class Box : public GraphicControl {
public:
    std::wstring ClassName() const override { return L"TBox"; }
    COLORREF fill = RGB(200, 30, 40);
    int enters = 0, leaves = 0;
    void Paint(HDC dc) override {
        RECT r{0, 0, Width(), Height()};
        HBRUSH b = ::CreateSolidBrush(fill);
        ::FillRect(dc, &r, b);
        ::DeleteObject(b);
    }
    void MouseEnter() override { ++enters; GraphicControl::MouseEnter(); }
    void MouseLeave() override { ++leaves; GraphicControl::MouseLeave(); }
};

class Pane : public WinControl {
public:
    std::wstring ClassName() const override { return L"TPanel"; }
};

struct TestForm : Form {
    Box* box;
    Pane* pane;
    Box* inner;
    TestForm() {
        Name = L"Form_Test";
        SetClientSize(300, 200);
        pane = &Make<Pane>();
        pane->Name = L"Panel1";
        pane->SetParent(this);
        pane->SetBounds(150, 0, 150, 200);
        pane->SetColor(RGB(0, 0, 255));
        box = &Make<Box>();
        box->Name = L"Box1";
        box->Tag = 7;
        box->SetCaption(L"hello");
        box->SetParent(this);
        box->SetBounds(10, 20, 50, 40);
        inner = &pane->Make<Box>();
        inner->Name = L"InnerBox";
        inner->fill = RGB(0, 200, 0);
        inner->SetParent(pane);
        inner->SetBounds(5, 5, 20, 20);
    }
};

} // namespace

TEST(UiComponent, OwnershipNamesAndSlotsWithoutWindows) {
    TestForm f;
    EXPECT_EQ(f.ComponentCount(), 2);
    EXPECT_EQ(f.FindComponent(L"box1"), f.box);
    EXPECT_EQ(FindByName(f, L"INNERBOX"), f.inner);
    EXPECT_EQ(f.inner->OwnerForm(), &f);
    EXPECT_EQ(f.box->Tag, 7);
    EXPECT_EQ(f.box->TextSlot(), TextSlotKind::Caption);
    f.box->SetSlotTexts({L"translated"});
    EXPECT_EQ(f.box->Caption(), L"translated");
    EXPECT_FALSE(f.HandleAllocated());
    EXPECT_FALSE(f.pane->HandleAllocated());
    ASSERT_EQ(f.ControlCount(), 2);
    EXPECT_EQ(f.Controls()[1], f.box);
}

TEST(UiComponent, FreeingAChildDetachesItFromItsParent) {
    TestForm f;
    f.pane->Free(f.inner);
    EXPECT_EQ(f.pane->ControlCount(), 0);
    EXPECT_EQ(f.pane->ComponentCount(), 0);
}

TEST(UiComponent, WindowsAreMadeOnShowAndClicksReachWindowlessControls) {
    TestForm f;
    f.PlaceOffScreen();
    int clicks = 0;
    f.box->OnClick = [&](Component* s) { EXPECT_EQ(s, f.box); ++clicks; };
    f.Show();
    ASSERT_TRUE(f.HandleAllocated());
    EXPECT_TRUE(f.pane->HandleAllocated());
    EXPECT_EQ(::GetParent(f.pane->Handle()), f.Handle());
    testhooks::Click(*f.box);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(f.box->MouseInside());
    EXPECT_EQ(f.box->enters, 1);
    testhooks::HoverEnter(f, 100, 150);  // form background: the box is left
    EXPECT_EQ(f.box->leaves, 1);
    EXPECT_FALSE(f.box->MouseInside());
    // Released outside: no click.
    testhooks::MouseDown(*f.box);
    testhooks::MouseUp(*f.box, 200, 5);
    EXPECT_EQ(clicks, 1);
    f.box->SetEnabled(false);
    testhooks::Click(*f.box);
    EXPECT_EQ(clicks, 1);
}

TEST(UiComponent, CapturePaintsBackgroundChildrenAndChildWindows) {
    TestForm f;
    f.SetColor(RGB(250, 250, 250));
    f.PlaceOffScreen();
    f.Show();
    Bitmap32 pic = testhooks::Capture(f.Handle());
    ASSERT_EQ(pic.Width(), 300);
    ASSERT_EQ(pic.Height(), 200);
    EXPECT_EQ(pic.Pixel(2, 2), MakeArgb(255, 250, 250, 250));
    EXPECT_EQ(pic.Pixel(30, 40), MakeArgb(255, 200, 30, 40));
    EXPECT_EQ(pic.Pixel(200, 100), MakeArgb(255, 0, 0, 255));
    EXPECT_EQ(pic.Pixel(160, 15), MakeArgb(255, 0, 200, 0));
    auto st = testhooks::ReadState(*f.box);
    EXPECT_EQ(st.text, L"hello");
    EXPECT_EQ(st.bounds.left, 10);
    EXPECT_EQ(st.bounds.bottom, 60);
    f.box->SetVisible(false);
    pic = testhooks::Capture(f.Handle());
    EXPECT_EQ(pic.Pixel(30, 40), MakeArgb(255, 250, 250, 250));
}
