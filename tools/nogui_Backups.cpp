// The store of registry backups. Everything restored comes from files in the backups
// folder that a program running as administrator hands to "reg import" and copies over
// other files: a description or .reg file that is malformed, or names places outside what
// a backup may restore, is refused before anything runs.
#include "nogui_Backups.h"

#include "Backup_Registry.h"
#include "UndoScript.h"
#include "ProjectMessages.h"
#include "SprachenHilfe.h"
#include "debug_output.h"
#include "file_security.h"
#include "nogui_Services.h"
#include "reg_script.h"
#include "text_helpers.h"
#include "vurn_INI.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>
#include <cwctype>

namespace {

constexpr wchar_t kRegHeader[] = L"Windows Registry Editor Version 5.00";
// A DateTime this far from now is no date the writer set.
constexpr int kImplausibleDays = 1000;

std::wstring ReplaceFirst(const std::wstring& text, const std::wstring& from, const std::wstring& to) {
    const auto pos = Text_Upper(text).find(Text_Upper(from));
    if (pos == std::wstring::npos) return text;
    return text.substr(0, pos) + to + text.substr(pos + from.size());
}

int CountOrZero(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
    return std::max(0, Ini_ReadInteger(file, section, key));
}

template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// The roots a backup may restore: the classes root and the current configuration are
// views of other keys, which a backup names by their real place.
bool IsAllowedRoot(HKEY root) { return root == HKEY_LOCAL_MACHINE || root == HKEY_CURRENT_USER || root == HKEY_USERS; }

// SHFileOperationW's delete to the recycle bin, silent and without any dialog, for one
// path the shell may act on (no relative parts, no link on the way).
bool RecycleSilently(const std::wstring& path) {
    if (!Path_IsSafeForShell(path) || !Path_IsFreeOfReparsePoints(path)) return false;
    std::wstring from = path;
    from.append(2, L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    return ::SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted &&
           ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Copies the saved file over the target through a new file beside it, so that the target
// is either the old file or the whole copy, never a half-written one. The targets lie in
// profiles that others may write: the target's folder is walked from the drive's root and
// held (ConfinedFolder), the copy is written and moved into place through its handle, and
// the replace takes the name's place (a link of that name is replaced, never followed).
bool CopyReplacing(const std::wstring& source, const std::wstring& target) {
    std::wstring folderPath, name;
    if (!Path_SplitLocal(target, folderPath, name)) return false;
    std::vector<BYTE> bytes;
    if (!File_ReadAllBytes(source, bytes)) return false;
    const auto folder = ConfinedFolder::FromDriveRoot(folderPath);
    if (!folder) {
        DebugLine(L"*** ERROR: backup file copy not restored, its folder cannot be held: " + target);
        return false;
    }
    zq::unique_file temp;
    for (int attempt = 0; attempt < 16 && !temp; ++attempt) {
        wchar_t unique[16] = {};
        std::swprintf(unique, 16, L"%X",
                      static_cast<unsigned>((::GetTickCount() ^ (::GetCurrentProcessId() << 12)) + attempt * 0x9E37u));
        temp = folder->NewFile(std::wstring(L"zqb") + unique + L".tmp", GENERIC_WRITE | DELETE, 0);
        if (!temp && ::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    if (!temp) return false;
    DWORD written = 0;
    const bool complete = (bytes.empty() || (::WriteFile(temp.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                                         &written, nullptr) &&
                                             written == bytes.size())) &&
                          ::FlushFileBuffers(temp.get());
    if (!complete) {
        File_DeleteOpen(temp.get());
        return false;
    }
    // A read-only target would refuse the replace.
    if (const zq::unique_file old = folder->ExistingFile(name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        FILE_BASIC_INFO basic{};
        if (::GetFileInformationByHandleEx(old.get(), FileBasicInfo, &basic, sizeof(basic)) &&
            (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
            FILE_BASIC_INFO plain{};
            plain.FileAttributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
            if (plain.FileAttributes == 0) plain.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            ::SetFileInformationByHandle(old.get(), FileBasicInfo, &plain, sizeof(plain));
        }
    }
    if (!folder->MoveInto(temp.get(), name, true)) {
        DebugLine(L"*** ERROR: backup file copy not restored to " + target + L": " + Os_LastErrorText());
        File_DeleteOpen(temp.get());
        return false;
    }
    return true;
}

// A [Files] target the restore may write: a full local or network path without relative
// parts, wildcards or device forms, reached through no link.
bool IsSafeRestoreTarget(const std::wstring& target) {
    return Path_IsSafeForShell(target) && Path_IsFreeOfReparsePoints(target);
}

// A backup of services' start types: the service manager's own, or an automatic one of services.
bool IsServicesBackup(const TTreeData_Backup& d) {
    return Text_Upper(d.Modul) == L"SM" || Text_Upper(d.Action) == L"AUTO_SERVICES";
}

// The import put the start values back into the registry, but the service control manager
// keeps using the start types it holds (and writes them back over the imported values): they
// take effect only through the manager. Taken from the script that was imported.
bool RestoreServiceStartTypes(const std::wstring& importedScript) {
    return Services_RestoreStartTypes(Services_StartValuesInBackup(importedScript));
}

bool IsHexText(const std::wstring& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswxdigit(c) != 0; });
}

// A file name that only an interrupted write of a backup leaves behind.
bool IsLeftoverName(const std::wstring& name) {
    const std::wstring upper = Text_Upper(name);
    const auto endsWith = [&](const std::wstring& tail) {
        return upper.size() > tail.size() && upper.compare(upper.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(L".NEW")) {
        // "<backup>.REG.<hex>.NEW" or "<backup>.INI.<hex>.NEW"
        const std::wstring stem = upper.substr(0, upper.size() - 4);
        const auto dot = stem.rfind(L'.');
        if (dot == std::wstring::npos || !IsHexText(stem.substr(dot + 1))) return false;
        const std::wstring file = stem.substr(0, dot);
        return file.size() > 4 && (file.ends_with(L".REG") || file.ends_with(L".INI"));
    }
    if (endsWith(L".TMP") && (upper.starts_with(L"ZQR") || upper.starts_with(L"ZQB")))
        return IsHexText(upper.substr(3, upper.size() - 7));
    return false;
}

} // namespace

// ---------------------------------------------------------------- free functions

int Compare_Backups(const TTreeData_Backup& a, const TTreeData_Backup& b, int column) {
    switch (column) {
    case colModul: return Sign(Text_Upper(a.Modul), Text_Upper(b.Modul));
    case colDisplay: return Sign(Text_Upper(a.Display), Text_Upper(b.Display));
    case colSize: return Sign(a.size, b.size);
    case colUser: return Sign(Text_Upper(a.User), Text_Upper(b.User));
    case colDateTime: return Sign(a.DateTime, b.DateTime);
    default: return 0;
    }
}

int Backup_DaysSince(TDateTime dateTime, TDateTime now) {
    const double days = std::fabs(now - dateTime);
    if (!std::isfinite(days) || days > 1e9) return 0;
    return static_cast<int>(days);
}

std::wstring Backup_SizeText(int64_t size) { return std::to_wstring(std::max<int64_t>(1, size / 1024)) + L" KB"; }

std::wstring Backup_DateText(TDateTime dateTime) {
    SYSTEMTIME st{};
    if (dateTime == 0 || !DateTime_ToSystemTime(dateTime, st)) return {};
    wchar_t date[128] = {}, time[128] = {};
    if (!::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 128)) return {};
    if (!::GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, 128)) return date;
    return std::wstring(date) + L" " + time;
}

std::wstring Backup_ActionText(const TTreeData_Backup& d, bool painter) {
    std::wstring action = Text_Upper(d.Action);
    if (Text_Upper(d.Modul) == L"AS" && action.empty()) action = L"AS_CHANGED";
    struct Row {
        const wchar_t* Action;
        const std::wstring* Message;
        bool WithDisplay;
    };
    const Row rows[] = {
        {L"AUTO_SERVICES", &MESSAGE_BACKUPACTION_AUTO_SERVICES, true},
        {L"AUTO_TWEAKS", &MESSAGE_BACKUPACTION_AUTO_TWEAKS, true},
        {L"UNINSTALL_DELETED", &MESSAGE_BACKUPACTION_UNINSTALL_DELETED, true},
        {L"FA_CHANGED", &MESSAGE_BACKUPACTION_FA_CHANGED, true},
        {L"CM_CHANGED", &MESSAGE_BACKUPACTION_CM_CHANGED, true},
        {L"AS_CHANGED", &MESSAGE_BACKUPACTION_AS_CHANGED, false},
        {L"AS_DEFAULT", &MESSAGE_BACKUPACTION_AS_DEFAULT, false},
        {L"AS_SECURE", &MESSAGE_BACKUPACTION_AS_SECURE, false},
        {L"IT_RESET", &MESSAGE_BACKUPACTION_IT_RESET, false},
        {L"IT_MANUELL", &MESSAGE_BACKUPACTION_IT_MANUELL, false},
        {L"IT_AUTO", &MESSAGE_BACKUPACTION_IT_AUTO, true},
        {L"TW_RESET", &MESSAGE_BACKUPACTION_TW_RESET, false},
        {L"TW_CHANGED", &MESSAGE_BACKUPACTION_TW_CHANGED, false},
        {L"SM_CHANGED", &MESSAGE_BACKUPACTION_SM_CHANGED, false},
        {L"ST_CHANGED", &MESSAGE_BACKUPACTION_ST_CHANGED, false},
        {L"RC_DELETED", &MESSAGE_BACKUPACTION_RC_DELETED, true},
        {L"TA_CHANGED", &MESSAGE_BACKUPACTION_TA_CHANGED, false},
    };
    if (action == L"AUTO") return painter ? MESSAGE_BACKUPACTION_AUTO : d.Display;
    for (const Row& r : rows)
        if (action == r.Action) {
            // The deleted entries' count reads in the singular for one.
            const std::wstring& text = r.Message == &MESSAGE_BACKUPACTION_RC_DELETED && d.Display == L"1"
                                           ? Msg_ForCount(1, *r.Message, MESSAGE_BACKUPACTION_RC_DELETED_ONE)
                                           : *r.Message;
            return r.WithDisplay ? ReplaceFirst(text, L"%1", d.Display) : text;
        }
    return d.Display;
}

bool Backup_IsPlainFileKey(const std::wstring& key) {
    if (key.empty() || key.find_first_of(L"\\/:") != std::wstring::npos) return false;
    if (key.find(L"..") != std::wstring::npos) return false;
    // Names the system reads as something else: trailing dots or blanks, wildcards, streams.
    if (key.back() == L'.' || key.back() == L' ' || key.find_first_of(L"*?\"<>|") != std::wstring::npos) return false;
    return std::none_of(key.begin(), key.end(), [](wchar_t c) { return c < 32; });
}

TBackupRegReading Backup_ReadRegFile(const std::vector<unsigned char>& bytes) {
    TBackupRegReading r;
    const auto refused = [&r](std::wstring why) {
        r.Refusal = std::move(why);
        return r;
    };
    // UTF-16LE only: what the writer produces and what reg.exe reads without guessing.
    if (bytes.size() < 2 || bytes.size() % 2 != 0 || bytes[0] != 0xFF || bytes[1] != 0xFE)
        return refused(L"not UTF-16 text with its byte-order mark");
    const std::wstring_view text(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    const std::wstring_view header = kRegHeader;
    if (text.substr(0, header.size()) != header || text.substr(header.size(), 2) != L"\r\n")
        return refused(L"no registry editor header");
    // Every block ends with its line end: a file that stops inside a line was cut short.
    if (text.size() < 2 || text.substr(text.size() - 2) != L"\r\n") return refused(L"its last line was cut");
    if (RegScript_HasLoneSurrogate(text)) return refused(L"a lone surrogate");
    const UndoScriptReading reading = UndoScript_Read(text);
    if (!reading.Sound())
        return refused(L"line " + std::to_wstring(reading.FaultLine) + L" not understood: " + reading.FaultText);
    for (const UndoScriptBlock& block : reading.Blocks)
        if (!IsAllowedRoot(block.Root))
            return refused(L"a key outside the users' and the machine's keys: " + RegScript_VisibleName(block.KeyLine));
    const std::optional<std::wstring> script = UndoScript_Text(UndoScript_Operations(reading, false));
    if (!script) return refused(L"a name that cannot be written again");
    r.Importable = true;
    r.Script = *script;
    r.KeyLines = reading.Blocks.size();
    r.ValueLines = reading.Values.size();
    return r;
}

bool Backup_RegFileIsImportable(const std::vector<unsigned char>& bytes) { return Backup_ReadRegFile(bytes).Importable; }

// ---------------------------------------------------------------- places

TBackups::Places TBackups::Places::Product() {
    return {App_System().ProgramFolder + L"\\Backups", App_System().SystemFolder};
}

// ---------------------------------------------------------------- reading

void TBackups::Remove_Leftovers() const {
    std::vector<std::wstring> files;
    Folder_FindFiles(places_.BackupsFolder, L"*", files);
    for (const std::wstring& file : files) {
        if (!IsLeftoverName(Path_FileNameOf(file))) continue;
        // A write still under way holds its file open without sharing: the deletion fails then.
        if (!::DeleteFileW(file.c_str())) DebugLine(L"Backups: leftover not removed: " + file);
    }
}

void TBackups::Read_Backups(WorkContext& work) {
    Items.clear();
    std::vector<std::wstring> files;
    Folder_FindFiles(places_.BackupsFolder, L"*.ini", files);
    const TDateTime now = DateTime_Now();
    for (const std::wstring& ini : files) {
        if (!work.Step()) break;
        TTreeData_Backup d;
        d.FullPath_Inifile = ini;
        d.FullPath_regfile = FileInBackups(ini, L".reg");
        // A run killed before its last flush left its newest blocks beside the file.
        Backup_CompleteInterrupted(d.FullPath_regfile);
        d.Modul = Ini_ReadString(ini, L"Backup", L"Modul");
        d.Action = Ini_ReadString(ini, L"Backup", L"Action");
        d.Display = Ini_ReadString(ini, L"Backup", L"Display");
        d.User = Ini_ReadString(ini, L"Backup", L"User");
        d.size = File_GetSize(d.FullPath_regfile) + File_GetSize(ini);
        for (const SavedCopy& copy : SavedCopies(ini))
            if (File_Exists(copy.Path)) d.size += File_GetSize(copy.Path);
        d.DateTime = Backup_ReadDateTime(ini);
        if (Backup_DaysSince(d.DateTime, now) >= kImplausibleDays || d.DateTime == 0) {
            if (const TDateTime created = File_GetCreationTime(ini); created != 0) d.DateTime = created;
        }
        Items.push_back(std::move(d));
    }
    Sort();
}

void TBackups::Sort() {
    if (SortColumn < 0) return;
    const int column = SortColumn;
    if (SortDescending)
        std::stable_sort(Items.begin(), Items.end(),
                         [column](const auto& a, const auto& b) { return Compare_Backups(a, b, column) > 0; });
    else
        std::stable_sort(Items.begin(), Items.end(),
                         [column](const auto& a, const auto& b) { return Compare_Backups(a, b, column) < 0; });
}

void TBackups::Get_Details(const TTreeData_Backup& data, int& SavedKeys, int& SavedValues, int& FileCount) const {
    SavedKeys = CountOrZero(data.FullPath_Inifile, L"Backup", L"SavedKeys");
    SavedValues = CountOrZero(data.FullPath_Inifile, L"Backup", L"SavedValues");
    FileCount = CountOrZero(data.FullPath_Inifile, L"Files", L"FileCount");
}

size_t TBackups::FileEntryCount(const std::wstring& inifile) const {
    if (Ini_ReadInteger(inifile, L"Files", L"FileCount") <= 0) return 0;
    const std::vector<std::wstring> lines = Ini_ReadSectionValues(inifile, L"Files");
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::wstring& line) {
        return Text_Upper(line.substr(0, line.find(L'='))) != L"FILECOUNT";
    }));
}

std::wstring TBackups::FileInBackups(const std::wstring& inifile, const std::wstring& extension) const {
    std::wstring name = Path_FileNameOf(inifile);
    if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos) name.resize(dot);
    return places_.BackupsFolder + L"\\" + name + extension;
}

