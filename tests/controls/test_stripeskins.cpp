// Icon strip: height snapping, cell count, error cell, grey and fade values, overlay
// geometry, clipping of partial cells, and the drawn default strip.
#include "stripeskins.h"

#include "controls_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

using namespace zq::ui;

namespace {

// A strip whose cell i is filled with a colour that encodes i (opaque).
Bitmap32 CodedStrip(int cells, int height = 64) {
    // Cell i is 64 wide and coloured (i, 255-i, 100), so a copied cell can be identified by its
    // red value. For example, cell 37 gives (37, 218, 100).
    Bitmap32 s(64 * cells, height);
    for (int i = 0; i < cells; ++i) s.FillRect(64 * i, 0, 64 * i + 64, height, MakeArgb(255, i, 255 - i, 100));
    return s;
}

} // namespace

// Below 16 a height stays as it is. From 16 to 79 it rounds down to 16, 24, 32, 48 or 64. From 80
// to 128 it is kept, and above 128 it is clamped to 128.
TEST(StripeSkinner, SnapsHeights) {
    struct { int h, snapped; } cases[] = {{10, 10}, {16, 16}, {23, 16}, {24, 24}, {31, 24}, {32, 32}, {47, 32},
                                          {48, 48}, {63, 48}, {64, 64}, {70, 64}, {79, 64}, {80, 80}, {100, 100},
                                          {127, 127}, {128, 128}, {300, 128}};
    for (auto c : cases) EXPECT_EQ(TStripeSkinner::SnapHeight(c.h), c.snapped) << c.h;
}

// In this 100-cell strip, index 37 copies its own cell. Index 100 (one past the last) and -3 both
// fall back to ErrorIndex 1, coloured (1, 254, 100), and the fallback is still resampled to the 32
// pixels asked for.
TEST(StripeSkinner, CellCountAndErrorIndex) {
    TStripeSkinner s;
    ASSERT_TRUE(s.LoadFromBitmap(CodedStrip(100)));
    EXPECT_EQ(s.ImageCount(), 100);
    s.ErrorIndex = 1;
    TPicture pic;
    ASSERT_TRUE(s.CopyToPicture(64, pic, 37, false, 1.0f));
    EXPECT_EQ(pic.Pixel(10, 10), MakeArgb(255, 37, 218, 100));
    ASSERT_TRUE(s.CopyToPicture(64, pic, 100, false, 1.0f));
    EXPECT_EQ(pic.Pixel(10, 10), MakeArgb(255, 1, 254, 100));
    ASSERT_TRUE(s.CopyToPicture(32, pic, -3, false, 1.0f));
    EXPECT_EQ(pic.Width(), 32);
    EXPECT_EQ(pic.Pixel(16, 16), MakeArgb(255, 1, 254, 100));
}

// A height of 100 stays 100 and divides the 640-pixel width into 6 whole cells, with the last 40
// columns dropped. A height of 70 snaps to 64, giving 10 cells.
TEST(StripeSkinner, TallStripKeepsItsHeightAsDivisor) {
    TStripeSkinner s;
    s.LoadFromBitmap(CodedStrip(10, 100));  // 640 wide, 100 high
    EXPECT_EQ(s.ImageSize(), 100);
    EXPECT_EQ(s.ImageCount(), 6);
    TStripeSkinner t;
    t.LoadFromBitmap(CodedStrip(10, 70));
    EXPECT_EQ(t.ImageSize(), 64);
    EXPECT_EQ(t.ImageCount(), 10);
}

// Opaque red turns into (60, 60, 60) with grey on. A fade of 0.25 scales only alpha: 255 × 0.25 =
// 63.75, which rounds to 64.
TEST(StripeSkinner, GreyAndFade) {
    Bitmap32 red(64 * 2, 64, MakeArgb(255, 255, 0, 0));
    TStripeSkinner s;
    s.LoadFromBitmap(red);
    TPicture pic;
    s.CopyToPicture(64, pic, 0, true, 1.0f);
    EXPECT_EQ(pic.Pixel(5, 5), MakeArgb(255, 60, 60, 60));
    s.CopyToPicture(64, pic, 1, false, 0.25f);
    EXPECT_EQ(pic.Pixel(5, 5), MakeArgb(64, 255, 0, 0));
    TPngImageList list(24, 24);
    // Each call appends one item and returns its index. Even index 5, past the strip's two cells,
    // adds a 24-pixel item.
    EXPECT_EQ(s.AddOneToImageList(list, 0, false, 1.0f), 0);
    EXPECT_EQ(s.AddOneToImageList(list, 5, false, 1.0f), 1);
    EXPECT_EQ(list.Item(1)->Width(), 24);
}

