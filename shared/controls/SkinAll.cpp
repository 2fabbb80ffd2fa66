// Skin folder choice, skin list, button colours and the rendered pictures of image and
// navigation buttons.
#include "SkinAll.h"

#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "vurn_INI.h"

#include "global.h"
#include "settings_General.h"
#include "stripeskins.h"
#include "ui_gdi.h"
#include "ui_gdiplus.h"
#include "vurn_REG.h"
#include "text_helpers.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <map>

namespace zq::ui {

namespace {

// The chosen skin folder, empty until Skin_GetFolder or Skin_SetFolder runs. SkinsRoot,
// Skin_LoadPicture, the skin list and the button builders all read it.
std::wstring g_skinFolder;
// Registry location of the "UseSkin" value, used by Skin_GetFolder and Skin_SaveChoice.
// Skin_SetOptionsLocation can repoint both fields.
HKEY g_optionsRoot = HKEY_LOCAL_MACHINE;
std::wstring g_optionsKey = OPTIONS_KEY;
// Installed by Skin_SetMessageSource. While it is empty, Message falls back to its built-in texts.
std::function<std::wstring(const std::wstring&)> g_messages;

// An installed source answers every name. Without one, only the two byte names have texts, and any
// other name yields an empty string.
std::wstring Message(const std::wstring& name) {
    if (g_messages) return g_messages(name);
    if (name == L"MESSAGE_BYTE") return L"Byte";
    if (name == L"MESSAGE_BYTES") return L"Bytes";
    return {};
}

// Returns the text after the last backslash, or the whole string when it has none. For example,
// "C:\P\skins\blue" gives "blue".
std::wstring LastPathElement(const std::wstring& folder) {
    auto p = folder.find_last_of(L'\\');
    return p == std::wstring::npos ? folder : folder.substr(p + 1);
}

// Draws text onto a GDI+ surface with the given ARGB colour.
void DrawCaption(Gdiplus::Graphics& g, const std::wstring& text, Gdiplus::Font& font, Argb colour, float x, float y,
                 int align, float width, float height) {
    // No wrapping is allowed, so a long caption runs past the rectangle instead of breaking onto a
    // second line.
    Gdiplus::SolidBrush brush(ToGdiColor(colour));
    Gdiplus::StringFormat fmt;
    fmt.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    // Align 0 draws at the point and ignores width and height. Align 1 right-aligns inside the
    // rectangle, and any other value centres in it.
    if (align == 0) {
        g.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, Gdiplus::PointF(x, y), &fmt, &brush);
        return;
    }
    fmt.SetAlignment(align == 1 ? Gdiplus::StringAlignmentFar : Gdiplus::StringAlignmentCenter);
    Gdiplus::RectF r(x, y, width, height);
    g.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, r, &fmt, &brush);
}

} // namespace

// ---------------------------------------------------------------- colours and ini