std::vector<TBackups::SavedCopy> TBackups::SavedCopies(const std::wstring& inifile) const {
    std::vector<SavedCopy> copies;
    if (Ini_ReadInteger(inifile, L"Files", L"FileCount") <= 0) return copies;
    for (const std::wstring& line : Ini_ReadSectionValues(inifile, L"Files")) {
        const auto eq = line.find(L'=');
        const std::wstring key = line.substr(0, eq);
        if (Text_Upper(key) == L"FILECOUNT") continue;
        // The copy lies beside the description file: a key that leads elsewhere names a
        // file this backup does not own.
        if (!Backup_IsPlainFileKey(key)) {
            DebugLine(L"*** ERROR: backup file entry refused: " + key + L" in " + inifile);
            continue;
        }
        copies.push_back({key, FileInBackups(inifile, L"." + key)});
    }
    return copies;
}

void TBackups::ExtraFiles_Get_Filenames_in_BackupDir(const std::wstring& inifile,
                                                      std::vector<std::wstring>& FileNames) const {
    FileNames.clear();
    for (const SavedCopy& copy : SavedCopies(inifile)) FileNames.push_back(copy.Path);
}

// ---------------------------------------------------------------- selection

std::vector<const TTreeData_Backup*> TBackups::Selected() const {
    std::vector<const TTreeData_Backup*> out;
    for (const auto& d : Items)
        if (d.Selected) out.push_back(&d);
    return out;
}

