// Pictures of the logger's windows: the skin folder's files, and caption buttons that stay
// visible on the light backgrounds of the watch window and the notices.
#pragma once

#include "SkinAll.h"
#include "TolvekMouseImage3State.h"
#include "ui_bitmap32.h"

#include <string>

// The skin folder given, or the program-wide one when none was given.
std::wstring Logger_SkinFolder(const std::wstring& skinFolder);
// A picture of the skin folder; empty when missing (with a debugger line).
zq::ui::Bitmap32 Logger_LoadSkinPicture(const std::wstring& skinFolder, const std::wstring& fileName);
// The text colour of the logger's windows: skin.ini [StartScreens] FontColor_Logger_Normal,
// or `fallback` when the skin has none.
COLORREF Logger_FontColor(const std::wstring& skinFolder, COLORREF fallback);

// The pictures of a caption button at (left, top) of a window whose whole client area
// shows `background` stretched to clientWidth x clientHeight. Normal: `normalFile`; hover
// and pressed: `hoverFile`. A symbol that would not stand out from the background there is
// drawn in `glyphColour`; missing files give plain drawn symbols.
void Logger_SetCaptionButtonPictures(zq::ui::TTolvekMouseImage3State& button, zq::ui::TCaptionGlyph glyph,
                                     const std::wstring& skinFolder, const wchar_t* normalFile,
                                     const wchar_t* hoverFile, const zq::ui::Bitmap32& background, int clientWidth,
                                     int clientHeight, COLORREF glyphColour);

// Mean brightness (0..255) of the opaque pixels of a picture, or -1 when it has none.
int Logger_MeanBrightness(const zq::ui::Bitmap32& picture);
