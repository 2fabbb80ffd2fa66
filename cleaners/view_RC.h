// How the registry cleaner's findings look in the page's tree: the binding of the engine's
// records (check marks and visibility live in the records), the two-line drawing that the
// engine's tree member names, and the icons of the kinds of problem. The engine itself
// (nogui_RC.h) knows no window.
#pragma once

#include "nogui_RC.h"
#include "ui_bitmap32.h"
#include "view_Cleaner.h"

#include <memory>
#include <vector>

class TRegistryCleanerView : public TCleanerRecordList<TTreeData_RC_Finding> {
public:
    explicit TRegistryCleanerView(TRegistryCleaner& rc);
    ~TRegistryCleanerView() override;

    // Takes the tree over: the engine's findings as node data with check boxes, drawn by
    // Findings_DrawNode.
    void AttachTree(zq::ui::TVirtualDrawTree& Tree);

    // Column 0: the kind's icon, the description and its second line in grey.
    void Findings_DrawNode(const zq::ui::TVTPaintInfo& pi, const TTreeData_RC_Finding& d);

    // The icons of the descriptions (index 0 to 24), 32 x 32.
    zq::ui::TPngImageList PngImageList_RC32{32, 32};
};