int TBackups::SelectedCount() const {
    return static_cast<int>(std::count_if(Items.begin(), Items.end(), [](const auto& d) { return d.Selected; }));
}

int TBackups::Get_Days_since_Backup(const TTreeData_Backup& data) const {
    return Backup_DaysSince(data.DateTime, DateTime_Now());
}

int TBackups::Get_OldCount(int DayCount) const {
    return static_cast<int>(std::count_if(Items.begin(), Items.end(),
                                          [&](const auto& d) { return Get_Days_since_Backup(d) > DayCount; }));
}

int TBackups::Select_OldBackups(int DayCount) {
    int count = 0;
    for (auto& d : Items) {
        d.Selected = Get_Days_since_Backup(d) > DayCount;
        if (d.Selected) ++count;
    }
    return count;
}

bool TBackups::created_by_different_User() const {
    const auto selected = Selected();
    if (selected.empty()) return false;
    return Text_Upper(selected.front()->User) != Text_Upper(Backup_GetUserName());
}

// ---------------------------------------------------------------- deleting

bool TBackups::RemoveFile(const std::wstring& path) const {
    return FLAG_USE_RECYCLEBIN ? RecycleSilently(path) : File_Delete(path);
}

void TBackups::Delete_Selected_Backups(WorkContext& work) {
    // The files to go, taken first: the work pumps messages, and whatever runs meanwhile
    // may read the records anew.
    std::vector<std::wstring> inifiles, regfiles;
    for (const TTreeData_Backup* d : Selected()) {
        inifiles.push_back(places_.BackupsFolder + L"\\" + Path_FileNameOf(d->FullPath_Inifile));
        regfiles.push_back(FileInBackups(d->FullPath_Inifile, L".reg"));
    }
    for (size_t i = 0; i < inifiles.size(); ++i) {
        if (!work.Step()) break;
        Stats_AddToCounter(L"Backups_Deleted", 1);
        if (File_Exists(inifiles[i]))
            for (const SavedCopy& copy : SavedCopies(inifiles[i]))
                if (File_Exists(copy.Path)) RemoveFile(copy.Path);
        if (File_Exists(regfiles[i])) RemoveFile(regfiles[i]);
        if (File_Exists(inifiles[i])) RemoveFile(inifiles[i]);
    }
}

