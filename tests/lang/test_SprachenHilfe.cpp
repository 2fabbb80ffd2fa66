// Language choice (pure table and the system-facing wrapper with the option value),
// help-file look-up, link targets, text helpers, counters and the language menu.
#include "SprachenHilfe.h"
#include "SprachenHilfeMenu.h"

#include "global.h"
#include "lang_test_support.h"
#include "vurn_REG.h"
#include "text_helpers.h"

#include <gtest/gtest.h>

using namespace zqtest;

namespace {

// Builds file entries from base names through Lang_ScanFileName and drops any name it rejects, so
// the cases can list files without a folder on disk.
std::vector<TLangFileInfo> Files(std::initializer_list<const wchar_t*> names) {
    std::vector<TLangFileInfo> files;
    for (const wchar_t* name : names) {
        TLangFileInfo info;
        if (Lang_ScanFileName(std::wstring(name) + L".vlang3", info)) files.push_back(info);
    }
    return files;
}

// The product's Options key, where the forced language is kept under HKLM.
const std::wstring kOptions = std::wstring(PRODUCT_KEY) + L"\\Options";

} // namespace

TEST(LanguageChoice, TableOfRules) {
    // Each case gives the files, an optional forced name, the user language and country codes and
    // the system LCID, and expects an index into the files (-1 for none) and whether the forced
    // name is dropped.
    const struct {
        const char* what;
        std::vector<TLangFileInfo> files;
        std::optional<std::wstring> forced;
        const wchar_t* ll;
        const wchar_t* cc;
        uint32_t sys;
        int index;
        bool drop;
    } cases[] = {
        {"language-country", Files({L"en-us", L"de-de"}), std::nullopt, L"de", L"de", 1031, 1, false},
        {"no file: first English", Files({L"de-de", L"en-gb", L"en-us"}), std::nullopt, L"ja", L"jp", 1041, 1, false},
        {"language only", Files({L"en-us", L"fr"}), std::nullopt, L"fr", L"ca", 3084, 1, false},
        {"Swiss German", Files({L"en-us", L"de-de"}), std::nullopt, L"de", L"ch", 2055, 1, false},
        {"Austrian German, only de", Files({L"en-us", L"x_de"}), std::nullopt, L"de", L"at", 3079, 1, false},
        {"Swiss German without German file", Files({L"en-us"}), std::nullopt, L"de", L"ch", 2055, 0, false},
        {"German system language only counts for ch/at", Files({L"en-us", L"de-de"}), std::nullopt, L"xx", L"", 1031, 0, false},
        {"forced, other case", Files({L"en-us", L"fr-fr"}), std::wstring(L"FR-FR"), L"en", L"us", 1033, 1, false},
        {"forced file gone", Files({L"en-us", L"de-de"}), std::wstring(L"it-it"), L"de", L"de", 1031, 1, true},
        {"no country: ll alone", Files({L"en-us", L"de"}), std::nullopt, L"DE", L"", 1031, 1, false},
        {"no files", Files({}), std::nullopt, L"de", L"de", 1031, -1, false},
        {"forced with no files", Files({}), std::wstring(L"de-de"), L"de", L"de", 1031, -1, true},
        {"no English, no match", Files({L"de-de"}), std::nullopt, L"ja", L"jp", 1041, -1, false},
    };
    // Traced: for ja/jp with de-de, en-gb and en-us nothing matches, so the first English file,
    // en-gb at 1, is chosen; de/ch picks de-de only when a German file exists, else en-us at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TLanguageChoice choice = Lang_ChooseInterfaceLanguage(c.files, c.forced, c.ll, c.cc, c.sys);
        EXPECT_EQ(choice.Index, c.index);
        EXPECT_EQ(choice.DropForcedLanguage, c.drop);
    }
}

