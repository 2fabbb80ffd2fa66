// Helper's switches: run once with administrator rights when the product is set up or
// removed, it installs or removes the driver service, the Explorer verbs and the guard's
// autostart, or deletes the user data. All the work is done by the shared units.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

enum class HelperSwitch { None, Uninstall, Install, DeleteAllUserData, RemoveAutorun };

// The first command-line argument, compared in upper case; anything else is None.
HelperSwitch Helper_ParseSwitch(const std::wstring& firstArgument);
// Runs the switch of the arguments (the program's own name not included); the program's
// exit code, 0 in every case.
int Helper_Run(const std::vector<std::wstring>& arguments);

// "sc.exe stop" and "sc.exe delete" of the driver service, the latter followed by the
// removal of the service key; results reach only the debugger.
void DriverStop();
void DriverUninstall();

// Ends running processes whose image file name (without folder) equals the name, ignoring
// case: the first one found, or every one. The count ended; this process is never ended.
size_t Helper_EndProcesses(const std::wstring& imageName, bool every);

// The folders "-DELETEALLUSERDATA" empties and removes, each ending in "\": the data
// folder, the data folder of the older generation and, when it exists, the program
// folder's "SnapShots".
std::vector<std::wstring> Helper_UserDataRoots(const std::wstring& dataFolder, const std::wstring& programFolder);
// Whether a root may be emptied: an absolute path below a drive or share root, ending in
// one of the product's own folder names, and reached without a link on the way.
bool Helper_IsOwnDataRoot(const std::wstring& root);
// Deletes every file below each root that passes the test above, then removes the root
// with its empty sub-folders. The walk never enters a link and never deletes one.
void Helper_DeleteUserData(const std::vector<std::wstring>& roots);

void Helper_Uninstall();
void Helper_Install();
void Helper_DeleteAllUserData();
void Helper_RemoveAutorun();
