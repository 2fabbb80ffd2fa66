// The one way every program reports to the debugger: diagnostics go to the debugger
// output only, never to a log file.
#pragma once

#include <string>

void DebugLine(const std::wstring& text);
