// Skin choice and application: which skin folder this run uses, the skin list of the
// options dialog, button colours from skin.ini, the pictures of three-state image
// buttons and navigation buttons, tab sets built from pages, and byte-count texts.
#pragma once

#include "TolvekMouseImage3State.h"
#include "VurnButton.h"
#include "ui_bitmap32.h"
#include "ui_stdctrls.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zq::ui {

struct TFontDescription {
    COLORREF Color = 0;
    COLORREF ShadowColor = 0;
    bool UseShadow = false;
};

struct TButtonDescription3 {
    std::wstring PngFile_Normal, PngFile_Hover, PngFile_Down;
    std::wstring Text;
    std::int32_t TextOffsetX = 0, TextOffsetY = 0;
    std::uint8_t TextAlign = 0;  // 0 at the point, 1 right-aligned, 2 centred
    bool TextBold = false;
    std::int32_t StripeIndex = 0, IconSize = 0;
    std::uint8_t IconAlpha = 255;  // stored; the icon is drawn opaque
    std::int32_t IconOffsetX = 0, IconOffsetY = 0;
    bool DrawIcon = false;
    std::int32_t FontSize = 12;
    std::wstring FontName = L"Tahoma";
    std::uint8_t FontAlpha = 255, ShadowAlpha = 255;
    bool FontShadowLinksOben = false;
    TFontDescription Font_Normal, Font_Hover, Font_Down;
};

// The program-wide skin folder (empty until Skin_GetFolder ran).
const std::wstring& Skin_Folder();
// <program folder>\skins\default, or <program folder>\skins\<UseSkin> when that value
// is a plain folder name other than "default" whose skin.ini exists. Names holding
// "\", "/", ":" or ".." are treated as absent.
std::wstring Skin_ChooseFolder(const std::wstring& programFolder, const std::wstring& useSkin);
// Reads "UseSkin" of the product key's Options, chooses, stores and returns the folder.
std::wstring Skin_GetFolder();
// For callers that know the folder already (tests, the logger and the guard).
void Skin_SetFolder(const std::wstring& folder);
// Where "UseSkin" lives (HKLM product key\Options unless a test points elsewhere).
void Skin_SetOptionsLocation(HKEY root, const std::wstring& key);
// The folder of the running program (no trailing backslash).
std::wstring Skin_ProgramFolder();

// The skin list of the options dialog.
void FillSkinList(TListBox& ListBox);
void Skin_DrawListItem(TListBox& ListBox, int Index, HDC dc, const RECT& Rect);
void Skin_SaveChoice(TListBox& ListBox);

// skin.ini colours of the button section, applied to direct children.
void Skin_ApplyButtonsInForm(Form& form);
void Skin_ApplyButtonsInPanel(WinControl& container);

// Builds the three pictures of an image button. Background: the picture under the
// button's parent (its area under the button is copied first), or null for none.
// False when a state picture could not be loaded (that state stays without it).
bool BuildSkinnedImageButton(TTolvekMouseImage3State& Button, const Bitmap32* Background,
                             const TButtonDescription3& Description);
// The same with a panel as background: the panel is painted into a picture first.
bool BuildSkinnedImageButton(TTolvekMouseImage3State& Button, WinControl& BackgroundPanel,
                             const TButtonDescription3& Description);
void Skin_BuildNaviButton(const Bitmap32& Background, TTolvekMouseImage3State& Button, const std::wstring& Caption,
                          int StripeIndex);

void Skin_BuildTabSetFromPages(TTabSet& TabSet, TPageControl& PageControl, const std::vector<TTabSheet*>& Pages,
                               int LastIndex);

std::wstring Text_FormatByteCount(std::int64_t Bytes);
// Where program messages come from (the message table installs itself here); without
// it the built-in texts are used.
void Skin_SetMessageSource(std::function<std::wstring(const std::wstring& name)> source);

// skin.ini colour reading (0 when the file or key is missing). Colour texts: platform
// colour names such as clRed, decimal numbers, "$BBGGRR", "$AARRGGBB" (alpha kept in
// the top byte, colour turned to red-low order) and "#RRGGBB".
COLORREF Skin_TextToColor(const std::wstring& text);
COLORREF Skin_ReadColor(const std::wstring& iniFile, const std::wstring& section, const std::wstring& key);
std::wstring Skin_ReadString(const std::wstring& iniFile, const std::wstring& section, const std::wstring& key,
                             const std::wstring& def = L"");
// A colour read with its alpha byte ($AABBGGRR) as a GDI+ ARGB value.
Argb Skin_ArgbFromColorWithAlpha(COLORREF value);

// Loads a picture of the skin folder (PNG or BMP); empty with a debugger line when missing.
Bitmap32 Skin_LoadPicture(const std::wstring& fileName);
// A picture of the program folder's "skins" (shared by every skin, as the rating stars);
// a program folder without them falls back to the folder that holds the chosen skin.
Bitmap32 Skin_LoadProgramSkinPicture(const std::wstring& fileName);
// The rating stars of every list (empty, half, full) from the program-wide pictures; a
// missing one is a blank 16-pixel picture.
void Skin_AddRatingStars(TPngImageList& list);
// A system image list holding the pictures (the caller destroys it); null when none could
// be made.
HIMAGELIST Skin_ImageListOf(const TPngImageList& pictures);
// An icon of the picture with its alpha (the caller destroys it); null for an empty one.
HICON Skin_IconOf(const Bitmap32& picture);

// The symbols of the main window's caption buttons.
enum class TCaptionGlyph { Close, Minimize, Maximize, Restore, Help, Settings, Internet, Feedback };
// A caption button's picture drawn without any skin file, for a skin whose pictures are
// missing: plain strokes of one pen in the usual caption symbols, centred on `back`
// (transparent for the normal state, a hover colour for the others).
Bitmap32 Skin_FallbackCaptionButton(TCaptionGlyph glyph, int width, int height, Argb glyphColour, Argb back);

} // namespace zq::ui
