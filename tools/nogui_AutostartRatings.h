// The autostart entries and the community's verdict on them: the ratings library's list of
// known autostart programs ("startup.dat") joined to the engine's records by program hash or
// by company and file name, plus the rules the page shows the entries by (filter items,
// search, the file whose properties the shell shows). No window.
#pragma once

#include "nogui_AutostartManager.h"

#include <cstdint>
#include <string>

class WorkContext;

// MD5 of bytes and of a whole file (read with writes denied to others), as 32 lower-case
// hexadecimal digits; empty when the file cannot be read.
std::string Md5_Hex(const void* data, size_t size);
std::string AutoStart_FileMD5(const std::wstring& path);

// The join: clears the rating fields of every entry that is not the product's own, sets
// the program's file name and (for entries without a company) its hash, then rates the
// entries from the database (a missing database rates nothing). Returns the number of
// matches counted. The work context is stepped once per entry.
int AutoStart_JoinRatings(TAutoStartManager& st, const std::wstring& databaseFile, WorkContext& work);

// The page's filter items: 0 all, 1 registry, 2 shortcuts, 3 all users, 4 current user,
// 5 the kind no source produces, 6 unneeded entries.
inline constexpr int AUTOSTART_FILTER_COUNT = 7;
bool AutoStart_PassesFilter(const AutoStartNode& node, int filterIndex);
// The search box: the upper-cased name or description contains the upper-cased text; an
// empty text keeps everything.
bool AutoStart_MatchesSearch(const TTreeData_AutoStart& data, const std::wstring& search);

// The file whose properties the shell shows for a command: the program file cut out of
// the command (a RUNDLL call: its library), preferring a file of that name in the Windows
// or System folder. Empty when the command names no such file.
std::wstring AutoStart_PropertiesTarget(const std::wstring& commandLine, const std::wstring& windowsFolder,
                                        const std::wstring& systemFolder);
