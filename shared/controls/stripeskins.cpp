// Icon-strip rendering: cells are cut at 64-pixel steps, scaled with Lanczos-3 and
// post-processed per pixel (grey, fade) or combined with a half-size overlay.
#include "stripeskins.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zq::ui {

namespace {

// Whole number nearest to v, halves to the even neighbour (the default FPU rounding).
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

} // namespace

// Empties the strip and the cell count.
TStripeSkinner::~TStripeSkinner() {
    FBitmap.Clear();
    Fimages = 0;
}

TStripeSkinner& Stripe() {
    // Function-local static, created on the first call; C++ makes that initialisation thread-safe.
    static TStripeSkinner instance;
    return instance;
}

// Snaps a height to the standard sizes 16, 24, 32, 48, 64 or 128. Heights below 16 or from 80 to
// 127 are returned unchanged. For example 70 gives 64, and 100 stays 100.
int TStripeSkinner::SnapHeight(int h) {
    if (h >= 16 && h <= 23) return 16;
    if (h >= 24 && h <= 31) return 24;
    if (h >= 32 && h <= 47) return 32;
    if (h >= 48 && h <= 63) return 48;
    if (h >= 64 && h <= 79) return 64;
    if (h >= 128) return 128;
    return h;
}

bool TStripeSkinner::LoadFromStripeFile(const std::wstring& filename) {
    Bitmap32 loaded;
    if (!loaded.LoadFromFile(filename)) {
        FBitmap.Clear();
        Fimages = 0;
        FImageSize = 0;
        return false;
    }
    return LoadFromBitmap(std::move(loaded));
}

// A strip already at a snapped height is moved in. Other strips go through std::as_const to the
// copying overload, which crops, rather than recursing into this one.
bool TStripeSkinner::LoadFromBitmap(Bitmap32&& strip) {
    // The shipped strip is megabytes of pixels; copying it costs the start noticeably.
    if (SnapHeight(strip.Height()) != strip.Height()) return LoadFromBitmap(std::as_const(strip));
    FImageSize = strip.Height();
    // Cell count is width div height: a 1280×64 strip gives 20.
    Fimages = FImageSize > 0 ? strip.Width() / FImageSize : 0;
    FBitmap = std::move(strip);
    return !FBitmap.Empty();
}

bool TStripeSkinner::LoadFromBitmap(const Bitmap32& strip) {
    int h = SnapHeight(strip.Height());
    FImageSize = h;
    Fimages = h > 0 ? strip.Width() / h : 0;
    // Keeps only the top h rows, so a 70-pixel strip is cut to 64.
    FBitmap = strip.Crop(0, 0, strip.Width(), h);
    return !FBitmap.Empty();
}

// Cuts at CellSize steps of 64 pixels whatever the strip height. When size is 64 the resample
// returns a plain copy.
Bitmap32 TStripeSkinner::RenderCell(int index, int size) const {
    // Cells outside the strip (or partly outside) are clipped to transparent pixels.
    return FBitmap.Crop(index * CellSize, 0, CellSize, CellSize).Resampled(size, size);
}

Bitmap32 TStripeSkinner::RenderOne(int T, int Index, bool Grayscale, float BlendFactor) {
    // An index out of range is replaced by ErrorIndex. Only a too-large index writes a debugger
    // line.
    if (Index >= Fimages || Index < 0) {
        if (Index >= Fimages)
            DebugLine(L"*** GetOnePngImage -> error 1 ; FImages=" + std::to_wstring(Fimages));
        Index = ErrorIndex;
    }
    Bitmap32 cell = RenderCell(Index, T);
    for (int y = 0; y < cell.Height(); ++y) {
        Argb* row = cell.Row(y);
        for (int x = 0; x < cell.Width(); ++x) {
            Argb p = row[x];
            unsigned r = ArgbR(p), g = ArgbG(p), b = ArgbB(p), a = ArgbA(p);
            // The weights 61+174+21 add up to 256, so white stays 255 and every grey level stays
            // in range.
            if (Grayscale) r = g = b = (r * 61 + g * 174 + b * 21) / 256;
            if (BlendFactor != 1.0f)
                a = static_cast<unsigned>(std::clamp(RoundEven(double(a) * double(BlendFactor)), 0, 255));
            row[x] = MakeArgb(a, r, g, b);
        }
    }
    return cell;
}

Bitmap32 TStripeSkinner::RenderCombined(int T, int Index, int AddonIndex, float BlendFactor, int OffX, int OffY) {
    if (Index >= Fimages || Index < 0) Index = ErrorIndex;
    if (AddonIndex >= Fimages || AddonIndex < 0) AddonIndex = ErrorIndex;
    Bitmap32 main = RenderCell(Index, T);
    // The overlay is half size, rounded to even: T=24 gives 12, and T=25 gives 12.5, which rounds
    // to 12.
    int e = RoundEven(T * 50 / 100.0);
    Bitmap32 addon = RenderCell(AddonIndex, e);
    unsigned master = static_cast<unsigned>(std::clamp(RoundEven(double(BlendFactor) * 255.0), 0, 255));
    // The overlay's bottom-right corner sits at (T-OffX, T-OffY). Its opacity is BlendFactor
    // scaled to 0..255.
    main.BlendFrom(addon, T - OffX - e, T - OffY - e, master);
    return main;
}

bool TStripeSkinner::CopyToPicture(int TargetSize, TPicture& Picture, int Index, bool Grayscale, float BlendFactor) {
    // Returns false for a non-positive size and leaves Picture untouched.
    if (TargetSize <= 0) return false;
    Picture = RenderOne(TargetSize, Index, Grayscale, BlendFactor);
    return true;
}

int TStripeSkinner::AddOneToImageList(TPngImageList& list, int Index, bool Grayscale, float BlendFactor) {
    // Renders square at the list width; Add resamples to the list's Width×Height if these differ.
    // Returns the new item's index, or -1 for a non-positive width.
    if (list.Width <= 0) return -1;
    Bitmap32 pic = RenderOne(list.Width, Index, Grayscale, BlendFactor);
    list.BeginUpdate();
    list.Add(pic);
    list.EndUpdate();
    return list.Count() - 1;
}

bool TStripeSkinner::CombineToPicture(int TargetSize, TPicture& Picture, int Index, int AddonIndex, bool,
                                      float BlendFactor, int OffX, int OffY) {
    if (TargetSize <= 0) return false;
    Picture = RenderCombined(TargetSize, Index, AddonIndex, BlendFactor, OffX, OffY);
    return true;
}

int TStripeSkinner::CombineToImageList(TPngImageList& list, int Index, int AddonIndex, bool, float BlendFactor,
                                       int OffX, int OffY) {
    if (list.Width <= 0) return -1;
    Bitmap32 pic = RenderCombined(list.Width, Index, AddonIndex, BlendFactor, OffX, OffY);
    list.BeginUpdate();
    list.Add(pic);
    list.EndUpdate();
    return list.Count() - 1;
}

} // namespace zq::ui
