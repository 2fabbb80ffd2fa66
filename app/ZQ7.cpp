// Quorvane Tidewell 7: the main program.
#include "ZQ7Main.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return ZQ7_Main(); }
