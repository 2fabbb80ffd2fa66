// How the internet cleaner's traces look in the page's list: the binding of the engine's
// records (check marks and visibility live in the records), the header click, comparison
// and drawing that the engine's tree members name, the extension icons and the browser
// icons. The engine itself (nogui_IC.h) knows no window.
#pragma once

#include "nogui_IC.h"
#include "ui_bitmap32.h"
#include "ui_imagelist.h"
#include "view_Cleaner.h"

#include <memory>
#include <string>
#include <vector>

// The list's columns.
enum TIC_Column { icColName = 0, icColLocation = 1, icColSize = 2 };

class TInternetCleanerView : public TCleanerRecordList<TTreeData_IC> {
public:
    // An item counts with its low 32 bits of size, as the engine stores it.
    explicit TInternetCleanerView(TInternetCleaner& ic)
        : TCleanerRecordList(ic.Items, [](const TTreeData_IC& r) -> uint64_t { return static_cast<uint32_t>(r.Size); }),
          ic_(ic) {}
    ~TInternetCleanerView() override;

    // Takes the tree over: the engine's items as node data with check boxes, header clicks
    // to OnHeaderClick, comparison to OnCompareNodes and drawing to OnDrawNode.
    void AttachTree(zq::ui::TVirtualDrawTree& Tree);
    void Resort();

    // The browser icons (index 0 TypedURLs, 1 URL history store, 2 Firefox, 3 Opera,
    // 4 Chrome, 5 Safari, 6 Edge), from the icon strip's cells.
    void FillBrowserIcons(const std::vector<int>& cells);
    // Shell icons by extension for the items of Internet Explorer, Opera and Edge.
    void AssignExtensionIcons();

    zq::ui::TSortOrder OnHeaderClick(zq::ui::TSortOrder current, int column);
    static int OnCompareNodes(const TTreeData_IC& a, const TTreeData_IC& b, int column);
    void OnDrawNode(const zq::ui::TVTPaintInfo& pi, const TTreeData_IC& d);

private:
    TInternetCleaner& ic_;
    zq::unique_himagelist extensionIcons_;
    zq::ui::TPngImageList browserIcons_{16, 16};
};
