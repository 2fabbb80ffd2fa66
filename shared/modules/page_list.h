// The list a page shows its records in: it fills its panel, and every page's list has the
// same frame, header and column look.
#pragma once

#include "VirtualDrawTree.h"
#include "page_look.h"

#include <windows.h>

#include <optional>
#include <span>

struct ListDesign {
    int RowHeight;
    std::span<const ColumnDesign> Columns;
    // Set: the list keeps this far from its panel's edges; unset: it fills the panel.
    std::optional<RECT> Margins;
    bool MultiSelect = true;
};

template <typename Tree = zq::ui::TVirtualDrawTree>
Tree& MakePageList(zq::ui::Component& owner, zq::ui::WinControl& panel, const wchar_t* name, const ListDesign& design) {
    Tree& tree = zq::ui::MakeControl<Tree>(owner, panel, name, 0, 0, 100, 100, true);
    tree.SetAlign(zq::ui::TAlign::alClient);
    if (design.Margins) {
        tree.AlignWithMargins = true;
        tree.Margins = *design.Margins;
    }
    tree.MultiSelect = design.MultiSelect;
    tree.TabStop = true;
    tree.BorderStyle = zq::ui::WinControl::Border::Single;
    tree.DefaultNodeHeight = design.RowHeight;
    tree.Header.Height = 24;
    for (const ColumnDesign& c : design.Columns) tree.Header.Columns.push_back({c.Caption, c.Width, 10, 0, true});
    return tree;
}