// ---------------------------------------------------------------- restoring

void TBackups::RegistryMissing(const std::wstring& inifile, TBackupRestoreGap::TReason reason) {
    TBackupRestoreGap gap;
    gap.Part = TBackupRestoreGap::TPart::Registry;
    gap.Reason = reason;
    gap.SavedKeys = CountOrZero(inifile, L"Backup", L"SavedKeys");
    gap.SavedValues = CountOrZero(inifile, L"Backup", L"SavedValues");
    missing_.push_back(gap);
}

void TBackups::FileMissing(const std::wstring& target, TBackupRestoreGap::TReason reason) {
    TBackupRestoreGap gap;
    gap.Part = TBackupRestoreGap::TPart::SavedFile;
    gap.Reason = reason;
    gap.Target = target;
    missing_.push_back(gap);
}

bool TBackups::RestoreFiles(const std::wstring& inifile, WorkContext& work, int& copied) {
    copied = 0;
    const std::vector<SavedCopy> copies = SavedCopies(inifile);
    for (const SavedCopy& copy : copies) {
        work.Step();
        const std::wstring target = Ini_ReadString(inifile, L"Files", copy.Key);
        if (!File_Exists(copy.Path)) {
            DebugLine(L"*** ERROR: saved copy of a backup missing: " + copy.Path);
            FileMissing(target, TBackupRestoreGap::TReason::Missing);
            continue;
        }
        if (!IsSafeRestoreTarget(target)) {
            DebugLine(L"*** ERROR: backup file target refused: " + target);
            FileMissing(target, TBackupRestoreGap::TReason::TargetRefused);
            continue;
        }
        if (CopyReplacing(copy.Path, target)) {
            ++copied;
        } else {
            DebugLine(L"*** ERROR: saved copy of a backup not copied: " + copy.Path + L" to " + target);
            FileMissing(target, TBackupRestoreGap::TReason::NotCopied);
        }
    }
    // A refused entry is a part of the backup that did not come back either.
    const size_t entries = FileEntryCount(inifile);
    if (entries > copies.size()) {
        TBackupRestoreGap gap;
        gap.Part = TBackupRestoreGap::TPart::UnnamedFiles;
        gap.Count = entries - copies.size();
        missing_.push_back(gap);
    }
    return copied == static_cast<int>(copies.size()) && copies.size() == entries;
}

