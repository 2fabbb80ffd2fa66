// Command lines and icon references from the registry (uninstall strings, Run values,
// file-association commands, DefaultIcon values) turned into file paths that can be
// tested for existence: environment variables expanded, quotes, switches and the
// RUNDLL launcher removed, bare program names looked up in the system folders and PATH.
#pragma once

#include "vurn_REG.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Expands %NAME% references; false (text unchanged) when the system cannot.
bool Env_ExpandInPlace(std::wstring& text);
// The variable's value, expanded when asked; false with an empty value when the variable
// does not exist (an existing empty variable gives true).
bool Env_GetVariable(const std::wstring& name, std::wstring& value, bool expand);

// The folders of a PATH value in their order: ";;" read as ";", parts trimmed and
// unquoted, trailing "\" removed, empty parts dropped.
std::vector<std::wstring> Env_SplitPathList(const std::wstring& pathValue);
// The folders of the current PATH (expanded), read now.
std::vector<std::wstring> Env_ReadPathFolders();
// The folders of PATH as they were at the first call; fixed for the program's lifetime.
const std::vector<std::wstring>& Env_PathFolders();

// The first existing file of: System folder, Windows folder, on 64-bit Windows the native
// System folder (redirection off); then each of the folders, on 64-bit Windows first with
// redirection off, then on. Empty when none exists.
std::wstring Path_FindBareName(const std::wstring& name, const std::vector<std::wstring>& pathFolders);
// The same with the PATH folders.
std::wstring Path_FindBareName(const std::wstring& name);

// The folders a bare program name of a registered command is taken from: the System folder
// of the registry view the command was read from (on 64-bit Windows the native one, or the
// 32-bit one for the 32-bit view, each followed by the other), then the Windows folder. Only
// administrators write there; the current folder and PATH, which users may write, are not
// among them.
std::vector<std::wstring> Path_SystemFoldersOf(RegView view);
// The first of the folders that holds a file of that name (full path); empty when none.
std::wstring Path_FindInFolders(const std::wstring& name, const std::vector<std::wstring>& folders);

// Looks a bare name (one without ":\") up; empty when not found.
using BareNameResolver = std::function<std::wstring(const std::wstring& name)>;

// The program file named by a command line; empty for an empty command line. A bare
// name is looked up (Path_FindBareName) and returned unchanged when not found.
std::wstring Path_ExeFromCommandLine(const std::wstring& commandLine);
std::wstring Path_ExeFromCommandLine(const std::wstring& commandLine, const BareNameResolver& resolve);

// The path with every short (8.3) name expanded; empty when it does not exist.
std::wstring Path_LongForm(const std::wstring& path);

// The program or library named by a command line, with a RUNDLL launcher (bare, with a
// path or in quotes) removed.
std::wstring Path_FileFromRundllCommandLine(const std::wstring& commandLine);
std::wstring Path_FileFromRundllCommandLine(const std::wstring& commandLine, const BareNameResolver& resolve);

// Splits "file,index" (the file may stand in quotes); index 0 when there is none,
// -1 when the text after the last "," is no number.
void Path_SplitIconLocation(const std::wstring& iconLocation, std::wstring& file, int32_t& index);