TEST(StripeSkinner, OverlayGeometry) {
    Bitmap32 strip(64 * 2, 64);
    strip.FillRect(0, 0, 64, 64, MakeArgb(255, 0, 0, 255));
    strip.FillRect(64, 0, 128, 64, MakeArgb(255, 0, 255, 0));
    TStripeSkinner s;
    s.LoadFromBitmap(strip);
    // The blue cell is the base and the green cell the add-on in the bottom-right corner: 24
    // pixels at size 48 and 16 at size 33. The add-on starts at 48-24 = 24 and 33-16 = 17, so blue
    // shows just before that edge and green just after it.
    struct { int T, edge; } cases[] = {{48, 24}, {33, 17}};  // add-on 24 px / 16 px
    for (auto c : cases) {
        TPicture pic;
        ASSERT_TRUE(s.CombineToPicture(c.T, pic, 0, 1, false, 1.0f, 0, 0));
        EXPECT_EQ(pic.Pixel(c.edge - 1, c.edge - 1), MakeArgb(255, 0, 0, 255)) << c.T;
        EXPECT_EQ(pic.Pixel(c.edge + 1, c.edge + 1), MakeArgb(255, 0, 255, 0)) << c.T;
        EXPECT_EQ(pic.Pixel(c.T - 1, c.T - 1), MakeArgb(255, 0, 255, 0)) << c.T;
    }
    TPicture moved;
    // Offsets of 4 shift the add-on up and left to x 20..43. Pixel (46,46) therefore shows the
    // base again, while (40,40) is still green.
    s.CombineToPicture(48, moved, 0, 1, false, 1.0f, 4, 4);
    EXPECT_EQ(moved.Pixel(46, 46), MakeArgb(255, 0, 0, 255));
    EXPECT_EQ(moved.Pixel(40, 40), MakeArgb(255, 0, 255, 0));
    TPngImageList list(48, 48);
    // An add-on index of 99, beyond the strip, still yields an item at index 0.
    EXPECT_EQ(s.CombineToImageList(list, 0, 99, false, 1.0f, 0, 0), 0);
}

// An 84-pixel strip holds one whole cell; the 20 leftover columns are not counted. The error cell
// points at those 20 columns. Only they are copied, and the rest of the 64-pixel picture stays
// fully transparent.
TEST(StripeSkinner, PartialCellIsClippedNotReadOutside) {
    Bitmap32 strip(64 + 20, 64, MakeArgb(255, 9, 9, 9));  // one cell and part of another
    TStripeSkinner s;
    s.LoadFromBitmap(strip);
    EXPECT_EQ(s.ImageCount(), 1);
    s.ErrorIndex = 1;  // the partial cell
    TPicture pic;
    s.CopyToPicture(64, pic, 5, false, 1.0f);
    EXPECT_EQ(pic.Pixel(5, 5), MakeArgb(255, 9, 9, 9));
    EXPECT_EQ(ArgbA(pic.Pixel(60, 5)), 0u);
}

// Both a missing file and unreadable bytes return false and leave no cells. Copying still succeeds
// and produces a transparent picture.
TEST(StripeSkinner, MissingFileLeavesAnEmptyStrip) {
    zqtest::TempDir dir;
    TStripeSkinner s;
    EXPECT_FALSE(s.LoadFromStripeFile(dir / L"none.png"));
    zqtest::write_file(dir / L"bad.png", "not a picture");
    EXPECT_FALSE(s.LoadFromStripeFile(dir / L"bad.png"));
    EXPECT_EQ(s.ImageCount(), 0);
    TPicture pic;
    EXPECT_TRUE(s.CopyToPicture(16, pic, 3, false, 1.0f));
    EXPECT_EQ(ArgbA(pic.Pixel(8, 8)), 0u);
}

