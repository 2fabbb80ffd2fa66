// How the store-app engine's records look in a tree (binding, header click, comparison,
// the painter with tile, logo, publisher, date, size and stars), and the engine as the
// uninstall run drives it. The engine (nogui_apps.h) knows no window.
#pragma once

#include "Form_ZQ7_DoUninstall.h"
#include "TreeBinding.h"
#include "nogui_apps.h"
#include "ui_bitmap32.h"
#include "win_handles.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The logo file to draw: the named file, else its ".scale-100.png" or ".scale-200.png"
// form (the file's own ".png" extension replaced, any case), else empty.
std::wstring Apps_LogoFileToDraw(const std::wstring& logoFileName);

// The checked apps as the uninstall run takes them (all of them, the wizard keeps the
// checked ones), and the selected one.
std::vector<TUninstallOtherEntry> Apps_RunEntries(const TApps& apps);

class TAppsView {
public:
    explicit TAppsView(TApps& apps) : apps_(apps) {}

    // Binds the tree: records as node data with check boxes, header clicks, comparison
    // and drawing.
    void Create(zq::ui::TVirtualDrawTree& Tree);
    void Fill();
    void Clear();
    zq::ui::TVirtualDrawTree& Tree() const { return binding_->Tree(); }
    zq::ui::TreeBinding<TTreeData_Apps>& Binding() const { return *binding_; }
    // The first selected record, or null.
    TTreeData_Apps* FirstSelected() const;

    zq::ui::TSortOrder DefaultEvent_HeaderClick(zq::ui::TSortOrder current, int column);
    static int DefaultEvent_CompareNodes(const TTreeData_Apps& a, const TTreeData_Apps& b, int column) {
        return Compare_Apps(a, b, column);
    }
    void DefaultEvent_DrawNode(const zq::ui::TVTPaintInfo& pi, const TTreeData_Apps& d);

    // Owned by the page: the three stars (empty, half, full) and the picture of an app
    // without a usable logo.
    const zq::ui::TPngImageList* ImageList_Sterne = nullptr;
    const zq::ui::Bitmap32* Picture_DefaultAppImage = nullptr;

private:
    const zq::ui::Bitmap32* Logo(const std::wstring& logoFileName);
    HFONT Font(HDC dc);

    TApps& apps_;
    std::unique_ptr<zq::ui::TreeBinding<TTreeData_Apps>> binding_;
    // Logos loaded once per file name (an empty picture when none could be loaded).
    std::map<std::wstring, zq::ui::Bitmap32> logos_;
    zq::unique_hgdiobj font_;
};

// The engine behind the uninstall run's apps branch.
class TAppsRunEngine : public TUninstallAppsEngine {
public:
    explicit TAppsRunEngine(TApps& apps) : apps_(apps) {}
    bool UninstallThis(const std::wstring& fullPackageName, const std::wstring& packageFolder,
                       TUninstallCounters& counters, WorkContext& work) override;

private:
    TApps& apps_;
};
