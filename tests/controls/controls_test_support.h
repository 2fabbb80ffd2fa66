// Helpers of the window tests: the build's program folder as a Windows path, and pixel
// comparisons with a small tolerance for filtered pictures.
#pragma once

#include "ui_bitmap32.h"
#include "ui_component.h"
#include "ui_testhooks.h"
#include "SkinAll.h"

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

inline std::wstring DefaultSkin() { return OutDir() + L"\\skins\\default"; }

// Where window tests keep their pictures: artifacts\pages\<name>.png beside the program
// folder of the build, <name> being the form's class and, after "_", the state shown.
inline std::wstring PagePicturePath(const std::wstring& name) {
    const std::wstring out = OutDir();
    std::wstring dir = out.substr(0, out.find_last_of(L'\\')) + L"\\artifacts";
    ::CreateDirectoryW(dir.c_str(), nullptr);
    dir += L"\\pages";
    ::CreateDirectoryW(dir.c_str(), nullptr);
    return dir + L"\\" + name + L".png";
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

// The start page's "Programs" tile drawn from a skin's box pictures.
inline zq::ui::TButtonDescription3 ProgramsTile(const std::wstring& skinFolder, int iconOffsetX) {
    zq::ui::TButtonDescription3 d;
    d.PngFile_Normal = skinFolder + L"\\box_normal.png";
    d.PngFile_Hover = skinFolder + L"\\box_hover.png";
    d.PngFile_Down = skinFolder + L"\\box_down.png";
    d.Text = L"Programs";
    d.TextOffsetY = 92;
    d.TextAlign = 2;
    d.StripeIndex = 224;
    d.IconSize = 64;
    d.IconOffsetX = iconOffsetX;
    d.IconOffsetY = 12;
    d.DrawIcon = true;
    d.FontSize = 16;
    d.Font_Normal = d.Font_Hover = d.Font_Down = {RGB(255, 255, 255), RGB(0, 0, 0), false};
    return d;
}

inline bool NearArgb(zq::ui::Argb a, zq::ui::Argb b, int tol = 2) {
    using namespace zq::ui;
    auto d = [](unsigned x, unsigned y) { return x > y ? int(x - y) : int(y - x); };
    return d(ArgbA(a), ArgbA(b)) <= tol && d(ArgbR(a), ArgbR(b)) <= tol && d(ArgbG(a), ArgbG(b)) <= tol &&
           d(ArgbB(a), ArgbB(b)) <= tol;
}

} // namespace zqtest