COLORREF Skin_TextToColor(const std::wstring& raw) {
    // Surrounding white space is trimmed first, so " #FF0000 " parses like "#FF0000".
    std::wstring t = raw;
    while (!t.empty() && std::iswspace(t.back())) t.pop_back();
    while (!t.empty() && std::iswspace(t.front())) t.erase(0, 1);
    // An empty text gives 0, the same value as black and as any unreadable text.
    if (t.empty()) return 0;
    // Names are looked up after upper-casing, so "clRed" and "CLRED" both match.
    static const std::map<std::wstring, COLORREF> names = {
        {L"CLBLACK", 0x000000}, {L"CLMAROON", 0x000080}, {L"CLGREEN", 0x008000}, {L"CLOLIVE", 0x008080},
        {L"CLNAVY", 0x800000},  {L"CLPURPLE", 0x800080}, {L"CLTEAL", 0x808000},  {L"CLGRAY", 0x808080},
        {L"CLSILVER", 0xC0C0C0}, {L"CLRED", 0x0000FF},   {L"CLLIME", 0x00FF00},  {L"CLYELLOW", 0x00FFFF},
        {L"CLBLUE", 0xFF0000},  {L"CLFUCHSIA", 0xFF00FF}, {L"CLAQUA", 0xFFFF00}, {L"CLWHITE", 0xFFFFFF},
        {L"CLMONEYGREEN", 0xC0DCC0}, {L"CLSKYBLUE", 0xF0CAA6}, {L"CLCREAM", 0xF0FBFF}, {L"CLMEDGRAY", 0xA4A0A0},
        {L"CLBTNFACE", clBtnFace}, {L"CLWINDOW", clWindow}, {L"CLWINDOWTEXT", clWindowText},
        {L"CLHIGHLIGHT", clHighlight}, {L"CLHIGHLIGHTTEXT", clHighlightText}};
    if (auto it = names.find(Text_Upper(t)); it != names.end()) return it->second;
    // Accepts 1 to 8 hex digits, so the value always fits in 32 bits. For example, "FF" gives 255,
    // and a ninth digit or a non-hex character fails.
    auto hex = [](const std::wstring& s, unsigned long& v) {
        if (s.empty() || s.size() > 8) return false;
        v = 0;
        for (wchar_t c : s) {
            if (!std::iswxdigit(c)) return false;
            v = v * 16 + static_cast<unsigned long>(std::iswdigit(c) ? c - L'0' : (std::towupper(c) - L'A' + 10));
        }
        return true;
    };
    unsigned long v = 0;
    if (t[0] == L'$') {
        if (!hex(t.substr(1), v)) return 0;
        // Nine characters means eight digits after "$". Red and blue are swapped while alpha stays
        // in the top byte. For example, $80FF0000 gives a=0x80, r=0xFF and 0x800000FF. Shorter "$"
        // texts are returned unswapped, in $BBGGRR order.
        if (t.size() == 9) {  // $AARRGGBB
            unsigned long a = (v >> 24) & 0xFF, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            return static_cast<COLORREF>((a << 24) | (b << 16) | (g << 8) | r);
        }
        return static_cast<COLORREF>(v);
    }
    if (t[0] == L'#') {
        // Needs exactly six digits. RGB then reorders them, so "#FF0000" becomes 0x0000FF, pure
        // red.
        if (t.size() != 7 || !hex(t.substr(1), v)) return 0;
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // Otherwise the text is read as a decimal number with an optional leading minus. Any other
    // character, or a value above 0xFFFFFFFF, gives 0.
    bool neg = t[0] == L'-';
    std::size_t i = neg ? 1 : 0;
    if (i >= t.size()) return 0;
    long long n = 0;
    for (; i < t.size(); ++i) {
        if (!std::iswdigit(t[i])) return 0;
        n = n * 10 + (t[i] - L'0');
        if (n > 0xFFFFFFFFLL) return 0;
    }
    // A negative value wraps on the cast to COLORREF. For example, "-1" becomes 0xFFFFFFFF.
    return static_cast<COLORREF>(neg ? -n : n);
}

// A missing file returns def without calling the API.
std::wstring Skin_ReadString(const std::wstring& iniFile, const std::wstring& section, const std::wstring& key,
                             const std::wstring& def) {
    if (!File_Exists(iniFile)) return def;
    std::wstring buf(2048, L'\0');
    // "\x01" is the API default, so an absent key can be told apart from a key whose value is
    // empty. Values longer than the 2048-character buffer are truncated.
    DWORD n = ::GetPrivateProfileStringW(section.c_str(), key.c_str(), L"\x01", buf.data(),
                                         static_cast<DWORD>(buf.size()), iniFile.c_str());
    // n is the number of characters copied without the terminator, so the resize drops the
    // padding.
    buf.resize(n);
    return buf == L"\x01" ? def : buf;
}

// A missing file or key reads as an empty string, so the result is 0.
COLORREF Skin_ReadColor(const std::wstring& iniFile, const std::wstring& section, const std::wstring& key) {
    return Skin_TextToColor(Skin_ReadString(iniFile, section, key));
}

// Alpha comes from the top byte and red from the low byte, matching what Skin_TextToColor makes of
// "$AARRGGBB". A text without an alpha byte, such as "#FF0000", yields alpha 0.
Argb Skin_ArgbFromColorWithAlpha(COLORREF v) {
    return MakeArgb((v >> 24) & 0xFF, GetRValue(v), GetGValue(v), GetBValue(v));
}

// ---------------------------------------------------------------- folder choice

std::wstring Skin_ProgramFolder() { return App_System().ProgramFolder; }

// The default folder is used unless useSkin names a sibling skin folder.
std::wstring Skin_ChooseFolder(const std::wstring& programFolder, const std::wstring& useSkin) {
    std::wstring folder = programFolder + L"\\skins\\default";
    // Rejecting separators, drive colons and ".." keeps the candidate directly inside
    // "<program>\skins".
    bool plainName = !useSkin.empty() && useSkin.find_first_of(L"\\/:") == std::wstring::npos &&
                     useSkin.find(L"..") == std::wstring::npos;
    // The comparison is upper-cased, so "Default" in any casing keeps the default folder.
    if (plainName && Text_Upper(useSkin) != L"DEFAULT") {
        std::wstring candidate = programFolder + L"\\skins\\" + useSkin;
        // A named folder without skin.ini is ignored, and the default is used instead.
        if (File_Exists(candidate + L"\\skin.ini")) folder = candidate;
    }
    return folder;
}

// Reads the registry on every call and overwrites the shared folder, even when one was set before.
std::wstring Skin_GetFolder() {
    std::wstring use = Reg_ReadString(g_optionsRoot, g_optionsKey, settings::general::UseSkin.Name);
    g_skinFolder = Skin_ChooseFolder(Skin_ProgramFolder(), use);
    return g_skinFolder;
}

// The folder is stored as given, without any existence check.
void Skin_SetFolder(const std::wstring& folder) { g_skinFolder = folder; }
const std::wstring& Skin_Folder() { return g_skinFolder; }

void Skin_SetOptionsLocation(HKEY root, const std::wstring& key) {
    g_optionsRoot = root;
    g_optionsKey = key;
}

// The skins folder of the program: the parent of the chosen skin folder.
static std::wstring SkinsRoot() {
    // With no folder chosen, this falls back to "<program>\skins". Otherwise it strips the last
    // element, so "C:\P\skins\blue" gives "C:\P\skins".
    if (g_skinFolder.empty()) return Skin_ProgramFolder() + L"\\skins";
    auto p = g_skinFolder.find_last_of(L'\\');
    return p == std::wstring::npos ? g_skinFolder : g_skinFolder.substr(0, p);
}

Bitmap32 Skin_LoadPicture(const std::wstring& fileName) {
    Bitmap32 b;
    // The path is built from the current shared folder, so this needs Skin_GetFolder or
    // Skin_SetFolder to have run first.
    b.LoadFromFile(g_skinFolder + L"\\" + fileName);
    return b;
}

Bitmap32 Skin_LoadProgramSkinPicture(const std::wstring& fileName) {
    Bitmap32 picture;
    const std::wstring own = Skin_ProgramFolder() + L"\\skins\\" + fileName;
    // The program's own skins folder wins. The folder holding the chosen skin is used only when
    // the file is not there.
    if (File_Exists(own)) {
        picture.LoadFromFile(own);
        return picture;
    }
    const size_t slash = g_skinFolder.find_last_of(L'\\');
    if (slash != std::wstring::npos) picture.LoadFromFile(g_skinFolder.substr(0, slash) + L"\\" + fileName);
    return picture;
}

void Skin_AddRatingStars(TPngImageList& list) {
    // The order gives the list indices 0 = empty, 1 = half and 2 = full after any existing
    // entries.
    for (const wchar_t* name : {L"star_empty.png", L"star_half.png", L"star_full.png"}) {
        Bitmap32 star = Skin_LoadProgramSkinPicture(name);
        // A missing star becomes a blank 16×16 picture, so the three indices stay in place.
        if (star.Empty()) star.SetSize(16, 16);
        list.Add(star);
    }
}

HIMAGELIST Skin_ImageListOf(const TPngImageList& pictures) {
    // The list is sized to the picture count up front, with a grow step of 0.
    HIMAGELIST list = ::ImageList_Create(pictures.Width, pictures.Height, ILC_COLOR32, pictures.Count(), 0);
    if (!list) return nullptr;
    for (int i = 0; i < pictures.Count(); ++i) {
        // Each DIB section is deleted when it leaves scope after ImageList_Add, which copies the
        // bitmap into the list.
        zq::unique_hgdiobj bitmap(pictures.Item(i)->CreateDibSection());
        ::ImageList_Add(list, static_cast<HBITMAP>(bitmap.get()), nullptr);
    }
    return list;
}

HICON Skin_IconOf(const Bitmap32& picture) {
    if (picture.Empty()) return nullptr;
    zq::unique_hgdiobj color(picture.CreateDibSection());
    zq::unique_hgdiobj mask(::CreateBitmap(picture.Width(), picture.Height(), 1, 1, nullptr));
    // fIcon TRUE, with hotspot 0,0. The 32-bit colour bitmap carries the alpha, and the mask is a
    // blank monochrome bitmap of the same size. Both handles are freed on return, because
    // CreateIconIndirect makes its own copies.
    ICONINFO info{TRUE, 0, 0, static_cast<HBITMAP>(mask.get()), static_cast<HBITMAP>(color.get())};
    return ::CreateIconIndirect(&info);
}

// ---------------------------------------------------------------- fallback caption symbols

namespace {

// Draws the symbol in white on black; the grey levels become the symbol's coverage. Plain
// strokes of one pen, so the symbols need no font (not every system has Marlett).
void DrawGlyphMask(HDC dc, TCaptionGlyph glyph, int w, int h) {
    // All symbols are laid out around the centre and reach about 7 to 8 pixels out, so pictures
    // smaller than about 16 pixels clip them.
    const int cx = w / 2, cy = h / 2;
    // A white pen of width 2 is used, so on the black background the stroked pixels read as full
    // coverage.
    zq::unique_hgdiobj pen(::CreatePen(PS_SOLID, 2, RGB(255, 255, 255)));
    SelectedObject selectedPen(dc, pen.get());
    // The null brush makes Rectangle, Ellipse and RoundRect draw outlines only.
    SelectedObject noFill(dc, ::GetStockObject(NULL_BRUSH));
    auto line = [dc](int x0, int y0, int x1, int y1) {
        ::MoveToEx(dc, x0, y0, nullptr);
        ::LineTo(dc, x1, y1);
    };
    switch (glyph) {
    case TCaptionGlyph::Close:
        // LineTo leaves out its end point, so an end of +6 paints through +5, matching the -5
        // start. The cross is therefore symmetric.
        line(cx - 5, cy - 5, cx + 6, cy + 6);
        line(cx + 5, cy - 5, cx - 6, cy + 6);
        break;
    case TCaptionGlyph::Minimize:
        line(cx - 6, cy + 5, cx + 7, cy + 5);
        break;
    case TCaptionGlyph::Maximize:
        ::Rectangle(dc, cx - 6, cy - 6, cx + 7, cy + 7);
        break;
    case TCaptionGlyph::Restore: {
        ::Rectangle(dc, cx - 6, cy - 3, cx + 4, cy + 7);
        const POINT back[] = {{cx - 3, cy - 3}, {cx - 3, cy - 6}, {cx + 6, cy - 6}, {cx + 6, cy + 3}, {cx + 4, cy + 3}};
        ::Polyline(dc, back, 5);
        break;
    }
    case TCaptionGlyph::Help: {
        ::Ellipse(dc, cx - 7, cy - 7, cx + 8, cy + 8);
        // A height of -11 asks for an 11-pixel character height. Antialiased quality gives grey
        // edge pixels, which become partial coverage.
        zq::unique_hgdiobj font(::CreateFontW(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                              DEFAULT_PITCH, L"Tahoma"));
        SelectedObject selected(dc, font.get());
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, RGB(255, 255, 255));
        RECT r{cx - 7, cy - 7, cx + 8, cy + 8};
        ::DrawTextW(dc, L"?", 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        break;
    }
    case TCaptionGlyph::Settings:
        ::Ellipse(dc, cx - 4, cy - 4, cx + 5, cy + 5);
        // Eight spokes at 45° steps, from radius 5 to radius 7. For example, k = 2 gives a = π/2
        // and a spoke from (cx, cy+5) to (cx, cy+7).
        for (int k = 0; k < 8; ++k) {
            const double a = k * 3.14159265358979 / 4;
            line(cx + static_cast<int>(std::lround(5 * std::cos(a))), cy + static_cast<int>(std::lround(5 * std::sin(a))),
                 cx + static_cast<int>(std::lround(7 * std::cos(a))), cy + static_cast<int>(std::lround(7 * std::sin(a))));
        }
        break;
    case TCaptionGlyph::Internet:
        ::Ellipse(dc, cx - 7, cy - 7, cx + 8, cy + 8);
        ::Ellipse(dc, cx - 3, cy - 7, cx + 4, cy + 8);
        line(cx - 7, cy, cx + 7, cy);
        break;
    case TCaptionGlyph::Feedback: {
        ::RoundRect(dc, cx - 8, cy - 7, cx + 9, cy + 5, 5, 5);
        const POINT tail[] = {{cx - 4, cy + 4}, {cx - 5, cy + 8}, {cx + 1, cy + 4}};
        ::Polyline(dc, tail, 3);
        break;
    }
    }
}

} // namespace

Bitmap32 Skin_FallbackCaptionButton(TCaptionGlyph glyph, int width, int height, Argb glyphColour, Argb back) {
    // Starts fully transparent, so with a zero-alpha back only the symbol shows.
    Bitmap32 out(width, height, 0);
    if (width <= 0 || height <= 0) return out;
    // The back colour is filled only when its alpha is non-zero, inset by one pixel at the top and
    // left.
    if (ArgbA(back)) out.FillRect(1, 1, width - 1, height - 1, back);
    WindowDC screen(nullptr);
    zq::unique_hdc dc(::CreateCompatibleDC(screen.get()));
    // The mask is drawn into a screen-compatible bitmap and then read back as a Bitmap32. The
    // black fill has to come first, so that untouched pixels read as zero coverage.
    zq::unique_hgdiobj bmp(::CreateCompatibleBitmap(screen.get(), width, height));
    Bitmap32 mask;
    {
        SelectedObject selected(dc.get(), bmp.get());
        RECT all{0, 0, width, height};
        FillSolid(dc.get(), all, RGB(0, 0, 0));
        DrawGlyphMask(dc.get(), glyph, width, height);
        mask = Bitmap32::FromDC(dc.get(), 0, 0, width, height);
    }
    Bitmap32 layer(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Argb m = mask.Pixel(x, y);
            // Coverage is the brightest channel of the grey mask pixel, and it scales the glyph
            // alpha. For example, cover 128 with glyph alpha 255 gives alpha 128 in glyphColour.
            const unsigned cover = std::max({ArgbR(m), ArgbG(m), ArgbB(m)});
            if (cover)
                layer.SetPixel(x, y, MakeArgb(cover * ArgbA(glyphColour) / 255, ArgbR(glyphColour), ArgbG(glyphColour),
                                              ArgbB(glyphColour)));
        }
    // Blending the layer keeps the back fill under antialiased edges.
    out.BlendFrom(layer, 0, 0);
    return out;
}

// ---------------------------------------------------------------- skin list

void FillSkinList(TListBox& ListBox) {
    // The current skin's folder name, compared case-insensitively below to preselect its entry.
    std::wstring current = LastPathElement(g_skinFolder);
    std::wstring skins = SkinsRoot();
    ListBox.Clear();
    WIN32_FIND_DATAW fd;
    // Lists everything in the skins root in the order the file system returns it. When the search
    // fails, the list stays cleared.
    unique_find h(::FindFirstFileW((skins + L"\\*").c_str(), &fd));
    if (!h) return;
    do {
        std::wstring name = fd.cFileName;
        // Skips files and the "." and ".." entries. Only directories holding a skin.ini are
        // offered.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..") continue;
        if (!File_Exists(skins + L"\\" + name + L"\\skin.ini")) continue;
        ListBox.AddItem(name);
        // Count() - 1 is the index of the item just added, so the matching skin becomes the
        // selection.
        if (Text_Upper(name) == Text_Upper(current)) ListBox.SetItemIndex(ListBox.Count() - 1);
    } while (::FindNextFileW(h.get(), &fd));
}

void Skin_DrawListItem(TListBox& ListBox, int Index, HDC dc, const RECT& Rect) {
    // Indices outside the list are ignored and draw nothing.
    if (Index < 0 || Index >= ListBox.Count()) return;
    // The whole item rectangle is filled first, so text from an earlier paint does not remain.
    FillSolid(dc, Rect, ColorToRGB(ListBox.Color()));
    std::wstring name = ListBox.Items[std::size_t(Index)];
    std::wstring dir = SkinsRoot() + L"\\" + name;
    Bitmap32 preview;
    // The preview is drawn at 4,4 only when it exists and loads.
    if (File_Exists(dir + L"\\preview_small.png") && preview.LoadFromFile(dir + L"\\preview_small.png"))
        preview.Draw(dc, Rect.left + 4, Rect.top + 4);
    std::wstring ini = dir + L"\\skin.ini";
    // The display name defaults to the folder name. The two other lines default to empty. skin.ini
    // is read again on every paint.
    std::wstring lines[3] = {Skin_ReadString(ini, L"SkinInfo", L"DisplayName", name),
                             Skin_ReadString(ini, L"SkinInfo", L"Display1"),
                             Skin_ReadString(ini, L"SkinInfo", L"Display2")};
    // Text goes 140 pixels in from the left, to the right of the preview, on rows at 20, 36 and
    // 52.
    int tops[3] = {20, 36, 52};
    SelectedObject font(dc, ListBox.Font().Handle());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ColorToRGB(ListBox.Font().Color));
    for (int i = 0; i < 3; ++i)
        ::TextOutW(dc, Rect.left + 140, Rect.top + tops[i], lines[i].c_str(), static_cast<int>(lines[i].size()));
}

