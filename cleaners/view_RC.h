// How the registry cleaner's findings look in the page's tree: the binding of the engine's
// records (check marks and visibility live in the records), the two-line drawing that the
// engine's tree member names, and the icons of the kinds of problem. The engine itself
// (nogui_RC.h) knows no window.
#pragma once

#include "TreeBinding.h"
#include "nogui_RC.h"
#include "ui_bitmap32.h"

#include <memory>
#include <vector>

class TRegistryCleanerView {
public:
    explicit TRegistryCleanerView(TRegistryCleaner& rc);
    ~TRegistryCleanerView();
    TRegistryCleanerView(const TRegistryCleanerView&) = delete;
    TRegistryCleanerView& operator=(const TRegistryCleanerView&) = delete;

    // Takes the tree over: the engine's findings as node data with check boxes, drawn by
    // Findings_DrawNode.
    void AttachTree(zq::ui::TVirtualDrawTree& Tree);
    // Shows the engine's findings in their order, hidden rows as their Visible flags say.
    void Fill();
    // Empties the tree: before the engine clears or removes findings.
    void Clear();
    void ApplyVisibility();

    void CheckVisible(bool checked);
    void CheckSelected(bool checked);
    std::vector<TTreeData_RC_Finding*> SelectedRecords() const;
    struct TCounts {
        uint32_t Visible = 0, CheckedVisible = 0, Checked = 0;
    };
    TCounts Counts() const;

    // Column 0: the kind's icon, the description and its second line in grey.
    void Findings_DrawNode(const zq::ui::TVTPaintInfo& pi, const TTreeData_RC_Finding& d);

    // The icons of the descriptions (index 0 to 24), 32 x 32.
    zq::ui::TPngImageList PngImageList_RC32{32, 32};

    zq::ui::TVirtualDrawTree& Tree() const { return binding_->Tree(); }
    bool Attached() const { return binding_ != nullptr; }

private:
    TRegistryCleaner& rc_;
    std::unique_ptr<zq::ui::TreeBinding<TTreeData_RC_Finding>> binding_;
};
