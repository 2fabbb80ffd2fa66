// The GDI owners: selections undone in reverse order, and the whole window's device
// context reaching into the frame where the client area's cannot.
#include "ui_component.h"
#include "ui_gdi.h"

#include <gtest/gtest.h>

using namespace zq::ui;

TEST(GdiOwners, SelectionsAreUndoneInReverseOrderOnScopeExit) {
    WindowDC screen(nullptr);
    zq::unique_hdc dc(::CreateCompatibleDC(screen.get()));
    const HGDIOBJ originalPen = ::GetCurrentObject(dc.get(), OBJ_PEN);
    const HGDIOBJ originalBrush = ::GetCurrentObject(dc.get(), OBJ_BRUSH);
    zq::unique_hgdiobj red(::CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
    zq::unique_hgdiobj blue(::CreatePen(PS_SOLID, 1, RGB(0, 0, 255)));
    {
        SelectedObject first(dc.get(), red.get());
        SelectedObject brush(dc.get(), ::GetStockObject(NULL_BRUSH));
        {
            SelectedObject second(dc.get(), blue.get());
            EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_PEN), blue.get());
        }
        EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_PEN), red.get());
        EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BRUSH), ::GetStockObject(NULL_BRUSH));
    }
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_PEN), originalPen);
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BRUSH), originalBrush);
}

TEST(GdiOwners, TheWholeWindowsContextStartsAtTheFrame) {
    Form form;  // a form has the system's frame and caption unless made frameless
    form.SetBounds(100, 100, 300, 200);
    form.Show();
    HWND h = form.Handle();
    RECT outer{};
    ::GetWindowRect(h, &outer);
    POINT clientOrigin{0, 0};
    ::ClientToScreen(h, &clientOrigin);
    ASSERT_GT(clientOrigin.y, outer.top) << "the form needs its caption";
    struct Case {
        bool whole;
        POINT origin;  // the screen point that the context's (0, 0) stands for
    };
    for (const Case& c : {Case{true, {outer.left, outer.top}}, Case{false, clientOrigin}}) {
        POINT org{};
        if (c.whole) {
            WholeWindowDC dc(h);
            ASSERT_NE(dc.get(), nullptr);
            ::GetDCOrgEx(dc.get(), &org);
        } else {
            WindowDC dc(h);
            ASSERT_NE(dc.get(), nullptr);
            ::GetDCOrgEx(dc.get(), &org);
        }
        EXPECT_EQ(org.x, c.origin.x) << c.whole;
        EXPECT_EQ(org.y, c.origin.y) << c.whole;
    }
}
