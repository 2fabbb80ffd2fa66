// Helpers of the list pages for the virtual tree: stretching chosen columns over the
// free width, counting checked nodes, and checking or unchecking all (or visible, or
// selected) nodes.
#pragma once

#include "VirtualDrawTree.h"

#include <string>
#include <vector>

namespace zq::ui {

void Tree_FitColumnsToWidth(TVirtualDrawTree* Tree, const std::vector<int>& Columns);
void Tree_FitColumnsToClientWidth(TVirtualDrawTree* Tree, const std::vector<int>& Columns);
int Tree_CountChecked(TVirtualDrawTree* Tree);
int Tree_CountCheckedVisible(TVirtualDrawTree* Tree);
void Tree_UncheckAll(TVirtualDrawTree* Tree, bool SelectedOnly);
void Tree_CheckAll(TVirtualDrawTree* Tree, bool SelectedOnly);
void Tree_UncheckVisible(TVirtualDrawTree* Tree, bool SelectedOnly);
void Tree_CheckVisible(TVirtualDrawTree* Tree, bool SelectedOnly);
// One line of a cell's text from `left`, one pixel below the cell top, cut with an
// ellipsis at the cell's right.
void Tree_DrawCellText(HDC dc, const std::wstring& text, const RECT& cell, int left);

} // namespace zq::ui
