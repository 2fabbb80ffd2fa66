// Skins: folder choice (with unsafe names refused), colour texts, byte counts, skin
// list, button colours, image and navigation button pictures, tab set from pages.
#include "SkinAll.h"

#include "stripeskins.h"
#include "ui_testhooks.h"
#include "vurn_REG.h"

#include "controls_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zq::ui;

namespace {

// Default skin beside the test binaries; several tests read its pictures and skin.ini.
std::wstring DefaultSkin() { return zqtest::OutDir() + L"\\skins\\default"; }

// Sets the global skin folder for one scope and puts the previous folder back on destruction, so a
// failed assertion cannot leave a test's folder in place for later tests.
struct SkinScope {
    explicit SkinScope(const std::wstring& folder) : old(Skin_Folder()) { Skin_SetFolder(folder); }
    ~SkinScope() { Skin_SetFolder(old); }
    // Read through Skin_Folder in the member initialiser, which runs before the constructor body
    // calls Skin_SetFolder.
    std::wstring old;
};

// Contrast ratio of two opaque colours as the accessibility guidelines define it (1 to 21).
double Luminance(Argb c) {
    // Turns an 8-bit channel into linear light: small values are divided by 12.92 and the rest
    // follow the 2.4 power curve, so 0 maps to 0.0 and 255 to 1.0.
    auto lin = [](unsigned v) {
        double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1.0 and black 0.0. Alpha is ignored, which is why
    // only opaque colours are passed in.
    return 0.2126 * lin(ArgbR(c)) + 0.7152 * lin(ArgbG(c)) + 0.0722 * lin(ArgbB(c));
}
double Contrast(Argb a, Argb b) {
    double la = Luminance(a), lb = Luminance(b);
    // The 0.05 added on both sides keeps black finite. White against black gives (1 + 0.05) / (0 +
    // 0.05) = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Pixels of a picture laid over an opaque background that stand out from it by at least ratio.
int PixelsStandingOut(const Bitmap32& picture, Argb background, double ratio) {
    // The picture is composited onto a canvas filled with the background, so translucent pixels
    // are judged as they would look on screen. Fully transparent pixels come out equal to the
    // background and score 1.
    Bitmap32 row(picture.Width(), picture.Height(), background);
    row.BlendFrom(picture, 0, 0, 255);
    int n = 0;
    // Counts blended pixels that reach the ratio against the plain background. A ratio of 3.0 is
    // the non-text contrast level the star test asks for.
    for (Argb p : row.Pixels()) n += Contrast(p, background) >= ratio ? 1 : 0;
    return n;
}

} // namespace

// Each case's folder name is made in the temp folder, and only "blue" gets a skin.ini, so "gone"
// is present but has no skin.ini.
TEST(SkinAll, ChoosesTheFolder) {
    zqtest::TempDir prog;
    ::CreateDirectoryW((prog / L"skins").c_str(), nullptr);
    for (auto d : {L"skins\\default", L"skins\\blue", L"skins\\gone"}) ::CreateDirectoryW((prog / d).c_str(), nullptr);
    zqtest::write_file(prog / L"skins\\blue\\skin.ini", "[SkinInfo]\r\n");
    std::wstring def = prog.path() + L"\\skins\\default";
    // Every case other than "blue" and "BLUE" falls back to the default folder: empty text,
    // "Default" in any letter case, a folder without skin.ini, a missing folder, and names holding
    // "..", a slash or a drive prefix. "BLUE" keeps the caller's spelling in the returned path.
    struct { const wchar_t* use; std::wstring want; } cases[] = {
        {L"", def}, {L"Default", def}, {L"DEFAULT", def}, {L"blue", prog.path() + L"\\skins\\blue"},
        {L"BLUE", prog.path() + L"\\skins\\BLUE"}, {L"gone", def}, {L"missing", def},
        {L"..\\skins\\blue", def}, {L"a/b", def}, {L"c:blue", def}, {L"..", def}, {L"blue\\..\\blue", def}};
    // Streaming the requested name makes a failing case name itself.
    for (auto& c : cases) EXPECT_EQ(Skin_ChooseFolder(prog.path(), c.use), c.want) << c.use;
}

TEST(SkinAll, ReadsColourTexts) {
    // "#" texts give a COLORREF with red in the low byte, names are matched in any letter case,
    // and plain decimal is accepted. Unreadable, empty or five-digit texts give 0, and the top
    // byte of "$80112233" survives into the result.
    struct { const wchar_t* text; COLORREF want; } cases[] = {
        {L"#FF0000", 0x0000FF}, {L"$0000FF", 0x0000FF}, {L"clRed", 0x0000FF}, {L"clwhite", 0xFFFFFF},
        {L"$80112233", 0x80332211}, {L"255", 255}, {L"junk", 0}, {L"", 0}, {L"#12345", 0}, {L"$0BA4F7", 763127}};
    for (auto& c : cases) EXPECT_EQ(Skin_TextToColor(c.text), c.want) << c.text;
    // A missing ini file reads as colour 0 rather than failing.
    EXPECT_EQ(Skin_ReadColor(L"C:\\no\\such\\skin.ini", L"VurnButtons", L"FontColor"), 0u);
    // 0x80332211 holds red 0x11, green 0x22 and blue 0x33 in COLORREF order. The top byte 0x80
    // becomes the alpha of the ARGB value.
    EXPECT_EQ(Skin_ArgbFromColorWithAlpha(0x80332211), MakeArgb(0x80, 0x11, 0x22, 0x33));
}

TEST(SkinAll, FormatsByteCounts) {
    // Counts below 10240 stay in bytes, and only 0 takes the singular word. From 10240, whole KB
    // are used: 10752/1024 = 10.5 gives 10 and 11776/1024 = 11.5 gives 12. 10485759 is just under
    // 10240 KB and still shows KB, while 10485760 switches to MB.
    struct { std::int64_t n; const wchar_t* want; } cases[] = {
        {0, L"0 Byte"}, {1, L"1 Bytes"}, {-5, L"-5 Bytes"}, {10239, L"10239 Bytes"}, {10240, L"10 KB"},
        {10752, L"10 KB"}, {11776, L"12 KB"}, {10485759, L"10240 KB"}, {10485760, L"10 MB"}, {15728640, L"15 MB"}};
    for (auto& c : cases) EXPECT_EQ(Text_FormatByteCount(c.n), c.want) << c.n;
    // The message source replaces the unit word, looked up by its message name. Resetting it to
    // nullptr afterwards gives later tests the built-in words again.
    Skin_SetMessageSource([](const std::wstring& n) { return n == L"MESSAGE_BYTES" ? L"Octets" : L""; });
    EXPECT_EQ(Text_FormatByteCount(5), L"5 Octets");
    Skin_SetMessageSource(nullptr);
}

TEST(SkinAll, SkinListShowsFoldersWithSkinIniAndSavesTheChoice) {
    zqtest::TempDir prog;
    ::CreateDirectoryW((prog / L"skins").c_str(), nullptr);
    // "noini" has no skin.ini and must be left out of the list, so only two entries appear.
    for (auto d : {L"skins\\default", L"skins\\blue", L"skins\\noini"}) ::CreateDirectoryW((prog / d).c_str(), nullptr);
    zqtest::write_file(prog / L"skins\\default\\skin.ini", "[SkinInfo]\r\n");
    zqtest::write_file(prog / L"skins\\blue\\skin.ini", "[SkinInfo]\r\nDisplayName=Blue\r\n");
    // The current folder is spelled "Blue" while the listed item reads "blue", so the preselected
    // row is matched regardless of letter case.
    SkinScope scope(prog.path() + L"\\skins\\Blue");
    TListBox list;
    FillSkinList(list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items[std::size_t(list.ItemIndex())], L"blue");
    zqtest::ScratchKey key;
    // Options go to a scratch key under HKEY_CURRENT_USER, so saving the choice leaves the
    // machine-wide key alone.
    Skin_SetOptionsLocation(HKEY_CURRENT_USER, key.path());
    // The order of list items is not assumed, so the index of "default" is looked up.
    list.SetItemIndex(list.Items[0] == L"default" ? 0 : 1);
    Skin_SaveChoice(list);
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, key.path(), L"UseSkin"), L"default");
    // With no row selected, saving removes UseSkin instead of writing an empty name.
    list.SetItemIndex(-1);
    Skin_SaveChoice(list);
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, key.path(), L"UseSkin"));
    // Puts the options location back to the HKEY_LOCAL_MACHINE path for later tests.
    Skin_SetOptionsLocation(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvane\\Quorvane Tidewell 7\\Options");
}

