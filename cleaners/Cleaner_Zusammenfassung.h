// The summary view the cleaner pages show before their detailed lists: one line per group
// of findings (icon, description, count and arrow) or a centred headline when nothing was
// found. A click on a line's count or arrow clicks the page's own view button of the group.
// The object has no window: it builds plain controls inside the page's scroll box.
#pragma once

#include "ui_bitmap32.h"
#include "ui_component.h"
#include "ui_stdctrls.h"

#include <cstdint>
#include <map>
#include <string>

class TCleanerZusammenfassung {
public:
    TCleanerZusammenfassung();
    ~TCleanerZusammenfassung();
    TCleanerZusammenfassung(const TCleanerZusammenfassung&) = delete;
    TCleanerZusammenfassung& operator=(const TCleanerZusammenfassung&) = delete;

    // Set by the page right after construction.
    zq::ui::WinControl* NavigationPanel = nullptr;  // holds the page's view buttons
    zq::ui::TScrollBox* TargetPanel = nullptr;      // owner and parent of every line control
    std::wstring UnitWord;                          // written behind the counts
    std::wstring UnitWordOne;                       // behind a count of one (UnitWord when empty)
    std::wstring EmptyHeadline;                     // HTML shown when nothing was found
    int RightReserve = 0;                           // room kept for the vertical scroll bar: 0 or 20
    int LineCount = 0;                              // lines added since the last Clear
    zq::ui::TPngImageList HeadlineIcons{32, 32};

    static constexpr int kLineHeight = 40;
    static constexpr int kFirstTop = 4;
    static constexpr int kScrollBarReserve = 20;

    // Empties the panel (the page's own designed controls stay).
    void Clear();
    // The headline with the big icon and EmptyHeadline, centred in the panel wherever the
    // lines would start (`top`).
    void ShowNothingFound(int top);
    // One line at `top`; `buttonName` names the page's view button for the group.
    void AddLine(int top, int iconCell, const std::wstring& buttonName, uint32_t checked, uint32_t found,
                 const std::wstring& html);
    // The click handler of each line's count and arrow.
    void OnCountClick(zq::ui::Component* sender);
    // After the lines, with `next` the top the next line would get: keeps room for the
    // scroll bar when the lines overflow. True when the bar has just appeared and the page
    // must build its summary once more (so every line is laid out with the reserve).
    bool FitScroll(int next);

    // "2/5 Objekte" while not every finding is checked, else "5 Objekte"; the word agrees
    // with the number found ("1 Objekt", "0/1 Objekt").
    static std::wstring CountText(uint32_t checked, uint32_t found, const std::wstring& unitWord,
                                  const std::wstring& unitWordOne);
    // A page's line text as the line shows it: no bold, the group name in dark grey at size 12.
    static std::wstring LineHtml(const std::wstring& html);
    // The button name a line's count or arrow opens (empty for other controls).
    std::wstring KeywordOf(const zq::ui::Component* c) const;

private:
    std::map<const zq::ui::Component*, std::wstring> keywords_;
    bool scrollBarShown_ = false;
};
