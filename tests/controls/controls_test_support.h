// Helpers of the window tests: the build's program folder as a Windows path, and pixel
// comparisons with a small tolerance for filtered pictures.
#pragma once

#include "ui_bitmap32.h"
#include "ui_component.h"
#include "ui_testhooks.h"

#include <cstdlib>
#include <string>

namespace zqtest {

// The program folder of the build (where the default skin was drawn), or empty.
inline std::wstring OutDir() {
    const char* v = std::getenv("ZQ_OUT_DIR");
    if (!v || !*v) return {};
    std::wstring w;
    for (const char* p = v; *p; ++p) w.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
    if (!w.empty() && w[0] == L'\\') w = L"Z:" + w;
    return w;
}

// An off-screen form that tests place controls on and take pictures of.
struct HostForm : zq::ui::Form {
    HostForm(COLORREF back, int width, int height) {
        SetColor(back);
        SetClientSize(width, height);
        PlaceOffScreen();
    }
    template <typename T>
    T& Add(int l, int t, int w, int h) {
        T& c = Make<T>();
        c.SetParent(this);
        c.SetBounds(l, t, w, h);
        return c;
    }
    zq::ui::Bitmap32 Shot() {
        Show();
        return zq::ui::testhooks::Capture(Handle());
    }
};

inline bool NearArgb(zq::ui::Argb a, zq::ui::Argb b, int tol = 2) {
    using namespace zq::ui;
    auto d = [](unsigned x, unsigned y) { return x > y ? int(x - y) : int(y - x); };
    return d(ArgbA(a), ArgbA(b)) <= tol && d(ArgbR(a), ArgbR(b)) <= tol && d(ArgbG(a), ArgbG(b)) <= tol &&
           d(ArgbB(a), ArgbB(b)) <= tol;
}

} // namespace zqtest
