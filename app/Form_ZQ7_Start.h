// The overview page: counters of programs, logs, updates, add-ons and store apps, the
// guard's state with its two switches, six tiles that open the other main entries and a
// grid of the most recently installed programs, each with its own uninstall button.
#pragma once

#include "HTMLabel.h"
#include "TolvekMouseImage3State.h"
#include "VirtualDrawTree.h"
#include "VurnThreadTimer.h"
#include "global_Module.h"
#include "programs_overview.h"
#include "ui_imagelist.h"
#include "ui_layout.h"
#include "ui_stdctrls.h"
#include "win_handles.h"

#include <commctrl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Rows and columns of program tiles that fit below the "latest installations" heading.
struct TStartTileGrid {
    int Rows = 0;
    int Columns = 0;
    bool operator==(const TStartTileGrid&) const = default;
};
inline constexpr int START_TILE_WIDTH = 180, START_TILE_HEIGHT = 156, START_TILE_GAP = 16;
inline constexpr int START_MAX_TILES = 1000;
TStartTileGrid StartPage_TileGrid(int clientWidth, int clientHeight, int headingLeft, int areaTop);

// The first argument that shows fixed demonstration numbers instead of the counted ones.
bool StartPage_IsFakeArgument(const std::wstring& firstArgument);

class TForm_ZQ7Start : public TModuleForm {
public:
    explicit TForm_ZQ7Start(TModuleHost& host);
    ~TForm_ZQ7Start() override;
    std::wstring ClassName() const override { return L"TForm_ZQ7Start"; }

    bool WantsFullWidth() const override { return true; }
    void GuardStateChanged() override { Refresh_GuardInfos(); }

    void Refresh_GuardInfos();

    // The counting scan the start timer runs once after the page is shown.
    void Scan();
    // Places the counter panels and, when the grid changed, the program tiles.
    void LayoutControls();

    // The programs the page shows, as the uninstall area offers them (none without it):
    // counted and read into the hidden tree.
    std::unique_ptr<TProgramsOverview> Programs;

    // The add-on and store-app counters (tests set fixed ones); by default the programs'
    // overview counts, the store apps those of the console user.
    std::function<int()> CountAddOns;
    std::function<int()> CountStoreApps;
    // The apps panel with its count and the apps tile exist on Windows 8 and later only, as
    // the navigation's store-apps entry does.
    bool ShowAppsPanel = false;
    // The program's first argument ("-FAKE" shows fixed numbers).
    std::wstring FirstArgument;

    // Guard control. The alive query and the close message go to the guard's queue, the
    // autostart value to the Run key; starting it opens the program folder's ZQ7Guard.exe.
    std::function<uint32_t()> QueryGuardAlive;
    std::function<bool()> SendGuardClose;
    std::function<void()> StartGuard;
    unsigned GuardSwitchWaitMs = 250;

    // What the switches show: 1 on, 0 off.
    int GuardOnOff_HelpContext = 0;
    int AutoGuard_HelpContext = 0;

    // One program tile and the record it shows.
    struct TProgramTile {
        zq::ui::TPanel* Panel = nullptr;
        zq::ui::TLabel* Label_Name = nullptr;
        zq::ui::TLabel* Label_Date = nullptr;
        zq::ui::TLabel* Label_Uninstall = nullptr;
        zq::ui::TImage* Image_Logged = nullptr;
    };
    const std::vector<TProgramTile>& ProgramTiles() const { return tiles_; }
    TStartTileGrid LastGrid() const { return lastGrid_; }
    // The uninstall button of tile i.
    void TileUninstallClick(size_t index);
    void GuardOnOffClick();
    void AutoGuardClick();

    // Controls.
    zq::ui::TImage* Image_Rechts = nullptr;
    zq::ui::TLabel* Label_ZQ7_Welcome = nullptr;
    std::array<zq::ui::TPanel*, 6> AdvSmoothPanel_Unten{};   // [1..5]
    std::array<zq::ui::TImage*, 6> Image_Unten{};            // [1..5]
    std::array<zq::ui::TLabel*, 6> Label_Unten{};            // [1..5] the numbers
    std::array<zq::ui::TLabel*, 6> Label_UntenDESC{};        // [1..5]
    std::array<zq::ui::TTolvekMouseImage3State*, 8> TolvekMouseImage3State_Navi{};  // [2..7]
    zq::ui::TPanel* AdvSmoothPanel_Guard = nullptr;
    zq::ui::TImage* Image_Guard = nullptr;
    zq::ui::THTMLabel* HTMLabel_GuardStatus = nullptr;
    zq::ui::TLabel* Label_GuardOnOff = nullptr;
    zq::ui::TLabel* Label_AutoGuard = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_GuardOnOff = nullptr;
    zq::ui::TTolvekMouseImage3State* TolvekMouseImage3State_AutoGuard = nullptr;
    zq::ui::TLabel* Label_LastInstalls = nullptr;
    zq::ui::TImage* Image_LastInstall_Wait = nullptr;
    zq::ui::TImage* Image_DefaultIcon = nullptr;
    zq::ui::TPanel* AdvSmoothPanel_Dummy = nullptr;
    zq::ui::TVirtualDrawTree* VirtualDrawTree_UNINSTALL_ZQ6 = nullptr;
    zq::ui::TVurnThreadTimer* VurnThreadTimer_Start = nullptr;
    zq::ui::TPngImageList PngImageList_Sterne{16, 16};
    zq::ui::TPngImageList PngImageList_Status{16, 16};

protected:
    void BoundsChanged() override;

private:
    void CreateControls();
    void CreateCounterPanels();
    void CreateGuardPanel();
    void CreateEntryTiles();
    void StartTimerTick();
    void FreeTiles();
    void AddRecentProgramTile(size_t index, zq::ui::TGrid& cells);
    void ShowBusy(bool busy);
    void SetNumbers(const std::array<std::wstring, 6>& numbers);

    std::vector<TProgramTile> tiles_;
    TStartTileGrid lastGrid_;
    zq::unique_himagelist starList_;
    zq::unique_himagelist statusList_;
    zq::unique_hicon defaultIcon_;
};