TEST(LanguageChoice, ForcedLanguageComesFromTheOptionsAndIsDroppedWhenItsFileIsGone) {
    OverrideHKLM hklm;
    TempDir dir;
    // Empty files are enough, because the choice reads only the file names.
    for (const wchar_t* name : {L"en-us.vlang3", L"fr-fr.vlang3"}) ASSERT_TRUE(write_file(dir / name, ""));
    // The option keeps the name as given, in upper case, while the chosen base name is the file's
    // lower-case name.
    Lang_SetForcedLanguage(L"FR-FR");
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, kOptions, L"ForceLanguage_LCID"), L"FR-FR");
    Lang_SelectInterfaceLanguageIn(dir.path());
    EXPECT_EQ(g_InterfaceLanguage, L"fr-fr");
    EXPECT_EQ(g_InterfaceLanguageLCID, 1036u);
    EXPECT_EQ(Lang_CurrentCultureName(), L"fr-fr");

    ::DeleteFileW((dir / L"fr-fr.vlang3").c_str());
    // With the forced file gone, the selection deletes the option value and chooses another file.
    Lang_SelectInterfaceLanguageIn(dir.path());
    EXPECT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, kOptions, L"ForceLanguage_LCID"));
    EXPECT_NE(g_InterfaceLanguage, L"fr-fr");

    // No language file at all: no base name, the LCID stays as it was.
    TempDir empty;
    g_InterfaceLanguageLCID = 0;
    Lang_SelectInterfaceLanguageIn(empty.path());
    EXPECT_EQ(g_InterfaceLanguage, L"");
    EXPECT_EQ(g_InterfaceLanguageLCID, 0u);
}

// Run by ctest with LC_ALL set to another user locale and the language it must choose.
TEST(LangLocale, TheUserLocaleChoosesTheLanguage) {
    // The expected base name comes from the environment as narrow ASCII and is widened character
    // by character before the comparison.
    const char* expected = std::getenv("ZQ_EXPECT_LANGUAGE");
    if (!expected) GTEST_SKIP() << "runs only with a locale from the test list";
    OverrideHKLM hklm;
    TempDir dir;
    for (const wchar_t* name : {L"en-us.vlang3", L"de-de.vlang3", L"fr-fr.vlang3"}) ASSERT_TRUE(write_file(dir / name, ""));
    Lang_SelectInterfaceLanguageIn(dir.path());
    std::wstring want;
    for (const char* p = expected; *p; ++p) want.push_back(static_cast<wchar_t>(*p));
    // On failure the message shows the user language code and the system language ID that fed the
    // choice.
    EXPECT_EQ(g_InterfaceLanguage, want) << "user " << std::string(Lang_UserLanguageCode().begin(), Lang_UserLanguageCode().end())
                                         << " system " << ::GetSystemDefaultLangID();
}

// The language's own .chm wins, then an English file's .chm, then help.chm; the folder starts
// empty, and each step adds one file so a higher choice takes over.
TEST(HelpFile, OwnThenLastEnglishThenHelpChm) {
    TempDir dir;
    const auto files = Files({L"en-us", L"de-de", L"x_en-gb"});
    EXPECT_EQ(Lang_HelpFile(dir.path(), L"de-de", files), dir / L"help.chm");
    ASSERT_TRUE(write_file(dir / L"x_en-gb.chm", "x"));
    EXPECT_EQ(Lang_HelpFile(dir.path(), L"de-de", files), dir / L"x_en-gb.chm");
    ASSERT_TRUE(write_file(dir / L"de-de.chm", "x"));
    EXPECT_EQ(Lang_HelpFile(dir.path(), L"de-de", files), dir / L"de-de.chm");
    EXPECT_EQ(Lang_HelpFile(dir.path(), L"", {}), dir / L"help.chm");
}

TEST(LinkTarget, EveryQueryValueIsPercentEncoded) {
    // Everything except letters, digits and ~._- is encoded, and é becomes its UTF-8 bytes %C3%A9.
    EXPECT_EQ(Text_PercentEncode(L"a b&c=d/é~._-"), L"a%20b%26c%3Dd%2F%C3%A9~._-");
    // The edition Pro & Co becomes Pro%20%26%20Co inside a query ordered product, version,
    // edition, syslang, lang, target.
    EXPECT_EQ(Lang_LinkTargetUrl(L"translation", L"Pro & Co", L"de-de", L"en-us"),
              std::wstring(LINKTARGET_ENDPOINT) +
                  L"/linktarget/?product=quorvane-tidewell-7&version=7.00.10&edition=Pro%20%26%20Co&syslang=de-de"
                  L"&lang=en-us&target=translation");
    EXPECT_EQ(Lang_CultureNameOfLcid(1031), L"de-de");
    EXPECT_EQ(Lang_CultureNameOfLcid(2055), L"de-ch");
}

