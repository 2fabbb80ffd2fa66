// The start page's programs, offered to it through the catalogue.
#include "view_ProgramsOverview.h"

#include "VirtualDrawTree.h"
#include "global_Module.h"
#include "nogui_apps.h"

TUninstallProgramsOverview::TUninstallProgramsOverview(TModuleHost& host, zq::ui::TVirtualDrawTree& hiddenTree,
                                                       const TLook& look)
    : host_(host), tree_(hiddenTree) {
    // Backup errors of this inventory show as a system-modal error box.
    Manager.ShowBackupError = UninstallManager_ShowBackupErrorBox;
    AddOnPlaces = TToolBars::Places::Product();
    // The add-ons' ratings are read from the data folder under the host's program folder.
    AddOnPlaces.DataFolder = host_.Places().ProgramFolder + L"\\data";
    view_.Status_ImageList = look.Status;
    view_.ImageList_Sterne = look.Stars;
    view_.DefaultIcon = look.DefaultIcon;
    // Only a normal tree is attached, so the view never fills an updates tree; AttachTrees also
    // fills the tree from whatever the inventory holds now.
    view_.AttachTrees(&tree_, nullptr);
}

void TUninstallProgramsOverview::Read(WorkContext& work) {
    Manager.FLAG_FIND_SYSTEMCOMPONENTS_OTHER = false;
    Manager.FLAG_FIND_SYSTEMCOMPONENTS_MS = false;
    // Set before every read, whatever the page's settings hold, so the overview's counts follow
    // these flags alone.
    Manager.FLAG_DO_NOT_USE_DB = true;
    // Newest first: the read sorts by the lists' column, and the tree is filled once.
    Manager.Sort_by_Date();
    // The view empties the tree, reads the inventory and fills the tree inside one tree update.
    view_.Read(work);
}

void TUninstallProgramsOverview::Clear() {
    // The tree first: its nodes point at the list's nodes (see Uninstall), so emptying the list
    // first would leave them pointing at freed records.
    tree_.Clear();
    Manager.Tree_Normal.Clear();
}

int TUninstallProgramsOverview::ProgramCount() const { return static_cast<int>(tree_.RootNodeCount()); }

int TUninstallProgramsOverview::CountAddOns() {
    // A fresh inventory each call, so nothing from an earlier count stays.
    TToolBars addOns;
    addOns.Where = AddOnPlaces;
    // A short read of keys and small files: no handler runs in between.
    WorkContext work = WorkContext::Unattended();
    addOns.Search_all(work);
    return static_cast<int>(addOns.Items.size());
}

int TUninstallProgramsOverview::CountStoreApps(WorkContext& work) {
    // Names only: no manifest details and no folder sizes.
    TApps apps;
    apps.Places.ProgramFolder = host_.Places().ProgramFolder;
    apps.FLAG_DONT_CALCULATE_SIZE = true;
    apps.FLAG_ONLY_APPCOUNT = true;
    apps.Search(false, true, false, work);
    return static_cast<int>(apps.Items.size());
}

TProgramsOverview::TProgram TUninstallProgramsOverview::Program(std::size_t index) const {
    // at() throws for an index past the list; DrawIcon and Uninstall check the index instead.
    const TTreeData_Uninstall& d = Manager.Tree_Normal.Nodes.at(index)->Data;
    return {d.DisplayName, d.InstallDate, !d.Protokollfile.empty()};
}

void TUninstallProgramsOverview::DrawIcon(HDC dc, COLORREF fill, std::size_t index, int x, int y) const {
    if (index < Manager.Tree_Normal.Count()) view_.Helper_DrawIcon(dc, fill, Manager.Tree_Normal.Nodes[index]->Data, x, y);
}

bool TUninstallProgramsOverview::Uninstall(WorkContext& work, std::size_t index) {
    if (index >= Manager.Tree_Normal.Count()) return false;
    const UninstallNode* shown = Manager.Tree_Normal.Nodes[index].get();
    tree_.ClearSelection();
    zq::ui::PVirtualNode found = nullptr;
    // Looks for the tree node whose data points at the list's node, walking the whole tree.
    for (zq::ui::PVirtualNode n = tree_.GetFirst(); n && !found; n = tree_.GetNext(n))
        if (*tree_.GetNodeData<UninstallNode*>(n) == shown) found = n;
    if (!found) return false;
    // Only that row is selected, since the host's run works from the tree's selection together
    // with the list and record passed.
    tree_.SetSelected(found, true);
    return host_.StartUninstallRun(work, Manager.Tree_Normal, &shown->Data);
}

// The start page shows the programs through the catalogue.
const bool programsOverviewOffered = [] {
    // Runs during static initialisation and stores the factory in the catalogue's slot. The start
    // page then builds the overview without naming this class.
    Module_ProgramsOverview() = [](TModuleHost& host, zq::ui::TVirtualDrawTree& hiddenTree,
                                   const TProgramsOverview::TLook& look) -> std::unique_ptr<TProgramsOverview> {
        return std::make_unique<TUninstallProgramsOverview>(host, hiddenTree, look);
    };
    return true;
}();
