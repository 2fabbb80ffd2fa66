// The logger's evaluation of one finished recording: it finds the processes of the raw
// recording tree that created a program's Uninstall entry, joins the raw logs and undo
// files of each such process's sub-tree and writes one installation log pair per sub-tree
// (format and merging: InstallationLog.h). No window; every folder and key it reads or
// writes is a field.
#pragma once

#include "watch_paths.h"
#include "watchlist.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class WorkContext;

// The result of one evaluation, for the finishing notice.
struct Final_LogFile_Information {
    std::wstring LogFile;      // the installation log written (".txt")
    std::wstring DisplayName;  // the program's display name when exactly one was found
    uint64_t TotalBytes = 0;   // summed size of the files this recording listed
    uint64_t FileCount = 0;    // files added plus files replaced at reboot
    uint64_t RegistryCount = 0;
    uint32_t Tookms = 0;  // from the root's StartTime to the writing of the log
    uint32_t InstallEntriesCreated = 0;
    // The recording's folder when a file of it could not be read whole: the recording was
    // kept as it is and no log was made of it.
    std::wstring UnreadableRecording;
};

// ---- Undo files ----------------------------------------------------------------------
// Every block of an undo file may carry the line UNDO_SEQUENCE_PREFIX + a decimal number
// directly before its key line. The numbers come from one counter of the logger process
// (UndoReg_NextSequence), so blocks that different processes of a setup wrote into their
// own undo files can be put back into the order in which they were saved. Registry editors
// and reg.exe read the line as a comment.
inline constexpr wchar_t UNDO_SEQUENCE_PREFIX[] = L";ZQ7Log-Seq=";
inline constexpr wchar_t UNDO_HEADER_LINE[] = L"Windows Registry Editor Version 5.00";

// Rising across the whole logger run and across runs (seeded from the system clock).
uint64_t UndoReg_NextSequence();
// The sequence line with its line end.
std::wstring UndoReg_SequenceLine(uint64_t sequence);

// One block, pointing into the undo text it was read from.
struct UndoBlock {
    uint64_t Sequence = 0;
    bool HasSequence = false;
    std::wstring_view KeyLine;  // "[...]" as written
    std::wstring_view Body;     // its value lines and their continuation lines, as written
    std::wstring_view FirstLine() const { return Body.substr(0, std::min(Body.find_first_of(L"\r\n"), Body.size())); }
};

// The blocks of an undo text in file order; they point into the text, which must outlive
// them. A block that a reader could not apply as it was meant is dropped and counted in
// badBlocks: a key line without its closing bracket or root, a line that is neither a
// value nor the continuation of one, a value cut after a continuation mark, value lines
// before the first key.
std::vector<UndoBlock> UndoReg_ParseBlocks(std::wstring_view text, size_t* badBlocks = nullptr);
// Blocks of several undo files joined newest first: numbered blocks by their number; a
// block without one keeps its place after the nearest numbered block above it in its file
// (at the end when there is none, in the order of the files). The result is a complete
// undo text with its header line and without the sequence lines.
std::wstring UndoReg_JoinNewestFirst(const std::vector<const std::vector<UndoBlock>*>& files);
// The blocks of that text in its order, and the text itself in pieces (header, key lines,
// bodies, line ends), for a writer that takes it piece by piece.
std::vector<const UndoBlock*> UndoReg_NewestFirst(const std::vector<const std::vector<UndoBlock>*>& files);
void UndoReg_TextPieces(const std::vector<const UndoBlock*>& blocks, const std::function<void(std::wstring_view)>& put);


// Today's local date as eight digits (year, month, day); empty when the year has not four.
std::wstring TodayStamp();

// ---- The evaluation ------------------------------------------------------------------
class TRawLogEvaluation {
public:
    // Empty: the data folder's "logs_raw" and "logs" (g_Folders) at the time of each call.
    std::wstring RawLogsFolder;
    std::wstring LogsFolder;
    // Where "Logger_DebugMode" is read (1 keeps the raw recording).
    HKEY SettingsRoot = HKEY_LOCAL_MACHINE;
    std::wstring SettingsKey;  // empty: the product key
    // A reboot is pending: the recording is evaluated again after it and must stay.
    bool RebootPending = false;
    // Time the driver gets to close the raw logs after the recording was stopped.
    DWORD SettleMs = 250;
    // The number of a "log_PID" name (0 to 9998); empty: a random number.
    std::function<unsigned()> RandomNumber;

    // Evaluates the recording of one root (an original setup process). A recording in
    // which no process created an Uninstall entry gives no log. When the work is stopped, a
    // file of the recording cannot be read whole (the result names the recording then) or
    // a log cannot be written, the raw recording is kept for Clear_RAW_Log.
    Final_LogFile_Information RawLogFile_Auswerten(const WATCHLIST_ENTRY& root, WorkContext& work);

    // Deletes the raw-log folder of the root evaluated last, unless the evaluation did not
    // finish, a log could not be written, a reboot is pending or Logger_DebugMode is 1.
    void Clear_RAW_Log();
    // The same for one recording folder that will never be evaluated (an aborted
    // recording): deleted unless a reboot is pending or Logger_DebugMode is 1.
    void Clear_RAW_Log(const std::wstring& folder);

    // What the last evaluation left for Clear_RAW_Log.
    const std::wstring& LastEvaluatedFolder() const { return lastFolder_; }
    bool LastEvaluationComplete() const { return lastComplete_; }
    // The logs the last evaluation wrote (or merged into), in order.
    const std::vector<std::wstring>& LastLogFiles() const { return lastLogs_; }
    // What the last evaluation left out because another user wrote it: a recording takes a
    // process folder ("...\" at its end), raw log, undo file or journal only when it belongs
    // to the recording's owner (the owner of its top folder, which must be this logger's
    // user) or an administrative account, as its handle says when it is read. A top folder
    // of another user is named here alone, and nothing of it is read or deleted.
    const std::vector<std::wstring>& LastLeftOut() const { return lastLeftOut_; }
    // The files of the last evaluation's recording that could not be read whole (a folder
    // "...\" at its end that could not be listed): a raw log that is not all the driver's
    // lines, an undo file with a line not understood or in no encoding it is written in, a
    // journal not folded, a file that could not be read at all.
    const std::vector<std::wstring>& LastUnreadable() const { return lastUnreadable_; }

private:
    struct RawFolder;
    struct Recording;
    std::wstring RawRoot() const;
    bool KeepRawRecordings() const;
    static void DeleteRawFolder(const std::wstring& folder);
    std::wstring LogsRoot() const;
    bool ScanTree(Recording& rec, size_t node, WorkContext& work);
    void LeaveOut(const std::wstring& item);
    bool FolderHasUninstallEntry(const RawFolder& folder) const;
    void JoinGroup(const Recording& rec, size_t node, std::vector<size_t>& members) const;
    bool RawLogFile_Finalize(const WATCHLIST_ENTRY& root, const Recording& rec, const std::vector<size_t>& members,
                             const TDosDevices& devices, Final_LogFile_Information& info, WorkContext& work);
    std::wstring ChooseBaseName(const std::vector<std::wstring>& keys, const std::vector<std::wstring>& names,
                                uint32_t pid) const;

    std::wstring lastFolder_;
    bool lastComplete_ = false;
    std::vector<std::wstring> lastLogs_;
    std::vector<std::wstring> lastLeftOut_;
    std::vector<std::wstring> lastUnreadable_;
};
