// Deleting and exporting installation logs for the programs list.
#include "nogui_UninstallLogFiles.h"

#include "InstallationLog.h"
#include "file_security.h"
#include "global.h"
#include "text_helpers.h"
#include "vurn_disk.h"

#include <windows.h>

namespace {

std::wstring without_final_backslashes(std::wstring path) {
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

// Whether the file lies directly in the folder (case does not count).
bool directly_in(const std::wstring& file, const std::wstring& folder) {
    const size_t cut = file.rfind(L'\\');
    if (cut == std::wstring::npos || folder.empty()) return false;
    return Text_Upper(without_final_backslashes(file.substr(0, cut))) == Text_Upper(without_final_backslashes(folder));
}

} // namespace

UninstallLogFilesPlaces UninstallLogFilesPlaces::Default() {
    return {{g_Folders.LogsFolder, g_Folders.OldLogsFolder}};
}

bool UninstallLog_Delete(const std::wstring& log, const UninstallLogFilesPlaces& places) {
    // The page runs as administrator: the path comes from a list record, and the command
    // deletes logs, nothing else.
    bool inLogsFolder = false;
    for (const auto& folder : places.LogsFolders) inLogsFolder = inLogsFolder || directly_in(log, folder);
    if (!inLogsFolder) return false;
    const std::wstring undo = InstallLog_UndoFileOf(log);
    // The logs folders take files from the desktop user: deleted through a walk that holds
    // every folder from the drive's root down.
    if (File_Exists(log)) File_DeleteConfined(log);
    if (undo != log && File_Exists(undo)) File_DeleteConfined(undo);
    return true;
}

bool UninstallLog_ExportFiles(const std::wstring& log, const std::wstring& target) {
    std::wstring text;
    for (const std::wstring& line : InstallLog_ReadSectionStream(log, L"Files_Added")) text += line + L"\r\n";
    const std::string bytes = Text_ToAnsiCodePage(text);
    return File_WriteReplacing(target, bytes.data(), bytes.size());
}

bool UninstallLog_ExportRegistry(const std::wstring& undoFile, const std::wstring& target, UndoScriptReading* refused) {
    // The export is imported by hand elsewhere: a file that this program would not apply
    // itself is not handed on either. It is read once, and what was read is written.
    std::vector<BYTE> bytes;
    if (!File_ReadAllBytes(undoFile, bytes)) return false;
    std::wstring decoded;
    const std::optional<std::wstring_view> text = UndoScript_Decode(bytes.data(), bytes.size(), decoded);
    // Text in no encoding undo files are written in is not understood from its first line on.
    UndoScriptReading reading = text ? UndoScript_Read(*text) : UndoScriptReading{};
    if (!text) reading.FaultLine = 1;
    if (!reading.Sound()) {
        if (refused) *refused = reading.Fault();
        ::SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return File_WriteReplacing(target, bytes.data(), bytes.size());
}