TEST(SkinAll, DefaultSkinHasEveryFileAndKey) {
    const wchar_t* files[] = {L"skin.ini", L"stripe.png", L"preview_small.png", L"Background_Asker.bmp", L"navi.bmp",
                              L"menu_active.png", L"menu_hover.png", L"Navi_Top_tiled.bmp", L"grip.png",
                              L"breadnavi_tile.bmp", L"breadnavi_logo.bmp", L"breadnavi_down.bmp", L"but_close.png",
                              L"but_close_hover.png", L"but_minimize.png", L"but_minimize_hover.png",
                              L"but_maximize.png", L"but_maximize_hover.png", L"but_maximize_disabled.png",
                              L"but_unmax_normal.png", L"but_unmax_hover.png", L"but_help_normal.png",
                              L"but_help_hover.png", L"but_settings_normal.png", L"but_settings_hover.png",
                              L"but_feedback_normal.png", L"but_feedback_hover.png", L"but_internet_normal.png",
                              L"but_internet_hover.png", L"box_normal.png", L"box_hover.png", L"box_down.png",
                              L"startpage.bmp", L"startpage2.bmp", L"stat_icon_install.png", L"stat_icon_protocol.png",
                              L"stat_icon_update.png", L"stat_icon_plugin.png", L"stat_icon_apps.png",
                              L"switch_on_normal.png", L"switch_on_hover.png", L"switch_off_normal.png",
                              L"switch_off_hover.png", L"switch_active_normal.png", L"switch_active_hover.png",
                              L"switch_inactive_normal.png", L"switch_inactive_hover.png", L"Background_Log.bmp",
                              L"Background_LogWait.bmp", L"WARNING.bmp"};
    for (auto f : files) {
        // skin.ini is text; its keys are checked below instead of being loaded as a picture.
        if (std::wstring(f) == L"skin.ini") continue;
        Bitmap32 b;
        EXPECT_TRUE(b.LoadFromFile(DefaultSkin() + L"\\" + f)) << f;
    }
    // These pictures sit in the shared skins folder, not inside the default skin.
    for (auto f : {L"stripe.png", L"back.png", L"back_Cleaner.png", L"searchbar_icon.png", L"star_empty.png",
                   L"star_half.png", L"star_full.png", L"BIG_PleaseDoSomething.png"}) {
        Bitmap32 b;
        EXPECT_TRUE(b.LoadFromFile(zqtest::OutDir() + L"\\skins\\" + f)) << f;
    }
    std::wstring ini = DefaultSkin() + L"\\skin.ini";
    struct { const wchar_t* s; const wchar_t* k; } keys[] = {
        {L"SkinInfo", L"DisplayName"}, {L"SkinInfo", L"Display1"}, {L"SkinInfo", L"Display2"},
        {L"VurnButtons", L"FontColor"}, {L"VurnButtons", L"BorderColor_Normal"}, {L"VurnButtons", L"BorderColor_Hover"},
        {L"VurnButtons", L"BorderColor_Disabled"}, {L"Navi", L"Font_Normal"}, {L"Navi", L"Font_Normal_Shadow"},
        {L"Navi", L"Font_Down"}, {L"Navi", L"Font_Down_Shadow"}, {L"Navi_resizeable", L"FontColor_Normal"},
        {L"Navi_resizeable", L"FontColor_Down"}, {L"Navi_resizeable", L"Selector_ColorFrom"},
        {L"Navi_resizeable", L"Selector_ColorTo"}, {L"BM14_MainMenuButton", L"Color"},
        {L"BM14_MainMenuButton", L"ColorTo"}, {L"BM14_MainMenuButton", L"ColorMirror"},
        {L"BM14_MainMenuButton", L"ColorMirrorTo"}, {L"StartScreens", L"FontColor_Logger_Normal"}};
    // Each listed key must be present with a non-empty value.
    for (auto& k : keys) EXPECT_FALSE(Skin_ReadString(ini, k.s, k.k).empty()) << k.s << "/" << k.k;
    // The frame colour is the orange of the pictures, not the blue its channels give when
    // read the other way round.
    EXPECT_EQ(Skin_ReadColor(ini, L"VurnButtons", L"BorderColor_Normal"), RGB(0xF7, 0xA4, 0x0B));
    // Pinned the same way, with red given first to RGB.
    EXPECT_EQ(Skin_ReadColor(ini, L"Navi_resizeable", L"Selector_ColorTo"), RGB(0xD0, 0x80, 0x08));
    // Star pictures: full and empty differ in the middle.
    Bitmap32 full, empty;
    full.LoadFromFile(zqtest::OutDir() + L"\\skins\\star_full.png");
    empty.LoadFromFile(zqtest::OutDir() + L"\\skins\\star_empty.png");
    EXPECT_EQ(full.Width(), 16);
    // The same pixel is compared again by the contrast test further down.
    EXPECT_NE(full.Pixel(8, 9), empty.Pixel(8, 9));
}

