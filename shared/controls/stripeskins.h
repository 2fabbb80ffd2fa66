// The icon strip of a skin: one row of 64-pixel cells from which every page takes its
// icons at any square size, optionally greyed, faded or with a half-size overlay.
#pragma once

#include "ui_bitmap32.h"

#include <string>

namespace zq::ui {

class TStripeSkinner {
public:
    TStripeSkinner() = default;
    ~TStripeSkinner();
    TStripeSkinner(const TStripeSkinner&) = delete;
    TStripeSkinner& operator=(const TStripeSkinner&) = delete;

    // A strip that cannot be read leaves the skinner empty and returns false (with a
    // debugger line); every later request then renders transparent error cells.
    bool LoadFromStripeFile(const std::wstring& filename);
    bool LoadFromBitmap(const Bitmap32& strip);
    // As above; a strip already of whole cells is taken over instead of copied.
    bool LoadFromBitmap(Bitmap32&& strip);

    bool CopyToPicture(int TargetSize, TPicture& Picture, int Index, bool Grayscale, float BlendFactor);
    int AddOneToImageList(TPngImageList& PngImageList, int Index, bool Grayscale, float BlendFactor);
    bool CombineToPicture(int TargetSize, TPicture& Picture, int Index, int AddonIndex, bool Grayscale_Addon,
                          float BlendFactor, int OffX, int OffY);
    int CombineToImageList(TPngImageList& PngImageList, int Index, int AddonIndex, bool Grayscale_Addon,
                           float BlendFactor, int OffX, int OffY);

    int ImageCount() const { return Fimages; }
    int ImageSize() const { return FImageSize; }
    const Bitmap32& Strip() const { return FBitmap; }

    int ErrorIndex = 0;

    static constexpr int CellSize = 64;
    // The divisor for a strip of height h (cell count = width div this).
    static int SnapHeight(int h);

private:
    Bitmap32 RenderCell(int index, int size) const;
    Bitmap32 RenderOne(int TargetSize, int Index, bool Grayscale, float BlendFactor);
    Bitmap32 RenderCombined(int TargetSize, int Index, int AddonIndex, float BlendFactor, int OffX, int OffY);

    int Fimages = 0;
    int FImageSize = 0;
    Bitmap32 FBitmap;
};

// The program-wide instance (created by the first window that needs icons).
TStripeSkinner& Stripe();

} // namespace zq::ui
