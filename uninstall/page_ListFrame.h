// The frame the programs page and the apps page share: the count and the search above the
// list, the note over an empty list, and below it the bar of commands (with the summary of
// the marked entries) and the download strip that takes the bar's place. Each page adds its
// lists and its buttons; the frame follows any size of the page by itself.
#pragma once

#include "HTMLabel.h"
#include "VurnButton.h"
#include "ui_stdctrls.h"

#include <functional>

// The page's own members, filled by BuildListFrame.
struct TListFrame {
    zq::ui::TPanel*& Panel_Top;
    zq::ui::TLabel*& Label_Total;
    zq::ui::TEdit*& CurvyEdit_Filter;
    zq::ui::TImage*& Image_Search;
    zq::ui::TPanel*& Panel_List;
    zq::ui::TPanel*& Panel_NothingFound;
    zq::ui::TImage*& Image_NothingFound;
    zq::ui::THTMLabel*& HTMLabel_NothingFound;
    zq::ui::TPanel*& Panel_Commands;
    zq::ui::THTMLabel*& HTMLabel_MarkedForUninstall;
    zq::ui::TPanel*& Panel_DownloadDB;
    zq::ui::TLabel*& Label_DownloadDB;
    zq::ui::TVurnButton*& VurnButton_AbortDownload;
};

// Builds the frame into `page` in the order the parts lie over each other: `fillList` adds the
// page's lists to the list panel (the note lies over them), `fillCommands` its buttons to the
// bar; the bar's panel takes the name `commandsName`.
void BuildListFrame(zq::ui::WinControl& page, const TListFrame& frame, const wchar_t* commandsName,
                    const std::function<void(zq::ui::TPanel&)>& fillList,
                    const std::function<void(zq::ui::TPanel&)>& fillCommands);

// A translated command of the bar at `width`: the bar's buttons line up from its right edge
// inwards in the order they are made.
zq::ui::TVurnButton& MakeListFrameButton(zq::ui::Component& owner, zq::ui::WinControl& bar, const wchar_t* name,
                                         const wchar_t* caption, int width);
