// The frame the drive, registry and internet cleaner pages share: the panels around the
// content, the top and bottom button bars, the summary area and the navigation's chrome.
// Each page keeps its own member pointers; these builders fill them in the order the
// pages have always created their controls, so the z-order and the look stay the same.
#pragma once

#include "HTMLabel.h"
#include "TolvekMouseImage3State.h"
#include "VurnButton.h"
#include "VurnUnicodeSTButton.h"
#include "page_look.h"
#include "ui_component.h"
#include "ui_listview.h"
#include "ui_stdctrls.h"
#include "ui_taskbar.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace cleaner_shell {

inline constexpr zq::ui::TColor kNaviColor = kSidePanelColor;
inline constexpr int kNaviWidth = 230;
inline constexpr int kTopHeight = 48;
inline constexpr int kNaviSummaryTop = 14;
inline constexpr int kNaviFirstTop = 60;
inline constexpr int kNaviStep = 27;
inline constexpr int kNaviButtonHeight = 22;
// A page opened for a search starts it by itself after this pause; the figures of a
// running search are counted afresh at this interval.
inline constexpr int kAutoStartMs = 150;
inline constexpr int kCountMs = 400;
// Icon cells of the summary button and of the status bar while searching.
inline constexpr int kSummaryButtonIcon = 30;
inline constexpr int kSearchingIcon = 15;

// The skin's settings file, read for the navigation's selection colours.
std::wstring SkinIni();
// A caption with a count behind it: "Text (12)".
std::wstring WithCount(const std::wstring& text, uint64_t count);

struct TFrame {
    zq::ui::TPanel* Buttons = nullptr;
    zq::ui::TPanel* Navi = nullptr;
    zq::ui::TPanel* Top = nullptr;
    zq::ui::TPanel* Status = nullptr;
    zq::ui::TPanel* Content = nullptr;
};

// The buttons along the whole bottom, the navigation down the left, and beside it the
// top and status bars above the content.
TFrame MakeFrame(zq::ui::Component& owner, zq::ui::WinControl& form, const wchar_t* buttonsName,
                 const wchar_t* topName, int statusHeight);

struct TTopButtons {
    zq::ui::TVurnButton*& Zusammenfassung;
    zq::ui::TVurnButton*& SelectAll;
    zq::ui::TVurnButton*& SelectNone;
};
void MakeTopButtons(zq::ui::Component& owner, zq::ui::WinControl& top, const TTopButtons& out);

// The search field at the top bar's right and its magnifier icon; the page places them.
struct TSearchBox {
    zq::ui::TEdit*& Edit;
    zq::ui::TImage*& Icon;
};
void MakeSearchBox(zq::ui::Component& owner, zq::ui::WinControl& top, const TSearchBox& out,
                   std::function<void()> onChange);

// The status bar's big icon (hidden until a result) and its text beside it.
struct TStatusHead {
    zq::ui::TImage*& Icon;
    zq::ui::THTMLabel*& Text;
};
void MakeStatusHead(zq::ui::Component& owner, zq::ui::WinControl& status, const TStatusHead& out, int textHeight);

// One figure of the status bar's right column: its translated caption and its bold value.
struct TCounter {
    zq::ui::TLabel*& Caption;
    zq::ui::TLabel*& Value;
    const wchar_t* CaptionName;
    const wchar_t* ValueName;
    const wchar_t* CaptionText;
};
// The figures one below the other from `top`, captions first, then the values.
void MakeCounters(zq::ui::Component& owner, zq::ui::WinControl& status, int top, std::span<const TCounter> rows);

// The summary's scroll box, alone in `parent` or above the footer of MakeSummaryArea.
zq::ui::TScrollBox& MakeSummaryBox(zq::ui::Component& owner, zq::ui::WinControl& parent);

// The summary with a footer holding its own delete picture, then the scroll box.
struct TSummaryArea {
    zq::ui::TPanel*& Area;
    zq::ui::TTolvekMouseImage3State*& DeletePicture;
    zq::ui::TScrollBox*& Box;
};
void MakeSummaryArea(zq::ui::Component& owner, zq::ui::WinControl& content, const TSummaryArea& out,
                     std::function<void()> onDelete);

// Where the right-hand commands sit, counted from the bar's right edge, and how wide they are.
struct TBottomPlace {
    int FromRight;
    int Width;
};
struct TBottomLayout {
    TBottomPlace Options, Report, Search, Stop, Delete;
};
// Offsets from the bar's right edge, sized so that the row fits beside the back button on
// the narrowest page (800 pixels).
inline constexpr TBottomLayout kBottomLayout{{644, 100}, {536, 130}, {398, 120}, {270, 100}, {162, 150}};

struct TBottomButtons {
    zq::ui::TVurnButton*& MainMenu;
    zq::ui::TVurnButton*& Options;
    zq::ui::TVurnButton*& Report;
    zq::ui::TVurnButton*& Search;
    zq::ui::TVurnButton*& Stop;
    zq::ui::TVurnButton*& Delete;
};
// Back at the left, the commands at the right, deletion last; stop starts disabled.
void MakeBottomButtons(zq::ui::Component& owner, zq::ui::WinControl& bar, const TBottomLayout& layout,
                       const TBottomButtons& out);

struct TNavigation {
    zq::ui::TImage*& Background;
    zq::ui::TShape*& Gradient;
    zq::ui::TImage*& Arrow;
    zq::ui::TVurnUnicodeSTButton*& Summary;
    std::span<zq::ui::TVurnUnicodeSTButton*> Views;
};
// The navigation's background, selection gradient and arrow, the bold summary button and
// one button per view, "VurnUnicodeSTButton_Navi<i>" with the glyph `iconOf(i)`.
void MakeNavigation(zq::ui::Component& owner, zq::ui::WinControl& navi, int arrowIcon, int summaryIcon,
                    const TNavigation& out, const std::function<int(int)>& iconOf,
                    const std::function<void(zq::ui::TVurnUnicodeSTButton*)>& onClick);

// A run's progress, on the page's bar and on the taskbar button of the page's window: the
// bar shown at 0 of max, then moved, then hidden with the button's progress gone.
void StartProgress(zq::ui::TProgressBar& bar, std::unique_ptr<zq::ui::TTaskbarProgress>& taskbar, HWND window,
                   int max);
void SetProgress(zq::ui::TProgressBar& bar, zq::ui::TTaskbarProgress* taskbar, int position);
void EndProgress(zq::ui::TProgressBar& bar, std::unique_ptr<zq::ui::TTaskbarProgress>& taskbar);

} // namespace cleaner_shell
