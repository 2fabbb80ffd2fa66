// ZQ7Log: records one installation and turns it into an installation log.
#include "LoggerMain.h"

#include "vurn_apptools2.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return Logger_Main(Proc_CommandLineArguments()); }