TEST(TextHelpers, AfterLastParentFolderAndExpansion) {
    const std::tuple<const wchar_t*, wchar_t, const wchar_t*> afterChar[] = {
        {L"C:\\a\\b", L'\\', L"b"}, {L"C:\\a\\b\\", L'\\', L"b\\"}, {L"a\\", L'\\', L""},
        {L"\\", L'\\', L""},        {L"abc", L'\\', L""},           {L"\\ab", L'\\', L"ab"}};
    for (const auto& [text, ch, want] : afterChar) EXPECT_EQ(Text_AfterLastChar(text, ch), want) << text;

    // The same rule applies to a separator string: a::b:: gives b::, a separator missing from the
    // text or empty gives empty, and ab split on ab gives empty.
    const std::tuple<const wchar_t*, const wchar_t*, const wchar_t*> after[] = {
        {L"a::b::c", L"::", L"c"}, {L"a::b::", L"::", L"b::"}, {L"a--b", L"-", L"b"},
        {L"ab", L"ab", L""},       {L"a::b", L"XX", L""},      {L"A::b", L"::", L"b"}, {L"abc", L"", L""}};
    for (const auto& [text, sep, want] : after) EXPECT_EQ(Text_AfterLast(text, sep), want) << text;

    // A trailing backslash is ignored, and a drive root or a bare name has no parent, so the
    // result is empty.
    const std::pair<const wchar_t*, const wchar_t*> parents[] = {
        {L"C:\\a\\b", L"C:\\a"}, {L"C:\\a\\b\\", L"C:\\a"}, {L"C:\\", L""}, {L"name", L""}};
    for (const auto& [path, want] : parents) EXPECT_EQ(Path_ParentFolder(path), want) << path;

    ::SetEnvironmentVariableW(L"ZQ_LANG_TEST", L"value");
    EXPECT_EQ(Env_Expand(L"[%ZQ_LANG_TEST%]"), L"[value]");
    ::SetEnvironmentVariableW(L"ZQ_LANG_TEST", std::wstring(3000, L'x').c_str());
    // A 3000-character value expands to 2047 characters, so the expansion is cut at that length.
    EXPECT_EQ(Env_Expand(L"%ZQ_LANG_TEST%").size(), 2047u);
    ::SetEnvironmentVariableW(L"ZQ_LANG_TEST", nullptr);
}

TEST(Counters, GrowByExactlyTheAmountsAdded) {
    OverrideHKLM hklm;
    const std::wstring stats = std::wstring(PRODUCT_KEY) + L"\\Stats";
    // The counter is stored as REG_QWORD; adding 0x100000000 and then -2 to 5 gives 0x100000003,
    // so sums go past 32 bits and negative amounts subtract.
    Stats_AddToCounter(L"Files_deleted", 5);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(Reg_ReadRaw(HKEY_LOCAL_MACHINE, stats, L"Files_deleted", type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_QWORD));
    EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, stats, L"Files_deleted"), 5);
    Stats_AddToCounter(L"Files_deleted", 0x100000000LL);
    Stats_AddToCounter(L"Files_deleted", -2);
    EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, stats, L"Files_deleted"), 0x100000003LL);
    // Only the named counter is created; another counter such as BM_Starts stays absent.
    EXPECT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, stats, L"BM_Starts"));
}

