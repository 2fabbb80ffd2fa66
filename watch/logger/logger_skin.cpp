// Pictures of the logger's windows.
#include "logger_skin.h"

#include <cstdlib>

using namespace zq::ui;

namespace {

// Weights 299, 587 and 114 add up to 1000, so the result stays within 0..255: white gives 255, and
// pure red gives 255*299/1000 = 76.
int Brightness(Argb c) { return static_cast<int>((ArgbR(c) * 299 + ArgbG(c) * 587 + ArgbB(c) * 114) / 1000); }

// The mean brightness of the background's part under a rectangle of the window, the
// background being stretched over the whole client area.
int BackgroundBrightnessUnder(const Bitmap32& background, const RECT& r, int clientWidth, int clientHeight) {
    // -1 means unknown: there is no background or no client area, and the caller then leaves the
    // symbol as the skin drew it.
    if (background.Empty() || clientWidth <= 0 || clientHeight <= 0) return -1;
    long long sum = 0, count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            // Window coordinates are scaled onto the stretched bitmap. With a client width of 400
            // and a bitmap width of 200, x = 150 reads column 75.
            const int sx = x * background.Width() / clientWidth;
            const int sy = y * background.Height() / clientHeight;
            // Parts of the rectangle outside the client area map outside the bitmap and add
            // nothing to the mean.
            if (sx < 0 || sy < 0 || sx >= background.Width() || sy >= background.Height()) continue;
            sum += Brightness(background.Pixel(sx, sy));
            ++count;
        }
    // -1 also when no pixel of the rectangle lay on the background.
    return count ? static_cast<int>(sum / count) : -1;
}

// The symbol's shape in one colour: every pixel keeps its opacity.
Bitmap32 Recoloured(const Bitmap32& picture, COLORREF colour) {
    // Only the colour channels of each pixel are replaced, so anti-aliased edges keep their
    // softness.
    Bitmap32 out = picture;
    for (int y = 0; y < out.Height(); ++y) {
        Argb* row = out.Row(y);
        for (int x = 0; x < out.Width(); ++x)
            row[x] = MakeArgb(ArgbA(row[x]), GetRValue(colour), GetGValue(colour), GetBValue(colour));
    }
    return out;
}

} // namespace

std::wstring Logger_SkinFolder(const std::wstring& skinFolder) { return skinFolder.empty() ? Skin_Folder() : skinFolder; }

Bitmap32 Logger_LoadSkinPicture(const std::wstring& skinFolder, const std::wstring& fileName) {
    Bitmap32 picture;
    const std::wstring folder = Logger_SkinFolder(skinFolder);
    // With no folder at all, the picture stays empty and callers fall back to drawn symbols.
    if (!folder.empty()) picture.LoadFromFile(folder + L"\\" + fileName);
    return picture;
}

COLORREF Logger_FontColor(const std::wstring& skinFolder, COLORREF fallback) {
    const std::wstring folder = Logger_SkinFolder(skinFolder);
    if (folder.empty()) return fallback;
    const std::wstring text = Skin_ReadString(folder + L"\\skin.ini", L"StartScreens", L"FontColor_Logger_Normal");
    if (text.empty()) return fallback;
    // The alpha byte that "$AABBGGRR" texts may carry means nothing to GDI text.
    return Skin_TextToColor(text) & 0x00FFFFFF;
}

int Logger_MeanBrightness(const Bitmap32& picture) {
    long long sum = 0, weight = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        const Argb* row = picture.Row(y);
        for (int x = 0; x < picture.Width(); ++x) {
            const unsigned a = ArgbA(row[x]);
            // Nearly transparent pixels are skipped, and the others count by their opacity. For
            // example, brightness 200 at alpha 255 and brightness 100 at alpha 128 give 63800/383
            // = 166.
            if (a < 64) continue;
            sum += static_cast<long long>(Brightness(row[x])) * a;
            weight += a;
        }
    }
    return weight ? static_cast<int>(sum / weight) : -1;
}

void Logger_SetCaptionButtonPictures(TTolvekMouseImage3State& button, TCaptionGlyph glyph,
                                     const std::wstring& skinFolder, const wchar_t* normalFile,
                                     const wchar_t* hoverFile, const Bitmap32& background, int clientWidth,
                                     int clientHeight, COLORREF glyphColour) {
    Bitmap32 normal = Logger_LoadSkinPicture(skinFolder, normalFile);
    Bitmap32 hover = Logger_LoadSkinPicture(skinFolder, hoverFile);
    // A missing normal picture gives a 32 x 28 size, which the drawn hover picture also takes.
    const int w = normal.Empty() ? 32 : normal.Width(), h = normal.Empty() ? 28 : normal.Height();
    const Argb glyphArgb = ArgbFromColorRef(glyphColour);
    if (normal.Empty()) {
        normal = Skin_FallbackCaptionButton(glyph, w, h, glyphArgb, 0);
    } else {
        // The skins draw their caption buttons for the main window's dark caption band: a
        // white symbol would vanish on these windows' light panels.
        const RECT area{button.Left(), button.Top(), button.Left() + w, button.Top() + h};
        const int under = BackgroundBrightnessUnder(background, area, clientWidth, clientHeight);
        const int symbol = Logger_MeanBrightness(normal);
        // Recolouring happens only when both brightnesses are known and lie close together. Under
        // 220 with a symbol at 240 differ by 20 and are recoloured; under 40 with a symbol at 240
        // differ by 200 and are kept.
        if (under >= 0 && symbol >= 0 && std::abs(under - symbol) < 96) normal = Recoloured(normal, glyphColour);
    }
    if (hover.Empty()) {
        // The close glyph gets a hover background of its own, and every other glyph shares one;
        // the symbol is drawn white on it.
        const Argb back = glyph == TCaptionGlyph::Close ? MakeArgb(255, 0xD8, 0x3B, 0x3B) : MakeArgb(255, 0x3C, 0x46, 0x50);
        hover = Skin_FallbackCaptionButton(glyph, w, h, MakeArgb(255, 255, 255, 255), back);
    }
    // One hover picture serves both the highlight and the pressed state.
    button.SetPicture_Highlight(&hover);
    button.SetPicture_Pressed(&hover);
    button.SetPicture_Normal(&normal);
    // The pictures are shown at their own size rather than stretched to the button.
    button.Stretch = false;
}
