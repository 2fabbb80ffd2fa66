// The fonts every test and run prefix holds: the symbol font the system draws the caption
// buttons of the windows it frames with, and glyphs for names in scripts the text fonts
// lack, taken from the set's fallback font.
#include "ui_component.h"
#include "ui_gdi.h"
#include "ui_listview.h"
#include "win_handles.h"

#include "controls/controls_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace zq::ui;

namespace {

// A character drawn alone in black on white.
Bitmap32 DrawCharacter(HFONT font, wchar_t ch) {
    WindowDC screen(nullptr);
    zq::unique_hdc dc(::CreateCompatibleDC(screen.get()));
    zq::unique_hgdiobj bitmap(::CreateCompatibleBitmap(screen.get(), 48, 48));
    SelectedObject selectedBitmap(dc.get(), bitmap.get());
    SelectedObject selectedFont(dc.get(), font);
    FillSolid(dc.get(), RECT{0, 0, 48, 48}, RGB(255, 255, 255));
    ::SetTextColor(dc.get(), RGB(0, 0, 0));
    ::SetBkMode(dc.get(), TRANSPARENT);
    ::TextOutW(dc.get(), 4, 4, &ch, 1);
    return Bitmap32::FromDC(dc.get(), 0, 0, 48, 48);
}

bool SamePicture(const Bitmap32& a, const Bitmap32& b) {
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

} // namespace

// Wine draws the minimize, maximize and close buttons of the frames it draws (message
// boxes, the uninstall summary, other programs' dialogs) as letters of "Marlett"; a font
// of another name in its place shows them as "0 1 r".
TEST(SystemFonts, TheCaptionButtonsSymbolFontIsThere) {
    LOGFONTW lf{};
    lf.lfHeight = -16;
    lf.lfCharSet = SYMBOL_CHARSET;
    wcscpy_s(lf.lfFaceName, L"Marlett");
    zq::unique_hgdiobj marlett(::CreateFontIndirectW(&lf));
    WindowDC screen(nullptr);
    {
        SelectedObject font(screen.get(), marlett.get());
        wchar_t face[LF_FACESIZE] = {};
        ::GetTextFaceW(screen.get(), LF_FACESIZE, face);
        EXPECT_STREQ(face, L"Marlett");
    }
    // Its "r" (the close cross) is not the letter r of a text font.
    lf.lfCharSet = DEFAULT_CHARSET;
    wcscpy_s(lf.lfFaceName, L"Tahoma");
    zq::unique_hgdiobj text(::CreateFontIndirectW(&lf));
    EXPECT_FALSE(SamePicture(DrawCharacter(static_cast<HFONT>(marlett.get()), L'r'),
                             DrawCharacter(static_cast<HFONT>(text.get()), L'r')));

    // The picture: a framed window with a list of names in other scripts.
    zq::ui::Form form;
    form.SetCaption(L"Gr\u00FC\u00DFe");
    form.SetBounds(40, 40, 360, 160);
    auto& list = form.Make<TListView>();
    list.SetParent(&form);
    list.SetBounds(8, 8, 320, 90);
    list.Columns = {{L"Name", 300}};
    for (const wchar_t* name : {L"Gr\u00FC\u00DFe \u4E2D\u6587.txt", L"\u65E5\u672C\u8A9E.doc", L"\uD55C\uAD6D\uC5B4.txt"})
        list.Add(name);
    form.Show();
    list.Refresh();
    ::RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT outer{};
    ::GetWindowRect(form.Handle(), &outer);
    WholeWindowDC whole(form.Handle());
    Bitmap32::FromDC(whole.get(), 0, 0, outer.right - outer.left, outer.bottom - outer.top)
        .SaveToPng(zqtest::PagePicturePath(L"SystemFonts_CaptionAndOtherScripts"));
}

// Chinese, Japanese and Korean names show in the faces the program and the system draw
// with (the label's face, the dialogs' and lists' faces), not as boxes: two different
// characters draw differently, where a font without them draws the same box twice. (The
// size is one no other test draws at: Wine hands out a font it made earlier for the same
// request, also one made while a test had a font of its own loaded.)
TEST(SystemFonts, OtherScriptsHaveGlyphsInTheTextFonts) {
    const std::pair<wchar_t, wchar_t> pairs[] = {{L'\u4E2D', L'\u6587'}, {L'\u65E5', L'\u8A9E'}, {L'\uD55C', L'\uAD6D'}};
    for (const wchar_t* face : {L"Tahoma", L"MS Shell Dlg", L"MS Shell Dlg 2", L"DejaVu Sans"}) {
        for (const LONG weight : {FW_NORMAL, FW_BOLD}) {
            LOGFONTW lf{};
            lf.lfHeight = -15;
            lf.lfWeight = weight;
            lf.lfCharSet = DEFAULT_CHARSET;
            wcscpy_s(lf.lfFaceName, face);
            zq::unique_hgdiobj font(::CreateFontIndirectW(&lf));
            for (const auto& [a, b] : pairs) {
                EXPECT_FALSE(SamePicture(DrawCharacter(static_cast<HFONT>(font.get()), a),
                                         DrawCharacter(static_cast<HFONT>(font.get()), b)))
                    << "U+" << std::hex << static_cast<int>(a) << " in " << ::testing::PrintToString(face) << " "
                    << std::dec << weight;
            }
        }
    }
}
