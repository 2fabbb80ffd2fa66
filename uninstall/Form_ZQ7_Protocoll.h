// The log viewer: one installation log as a tree of information lines, logged files and
// logged registry values, each with its current state on this computer.
#pragma once

#include <windows.h>

#include <string>

// Fills the viewer from the log and shows it modally over the owner.
void ProtocolView_Show(HWND owner, const std::wstring& logPath);
