// How the browser add-ons look in a tree: the binding of the inventory's records to the
// add-ons page's tree with its header click, comparison and painter, the row title, and
// the list's filters. The inventory itself (nogui_Toolbars.h) knows no window.
#pragma once

#include "TreeBinding.h"
#include "nogui_Toolbars.h"
#include "ui_bitmap32.h"
#include "win_handles.h"

#include <memory>
#include <string>
#include <vector>

// The sub-entries of the add-ons entry.
enum TToolBarSubFilter { tbAll = 1, tbInternetExplorer = 2, tbChrome = 3, tbFireFox = 4, tbEdge = 5, tbBadRating = 6 };

// Whether a record belongs to the chosen sub-entry (anything else counts as all).
bool ToolBars_PassesSubFilter(const TTreeData_ToolBar& d, int subFilter);
// The display name, description or company contains the upper-cased search text.
bool ToolBars_MatchesSearch(const TTreeData_ToolBar& d, const std::wstring& upperSearch);
// The row's title: name, version, the registry view of an Internet Explorer item or a
// machine-wide registration, the machine-wide mark, the switched-off mark.
std::wstring ToolBars_Title(const TTreeData_ToolBar& d);
// The browser icon of a record in the page's 32-pixel list (0 IE, 1 Firefox, 2 Chrome, 3 Edge).
int ToolBars_BrowserIcon(const TTreeData_ToolBar& d);

class TToolBarsView {
public:
    explicit TToolBarsView(TToolBars& engine) : engine_(engine) {}

    // Binds the tree: records as node data with check boxes, header clicks, comparison and
    // the painter below.
    void Create(zq::ui::TVirtualDrawTree& Tree);
    // Shows the inventory's records sorted by the header's column; `Clear` before the
    // inventory reads anew.
    void Fill();
    void Clear();
    zq::ui::TVirtualDrawTree& Tree() const { return binding_->Tree(); }

    zq::ui::TSortOrder DefaultEvent_HeaderClick(zq::ui::TSortOrder current, int column);
    static int DefaultEvent_CompareNodes(const TTreeData_ToolBar& a, const TTreeData_ToolBar& b, int column) {
        return Compare_ToolBars(a, b, column);
    }
    void DefaultEvent_DrawNode(const zq::ui::TVTPaintInfo& pi, const TTreeData_ToolBar& d);

    // Tree selection into the records.
    void TakeSelection();
    std::vector<TTreeData_ToolBar*> SelectedRecords() const;
    int CheckedCount() const;

    // Owned by the page: the three star images, the four browser icons.
    const zq::ui::TPngImageList* ImageList_Sterne = nullptr;
    const zq::ui::TPngImageList* ImageList_Browsers = nullptr;

private:
    HFONT RowFont(HDC dc);

    TToolBars& engine_;
    std::unique_ptr<zq::ui::TreeBinding<TTreeData_ToolBar>> binding_;
    zq::unique_hgdiobj font_;
};
