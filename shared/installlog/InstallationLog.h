// The installation log pair: an INI-form ".txt" in the ANSI code page (what one
// installation added) and a UTF-16 ".reg" undo file beside it. Writers, readers, the
// undo-file split into [Registry] items, merging, base names and the lookup of the logs
// that belong to an Uninstall entry.
#pragma once

#include "UndoScript.h"
#include "win_handles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "\\*VAL*\\" between the prefixed key and the value name of a [Registry] item.
inline constexpr wchar_t LOG_VALUE_SEPARATOR[] = L"\\\\*VAL*\\\\";
inline constexpr int LOG_PROTOCOL_VERSION = 103;

// One log as its writers fill it. [Info] keys are written only when set, in the fixed order.
struct InstallationLog {
    std::optional<int64_t> ProtocolVersion = LOG_PROTOCOL_VERSION;
    std::optional<int64_t> InstallTookMs;
    std::optional<int64_t> FileCount;
    std::optional<int64_t> FileCountRenameOnReboot;
    std::optional<int64_t> TotalBytes;
    std::optional<int64_t> RegistryValues;
    std::optional<std::wstring> InstallDate;  // yyyymmdd
    std::optional<int64_t> CreatedFromSnapshots;
    std::optional<int64_t> ImportedFromZQ4;

    std::vector<std::wstring> DisplayNames;
    std::vector<std::wstring> UninstallFullKeys;
    std::vector<std::wstring> Services;
    std::vector<std::wstring> Registry;
    std::vector<std::wstring> FilesAdded;
    std::vector<std::wstring> ReplaceFilesOnReboot;
};

// The log text exactly as it is written (UTF-16 here; the file holds it in the ANSI code
// page, or as UTF-16LE with a byte-order mark when a line has no exact ANSI form). Every
// value is one line that cannot open a section: line breaks in display names become
// blanks and a leading "[" a "("; other values with a line break, a NUL or a leading "["
// (after blanks) and blank values are left out.
std::wstring InstallLog_Text(const InstallationLog& log);
// Writes the log through a temporary file that replaces an older one; false on failure.
bool InstallLog_Write(const std::wstring& path, const InstallationLog& log);
// The undo file of a log: the log's last extension replaced by ".reg". The one place that
// names it: every writer, reader and deleter of a log's pair goes by it.
std::wstring InstallLog_UndoFileOf(const std::wstring& logPath);
// The undo file when it exists, else empty.
std::wstring InstallLog_ExistingUndoFileOf(const std::wstring& logPath);

// Section readers of the programs list and log viewer (stream) and of the removal (whole
// file): one reading for both, so that the removal deletes what the list and the viewer
// show. The lines after the first section line of that name, up to its first empty line or
// the next section line, untrimmed; nothing for a missing or damaged log.
std::vector<std::wstring> InstallLog_ReadSectionStream(const std::wstring& logPath, const std::wstring& section);
std::vector<std::wstring> InstallLog_ReadSectionWhole(const std::wstring& logPath, const std::wstring& section);
// How a log is damaged. Every writer ends the log's last line with CR LF, writes each count
// of [Info] as the number of lines of its section, and takes [Registry] from the undo file
// it writes beside the log (before the log), so a log is damaged when:
enum class InstallLogDamage {
    None,
    // its encoding is none the format allows (the ANSI code page, or UTF-8 or UTF-16LE
    // behind their marks): a UTF-16 text without its mark, UTF-16BE, 8-bit text behind a
    // UTF-16 mark, a NUL anywhere, or no text at all;
    Encoding,
    CutShort,           // its last line has no line end (CR, LF or both)
    LineNotUnderstood,  // a line stands before its first section
    // a section holds fewer lines than [Info] counts for it (FileCount, FileCount_RenameOnReboot,
    // RegistryValues; a count the log does not hold is not compared, as in logs of earlier writers);
    CountsDiffer,
    // its undo file, read whole, gives fewer registry items than [Registry] holds lines. A
    // missing undo file is none (the removal skips the registry, as for logs of every
    // version), and one with a line the one reading does not understand is left to the
    // removal, which refuses it and names the line.
    UndoFileShort,
};
struct InstallLogDamageReport {
    InstallLogDamage Damage = InstallLogDamage::None;
    std::wstring File;      // the damaged file: the log, or its undo file
    size_t Line = 0;        // LineNotUnderstood: the line, from 1
    std::wstring LineText;  // that line
    std::wstring Section;   // CountsDiffer, UndoFileShort: the section
    std::wstring CountKey;  // CountsDiffer: the [Info] key
    int64_t Expected = 0;   // what the count (or [Registry]) says
    int64_t Found = 0;      // the section's lines (or the undo file's items)
    explicit operator bool() const { return Damage != InstallLogDamage::None; }
};
// Reads the whole log, and its undo file where [Registry] holds lines. A missing log is no
// damaged one.
InstallLogDamageReport InstallLog_CheckDamage(const std::wstring& logPath);
// The log exists but is damaged (InstallLog_CheckDamage). Such a log is never read as
// empty or as junk, nor as whole: the readers give nothing of a log in a foreign encoding,
// the programs list and the viewer show every damaged log as such and the removal refuses it.
bool InstallLog_Damaged(const std::wstring& logPath);
// An [Info] key by stream as an unsigned 32-bit number (a larger value counts as missing).
std::optional<uint32_t> InstallLog_ReadInfoCardinal(const std::wstring& logPath, const std::wstring& key);
// The numbers of [Info] in one pass: keys match exactly, the first line of a key counts,
// a value that is no number counts as missing.
struct InstallLogInfo {
    std::optional<int64_t> ProtocolVersion;
    std::optional<int64_t> InstallTookMs;
    std::optional<int64_t> FileCount;
    std::optional<int64_t> FileCountRenameOnReboot;
    std::optional<int64_t> TotalBytes;
    std::optional<int64_t> RegistryValues;
};
InstallLogInfo InstallLog_ReadInfo(const std::wstring& logPath);
// The same from the lines of [Info] as InstallLog_ReadSectionStream gives them.
InstallLogInfo InstallLog_InfoOfLines(const std::vector<std::wstring>& infoLines);
// The value of a key from the lines of [Info], as the stream readers find it: the first
// "key = value" line whose trimmed key matches without regard to case, its value trimmed.
std::optional<std::wstring> InstallLog_InfoValueOfLines(const std::vector<std::wstring>& infoLines,
                                                        const std::wstring& key);
