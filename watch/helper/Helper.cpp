// Helper.exe: no window; performs the switch of its first argument and ends.
#include "helper_actions.h"

#include "vurn_apptools2.h"


int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return Helper_Run(Proc_CommandLineArguments()); }