bool TBackups::ImportRegFile(const std::wstring& inifile, const std::wstring& regfile, std::wstring& importedScript) {
    // The file is read once; what is imported is a script written from that reading alone,
    // so that reg.exe never reads a line the check did not.
    std::vector<BYTE> bytes;
    if (!File_ReadAllBytes(regfile, bytes)) {
        DebugLine(L"*** ERROR: backup not imported, it cannot be read: " + regfile);
        RegistryMissing(inifile, TBackupRestoreGap::TReason::NotImported);
        return false;
    }
    const TBackupRegReading reading = Backup_ReadRegFile(bytes);
    if (!reading.Importable) {
        DebugLine(L"*** ERROR: backup not imported, " + reading.Refusal + L": " + regfile);
        RegistryMissing(inifile, TBackupRestoreGap::TReason::Damaged);
        return false;
    }
    // A file cut at a line end reads as a sound one: it is told by what the description
    // says was saved. Each saved key or value gave one key line at least; and blocks only
    // ever come in front of the earlier ones, so the file is never shorter than its
    // description last found it (descriptions of earlier versions do not say).
    const int savedKeys = CountOrZero(inifile, L"Backup", L"SavedKeys");
    const int savedValues = CountOrZero(inifile, L"Backup", L"SavedValues");
    const size_t saved = static_cast<size_t>(savedKeys) + static_cast<size_t>(savedValues);
    std::wstring cut;
    if (reading.KeyLines < saved) {
        cut = std::to_wstring(savedKeys) + L" key(s) and " + std::to_wstring(savedValues) +
              L" value(s) were saved, the file holds " + std::to_wstring(reading.KeyLines) + L" key line(s)";
    }
    int64_t recordedBytes = 0;
    if (Text_ToInt64(Ini_ReadString(inifile, L"Backup", BACKUP_REGFILE_BYTES_KEY), recordedBytes) &&
        static_cast<int64_t>(bytes.size()) < recordedBytes) {
        cut = L"the file has " + std::to_wstring(bytes.size()) + L" of the " + std::to_wstring(recordedBytes) +
              L" bytes it had when it was written";
    }
    if (!cut.empty()) {
        DebugLine(L"*** ERROR: backup not imported, " + cut + L": it was cut: " + regfile);
        RegistryMissing(inifile, TBackupRestoreGap::TReason::Cut);
        return false;
    }
    const std::wstring script = Backup_WriteImportCopy(places_.BackupsFolder, reading.Script);
    if (script.empty()) {
        DebugLine(L"*** ERROR: backup not imported, the script to import cannot be written: " + regfile);
        RegistryMissing(inifile, TBackupRestoreGap::TReason::NotImported);
        return false;
    }
    // The native reg.exe from the native System folder, so that a 32-bit build restores
    // the 64-bit registry the backup was taken from.
    const std::wstring command = L"\"" + places_.SystemFolder + L"\\reg.exe\" import \"" + script + L"\"";
    int64_t exitCode;
    {
        ScopedFsRedirectionOff nativeSystemFolder;
        exitCode = Proc_RunAndWait(command, places_.BackupsFolder, SW_HIDE);
    }
    ::DeleteFileW(script.c_str());
    if (exitCode != 0) {
        DebugLine(L"*** ERROR: reg import of a backup failed, exit code " + std::to_wstring(exitCode));
        RegistryMissing(inifile, TBackupRestoreGap::TReason::NotImported);
        return false;
    }
    importedScript = reading.Script;
    return true;
}

