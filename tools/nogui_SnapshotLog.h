// The installation log made from two snapshots: the added objects of their comparison
// without the changes Windows makes by itself, the Uninstall entries among them, and the
// log with its registry-undo file in the logs folder, which the programs list joins and
// the removal by log applies like a recorded one. No window: the wizard shows the steps.
#pragma once

#include "InstallationLog.h"
#include "nogui_Snapshots.h"

#include <cstdint>
#include <string>
#include <vector>

class WorkContext;

// Whether the log and its undo file can hold the item as it is: a file path, key or value
// name with a line break or another control character (a user's own hive or folders may
// hold one) would make lines of its own there, and the undo file is imported with
// administrator rights; a key or value name with a lone surrogate would make the undo file
// read as damaged; a value the snapshot recorded as left out (a "\" in its name, or a
// name the code page changed) would be read as another value. An item that cannot be held
// is left out of every section.
bool SnapshotLog_CanWrite(const CompareNode& n);
// Why the item is left out of the log (None when the log holds it).
TLeftOutReason SnapshotLog_LeftOutReason(const CompareNode& n);
// The checked items that the log leaves out, in order.
std::vector<CompareNode> SnapshotLog_LeftOut(const std::vector<CompareNode>& items);
// The item's path as the wizard lists it, its control characters shown.
std::wstring SnapshotLog_VisiblePath(const CompareNode& n);

// Whether an added object is one Windows changes by itself (crypto keys, caches, shell
// bags, user assist, control sets other than the current one) or lies in the data folder.
bool SnapshotLog_IsNoise(const CompareNode& n, const std::wstring& upperDataFolder);

// The Uninstall keys among the registry items the log can hold (full path with the HKEY
// root name, upper case): the key of each value below the Uninstall key
// ("...\Microsoft\Windows\CurrentVersion\Uninstall\" and an entry), in the order
// found, without duplicates.
std::vector<std::wstring> SnapshotLog_UninstallKeys(const std::vector<CompareNode>& items);

// An Uninstall key with its DisplayName as the registry holds it now (empty when it has none).
struct TSnapshotLogEntry {
    std::wstring Key;
    std::wstring DisplayName;
};
std::vector<TSnapshotLogEntry> SnapshotLog_Entries(const std::vector<std::wstring>& uninstallKeys);

// A registry item split into its key (with the HKEY root name) and value name; a path
// ending in "\" names the key's default value (empty name).
void SnapshotLog_SplitItem(const std::wstring& path, std::wstring& key, std::wstring& valueName);
// Whether the item is a registry item ("HKEY_" at its start) rather than a file.
bool SnapshotLog_IsRegistryItem(const CompareNode& n);

// The services of the checked items: the key below CurrentControlSet\Services in its
// written case, sorted without regard to case, no duplicates, without the system's own.
std::vector<std::wstring> SnapshotLog_Services(const std::vector<CompareNode>& items);

// The log of the checked items it can hold: [Info] of the snapshot conversion, the display names, all
// Uninstall keys (checked or not), services, registry items, files.
InstallationLog SnapshotLog_Build(const std::vector<CompareNode>& items, const std::vector<std::wstring>& uninstallKeys,
                                  const std::vector<std::wstring>& displayNames);
// The undo script: deletes every checked registry value the log holds again (reg_script.h).
std::wstring SnapshotLog_UndoText(const std::vector<CompareNode>& items);

// Writes the log under a name no other log has (InstallLog_SnapshotBaseName) and, when
// it holds registry items, its undo file as UTF-16LE with a byte-order mark. False when a
// file could not be written; nothing is then left behind. logPath gets the log's path.
bool SnapshotLog_Write(const std::wstring& logsFolder, const std::vector<CompareNode>& items,
                       const std::vector<std::wstring>& uninstallKeys, const std::vector<std::wstring>& displayNames,
                       std::wstring& logPath);