// A key's value from the lines of [Info] as an unsigned 32-bit number, as
// InstallLog_ReadInfoCardinal reads it from the file.
std::optional<uint32_t> InstallLog_InfoCardinalOfLines(const std::vector<std::wstring>& infoLines,
                                                       const std::wstring& key);

// The three sections a programs list joins by, read in one pass over the file, each as
// InstallLog_ReadSectionStream gives it; the reading ends after the last of them. False
// when the file cannot be opened, or when it shows itself damaged (InstallLog_Damaged)
// before the reading ends: Damaged tells which, and the sections are then empty.
struct InstallLogHead {
    std::vector<std::wstring> Info;
    std::vector<std::wstring> DisplayNames;
    std::vector<std::wstring> UninstallFullKeys;
    bool Damaged = false;
};
bool InstallLog_ReadHead(const std::wstring& logPath, InstallLogHead& head);
// The same from one opening of the file that also gives its owner: ownerTrusted tells
// whether the log itself belongs to a writer InstallLog_Trusted accepts, for the very
// content that was read (false when its owner cannot be read).
bool InstallLog_ReadHeadAndOwner(const std::wstring& logPath, InstallLogHead& head, bool& ownerTrusted);
// Protocolversion as an integer, when present.
std::optional<int32_t> InstallLog_ProtocolVersion(const std::wstring& logPath);

// Splits a [Registry] item at its last separator that does not end the line; a line that
// only ends in the separator names the key's default value. False without a separator.
bool InstallLog_SplitRegistryItem(const std::wstring& item, std::wstring& key, std::wstring& valueName);
// "HKEY_LOCAL_MACHINE\" -> "MACHINE\", "HKEY_USERS\" -> "USER\", "HKEY_CLASSES_ROOT\" -> "CLASSES\".
std::wstring InstallLog_PrefixedKey(const std::wstring& registryKey);

// [Registry] items of an undo text / undo file as the one reading of undo files takes them
// (UndoScript.h): per value line the key in the log's form, the separator and the name as
// written between the quotes. A text with a line that reading does not understand is
// refused whole: no items, and the reading (with its first faulty line) in *refused.
std::vector<std::wstring> InstallLog_RegistryItemsFromUndoText(std::wstring_view undoText,
                                                               UndoScriptReading* refused = nullptr);
// The same for an undo text taken in parts that each end at a line end (the end of a part
// ends its last line; a value and its continuation lines stand in one part): the items of
// all parts in order are those of the text they make, none once a line was not understood.
class InstallLogUndoItems {
public:
    void AddLines(std::wstring_view lines);
    // The end of the text: a value that waits for its continuation line is cut.
    void End();
    std::vector<std::wstring> Items;
    bool Refused() const { return !reader_.Reading.Sound(); }
    const UndoScriptReading& Reading() const { return reader_.Reading; }

private:
    void Take();
    UndoScriptReader reader_;
    size_t values_ = 0;       // values of the reading already listed
    size_t block_ = 0;        // the block of the last listed value
    size_t keyBlock_ = SIZE_MAX;  // the block key_ was made for
    std::wstring key_;        // its key in the log's form
};
// The undo file read as UndoScript_LoadFile reads it; a file that cannot be read is refused
// too (*refused then holds no fault line).
std::vector<std::wstring> InstallLog_RegistryItemsFromUndoFile(const std::wstring& undoFile,
                                                               UndoScriptReading* refused = nullptr,
                                                               bool* unreadable = nullptr);
