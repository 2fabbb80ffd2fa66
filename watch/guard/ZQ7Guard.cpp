// ZQ7Guard: watches for setups from the notification area and starts the logger for them.
#include "GuardMain.h"

#include "vurn_apptools2.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return Guard_Main(Proc_CommandLineArguments()); }
