// Icon strip: height snapping, cell count, error cell, grey and fade values, overlay
// geometry, clipping of partial cells, and the drawn default strip.
#include "stripeskins.h"

#include "controls_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace zq::ui;

namespace {

// A strip whose cell i is filled with a colour that encodes i (opaque).
Bitmap32 CodedStrip(int cells, int height = 64) {
    Bitmap32 s(64 * cells, height);
    for (int i = 0; i < cells; ++i) s.FillRect(64 * i, 0, 64 * i + 64, height, MakeArgb(255, i, 255 - i, 100));
    return s;
}

} // namespace

TEST(StripeSkinner, SnapsHeights) {
    struct { int h, snapped; } cases[] = {{10, 10}, {16, 16}, {23, 16}, {24, 24}, {31, 24}, {32, 32}, {47, 32},
                                          {48, 48}, {63, 48}, {64, 64}, {70, 64}, {79, 64}, {80, 80}, {100, 100},
                                          {127, 127}, {128, 128}, {300, 128}};
    for (auto c : cases) EXPECT_EQ(TStripeSkinner::SnapHeight(c.h), c.snapped) << c.h;
}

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
    struct { int T, edge; } cases[] = {{48, 24}, {33, 17}};  // add-on 24 px / 16 px
    for (auto c : cases) {
        TPicture pic;
        ASSERT_TRUE(s.CombineToPicture(c.T, pic, 0, 1, false, 1.0f, 0, 0));
        EXPECT_EQ(pic.Pixel(c.edge - 1, c.edge - 1), MakeArgb(255, 0, 0, 255)) << c.T;
        EXPECT_EQ(pic.Pixel(c.edge + 1, c.edge + 1), MakeArgb(255, 0, 255, 0)) << c.T;
        EXPECT_EQ(pic.Pixel(c.T - 1, c.T - 1), MakeArgb(255, 0, 255, 0)) << c.T;
    }
    TPicture moved;
    s.CombineToPicture(48, moved, 0, 1, false, 1.0f, 4, 4);
    EXPECT_EQ(moved.Pixel(46, 46), MakeArgb(255, 0, 0, 255));
    EXPECT_EQ(moved.Pixel(40, 40), MakeArgb(255, 0, 255, 0));
    TPngImageList list(48, 48);
    EXPECT_EQ(s.CombineToImageList(list, 0, 99, false, 1.0f, 0, 0), 0);
}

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

TEST(StripeSkinner, DefaultSkinStripHasDistinctCells) {
    TStripeSkinner s;
    ASSERT_TRUE(s.LoadFromStripeFile(zqtest::OutDir() + L"\\skins\\default\\stripe.png"));
    EXPECT_EQ(s.ImageCount(), 256);
    TPicture a, b;
    s.CopyToPicture(64, a, 230, false, 1.0f);
    s.CopyToPicture(64, b, 231, false, 1.0f);
    EXPECT_NE(a.Pixel(20, 20), b.Pixel(20, 20));
    EXPECT_EQ(ArgbA(a.Pixel(0, 0)), 0u);     // rounded corner
    EXPECT_EQ(ArgbA(a.Pixel(32, 10)), 255u);  // inside the tile
}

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
