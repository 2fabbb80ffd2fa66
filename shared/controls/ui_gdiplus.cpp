// GDI+ start-up and the conversions between GDI+ bitmaps and our pictures.
#include "ui_gdiplus.h"

namespace zq::ui {

namespace {

// Ties GDI+ shutdown to the token that startup returned; shutdown runs only when startup set it.
struct GdiplusSession {
    ULONG_PTR token = 0;
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput in;
        Gdiplus::GdiplusStartup(&token, &in, nullptr);
    }
    ~GdiplusSession() {
        if (token) Gdiplus::GdiplusShutdown(token);
    }
};

} // namespace

void GdiplusNeeded() {
    // A function-local static starts GDI+ on the first call only. Its destructor runs at process
    // exit.
    static GdiplusSession session;
}

std::unique_ptr<Gdiplus::FontFamily> MakeFontFamily(const std::wstring& name) {
    GdiplusNeeded();
    // The requested name is tried first. A family counts only when it was built without error and
    // is installed.
    for (const wchar_t* n : {name.c_str(), L"Tahoma", L"DejaVu Sans", L"Arial"}) {
        auto f = std::make_unique<Gdiplus::FontFamily>(n);
        if (f->GetLastStatus() == Gdiplus::Ok && f->IsAvailable()) return f;
    }
    // GenericSansSerif returns an object that GDI+ owns, so a clone is what the unique_ptr may
    // delete.
    return std::unique_ptr<Gdiplus::FontFamily>(Gdiplus::FontFamily::GenericSansSerif()->Clone());
}

Gdiplus::Color ToGdiColor(Argb c) {
    return Gdiplus::Color(static_cast<BYTE>(ArgbA(c)), static_cast<BYTE>(ArgbR(c)), static_cast<BYTE>(ArgbG(c)),
                          static_cast<BYTE>(ArgbB(c)));
}

std::unique_ptr<Gdiplus::Bitmap> ToGdiBitmap(const Bitmap32& pic) {
    GdiplusNeeded();
    // An empty picture still gives a 1x1 bitmap, so callers always get an object.
    if (pic.Empty()) return std::make_unique<Gdiplus::Bitmap>(1, 1, PixelFormat32bppARGB);
    auto bmp = std::make_unique<Gdiplus::Bitmap>(pic.Width(), pic.Height(), PixelFormat32bppARGB);
    Gdiplus::Rect r(0, 0, pic.Width(), pic.Height());
    Gdiplus::BitmapData data{};
    if (bmp->LockBits(&r, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) == Gdiplus::Ok) {
        for (int y = 0; y < pic.Height(); ++y)
            std::copy_n(pic.Row(y), pic.Width(), reinterpret_cast<Argb*>(static_cast<BYTE*>(data.Scan0) + y * data.Stride));
        bmp->UnlockBits(&data);
    }
    return bmp;
}

Bitmap32 FromGdiBitmap(Gdiplus::Bitmap& bmp) {
    Bitmap32 out(static_cast<int>(bmp.GetWidth()), static_cast<int>(bmp.GetHeight()));
    if (out.Empty()) return out;
    Gdiplus::Rect r(0, 0, out.Width(), out.Height());
    Gdiplus::BitmapData data{};
    // Locking in 32bppARGB makes GDI+ convert from the bitmap's own format while reading.
    if (bmp.LockBits(&r, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) == Gdiplus::Ok) {
        for (int y = 0; y < out.Height(); ++y)
            std::copy_n(reinterpret_cast<const Argb*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride),
                        out.Width(), out.Row(y));
        bmp.UnlockBits(&data);
    }
    return out;
}

} // namespace zq::ui
