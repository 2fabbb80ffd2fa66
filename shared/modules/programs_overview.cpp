// The slot the uninstall area fills for the start page.
#include "programs_overview.h"

TProgramsOverviewMaker& Module_ProgramsOverview() {
    static TProgramsOverviewMaker maker;
    return maker;
}
