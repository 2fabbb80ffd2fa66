// The start page's view of the installed programs: the inventory read into the page's
// hidden tree, so that its counts are the programs list's; the add-ons and store apps
// counted by their own inventories; the icons drawn as the programs list draws them; the
// uninstall run through the host.
#pragma once

#include "nogui_Toolbars.h"
#include "nogui_UninstallManager_ZQ5.h"
#include "programs_overview.h"
#include "view_UninstallManager.h"

class TModuleHost;

class TUninstallProgramsOverview : public TProgramsOverview {
public:
    // The tree must outlive the overview.
    TUninstallProgramsOverview(TModuleHost& host, zq::ui::TVirtualDrawTree& hiddenTree, const TLook& look);

    void Read(WorkContext& work) override;
    void Clear() override;
    int ProgramCount() const override;
    int LoggedCount() const override { return Manager.ProtokolliertCount; }
    int UpdateCount() const override { return Manager.Updates; }
    int CountAddOns() override;
    int CountStoreApps(WorkContext& work) override;
    std::size_t Count() const override { return Manager.Tree_Normal.Count(); }
    TProgram Program(std::size_t index) const override;
    void DrawIcon(HDC dc, COLORREF fill, std::size_t index, int x, int y) const override;
    bool Uninstall(WorkContext& work, std::size_t index) override;

    // The inventory (its sources, caches and files) and the add-ons' places: the user's own
    // profiles and keys, the ratings of the host's program folder. Tests point them at
    // scratch keys and folders.
    TUninstallManager Manager{false};
    TToolBars::Places AddOnPlaces;

private:
    TModuleHost& host_;
    zq::ui::TVirtualDrawTree& tree_;
    TUninstallManagerView view_{Manager};
};
