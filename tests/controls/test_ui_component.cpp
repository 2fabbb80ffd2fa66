// Component model: ownership, names and tags, text slots, bounds, windows made on demand,
// mouse routing to windowless controls and window pictures.
#include "VurnThreadTimer.h"
#include "ui_component.h"
#include "ui_gdi.h"
#include "ui_testhooks.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zq::ui;

namespace {

// Windowless test control: it paints its whole rectangle in fill, so a captured pixel inside it
// shows that colour. It counts enter and leave notifications before handing them on to
// GraphicControl.
class Box : public GraphicControl {
public:
    std::wstring ClassName() const override { return L"TBox"; }
    COLORREF fill = RGB(200, 30, 40);
    int enters = 0, leaves = 0;
    void Paint(HDC dc) override {
        FillSolid(dc, RECT{0, 0, Width(), Height()}, fill);
    }
    void MouseEnter() override { ++enters; GraphicControl::MouseEnter(); }
    void MouseLeave() override { ++leaves; GraphicControl::MouseLeave(); }
};

// A control with its own window, used to check how child windows are made, parented and painted.
class Pane : public WinControl {
public:
    std::wstring ClassName() const override { return L"TPanel"; }
};

// Client area 300x200. The blue pane covers x 150 to 300, the box sits at 10,20 sized 50x40, and
// the green inner box lies at 5,5 in the pane, which is 155,5 to 175,25 on the form. The form
// makes the pane and the box, while the pane makes the inner box, so the inner box belongs to the
// pane.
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
    // The count is two, not three, because the inner box was made by the pane and counts among the
    // pane's components. Lookups ignore case, and FindByName reaches the pane's box from the form.
    EXPECT_EQ(f.ComponentCount(), 2);
    EXPECT_EQ(f.FindComponent(L"box1"), f.box);
    EXPECT_EQ(FindByName(f, L"INNERBOX"), f.inner);
    EXPECT_EQ(f.inner->OwnerForm(), &f);
    EXPECT_EQ(f.box->Tag, 7);
    EXPECT_EQ(f.box->TextSlot(), TextSlotKind::Caption);
    // The box's slot is its caption, so the one slot text replaces it.
    f.box->SetSlotTexts({L"translated"});
    EXPECT_EQ(f.box->Caption(), L"translated");
    // Building the tree makes no window; handles come later, on Show or Handle().
    EXPECT_FALSE(f.HandleAllocated());
    EXPECT_FALSE(f.pane->HandleAllocated());
    ASSERT_EQ(f.ControlCount(), 2);
    // Children keep the order of their SetParent calls: the pane first, the box second.
    EXPECT_EQ(f.Controls()[1], f.box);
}

TEST(UiComponent, FreeingAChildDetachesItFromItsParent) {
    TestForm f;
    // Free takes the child out of both lists of the pane: its controls and its owned components.
    f.pane->Free(f.inner);
    EXPECT_EQ(f.pane->ControlCount(), 0);
    EXPECT_EQ(f.pane->ComponentCount(), 0);
}

// A windowless control is drawn by its parent: once it is freed, the parent draws its
// place again, or the screen keeps showing it.
TEST(UiComponent, FreeingAWindowlessChildRepaintsItsPlace) {
    TestForm f;
    f.SetBounds(0, 0, f.Width(), f.Height());  // on the screen: only there a window has an update region
    f.Show();
    ::UpdateWindow(f.pane->Handle());
    RECT pending{};
    // UpdateWindow has emptied the update region, so any region found next comes from freeing the
    // inner box. Its rectangle, 5,5 to 25,25, must lie inside that region; a larger region also
    // passes.
    ASSERT_FALSE(::GetUpdateRect(f.pane->Handle(), &pending, FALSE));
    f.pane->Free(f.inner);
    ASSERT_TRUE(::GetUpdateRect(f.pane->Handle(), &pending, FALSE));
    EXPECT_LE(pending.left, 5);
    EXPECT_LE(pending.top, 5);
    EXPECT_GE(pending.right, 25);
    EXPECT_GE(pending.bottom, 25);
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
    // One simulated click both enters the box, counted once, and runs OnClick with the box as
    // sender. The pointer counts as inside afterwards.
    testhooks::Click(*f.box);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(f.box->MouseInside());
    EXPECT_EQ(f.box->enters, 1);
    testhooks::HoverEnter(f, 100, 150);  // form background: the box is left
    EXPECT_EQ(f.box->leaves, 1);
    EXPECT_FALSE(f.box->MouseInside());
    // Released outside: no click.
    testhooks::MouseDown(*f.box);
    // The release point 200,5 lies outside the 50x40 box, so the press ends without a click.
    testhooks::MouseUp(*f.box, 200, 5);
    EXPECT_EQ(clicks, 1);
    // A disabled control takes no click.
    f.box->SetEnabled(false);
    testhooks::Click(*f.box);
    EXPECT_EQ(clicks, 1);
}

