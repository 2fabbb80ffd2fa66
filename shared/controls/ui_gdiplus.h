// GDI+ for the window layer: the header with the min/max names it expects, start-up
// once per process, and font families with a fallback (some systems lack "Tahoma").
#pragma once

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

#include "ui_bitmap32.h"

namespace zq::ui {

// Starts GDI+ on first call; it stays up until the process ends.
void GdiplusNeeded();
// The family of that name, else "Tahoma", "DejaVu Sans", else the generic sans serif.
std::unique_ptr<Gdiplus::FontFamily> MakeFontFamily(const std::wstring& name);
Gdiplus::Color ToGdiColor(Argb c);
// A GDI+ bitmap sharing nothing with the picture (copied, straight alpha).
std::unique_ptr<Gdiplus::Bitmap> ToGdiBitmap(const Bitmap32& pic);
// Copies a GDI+ bitmap into a picture.
Bitmap32 FromGdiBitmap(Gdiplus::Bitmap& bmp);

} // namespace zq::ui