// Three language files, a PNG beside en-us and a BMP under Flags for fr_fr-xx; de-de has no image,
// so the menu gets three items but only two images.
TEST(LanguageMenu, OneRadioItemPerFileWithItsFlag) {
    TempDir program;
    ::CreateDirectoryW((program / L"Translation").c_str(), nullptr);
    ::CreateDirectoryW((program / L"Flags").c_str(), nullptr);
    for (const wchar_t* name : {L"Translation\\de-de.vlang3", L"Translation\\en-us.vlang3", L"Translation\\fr_fr-xx.vlang3"})
        ASSERT_TRUE(write_file(program / name, ""));

    // A 16 x 11 opaque image saved as the en-us flag next to its language file.
    zq::ui::Bitmap32 png(16, 11, zq::ui::MakeArgb(255, 0, 0, 255));
    ASSERT_TRUE(png.SaveToPng(program / L"Translation\\en-us.png"));
    // A 10 x 8 bitmap with a white border: centred, white becomes transparent.
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof(ih);
    ih.biWidth = 10;
    ih.biHeight = 8;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    std::string pixels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool border = x == 0 || y == 0 || x == 9 || y == 7;
            // With a positive height the rows are stored bottom-up, and each pixel is blue, green,
            // red, so the interior bytes 00 00 C0 read back as red 192 with a white border.
            pixels += border ? std::string("\xFF\xFF\xFF", 3) : std::string("\x00\x00\xC0", 3);
        }
        // Each 10-pixel row has 30 bytes, and 2 more bring it to 32, a multiple of 4.
        pixels += std::string(2, '\0');  // rows padded to 4 bytes
    }
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = fh.bfOffBits + static_cast<DWORD>(pixels.size());
    std::string bmp(reinterpret_cast<const char*>(&fh), sizeof(fh));
    bmp.append(reinterpret_cast<const char*>(&ih), sizeof(ih));
    bmp += pixels;
    ASSERT_TRUE(write_file(program / L"Flags\\fr-fr.bmp", bmp));  // found by ll-ll for fr-xx

    // Scan_vLangFiles fills g_LangFiles, and the menu items below follow that list index by index.
    Scan_vLangFiles(program / L"Translation");
    ASSERT_EQ(g_LangFiles.size(), 3u);
    // 1036 marks the current language, and only the item whose file has this LCID is checked.
    g_InterfaceLanguageLCID = 1036;
    TLangMenuParent parent;
    int clicks = 0;
    parent.OnClick = [&](zq::ui::Component*) { ++clicks; };
    zq::ui::TPngImageList images;
    Lang_BuildLanguageMenuIn(program.path(), parent, images);
    ASSERT_EQ(parent.Items.size(), 3u);
    EXPECT_EQ(images.Count(), 2);
    for (size_t i = 0; i < parent.Items.size(); ++i) {
        const auto& item = parent.Items[i];
        const auto& file = g_LangFiles[i];
        SCOPED_TRACE(file.BaseName);
        // HelpContext numbers the items from 1 in file order.
        EXPECT_EQ(item.HelpContext, static_cast<int>(i) + 1);
        EXPECT_TRUE(item.RadioItem);
        EXPECT_FALSE(item.Caption.empty());
        EXPECT_EQ(item.Checked, file.Lcid == 1036u);
        EXPECT_EQ(item.ImageIndex >= 0, file.BaseName != L"de-de");
        ASSERT_TRUE(item.OnClick);
        if (file.BaseName == L"fr_fr-xx") {
            const zq::ui::Bitmap32* flag = images.Item(item.ImageIndex);
            ASSERT_NE(flag, nullptr);
            EXPECT_EQ(zq::ui::ArgbA(flag->Pixel(0, 0)), 0u);  // outside the bitmap
            EXPECT_EQ(zq::ui::ArgbA(flag->Pixel(3, 4)), 0u);  // its white border
            EXPECT_EQ(flag->Pixel(7, 8), zq::ui::MakeArgb(255, 192, 0, 0));
        }
    }
    // An item's OnClick reaches the parent's handler, counted once here.
    parent.Items[0].OnClick(nullptr);
    EXPECT_EQ(clicks, 1);
    // The global LCID goes back to 0 so later tests start from the same value.
    g_InterfaceLanguageLCID = 0;
}