// Nothing a handler throws unwinds through the system; it is counted with its text, and
// the window goes on taking clicks.
TEST(UiComponent, AnExceptionOfAClickHandlerIsCountedWithItsText) {
    TestForm f;
    f.PlaceOffScreen();
    f.Show();
    int clicks = 0;
    f.box->OnClick = [&](Component*) {
        ++clicks;
        throw std::runtime_error("the handler gave up");
    };
    // The count is compared with the value taken before the click, not with zero.
    const uint64_t before = testhooks::SwallowedExceptions();
    testhooks::ExpectSwallowedExceptions(1);
    testhooks::Click(*f.box);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(testhooks::SwallowedExceptions(), before + 1);
    EXPECT_NE(testhooks::LastSwallowedExceptionText().find(L"the handler gave up"), std::wstring::npos)
        << testhooks::LastSwallowedExceptionText().size();
    // With a handler that does not throw, clicks arrive as before and the swallowed count stays
    // where it was.
    f.box->OnClick = [&](Component*) { ++clicks; };
    testhooks::Click(*f.box);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(testhooks::SwallowedExceptions(), before + 1);
}

TEST(UiComponent, CapturePaintsBackgroundChildrenAndChildWindows) {
    TestForm f;
    f.SetColor(RGB(250, 250, 250));
    f.PlaceOffScreen();
    f.Show();
    // Pixel 2,2 is form background, 30,40 lies in the box (10 to 60, 20 to 60), 200,100 in the
    // blue pane, and 160,15 in the inner box at 155 to 175, 5 to 25.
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
    // Bottom is top plus height: 20 + 40 = 60.
    EXPECT_EQ(st.bounds.bottom, 60);
    f.box->SetVisible(false);
    pic = testhooks::Capture(f.Handle());
    // A hidden windowless control is not drawn, so the form's colour shows where the box was.
    EXPECT_EQ(pic.Pixel(30, 40), MakeArgb(255, 250, 250, 250));
    // A form that was never shown still gives its picture, child windows included.
    TestForm hidden;
    // Handle() makes the window without showing it, as the next check confirms, yet the capture
    // still holds the pane and its inner box.
    Bitmap32 off = testhooks::Capture(hidden.Handle());
    EXPECT_FALSE(::IsWindowVisible(hidden.Handle()));
    EXPECT_EQ(off.Pixel(200, 100), MakeArgb(255, 0, 0, 255));
    EXPECT_EQ(off.Pixel(160, 15), MakeArgb(255, 0, 200, 0));
}

// Align takes the edges in turn. The top pane gets 400x36. The bottom box, with margins of 4 and
// 12, spans 4 to 396 and sits 12 above the bottom at 255, using 12+33+12 = 57 rows. The left pane
// gets the height that is left, 300-36-57 = 207, and the client pane gets the rest, 100 to 400.
TEST(UiComponent, AlignAndAnchorsFollowTheClientArea) {
    Form f;
    f.SetClientSize(400, 300);
    auto& top = f.Make<Pane>();
    top.SetParent(&f);
    top.SetHeight(36);
    top.SetAlign(TAlign::alTop);
    auto& left = f.Make<Pane>();
    left.SetParent(&f);
    left.SetWidth(100);
    left.SetAlign(TAlign::alLeft);
    auto& bottom = f.Make<Box>();
    bottom.SetParent(&f);
    bottom.SetHeight(33);
    bottom.AlignWithMargins = true;
    bottom.Margins = RECT{4, 12, 4, 12};
    bottom.SetAlign(TAlign::alBottom);
    auto& client = f.Make<Pane>();
    client.SetParent(&f);
    client.SetAlign(TAlign::alClient);
    auto& corner = f.Make<Box>();
    corner.SetParent(&f);
    corner.SetBounds(350, 250, 40, 20);
    // Anchored right and bottom only, the corner box moves with the 100-pixel growth in each
    // direction, from 350,250 to 450,350, and keeps its size.
    corner.Anchors = TAnchors{false, false, true, true};
    auto& stretch = f.Make<Box>();
    stretch.SetParent(&f);
    stretch.SetBounds(10, 100, 380, 20);
    // Anchored left, top and right, the width grows with the parent from 380 to 480 while the
    // height stays.
    stretch.Anchors = TAnchors{true, true, true, false};
    auto rect = [](Control& c) { return std::vector<int>{c.Left(), c.Top(), c.Width(), c.Height()}; };
    EXPECT_EQ(rect(top), (std::vector<int>{0, 0, 400, 36}));
    EXPECT_EQ(rect(bottom), (std::vector<int>{4, 300 - 12 - 33, 392, 33}));
    EXPECT_EQ(rect(left), (std::vector<int>{0, 36, 100, 300 - 36 - 57}));
    EXPECT_EQ(rect(client), (std::vector<int>{100, 36, 300, 300 - 36 - 57}));
    f.PlaceOffScreen();
    f.Show();
    f.SetClientSize(500, 400);
    ProcessMessages();
    EXPECT_EQ(f.ClientWidth(), 500);
    EXPECT_EQ(rect(top), (std::vector<int>{0, 0, 500, 36}));
    EXPECT_EQ(rect(client), (std::vector<int>{100, 36, 400, 400 - 36 - 57}));
    EXPECT_EQ(rect(corner), (std::vector<int>{450, 350, 40, 20}));
    EXPECT_EQ(rect(stretch), (std::vector<int>{10, 100, 480, 20}));
}

