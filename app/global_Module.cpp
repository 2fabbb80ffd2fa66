// The module catalogue's one table of page classes.
#include "global_Module.h"

TModuleClassTable& Module_Pages() {
    // Built on first use: pages register from their units' static objects, in whatever
    // order the program's units are initialised.
    static TModuleClassTable table;
    return table;
}

TDialogClassTable& Module_Dialogs() {
    static TDialogClassTable table;
    return table;
}
