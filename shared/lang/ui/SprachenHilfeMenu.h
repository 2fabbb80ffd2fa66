// The language menu of the options dialog: one radio item per scanned language file,
// captioned with the language's display name and shown with its flag.
#pragma once

#include "vLang3.h"

#include "ui_bitmap32.h"
#include "ui_component.h"

#include <string>
#include <vector>

struct TLangMenuItem {
    std::wstring Caption;
    int HelpContext = 0;  // scan index + 1
    bool RadioItem = true;
    bool Checked = false;
    int ImageIndex = -1;
    zq::ui::TNotifyEvent OnClick;
};

// The parent item the languages are added under; its click handler goes to every item.
struct TLangMenuParent {
    std::vector<TLangMenuItem> Items;
    zq::ui::TNotifyEvent OnClick;
};

// The flag picture of one language file: its own PNG in the translation folder, else a
// flag of the program folder's "Flags" by culture, by ll-ll, or the first ll-*.bmp.
// Empty when none exists.
std::wstring Lang_FlagFile(const std::wstring& programFolder, const TLangFileInfo& file);

// Adds one item per scanned language file (g_LangFiles) and its flag to Images.
void Lang_BuildLanguageMenu(TLangMenuParent& parent, zq::ui::TPngImageList& images);
// The same for another program folder (tests and tools).
void Lang_BuildLanguageMenuIn(const std::wstring& programFolder, TLangMenuParent& parent,
                              zq::ui::TPngImageList& images);
