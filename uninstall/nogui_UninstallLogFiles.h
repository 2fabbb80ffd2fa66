// The installation-log commands of the programs list that work on the log files
// themselves: deleting a log without an uninstall, and exporting its file list or its
// registry-undo file.
#pragma once

#include "UndoScript.h"

#include <string>
#include <vector>

struct UninstallLogFilesPlaces {
    std::vector<std::wstring> LogsFolders;  // the logs folder, then the old generation's

    static UninstallLogFilesPlaces Default();
};

// Deletes the log and its registry-undo file (".txt" -> ".reg") where they exist. Only a
// log directly in one of the logs folders is deleted: anything else is left and gives false.
bool UninstallLog_Delete(const std::wstring& log, const UninstallLogFilesPlaces& places);
// The log's [Files_Added] lines, each ending in CR LF, written to the target in the ANSI
// code page (replacing it). False, with the system's error set, when it could not be written.
bool UninstallLog_ExportFiles(const std::wstring& log, const std::wstring& target);
// The registry-undo file copied to the target; when the system's copy fails, a plain copy
// of its bytes. False, with the system's error set, when both failed. A file that the one
// reading of undo files refuses (a line not understood) is not exported: false, with the
// reading in *refused (FaultLine 0 when it could not be read).
bool UninstallLog_ExportRegistry(const std::wstring& undoFile, const std::wstring& target,
                                 UndoScriptReading* refused = nullptr);