void Skin_SaveChoice(TListBox& ListBox) {
    // The old value is always deleted first. With no valid selection the value stays absent, and
    // Skin_ChooseFolder then picks the default skin.
    Reg_DeleteValue(g_optionsRoot, g_optionsKey, settings::general::UseSkin.Name);
    int i = ListBox.ItemIndex();
    if (ListBox.Count() > 0 && i >= 0 && i < ListBox.Count())
        Reg_WriteString(g_optionsRoot, g_optionsKey, settings::general::UseSkin.Name, ListBox.Items[std::size_t(i)]);
}

// ---------------------------------------------------------------- buttons

void Skin_ApplyButtonsInPanel(WinControl& container) {
    std::wstring ini = g_skinFolder + L"\\skin.ini";
    // Read once for the whole container. Missing keys give 0, which is black.
    COLORREF font = Skin_ReadColor(ini, L"VurnButtons", L"FontColor");
    COLORREF normal = Skin_ReadColor(ini, L"VurnButtons", L"BorderColor_Normal");
    COLORREF hover = Skin_ReadColor(ini, L"VurnButtons", L"BorderColor_Hover");
    COLORREF disabled = Skin_ReadColor(ini, L"VurnButtons", L"BorderColor_Disabled");
    // Only direct children are visited. Buttons inside nested panels need their own call.
    for (Control* c : container.Controls()) {
        auto* b = dynamic_cast<TVurnButton*>(c);
        if (!b) continue;
        TFont f = b->Font();
        f.Color = font;
        b->SetFont(f);
        b->SetBorderColors(normal, hover, disabled);
        // A captionless button with this name gets back.png from the shared skins root, not from
        // the chosen skin folder.
        if (b->Caption().empty() && Text_Upper(b->Name) == L"VURNBUTTON_MAINMENU") {
            Bitmap32 back;
            back.LoadFromFile(SkinsRoot() + L"\\back.png");
            b->SetGlyph(&back);
        }
    }
}

