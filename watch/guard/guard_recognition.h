// How the guard tells a setup program from any other new process: file-name patterns, the
// parent process and the version texts of the file. No window and no driver, so the rules
// can be checked on their own with any lists and any process names.
#pragma once

#include "nogui_GuardOptions.h"

#include <windows.h>

#include <functional>
#include <string>

// "\Device\HarddiskVolume1\dir\x.exe" -> "C:\dir\x.exe" through the device names of the
// drive letters; "\??\" and "\\?\" prefixes are dropped. A path on no known drive comes
// back unchanged.
std::wstring Guard_DevicePathToDosPath(const std::wstring& path);
// Full image path (DOS form) of a running process; empty when it cannot be read.
std::wstring Guard_ProcessImageName(DWORD processId);

// What the rules read besides the path: the lists and flags, and three look-ups that
// default to the system's own (tests put their own in).
struct TSetupRecognition {
    TGuardOptions Options = GuardOptions;
    std::function<std::wstring(DWORD)> ProcessImageName = Guard_ProcessImageName;
    std::function<std::wstring(const std::wstring&)> ToDosPath = Guard_DevicePathToDosPath;
    std::function<bool(const std::wstring&, const std::wstring&, std::wstring&)> VersionText;
    TSetupRecognition();
};

// True when the new process is a setup that the logger should record. Every text is
// compared in upper case; list entries are "*"/"?" patterns over the whole file name.
// A path holding a quote character is never a setup: it could not be handed to the
// logger inside its quotes, and no file system allows one in a name.
bool IsSetupProcess(const TSetupRecognition& recognition, DWORD processId, DWORD parentId,
                    const std::wstring& imagePath);