TEST(SkinAll, AppliesButtonColoursAndTheBackGlyph) {
    SkinScope scope(DefaultSkin());
    Form f;
    // The first button has the exact name and an empty caption. The second has a suffixed name,
    // and the third has a lower-case name and a caption.
    auto& back = f.Make<TVurnButton>();
    back.Name = L"VurnButton_MainMenu";
    back.SetParent(&f);
    back.SetCaption(L"");
    auto& named = f.Make<TVurnButton>();
    named.Name = L"VurnButton_MainMenu2";
    named.SetParent(&f);
    named.SetCaption(L"");
    auto& withText = f.Make<TVurnButton>();
    withText.Name = L"vurnbutton_mainmenu";
    withText.SetCaption(L"Back");
    withText.SetParent(&f);
    // Styling is applied to the whole form after all three buttons are parented.
    Skin_ApplyButtonsInForm(f);
    std::wstring ini = DefaultSkin() + L"\\skin.ini";
    // Colours must match the values read straight from the skin's ini.
    EXPECT_EQ(back.BorderColor, Skin_ReadColor(ini, L"VurnButtons", L"BorderColor_Normal"));
    EXPECT_EQ(back.BorderColorHover, Skin_ReadColor(ini, L"VurnButtons", L"BorderColor_Hover"));
    EXPECT_EQ(back.BorderColorDisabled, Skin_ReadColor(ini, L"VurnButtons", L"BorderColor_Disabled"));
    EXPECT_EQ(back.Font().Color, Skin_ReadColor(ini, L"VurnButtons", L"FontColor"));
    // Only the exactly named, captionless button gets the 24-pixel back glyph. Neither the
    // suffixed name nor the lower-case name with a caption gets one.
    EXPECT_EQ(back.Glyph().Width(), 24);
    EXPECT_TRUE(named.Glyph().Empty());
    EXPECT_TRUE(withText.Glyph().Empty());
}

