// How the internet cleaner's traces look in the page's list: the binding of the engine's
// records (check marks and visibility live in the records), the header click, comparison
// and drawing that the engine's tree members name, the extension icons and the browser
// icons. The engine itself (nogui_IC.h) knows no window.
#pragma once

#include "TreeBinding.h"
#include "nogui_IC.h"
#include "ui_bitmap32.h"
#include "ui_imagelist.h"

#include <memory>
#include <string>
#include <vector>

// The list's columns.
enum TIC_Column { icColName = 0, icColLocation = 1, icColSize = 2 };

class TInternetCleanerView {
public:
    explicit TInternetCleanerView(TInternetCleaner& ic) : ic_(ic) {}
    ~TInternetCleanerView();
    TInternetCleanerView(const TInternetCleanerView&) = delete;
    TInternetCleanerView& operator=(const TInternetCleanerView&) = delete;

    // Takes the tree over: the engine's items as node data with check boxes, header clicks
    // to OnHeaderClick, comparison to OnCompareNodes and drawing to OnDrawNode.
    void AttachTree(zq::ui::TVirtualDrawTree& Tree);
    void Fill();
    // Empties the tree: before the engine clears or removes items.
    void Clear();
    void ApplyVisibility();
    void Resort();

    // The browser icons (index 0 TypedURLs, 1 URL history store, 2 Firefox, 3 Opera,
    // 4 Chrome, 5 Safari, 6 Edge), from the icon strip's cells.
    void FillBrowserIcons(const std::vector<int>& cells);
    // Shell icons by extension for the items of Internet Explorer, Opera and Edge.
    void AssignExtensionIcons();

    void CheckVisible(bool checked);
    void CheckSelected(bool checked);
    std::vector<TTreeData_IC*> SelectedRecords() const;
    struct TCounts {
        uint32_t Visible = 0, CheckedVisible = 0, Checked = 0;
        uint64_t CheckedVisibleBytes = 0, CheckedBytes = 0;
    };
    TCounts Counts() const;

    zq::ui::TSortOrder OnHeaderClick(zq::ui::TSortOrder current, int column);
    static int OnCompareNodes(const TTreeData_IC& a, const TTreeData_IC& b, int column);
    void OnDrawNode(const zq::ui::TVTPaintInfo& pi, const TTreeData_IC& d);

private:
    TInternetCleaner& ic_;
    std::unique_ptr<zq::ui::TreeBinding<TTreeData_IC>> binding_;
    zq::unique_himagelist extensionIcons_;
    zq::ui::TPngImageList browserIcons_{16, 16};
};
