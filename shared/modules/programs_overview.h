// What the start page shows of the installed programs: the counters and the most recently
// installed programs with their icons and their uninstall. The uninstall area makes it
// (its unit fills Module_ProgramsOverview()), so that the start page names no area.
#pragma once

#include "datetime.h"
#include "work_context.h"

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class TModuleHost;
namespace zq::ui {
class TVirtualDrawTree;
}

class TProgramsOverview {
public:
    // The pictures the icons are drawn with; the page owns them.
    struct TLook {
        HIMAGELIST Stars = nullptr;
        HIMAGELIST Status = nullptr;
        HICON DefaultIcon = nullptr;
    };
    // One of the most recently installed programs.
    struct TProgram {
        std::wstring DisplayName;
        TDateTime InstallDate = 0;
        bool Logged = false;  // an installation log belongs to it
    };

    virtual ~TProgramsOverview() = default;

    // Reads the programs, newest first, without system components and without the
    // community's ratings.
    virtual void Read(WorkContext& work) = 0;
    // Forgets what was read (after an uninstall run that went ahead).
    virtual void Clear() = 0;
    virtual int ProgramCount() const = 0;
    virtual int LoggedCount() const = 0;
    virtual int UpdateCount() const = 0;
    // The browser add-ons and the console user's store apps, counted on their own.
    virtual int CountAddOns() = 0;
    virtual int CountStoreApps(WorkContext& work) = 0;

    // The programs read, newest first.
    virtual std::size_t Count() const = 0;
    virtual TProgram Program(std::size_t index) const = 0;
    // Draws program `index`'s icon at (x, y) on the given background.
    virtual void DrawIcon(HDC dc, COLORREF fill, std::size_t index, int x, int y) const = 0;
    // The uninstall run of program `index`; false when it did not go ahead.
    virtual bool Uninstall(WorkContext& work, std::size_t index) = 0;
};

// Makes the overview over the page's hidden tree, which must outlive it.
using TProgramsOverviewMaker = std::function<std::unique_ptr<TProgramsOverview>(
    TModuleHost& host, zq::ui::TVirtualDrawTree& hiddenTree, const TProgramsOverview::TLook& look)>;
// Filled by the uninstall area's unit; empty in a program without it.
TProgramsOverviewMaker& Module_ProgramsOverview();