TEST(SkinAll, BuildsImageAndNaviButtonPictures) {
    SkinScope scope(DefaultSkin());
    // The stripe is a shared picture strip that the tile and the navigation button take their
    // symbols from, so it has to be loaded before either is built.
    ASSERT_TRUE(Stripe().LoadFromStripeFile(DefaultSkin() + L"\\stripe.png"));
    Form f;
    auto& tile = f.Make<TTolvekMouseImage3State>();
    tile.SetParent(&f);
    tile.SetBounds(10, 10, 192, 128);
    TButtonDescription3 d = zqtest::ProgramsTile(DefaultSkin(), 32);
    // An unusual background colour (1, 2, 3) makes pixels where it shows through easy to
    // recognise.
    Bitmap32 background(400, 300, MakeArgb(255, 1, 2, 3));
    EXPECT_TRUE(BuildSkinnedImageButton(tile, &background, d));
    TPicture cell;
    Stripe().CopyToPicture(64, cell, 224, false, 1.0f);
    EXPECT_EQ(tile.Picture_Normal().Width(), 192);
    // Tile pixel (64, 32) equals reference pixel (32, 20), so the strip picture is drawn offset by
    // 32 across and 12 down inside the 192-pixel tile.
    EXPECT_EQ(tile.Picture_Normal().Pixel(32 + 32, 12 + 20), cell.Pixel(32, 20));
    EXPECT_EQ(tile.Picture_Normal().Pixel(0, 0), MakeArgb(255, 1, 2, 3));  // rounded corner shows background
    // The highlight state must differ from the normal state in the middle of the tile.
    EXPECT_NE(tile.Picture_Normal().Pixel(100, 60), tile.Picture_Highlight().Pixel(100, 60));
    // Right after building, the current picture is the normal one.
    EXPECT_EQ(tile.Picture().Pixel(5, 60), tile.Picture_Normal().Pixel(5, 60));
    d.PngFile_Down = DefaultSkin() + L"\\no_such.png";
    // A down-state file that does not exist makes the build report failure, here with no
    // background given.
    EXPECT_FALSE(BuildSkinnedImageButton(tile, nullptr, d));

    auto& navi = f.Make<TTolvekMouseImage3State>();
    navi.SetParent(&f);
    navi.SetBounds(0, 42, 200, 42);
    Bitmap32 naviBack;
    ASSERT_TRUE(naviBack.LoadFromFile(DefaultSkin() + L"\\navi.bmp"));
    Skin_BuildNaviButton(naviBack, navi, L"General", 127);
    TPicture icon;
    Stripe().CopyToPicture(32, icon, 127, false, 1.0f);
    // Where the symbol is opaque, the button shows exactly the symbol, placed at (8, 5).
    int opaque = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (ArgbA(icon.Pixel(x, y)) == 255) {
                ++opaque;
                EXPECT_EQ(navi.Picture_Normal().Pixel(8 + x, 5 + y), icon.Pixel(x, y)) << x << "," << y;
            }
    EXPECT_GT(opaque, 32);
    // Normal pixel (195, 40) matches navi.bmp pixel (195, 82), 42 rows lower. That offset equals
    // both the button's top and its height.
    EXPECT_EQ(navi.Picture_Normal().Pixel(195, 40), naviBack.Pixel(195, 82));
    // The pressed state must change that same corner.
    EXPECT_NE(navi.Picture_Pressed().Pixel(195, 40), naviBack.Pixel(195, 82));
    // The navigation button does not shift when pressed.
    EXPECT_FALSE(navi.Move_If_MousePressed);
}