// The Uninstall keys (upper case) that a recording created: DisplayName items below the
// Uninstall path of MACHINE or USER.
std::vector<std::wstring> InstallLog_UninstallKeysOf(const std::vector<std::wstring>& registryItems);
// Services registered by the recording (DisplayName or ImagePath below a control set's Services).
std::vector<std::wstring> InstallLog_ServicesOf(const std::vector<std::wstring>& registryItems);

// Sorted (ordinal, ignoring case, as the file system compares names) and without duplicates.
void InstallLog_SortUnique(std::vector<std::wstring>& lines);

// Longest base name a writer gives a log, so that the logs folder, the name and ".txt"
// stay below the path limit of every program that opens it.
inline constexpr size_t LOG_BASE_NAME_MAX = 120;
// A name made a file name: without * ? : / \ " < > | and control characters, cut to
// LOG_BASE_NAME_MAX, with a "_" before a device name (CON, NUL, COM1...); empty when
// nothing but blanks and dots is left.
std::wstring InstallLog_CleanFileName(const std::wstring& text);
// Base names of the three writers. The logger's: the cleaned last element of the first
// Uninstall key, else the cleaned first display name, else the fallback below.
std::wstring InstallLog_LoggerBaseName(const std::vector<std::wstring>& uninstallFullKeys,
                                       const std::vector<std::wstring>& displayNames, uint32_t setupPid,
                                       unsigned randomNumber);
// "log_PID", the setup's process id, "_" and the number below 9999.
std::wstring InstallLog_FallbackBaseName(uint32_t setupPid, unsigned randomNumber);
// The snapshot conversion's: the first display name with every character a file name cannot
// hold made "_" (a device name gets a "_" before it), else "FromSnapshot_<n>"; a name whose
// log or undo file exists already gets the first free " (<n>)" or number instead.
std::wstring InstallLog_SnapshotBaseName(const std::vector<std::wstring>& displayNames,
                                         const std::wstring& logsFolder);
// The snapshot conversion's name of a display name before it is numbered (empty when
// nothing is left of it).
std::wstring InstallLog_SnapshotNameOf(const std::wstring& displayName);
std::wstring InstallLog_ImportBaseName(const std::wstring& oldFileName);

// The files a recording found, as views into the recorder's own texts: a recording lists
// hundreds of thousands, and a string of its own for each would cost more than the rest of
// the writing. Each list sorted and without duplicates, as a log lists them.
struct InstallLogFoundFiles {
    std::vector<std::wstring_view> FilesAdded;
    std::vector<std::wstring_view> ReplaceFilesOnReboot;
};

// Writes a log of a recording into the folder, merging with an existing log of the same
// name: the old [Services], [Files_Added] and [ReplaceFilesOnReboot] lines join the new
// ones, the new undo text comes before the old one, and [Registry] is split again from
// the joined undo file. The log is written only when it holds files or registry items;
// the undo file always. False when a file could not be written, or when none of a
// hundred names was free or held a pair of ours to merge with.
// registryIsSplitOfUndo: log.Registry holds InstallLog_RegistryItemsFromUndoText(undoText)
// already, as that function returned it, so that the text is not split a second time
// unless there is an old undo file to join.
// found: the recording's files, in place of log.FilesAdded and log.ReplaceFilesOnReboot
// (which are then empty).
bool InstallLog_WriteMerged(const std::wstring& logsFolder, const std::wstring& baseName, InstallationLog log,
                            std::wstring undoText, bool registryIsSplitOfUndo = false,
                            const InstallLogFoundFiles* found = nullptr);
// The same for an undo text handed over in pieces, which a recording makes of its undo
// blocks: the function passes every piece, in order, to its argument each time it is
// called. The text is made whole only when it is split again or joined with an old one.
using InstallLogTextPieces = std::function<void(const std::function<void(std::wstring_view)>&)>;
bool InstallLog_WriteMerged(const std::wstring& logsFolder, const std::wstring& baseName, InstallationLog log,
                            const InstallLogTextPieces& undoText, bool registryIsSplitOfUndo,
                            const InstallLogFoundFiles* found);
