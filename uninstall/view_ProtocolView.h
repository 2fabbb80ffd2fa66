// The log viewer's tree side: shows the reader's records in a virtual tree and gives the
// texts a row draws, the live state of a file included.
#pragma once

#include "nogui_UninstallManager_ProtocolView.h"

#include <memory>
#include <string>

namespace zq::ui {
class TVirtualDrawTree;
struct TVirtualNode;
}

// A reader whose information line writes sizes as every list of the program does.
std::unique_ptr<TProtocolView> ProtocolView_NewReader();

// Clears the tree and shows the reader's records in it, each node pointing at its record.
// The tree must be cleared before the reader forgets its records (Clear, Fill).
void ProtocolView_FillTree(zq::ui::TVirtualDrawTree& tree, const TProtocolView& reader);
// The reader's node that a tree node shows; null for another tree's node.
const TProtocolView::Node* ProtocolView_NodeOf(const zq::ui::TVirtualDrawTree& tree, zq::ui::TVirtualNode* node);
const TTreeData_ProtocolView* ProtocolView_RecordOf(const zq::ui::TVirtualDrawTree& tree, zq::ui::TVirtualNode* node);

// The text of column 0 (top-level root names in their long form) and column 1.
std::wstring ProtocolView_NodeText(const zq::ui::TVirtualDrawTree& tree, zq::ui::TVirtualNode* node);
std::wstring ProtocolView_StateText(const TTreeData_ProtocolView& record);

// "(existiert nicht)", or the last-write time ("c" form, local) and the size text; unknown
// for a file that is not on a local fixed drive (never looked at).
std::wstring ProtocolView_FileState(const std::wstring& path);
