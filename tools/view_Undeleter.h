// How the undeleter's records look in a tree: the binding of the records to the tree
// with its header click, comparison and painter (shell icon by extension, size text,
// condition with its mark), and the page's path filter. The engine (nogui_Undeleter.h)
// knows no window.
#pragma once

#include "TreeBinding.h"
#include "nogui_Undeleter.h"
#include "win_handles.h"

#include <map>
#include <memory>
#include <string>

// The condition's text (MESSAGE_UNDELETER_CONDITION_*).
std::wstring Undelete_ConditionText(int condition);
// Whether a row is shown under the filter: always for an empty filter, else when the
// upper-cased path holds the upper-cased filter text.
bool Undelete_FilterShows(const std::wstring& fullPath, const std::wstring& filter);
// The selected size as the page's counter shows it: GB from 1048576000 bytes, MB from
// 1048576, else KB with one decimal, with the user's thousands separators.
std::wstring Undelete_SelectedSizeText(uint64_t bytes);

class TUndeleterView {
public:
    explicit TUndeleterView(TUndeleter& undeleter) : undeleter_(undeleter) {}
    ~TUndeleterView();
    TUndeleterView(const TUndeleterView&) = delete;
    TUndeleterView& operator=(const TUndeleterView&) = delete;

    // Binds the tree: records as node data with check boxes, header clicks to
    // DefaultEvent_HeaderClick, comparison to DefaultEvent_CompareNodes, drawing to
    // DefaultEvent_DrawNode.
    void Create(zq::ui::TVirtualDrawTree& Tree);

    // Shows the engine's records in its order, the filter applied; a record that is not
    // restorable has no check box and shows its reason in the status column.
    void Fill();
    // Empties the tree (before the engine searches or removes records).
    void Clear();
    // Shows the rows whose path holds the text; the number shown.
    int ApplyFilter(const std::wstring& filter);
    const std::wstring& Filter() const { return filter_; }
    int VisibleRows() const;
    // The records of the selected rows, in row order.
    std::vector<UndeleteNode*> SelectedRecords() const;
    zq::ui::TVirtualDrawTree& Tree() const { return binding_->Tree(); }

    zq::ui::TSortOrder DefaultEvent_HeaderClick(zq::ui::TSortOrder current, int column);
    static int DefaultEvent_CompareNodes(const UndeleteNode& a, const UndeleteNode& b, int column) {
        return Compare_UndeleteNodes(a, b, column);
    }
    void DefaultEvent_DrawNode(const zq::ui::TVTPaintInfo& pi, const UndeleteNode& d);

    // No shell icons before the paths (faster on long lists).
    bool DontShowIcon = false;

private:
    HICON IconOf(const std::wstring& extension);

    TUndeleter& undeleter_;
    std::unique_ptr<zq::ui::TreeBinding<UndeleteNode>> binding_;
    std::wstring filter_;
    std::map<std::wstring, zq::unique_hicon> icons_;
    // The condition marks: lost, poor, fair, good.
    zq::unique_hgdiobj marks_[4];
};
