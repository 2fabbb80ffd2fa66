// How the service records look in a tree and in the page's texts: the binding of the
// records to the list with header click, comparison and painter, the filter and search,
// the start-type texts and pictures, and the rating advice. The engines (nogui_Services.h,
// nogui_ServiceRatings.h) know no window.
#pragma once

#include "TreeBinding.h"
#include "nogui_ServiceRatings.h"
#include "nogui_Services.h"
#include "ui_bitmap32.h"
#include "win_handles.h"

#include <memory>
#include <string>
#include <vector>

// The start type's caption (MESSAGE_SM_AUTOSTART_*), "Unbekannt" for boot and system starts.
std::wstring Dienst_StartTypeText(int32_t autostart);
// The icon-strip cell of a start type's 32-pixel picture (0, 2, 3, 4, 99).
int Dienst_StartTypeCell(int32_t autostart);
// The average with two decimals and the user's decimal separator.
std::wstring Dienst_AverageText(float average);
// The status panel's advice (HTML): the verdict on the service and, when it has votes,
// their number and average.
std::wstring Dienst_AdviceHtml(const TTreeData_Dienst& d);

class TServicesView {
public:
    explicit TServicesView(TServicesEngine& engine) : engine_(engine) {}

    // Binds the tree: records as node data, header clicks, comparison and drawing.
    void Create(zq::ui::TVirtualDrawTree& Tree);
    // Shows the engine's records, sorted by the header's column (selection stays).
    void Fill();
    // Empties the tree (before the engine reads its records anew).
    void Clear();
    // Shows the rows that pass the filter (0..5) and contain the search text.
    void ApplyFilter(int filter, const std::wstring& search);
    // The first selected record that is shown; null when none.
    TTreeData_Dienst* Selected() const;
    // Selects and focuses the record's row.
    void Select(const TTreeData_Dienst* d);
    zq::ui::PVirtualNode NodeOf(const TTreeData_Dienst* d) const;
    int VisibleCount() const;
    zq::ui::TVirtualDrawTree& Tree() const { return binding_->Tree(); }

    zq::ui::TSortOrder DefaultEvent_HeaderClick(zq::ui::TSortOrder current, int column);
    static int DefaultEvent_CompareNodes(const TTreeData_Dienst& a, const TTreeData_Dienst& b, int column) {
        return Compare_Dienst(a, b, column);
    }
    // Name, start type, "Ja" when running, and the rating: the flag and "Benötigter Dienst"
    // for a protected service, else five stars once it has votes. Bold: rated useless.
    void DefaultEvent_DrawNode(const zq::ui::TVTPaintInfo& pi, const TTreeData_Dienst& d);

    // The 16-pixel stars (empty, half, full) and the protected services' flag.
    zq::ui::TPngImageList ImageList_Sterne{16, 16};
    zq::ui::Bitmap32 Image_WindowsFahne;

private:
    HFONT BoldFont(HDC dc);

    TServicesEngine& engine_;
    std::unique_ptr<zq::ui::TreeBinding<TTreeData_Dienst>> binding_;
    zq::unique_hgdiobj boldFont_;
};
