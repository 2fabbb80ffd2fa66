// Debugger output of every program.
#include "debug_output.h"

#include <windows.h>

void DebugLine(const std::wstring& text) { ::OutputDebugStringW(text.c_str()); }