// The cells that windows show carry symbols of the icon package, listed beside the skin
// together with the package's licence; the cells that no window shows stay numbered tiles.
TEST(StripeSkinner, DefaultSkinDrawsSymbolsWhereWindowsLookAndShipsTheirLicence) {
    const std::wstring skin = zqtest::OutDir() + L"\\skins\\default";
    TStripeSkinner s;
    ASSERT_TRUE(s.LoadFromStripeFile(skin + L"\\stripe.png"));
    EXPECT_EQ(s.ImageCount(), 256);
    std::map<int, std::string> says;
    std::ifstream list(std::filesystem::path(skin + L"\\ICONS.txt"));
    // A listing line counts when its fourth character is a space after a digit. The first three
    // characters give the cell number and the text after position 5 its description. All 256 cells
    // must be described.
    for (std::string line; std::getline(list, line);)
        if (line.size() > 5 && line[3] == ' ' && std::isdigit(static_cast<unsigned char>(line[2])))
            says[std::stoi(line.substr(0, 3))] = line.substr(5);
    ASSERT_EQ(says.size(), 256u);
    const int shown[] = {0,  1,  2,  3,  4,  5,  6,  7,  10, 14, 15,  16,  17,  18,  19,  20,  23,  25,  29,  30,
                         48, 49, 54, 58, 59, 64, 71, 72, 75, 85, 86,  87,  89,  90,  99,  100, 105, 111, 112, 113,
                         114, 115, 220, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 255};
    for (int cell : shown) EXPECT_EQ(says[cell].find("plain tile"), std::string::npos) << cell << ": " << says[cell];
    for (int cell : {13, 26, 57, 76, 254}) EXPECT_NE(says[cell].find("plain tile"), std::string::npos) << cell;

    // Every symbol at every size the pages ask for: drawn, with a clear corner, and
    // different from its neighbours in the same list.
    auto render = [&](int cell, int size) {
        TPicture p;
        EXPECT_TRUE(s.CopyToPicture(size, p, cell, false, 1.0f));
        return p;
    };
    auto differing = [](const TPicture& a, const TPicture& b) {
        int n = 0;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x) n += !zqtest::NearArgb(a.Pixel(x, y), b.Pixel(x, y), 24);
        return n;
    };
    // At each size, a symbol must be opaque above 128 on more than size²/24 pixels (10 at 16, 96
    // at 48) and nearly clear at its top-left corner. Neighbouring symbols must differ, beyond a
    // tolerance of 24, on more than a tenth of the pixels.
    for (int size : {16, 24, 32, 48, 64}) {
        for (int cell : shown) {
            TPicture p = render(cell, size);
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) opaque += ArgbA(p.Pixel(x, y)) > 128;
            EXPECT_GT(opaque, size * size / 24) << cell << " at " << size;
            EXPECT_LT(ArgbA(p.Pixel(0, 0)), 64u) << cell << " at " << size;
        }
        for (auto [a, b] : {std::pair{2, 3}, {3, 4}, {4, 5}, {16, 17}, {17, 19}, {48, 49}, {49, 58}, {85, 86},
                            {86, 87}, {111, 220}, {230, 231}, {231, 232}, {223, 230}})
            EXPECT_GT(differing(render(a, size), render(b, size)), size * size / 10) << a << " vs " << b;
    }

    // The file is read whole and unchanged. A missing file gives an empty string, so every find
    // expected to succeed then fails.
    auto text = [&](const wchar_t* file) {
        std::ifstream in(std::filesystem::path(skin + L"\\" + file), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string licence = text(L"ICONS-LICENSE.txt");
    EXPECT_NE(licence.find("MIT License"), std::string::npos);
    EXPECT_NE(licence.find("Copyright (c) Microsoft Corporation."), std::string::npos);
    EXPECT_EQ(licence.find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
    EXPECT_NE(text(L"ICONS.txt").find("@fluentui/svg-icons"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(skin + L"\\ICONS-COPYRIGHT.txt")));
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::path(skin + L"\\icon-sources\\checkmark_circle_48_filled-43a047.svg")));
}

// Encoding and decoding must reproduce every pixel exactly, half-transparent ones included.
// Resampling a flat 64 by 64 colour to 17 by 17 may move each channel by at most 1.
TEST(Bitmap32, PngRoundTripAndLanczosIdentity) {
    Bitmap32 b(7, 5, MakeArgb(128, 10, 20, 30));
    b.SetPixel(3, 2, MakeArgb(255, 200, 100, 50));
    Bitmap32 back;
    auto png = b.EncodePng();
    ASSERT_FALSE(png.empty());
    ASSERT_TRUE(back.DecodeImage(png.data(), png.size()));
    EXPECT_EQ(back.Pixels(), b.Pixels());
    Bitmap32 flat(64, 64, MakeArgb(255, 40, 80, 120));
    Bitmap32 small = flat.Resampled(17, 17);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) ASSERT_TRUE(zqtest::NearArgb(small.Pixel(x, y), MakeArgb(255, 40, 80, 120), 1));
}