bool TBackups::Restore_Selected(WorkContext& work) {
    missing_.clear();
    const auto selected = Selected();
    if (selected.empty()) return false;
    const TTreeData_Backup d = *selected.front();
    // Named from the description's own name, in the backups folder.
    const std::wstring ini = places_.BackupsFolder + L"\\" + Path_FileNameOf(d.FullPath_Inifile);
    const std::wstring regfile = FileInBackups(ini, L".reg");
    // Success means every part came back: the page deletes a restored backup on request,
    // and a part that failed (a file copy on a full disk) would lose its only copy.
    int copied = 0;
    const bool filesBack = RestoreFiles(ini, work, copied);
    if (!Backup_CompleteInterrupted(regfile)) {  // a run still writing it
        RegistryMissing(ini, TBackupRestoreGap::TReason::StillWritten);
        return false;
    }
    if (!File_Exists(regfile)) {
        if (CountOrZero(ini, L"Backup", L"SavedKeys") + CountOrZero(ini, L"Backup", L"SavedValues") > 0) {
            DebugLine(L"*** ERROR: backup's registry part missing: " + regfile);
            RegistryMissing(ini, TBackupRestoreGap::TReason::Missing);
            return false;
        }
        if (copied == 0 && missing_.empty()) {
            TBackupRestoreGap nothing;
            nothing.Part = TBackupRestoreGap::TPart::Nothing;
            missing_.push_back(nothing);
        }
        return filesBack && copied > 0;
    }
    std::wstring imported;
    if (!ImportRegFile(ini, regfile, imported)) return false;
    if (IsServicesBackup(d) && !RestoreServiceStartTypes(imported)) {
        TBackupRestoreGap gap;
        gap.Part = TBackupRestoreGap::TPart::ServiceStartTypes;
        missing_.push_back(gap);
        return false;
    }
    const std::wstring modul = Text_Upper(d.Modul);
    if (modul == L"TW") {
        // The restored settings reach running programs through the system-wide change.
        UINT caretWidth = 1;
        if (::SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &caretWidth, 0))
            ::SystemParametersInfoW(SPI_SETCARETWIDTH, 0, reinterpret_cast<void*>(static_cast<UINT_PTR>(caretWidth)),
                                    SPIF_SENDCHANGE | SPIF_UPDATEINIFILE);
    }
    if (modul == L"FA" || modul == L"TW") ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return filesBack;
}