TEST(SkinAll, BuildsATabSetFromPages) {
    Form f;
    auto& pc = f.Make<TPageControl>();
    pc.SetParent(&f);
    TTabSheet* sheets[3];
    // The middle page has an empty caption.
    const wchar_t* caps[] = {L"General", L"", L"Expert"};
    for (int i = 0; i < 3; ++i) {
        sheets[i] = &f.Make<TTabSheet>();
        sheets[i]->Name = L"TabSheet" + std::to_wstring(i);
        sheets[i]->SetCaption(caps[i]);
        sheets[i]->SetPageControl(&pc);
    }
    TTabSet tabs;
    // A leftover tab must not survive the rebuild.
    tabs.AddTab(L"old");
    // Tabs follow the order of the list given, not the page control's order, and the captionless
    // page gets no tab, leaving two tabs.
    Skin_BuildTabSetFromPages(tabs, pc, {sheets[2], sheets[1], sheets[0]}, 2);
    ASSERT_EQ(tabs.Tabs.size(), 2u);
    EXPECT_EQ(tabs.Tabs[0].Caption, L"Expert");
    EXPECT_EQ(tabs.Tabs[0].ImageIndex, 2);
    EXPECT_EQ(tabs.Tabs[1].Caption, L"General");
    // Afterwards the Expert page is the page control's active page.
    EXPECT_EQ(pc.ActivePage(), sheets[2]);
    Skin_BuildTabSetFromPages(tabs, pc, {sheets[0]}, -1);
    // A call with -1 and a single page leaves the two existing tabs as they were.
    EXPECT_EQ(tabs.Tabs.size(), 2u);
}

