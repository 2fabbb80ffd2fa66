// Placeholder until removal by log lands: removes nothing.
#include "nogui_UninstallManager_LogRemoval.h"

TLogRemoval::TLogRemoval() = default;

void TLogRemoval::Run(const TTreeData_Uninstall&, TUninstallCounters&) {}
