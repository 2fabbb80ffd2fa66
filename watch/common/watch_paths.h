// Paths as the driver reports them ("\Device\HarddiskVolume1\dir\file") in the DOS form
// that the logger and the guard work with.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The drive letters' device targets, read once (QueryDosDevice).
class TDosDevices {
public:
    TDosDevices();
    // "\Device\HarddiskVolume3\dir\file" -> "C:\dir\file"; empty when no drive letter
    // stands for the device (network and unmapped volumes). Only a whole device name
    // counts: HarddiskVolume1 never takes HarddiskVolume10.
    std::wstring ToDos(std::wstring_view devicePath) const;

private:
    std::vector<std::pair<wchar_t, std::wstring>> targets_;  // letter, upper-case target
};
std::wstring DevicePathToDosPath(const std::wstring& devicePath);