TEST(SkinAll, GetFolderReadsUseSkinAndFallsBackToDefault) {
    zqtest::ScratchKey key;
    Skin_SetOptionsLocation(HKEY_CURRENT_USER, key.path());
    std::wstring old = Skin_Folder();
    // The fallback is built from the program folder, not from the test output folder.
    std::wstring def = Skin_ProgramFolder() + L"\\skins\\default";
    EXPECT_EQ(Skin_GetFolder(), def);
    // A stored name that climbs out of the skins folder is refused.
    Reg_WriteString(HKEY_CURRENT_USER, key.path(), L"UseSkin", L"..\\..\\elsewhere");
    EXPECT_EQ(Skin_GetFolder(), def);
    // Skin_GetFolder also makes its answer the current folder.
    EXPECT_EQ(Skin_Folder(), def);
    // A name whose folder does not exist falls back as well.
    Reg_WriteString(HKEY_CURRENT_USER, key.path(), L"UseSkin", L"NotThere");
    EXPECT_EQ(Skin_GetFolder(), def);
    Skin_SetOptionsLocation(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quorvane\\Quorvane Tidewell 7\\Options");
    // Puts both the options location and the earlier folder back.
    Skin_SetFolder(old);
}

// Rating stars stand on white rows and on the selected row, which the lists paint in the
// default skin's orange accent: each star keeps an outline of non-text contrast (3:1) on
// both, and full and empty stars stay apart on both.
TEST(SkinAll, RatingStarsReadOnWhiteAndSelectedRows) {
    const Argb white = MakeArgb(255, 255, 255, 255);
    // The same orange as the default skin's button frame colour checked above.
    const Argb selected = MakeArgb(255, 0xF7, 0xA4, 0x0B);
    Bitmap32 full, half, empty;
    for (auto [picture, file] : {std::pair{&full, L"star_full.png"}, {&half, L"star_half.png"}, {&empty, L"star_empty.png"}}) {
        ASSERT_TRUE(picture->LoadFromFile(zqtest::OutDir() + L"\\skins\\" + file)) << file;
        // Pixel positions used below assume 16x16 pictures.
        ASSERT_EQ(picture->Width(), 16);
        ASSERT_EQ(picture->Height(), 16);
        for (Argb background : {white, selected})
            EXPECT_GE(PixelsStandingOut(*picture, background, 3.0), 16) << file << " on " << std::hex << background;
    }
    for (Argb background : {white, selected}) {
        Bitmap32 a(16, 16, background), b(16, 16, background);
        a.BlendFrom(full, 0, 0, 255);
        b.BlendFrom(empty, 0, 0, 255);
        // The middle of the star: the fill, not the outline.
        EXPECT_GE(Contrast(a.Pixel(8, 9), b.Pixel(8, 9)), 1.3) << std::hex << background;
    }
    // A half star is full on its left and empty on its right.
    EXPECT_EQ(half.Pixel(5, 7), full.Pixel(5, 7));
    // (5, 7) lies left of the middle and (10, 7) right of it.
    EXPECT_EQ(half.Pixel(10, 7), empty.Pixel(10, 7));
}
