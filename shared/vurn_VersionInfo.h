// One text entry (FileDescription, CompanyName, FileVersion...) from the version resource
// of an executable or library. Keeps no state, so any thread may call it.
#pragma once

#include <string>

// Value is always written: the trimmed entry of the block's first translation, or empty.
// True exactly when Value is not empty. Only the first translation entry is tried.
bool File_GetVersionInfoString(const std::wstring& FileName, const std::wstring& Key, std::wstring& Value);