// The same in two halves, so that a new undo file is written while the caller still makes
// the log's file lists: the object chooses the pair's name and, when neither file of that
// name is there yet (and log.Registry will be a split of the text), writes the undo file
// on a worker of the thread pool; Finish writes the log after it, or both as
// InstallLog_WriteMerged does. undoText and what its pieces point into stay as they are
// until Finish returns or the object is gone.
struct InstallLogMergeTarget;
class InstallLogPairWriter {
public:
    InstallLogPairWriter(const std::wstring& logsFolder, const std::wstring& baseName,
                         const InstallLogTextPieces& undoText, bool registryIsSplitOfUndo);
    ~InstallLogPairWriter();
    InstallLogPairWriter(const InstallLogPairWriter&) = delete;
    InstallLogPairWriter& operator=(const InstallLogPairWriter&) = delete;

    const std::wstring& LogPath() const { return logPath_; }
    bool Finish(InstallationLog log, const InstallLogFoundFiles* found);
    // After Finish wrote a log of a new pair: its counts, as its [Info] holds them. Empty
    // when the log was merged with an older one (or not written): its reader must read them.
    const std::optional<InstallLogInfo>& WrittenInfo() const { return written_; }

private:
    static void CALLBACK WriteUndoCallback(PTP_CALLBACK_INSTANCE instance, void* self);
    void WriteUndo();
    void WaitForUndo();  // until the worker, if any, has written the undo file

    const InstallLogTextPieces& undoText_;
    bool split_;
    std::wstring logPath_, undoPath_;
    size_t size_ = 0;
    bool marked_ = false, fresh_ = false;
    std::unique_ptr<InstallLogMergeTarget> target_;  // the pair's name, claimed or read
    bool undoWritten_ = false;  // the worker's until done_ is set
    zq::unique_handle done_;    // set when the undo file is written on a worker
    std::optional<InstallLogInfo> written_;
};

// Both writers choose the pair's name from what they find there, each file opened once: an
// older log and undo file are read through the handles their owner is asked on, and a name
// found free is claimed by creating its files, so that a file put there after the look is
// never merged (a name taken meanwhile gives way to the next one). Tests put a function
// here that runs between finding a name free and claiming it; nothing else sets it.
std::function<void(const std::wstring& path)>& InstallLog_NameFoundFreeSeam();

// The logs of the folders (in this order) that may be joined to programs: "*.txt" files
// whose Protocolversion is above 102.
std::vector<std::wstring> InstallLog_JoinableLogs(const std::vector<std::wstring>& logsFolders);
// Whether a [UninstallFullKeys] line names the Uninstall key (upper-case path below its root):
// the line ends with "\" + key or equals it.
bool InstallLog_LineNamesKey(const std::wstring& line, const std::wstring& upperKey);
// Logs of an Uninstall entry from the logs folders (in this order), Protocolversion above 102,
// no duplicates, in the order of InstallLog_OrderLogsOfKey. Returns the number of matching lines.
int InstallLog_FindLogsOfKey(const std::wstring& upperKey, const std::vector<std::wstring>& logsFolders,
                             std::vector<std::wstring>& logs);

// The log and its undo file (when there is one) belong to SYSTEM, Administrators or the user
// running this program: only such a log is applied. The logs folder lets every desktop user
// add files, so a log of anyone else may be planted.
bool InstallLog_Trusted(const std::wstring& logPath);
// The same for a caller that already knows the log's existing undo file (empty: none).
bool InstallLog_TrustedWithUndo(const std::wstring& logPath, const std::wstring& existingUndoFile);
// The same for a caller that already knows whether the log's own owner is trusted
// (InstallLog_ReadHeadAndOwner): the undo file, a file of its own, is still asked.
bool InstallLog_TrustedWithLogOwner(bool logOwnerTrusted, const std::wstring& existingUndoFile);
// An undo file about to be applied, read through the one handle its owner is asked on: a
// file planted after the log was found trusted is never taken. Found is false when there is
// no such file; Trusted when it belongs to a writer InstallLog_Trusted accepts and is
// neither a link nor a second name of another file; Text only then, and only when it
// could be read whole (UndoScript_Decode).
struct InstallLogUndoFile {
    bool Found = false;
    bool Trusted = false;
    std::optional<std::wstring> Text;
};
InstallLogUndoFile InstallLog_ReadUndoFileTrusted(const std::wstring& undoFile);
// The log's base name is the one the logger gives the log of this Uninstall key.
bool InstallLog_NamedForKey(const std::wstring& logPath, const std::wstring& upperKey);
// Orders the logs of one Uninstall key so that the first is the entry's log: trusted logs
// before untrusted ones, within them the log named for the key first, then the user's
// order of paths.
void InstallLog_OrderLogsOfKey(const std::wstring& upperKey, std::vector<std::wstring>& logs,
                               const std::function<bool(const std::wstring&)>& trusted);
