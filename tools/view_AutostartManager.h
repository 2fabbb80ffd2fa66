// How the autostart engine's entries look in a tree: the binding of the records to the
// tree (check box = active), header click, comparison and the painter with the program's
// icon, the bold unneeded entries and the rating stars; and the texts the autostart page
// shows of one entry. The engine itself (nogui_AutostartManager.h) knows no window.
#pragma once

#include "TreeBinding.h"
#include "nogui_AutostartManager.h"
#include "win_handles.h"

#include <commctrl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// The name as the list shows it: " (32Bit)" after entries of the 32-bit keys.
std::wstring AutoStart_DisplayText(const TTreeData_AutoStart& data);
// Where the entry lives: root name + "\" + key, or the shortcut's folder.
std::wstring AutoStart_LocationText(const TTreeData_AutoStart& data);
// The details text (HTML): state, command, location and, when known, the company.
std::wstring AutoStart_DescriptionHtml(const AutoStartNode& node);
// The community's verdict and the advice that follows from it (HTML).
std::wstring AutoStart_RatingHtml(const AutoStartNode& node);

class TAutoStartManagerView {
public:
    explicit TAutoStartManagerView(TAutoStartManager& st) : st_(st) {}
    ~TAutoStartManagerView();
    TAutoStartManagerView(const TAutoStartManagerView&) = delete;
    TAutoStartManagerView& operator=(const TAutoStartManagerView&) = delete;

    // Binds the tree: records as node data with check boxes, header clicks to
    // DefaultEvent_HeaderClick, comparison to DefaultEvent_CompareNodes and drawing to
    // DefaultEvent_DrawNode; sorted by the engine's column and direction.
    void Create(zq::ui::TVirtualDrawTree& Tree);

    // Shows the engine's records in its order (the selection stays on the same records).
    void Fill();
    // Empties the tree (before the engine reads its records anew).
    void Clear();
    zq::ui::TVirtualDrawTree& Tree() const { return binding_->Tree(); }
    AutoStartNode* RecordOf(zq::ui::PVirtualNode n) const { return binding_ ? binding_->RecordOf(n) : nullptr; }
    zq::ui::PVirtualNode NodeOf(const AutoStartNode* record) const;
    std::vector<AutoStartNode*> SelectedNodes() const;
    AutoStartNode* FirstSelected() const;

    // The header rule of the engine; it keeps the order for its next read.
    zq::ui::TSortOrder DefaultEvent_HeaderClick(zq::ui::TSortOrder current, int column);
    static int DefaultEvent_CompareNodes(const AutoStartNode& a, const AutoStartNode& b, int column) {
        return TAutoStartManager::CompareNodes(a.Data, b.Data, column);
    }
    void DefaultEvent_DrawNode(const zq::ui::TVTPaintInfo& pi, const AutoStartNode& node);

    // The program's small shell icon (shared by all its rows; null when the shell has none).
    HICON SmallIconOf(const std::wstring& fullPath);
    // The program's large shell icon for the details (owned by the view; null when none).
    HICON LargeIconOf(const std::wstring& fullPath);

    // The page's star images: 0 empty, 1 half, 2 full.
    HIMAGELIST ImageList_Sterne = nullptr;
    COLORREF Color_Font_on_Tree = RGB(32, 32, 32);

private:
    HFONT BoldFont(HDC dc);
    HICON ShellIcon(const std::wstring& fullPath, bool large);

    TAutoStartManager& st_;
    std::unique_ptr<zq::ui::TreeBinding<AutoStartNode>> binding_;
    std::map<std::wstring, zq::unique_hicon> smallIcons_;
    std::map<std::wstring, zq::unique_hicon> largeIcons_;
    zq::unique_hgdiobj boldFont_;
};