void Skin_ApplyButtonsInForm(Form& form) { Skin_ApplyButtonsInPanel(form); }

bool BuildSkinnedImageButton(TTolvekMouseImage3State& Button, const Bitmap32* Background,
                             const TButtonDescription3& d) {
    // GDI+ must be ready before the font and graphics objects below are made.
    GdiplusNeeded();
    // The shadow goes one pixel up-left when FontShadowLinksOben is set, and down-right otherwise.
    int s = d.FontShadowLinksOben ? -1 : 1;
    bool ok = true;
    // Any failed load sets ok to false, but the empty picture is still used for that state.
    auto load = [&](const std::wstring& f) {
        Bitmap32 b;
        if (!b.LoadFromFile(f)) ok = false;
        return b;
    };
    Bitmap32 normal = load(d.PngFile_Normal);
    // Fallbacks chain: with only PngFile_Normal given, hover and down both use the normal picture.
    // Each state still uses its own font colours.
    Bitmap32 hover = d.PngFile_Hover.empty() ? normal : load(d.PngFile_Hover);
    Bitmap32 down = d.PngFile_Down.empty() ? hover : load(d.PngFile_Down);
    auto family = MakeFontFamily(d.FontName);
    Gdiplus::Font font(family.get(), static_cast<Gdiplus::REAL>(d.FontSize),
                       d.TextBold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    int W = Button.Width(), H = Button.Height();
    Bitmap32 icon;
    // The icon is copied once and shared by all three renders.
    if (d.DrawIcon) Stripe().CopyToPicture(d.IconSize, icon, d.StripeIndex, false, 1.0f);
    auto render = [&](const Bitmap32& pic, const TFontDescription& f) {
        Bitmap32 out(W, H);
        // The negative button position moves the part of the background under the button to 0,0.
        // For example, with the button at (30,10), background pixel (30,10) lands at (0,0).
        if (Background) out.CopyFrom(*Background, -Button.Left(), -Button.Top());
        out.BlendFrom(pic, 0, 0);
        auto bmp = ToGdiBitmap(out);
        {
            Gdiplus::Graphics g(bmp.get());
            g.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
            float x = static_cast<float>(d.TextOffsetX), y = static_cast<float>(d.TextOffsetY);
            // The rectangle's height is shortened by TextOffsetY, so it still ends at the bottom
            // edge.
            float w = static_cast<float>(W), h = static_cast<float>(H - d.TextOffsetY);
            // For right or centred text the rectangle starts at 0 and spans the whole width, so
            // TextOffsetX has no effect.
            if (d.TextAlign != 0) x = 0;
            // The shadow is drawn before the text, so the text covers it.
            if (f.UseShadow)
                DrawCaption(g, d.Text, font, ArgbFromColorRef(f.ShadowColor, d.ShadowAlpha), x + s, y + s, d.TextAlign, w, h);
            DrawCaption(g, d.Text, font, ArgbFromColorRef(f.Color, d.FontAlpha), x, y, d.TextAlign, w, h);
        }
        Bitmap32 result = FromGdiBitmap(*bmp);
        // The icon is blended after the text, so it covers any caption pixels it overlaps.
        if (d.DrawIcon) result.BlendFrom(icon, d.IconOffsetX, d.IconOffsetY);
        return result;
    };
    Bitmap32 pn = render(normal, d.Font_Normal), ph = render(hover, d.Font_Hover), pd = render(down, d.Font_Down);
    // Normal is set last because SetPicture_Normal also shows its picture and repaints. Highlight
    // and pressed are only stored.
    Button.SetPicture_Highlight(&ph);
    Button.SetPicture_Pressed(&pd);
    Button.SetPicture_Normal(&pn);
    return ok;
}

bool BuildSkinnedImageButton(TTolvekMouseImage3State& Button, WinControl& BackgroundPanel,
                             const TButtonDescription3& Description) {
    // The panel's own painting (background, frame, windowless children) as the backdrop.
    WindowDC screen(nullptr);
    unique_hdc mem(::CreateCompatibleDC(screen.get()));
    // At least 1×1, so a panel with zero size still gets a bitmap to paint into.
    unique_hgdiobj bmp(::CreateCompatibleBitmap(screen.get(), std::max(BackgroundPanel.Width(), 1),
                                                std::max(BackgroundPanel.Height(), 1)));
    Bitmap32 back;
    {
        SelectedObject selected(mem.get(), bmp.get());
        // The panel paints itself into the memory bitmap, giving the backdrop in the panel's own
        // coordinates.
        BackgroundPanel.PaintTo(mem.get());
        back = Bitmap32::FromDC(mem.get(), 0, 0, BackgroundPanel.Width(), BackgroundPanel.Height());
    }
    return BuildSkinnedImageButton(Button, &back, Description);
}

void Skin_BuildNaviButton(const Bitmap32& Background, TTolvekMouseImage3State& Button, const std::wstring& Caption,
                          int StripeIndex) {
    // Loaded once, from the skin folder current at the first call. Later folder changes do not
    // reload these pictures.
    static Bitmap32 active, hover;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        active = Skin_LoadPicture(L"menu_active.png");
        hover = Skin_LoadPicture(L"menu_hover.png");
    }
    Button.Cursor = IDC_HAND;
    // Navigation buttons do not shift when pressed.
    Button.Move_If_MousePressed = false;
    int W = Button.Width(), H = Button.Height();
    std::wstring ini = g_skinFolder + L"\\skin.ini";
    // These colours carry their alpha byte. A text without one, such as "#RRGGBB", gives alpha 0.
    Argb fn = Skin_ArgbFromColorWithAlpha(Skin_ReadColor(ini, L"Navi", L"Font_Normal"));
    Argb fns = Skin_ArgbFromColorWithAlpha(Skin_ReadColor(ini, L"Navi", L"Font_Normal_Shadow"));
    Argb fd = Skin_ArgbFromColorWithAlpha(Skin_ReadColor(ini, L"Navi", L"Font_Down"));
    Argb fds = Skin_ArgbFromColorWithAlpha(Skin_ReadColor(ini, L"Navi", L"Font_Down_Shadow"));
    Bitmap32 icon;
    Stripe().CopyToPicture(32, icon, StripeIndex, false, 1.0f);
    GdiplusNeeded();
    auto family = MakeFontFamily(L"Tahoma");
    Gdiplus::Font font(family.get(), 13.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    auto make = [&](const Bitmap32* overlay, Argb text, Argb shadow) {
        // Background is in the parent's coordinates, so the crop takes the area under the button.
        Bitmap32 out = Background.Crop(Button.Left(), Button.Top(), W, H);
        // The overlay is stretched to the button size. A missing overlay picture is skipped.
        if (overlay && !overlay->Empty()) out.BlendFrom(overlay->Resampled(W, H), 0, 0);
        // Layout: the 32-pixel icon sits at (8,5), the text at (42,11) and its shadow one pixel
        // down-right.
        out.BlendFrom(icon, 8, 5);
        auto bmp = ToGdiBitmap(out);
        {
            Gdiplus::Graphics g(bmp.get());
            g.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
            DrawCaption(g, Caption, font, shadow, 43, 12, 0, 0, 0);
            DrawCaption(g, Caption, font, text, 42, 11, 0, 0, 0);
        }
        return FromGdiBitmap(*bmp);
    };
    // Normal has no overlay. Hover uses the hover overlay with the normal font colours. Pressed
    // uses the active overlay with the down colours.
    Bitmap32 pn = make(nullptr, fn, fns), ph = make(&hover, fn, fns), pd = make(&active, fd, fds);
    Button.SetPicture_Highlight(&ph);
    Button.SetPicture_Pressed(&pd);
    Button.SetPicture_Normal(&pn);
}

void Skin_BuildTabSetFromPages(TTabSet& TabSet, TPageControl& PageControl, const std::vector<TTabSheet*>& Pages,
                               int LastIndex) {
    // A negative LastIndex leaves the tab set unchanged, without clearing it.
    if (LastIndex < 0) return;
    TabSet.ClearTabs();
    // Pages up to LastIndex inclusive, bounded by the vector's size.
    for (int i = 0; i <= LastIndex && i < static_cast<int>(Pages.size()); ++i) {
        TTabSheet* sheet = Pages[std::size_t(i)];
        if (!sheet) continue;
        std::wstring caption;
        for (int k = 0; k < PageControl.PageCount(); ++k)
            if (Text_Upper(PageControl.Pages(k)->Name) == Text_Upper(sheet->Name)) caption = PageControl.Pages(k)->Caption();
        // Each tab carries the sheet's page index as its data.
        if (!caption.empty()) TabSet.AddTab(caption, sheet->PageIndex(), 0);
    }
    // The first sheet is activated even when it got no tab.
    if (!Pages.empty() && Pages[0]) PageControl.SetActivePage(Pages[0]);
}

std::wstring Text_FormatByteCount(std::int64_t n) {
    // Only 0 uses the singular word. Every other value below 10240, negatives included, is shown
    // in bytes.
    if (n == 0) return L"0 " + Message(L"MESSAGE_BYTE");
    if (n < 10240) return std::to_wstring(n) + L" " + Message(L"MESSAGE_BYTES");
    // From 10240 (10 KB) to just under 10 MB, the value is shown in whole KB, rounded to the
    // nearest integer. For example, 15360 gives "15 KB".
    if (n < 10485760) return std::to_wstring(static_cast<long long>(std::nearbyint(n / 1024.0))) + L" KB";
    // From 10485760 upwards the value is shown in whole MB. For example, 52428800 gives "50 MB".
    return std::to_wstring(static_cast<long long>(std::nearbyint(n / 1048576.0))) + L" MB";
}

void Skin_SetMessageSource(std::function<std::wstring(const std::wstring& name)> source) {
    // Passing an empty function brings back the built-in texts.
    g_messages = std::move(source);
}

} // namespace zq::ui