// A parent made narrower than a stretched child cuts the child to nothing; grown back, the
// child has its old size again, not the size it had plus the growth.
TEST(UiComponent, AnchoredChildrenGetTheirSizeBackAfterTheParentWasSmaller) {
    // The child keeps 10 pixels to the right and 20 below. At 100x50 it gets 100-10-10 = 80 by
    // 50-20-20 = 10. At 5x5 and 1x1 the negative sizes become 0. At 400x300 the old 380x260
    // returns, and 500x320 adds the growth to it, giving 480x280.
    Pane parent;
    parent.SetBounds(0, 0, 400, 300);
    auto& stretch = parent.Make<Box>();
    stretch.SetParent(&parent);
    stretch.SetBounds(10, 20, 380, 260);
    stretch.Anchors = TAnchors{true, true, true, true};
    auto size = [&stretch] { return std::vector<int>{stretch.Width(), stretch.Height()}; };
    struct Step {
        int width, height;
        std::vector<int> child;
    };
    const Step steps[] = {
        {100, 50, {80, 10}}, {5, 5, {0, 0}}, {1, 1, {0, 0}}, {400, 300, {380, 260}}, {500, 320, {480, 280}}};
    for (const Step& s : steps) {
        parent.SetBounds(0, 0, s.width, s.height);
        EXPECT_EQ(size(), s.child) << s.width << "x" << s.height;
    }
}

// The timer fires while ShowModal runs. It records that the owner was disabled at that moment and
// sets the result, which ends the run. Afterwards the owner is enabled again and the dialog is
// hidden.
TEST(UiComponent, ShowModalRunsUntilAResultIsSet) {
    Form owner;
    owner.PlaceOffScreen();
    owner.Show();
    Form dialog;
    dialog.PlaceOffScreen();
    bool ownerDisabled = false;
    TVurnThreadTimer timer;
    timer.SetInterval(50);
    timer.OnTimer = [&](Component*) {
        timer.SetEnabled(false);
        ownerDisabled = !::IsWindowEnabled(owner.Handle());
        dialog.SetModalResult(IDOK);
    };
    timer.SetEnabled(true);
    EXPECT_EQ(dialog.ShowModal(owner.Handle()), IDOK);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(::IsWindowEnabled(owner.Handle()));
    EXPECT_FALSE(dialog.Visible());
    // Closing the window ends the run with IDCANCEL.
    timer.OnTimer = [&](Component*) {
        timer.SetEnabled(false);
        dialog.Close();
    };
    timer.SetEnabled(true);
    EXPECT_EQ(dialog.ShowModal(owner.Handle()), IDCANCEL);
}

// Parented to the host panel and aligned to its client area, the page form becomes a 500x364 child
// window. Its box at 0,0 lands at the host's 100,36, so main's pixel 110,46 shows the box colour.
// Taking the parent away destroys the page's window and removes it from the host.
TEST(UiComponent, APageFormLivesInsideAHostPanel) {
    Form main;
    main.SetClientSize(600, 400);
    main.PlaceOffScreen();
    auto& host = main.Make<Pane>();
    host.Name = L"Panel1";
    host.SetParent(&main);
    host.SetBounds(100, 36, 500, 364);
    main.Show();
    Form page;
    page.Name = L"Form_Page";
    auto& box = page.Make<Box>();
    box.SetParent(&page);
    box.SetBounds(0, 0, 30, 30);
    page.SetParent(&host);
    page.SetAlign(TAlign::alClient);
    page.Show();
    EXPECT_EQ(::GetParent(page.Handle()), host.Handle());
    EXPECT_TRUE(::GetWindowLongW(page.Handle(), GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(page.Width(), 500);
    EXPECT_EQ(page.Height(), 364);
    auto pic = testhooks::Capture(main.Handle());
    EXPECT_EQ(pic.Pixel(110, 46), MakeArgb(255, 200, 30, 40));
    page.SetParent(nullptr);
    EXPECT_FALSE(page.HandleAllocated());
    EXPECT_EQ(host.ControlCount(), 0);
}
