// Snapshots of the computer's files and registry: the part files (<name>.snapshot,
// <name>.reg1, <name>.reg2), their creation, the list of the snapshots folder, the
// comparison of two snapshots and the export of its result. No window: the snapshots page
// shows the records through its view unit (view_Snapshots.h), and tests run it on scratch
// folders and keys.
#pragma once

#include "datetime.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class WorkContext;

// ---------------------------------------------------------------- part files

inline constexpr size_t SNAPSHOT_HEADER_SIZE = 148;
inline constexpr size_t SNAPSHOT_FILE_RECORD_SIZE = 536;
inline constexpr size_t SNAPSHOT_REG_RECORD_SIZE = 268;
inline constexpr uint32_t SNAPSHOT_FORMAT_VERSION = 1;
// Header: magic "ZQ6" (UTF-16LE) and two zero bytes, version, record count, folder or key
// count, computer name (UTF-16LE, at most 63 characters, zero-padded).
inline constexpr size_t SNAPSHOT_COMPUTERNAME_CHARS = 63;
// File records hold paths of fewer characters than this.
inline constexpr size_t SNAPSHOT_PATH_CHARS = 260;
// Registry records: the text field's bytes, and the data size from which no byte sum is kept.
inline constexpr size_t SNAPSHOT_REG_TEXT_BYTES = 256;
inline constexpr uint32_t SNAPSHOT_VALUE_BUFFER = 1024;

inline constexpr wchar_t SNAPSHOT_EXT_FILES[] = L".snapshot";
inline constexpr wchar_t SNAPSHOT_EXT_MACHINE[] = L".reg1";
inline constexpr wchar_t SNAPSHOT_EXT_USERS[] = L".reg2";
// Read and deleted, never written.
inline constexpr wchar_t SNAPSHOT_EXT_REG3[] = L".reg3";
inline constexpr wchar_t SNAPSHOT_EXT_REG4[] = L".reg4";
// A part is written under its name and this ending until every part of the snapshot is
// complete; the ".snapshot" part, by which the list finds a snapshot, takes its name last.
inline constexpr wchar_t SNAPSHOT_PENDING_SUFFIX[] = L".pending";

enum class TSnapshotPartKind { Files, Registry };

// A part being made, saved in one piece. Registry records are kept as the file holds them;
// file records are kept compact (each folder's text once, then its files' names and sizes)
// and take their fixed size only on the way to the file: a drive's files would otherwise
// hold over 500 bytes of memory each.
class TSnapshotPart {
public:
    TSnapshotPart(TSnapshotPartKind kind, const std::wstring& computerName);

    TSnapshotPartKind Kind() const { return kind_; }
    // A file record; false (nothing added) for a path of 260 characters or more.
    bool AddFile(std::wstring_view path, uint64_t size);
    // The same for the file of that name in the folder (given with "\" at the end).
    bool AddFile(std::wstring_view folder, std::wstring_view name, uint64_t size);
    // A registry record of text in the ANSI code page; false when it has 256 bytes or more.
    bool AddRegistryValue(std::string_view ansiText, uint32_t dataSize, uint32_t byteSum);
    void CountFolder() { ++folders_; }

    uint32_t RecordCount() const { return records_; }
    uint32_t FolderCount() const { return folders_; }
    // The whole part with its header brought up to date.
    std::vector<uint8_t> Bytes() const;
    // Writes the part through a temporary file that replaces an older one; false when any
    // write failed (nothing of the new part is then left behind).
    bool Save(const std::wstring& path) const;

private:
    // Bytes of the size, zero-filled, at the end of the part (never split between blocks).
    uint8_t* Append(size_t size);
    std::vector<uint8_t> Header() const;
    // Hands the records, as the file holds them, to the sink in pieces; false as soon as
    // the sink fails.
    template <typename Sink>
    bool PutRecords(Sink&& sink) const;

    TSnapshotPartKind kind_;
    std::vector<uint8_t> header_;
    // Blocks that are filled and never moved: growing one large buffer copies it again and
    // again, which costs more than the walk itself.
    std::vector<std::vector<uint8_t>> blocks_;
    // The folder the last file entry stands in.
    std::wstring folder_;
    uint32_t records_ = 0;
    uint32_t folders_ = 0;
};

// The sum of the data bytes as a registry record keeps it: 0 for no data or 1024 bytes or more.
uint32_t Snapshot_ByteSum(const uint8_t* data, uint32_t size);

enum class TSnapshotError {
    None,
    Missing,     // the file does not exist or cannot be opened
    Truncated,   // shorter than its header
    BadMagic,    // not a snapshot part
    BadVersion,  // a format this program does not know
    // Its length is not its header and exactly the records the header declares: cut short
    // (a full disk, a copy that stopped) or with bytes after the records. Whatever records
    // it holds, none of them is taken: a cut "before" snapshot would make everything the
    // "after" snapshot holds look added, and a log made of that would name it.
    WrongLength,
};

// Why a registry value is kept in a snapshot only as a record that no log can act on.
// The record's text holds a key path and a value name joined by "\" in the ANSI code page,
// and whoever reads it back splits it at the last "\": a name with a "\" of its own, or one
// that comes back from the code page as another name, would be read as a different value.
enum class TLeftOutReason : uint8_t {
    None,
    NameHoldsBackslash,  // the value name holds "\"
    CodePage,            // key path or value name does not survive the ANSI code page
    LogSyntax,           // a line break or other character no log line can hold
};

// The record text of a value: the plain "key\name" in the ANSI code page, or, for a value a
// log must not act on, a left-out record. That one begins with "\" (no key path does), the
// reason's letter and a hash of the exact name in hex, so that the same value still matches
// itself from one snapshot to the next, and goes on with the name as the code page shows it,
// cut to the field. Empty when the value cannot be recorded at all (the text is too long).
std::string Snapshot_RegRecordText(std::wstring_view keyPath, std::wstring_view valueName);
// The text of a record as the comparison shows it (a left-out record without its leading
// marks) and why it is left out (None for an ordinary record).
std::wstring Snapshot_RegRecordShown(std::string_view recordText, TLeftOutReason& reason);

// A part read into memory. The record count is the header's, which a part that was read
// holds exactly; length fields of records are cut to their fields by the accessors.
struct TSnapshotPartData {
    std::vector<uint8_t> Bytes;
    uint32_t Version = 0;
    uint32_t RecordCount = 0;
    uint32_t FolderCount = 0;
    std::wstring ComputerName;
    size_t RecordSize = 0;

    const uint8_t* Record(uint32_t i) const { return Bytes.data() + SNAPSHOT_HEADER_SIZE + i * RecordSize; }
    // File records: the length byte, the path (up to its zero, at most 259 characters) and the size.
    uint8_t FileLengthByte(uint32_t i) const { return Record(i)[520]; }
    std::wstring FilePath(uint32_t i) const;
    uint64_t FileSize(uint32_t i) const;
    // Registry records: the text length (cut to 256), the text, data size and byte sum.
    // RegText shows a left-out record as Snapshot_RegRecordShown does.
    uint32_t RegTextLength(uint32_t i) const;
    std::wstring RegText(uint32_t i) const;
    std::wstring RegText(uint32_t i, TLeftOutReason& reason) const;
    uint32_t RegDataSize(uint32_t i) const;
    uint32_t RegByteSum(uint32_t i) const;
};

// Reads a part: its header, and its records when the file's length is the header's 148
// bytes and exactly the declared records (records have a fixed size in every version of
// the format). headerOnly reads the header alone (for the list), with the same check of
// the length. On an error nothing of the part is kept in `out`.
TSnapshotError Snapshot_ReadPart(const std::wstring& path, TSnapshotPartKind kind, TSnapshotPartData& out,
                                 bool headerOnly = false);

// ---------------------------------------------------------------- names and folders

// A name the user may give a snapshot: not blank, none of * ? : \ / | " < >, no control
// character, no device name (CON, NUL, COM1...), not ending in a dot or blank.
bool Snapshot_NameIsValid(const std::wstring& name);

// The exclusion list as the walk uses it: entries upper-cased and trimmed, empty ones dropped.
std::vector<std::wstring> Snapshot_PrepareExclusions(const std::vector<std::wstring>& entries);
// Whether the walk records a folder (path as walked, e.g. "C:\Temp\"): never a path holding
// "{ALL DELETED"; otherwise not when the upper-cased path holds any exclusion entry.
bool Snapshot_FolderIncluded(const std::wstring& folderPath, const std::vector<std::wstring>& upperExclusions);

// ---------------------------------------------------------------- walks

// Files of one drive root (or folder, given with "\" at the end) through the folder walk:
// "." and ".." aside every entry counts, links and device entries are never entered.
void Snapshot_WalkFolders(TSnapshotPart& part, const std::wstring& root,
                          const std::vector<std::wstring>& upperExclusions, WorkContext& work);
// The same through the undelete engine in the folder (the program folder when empty);
// false when the engine is missing or the drive could not be scanned (nothing is added then).
bool Snapshot_WalkVolume(TSnapshotPart& part, const std::wstring& driveRoot, const std::wstring& engineFolder,
                         const std::vector<std::wstring>& upperExclusions, WorkContext& work);
// Values of the key and all its sub-keys, texts relative to the part's root (keyPath
// first). Keys that do not open and values that cannot be read are left out; a value whose
// name a log could not name exactly is recorded as left out (Snapshot_RegRecordText).
void Snapshot_WalkRegistry(TSnapshotPart& part, HKEY root, const std::wstring& keyPath);

// ---------------------------------------------------------------- the list

// One snapshot of the list.
struct TTreeData_SnapShot {
    std::wstring filename;     // the ".snapshot" part
    std::wstring DisplayName;  // its name without folder and extension
    TDateTime Date = 0;        // last write of the ".snapshot" part, local
    uint64_t SnapShopSize = 0; // the existing parts together
    uint32_t count_Files = 0;
    uint32_t count_Folders = 0;
    uint32_t count_RegistryValues = 0;
    std::wstring ComputerName;
    // The first of the parts every snapshot has (".reg1", ".reg2") that was missing when
    // the list was read; empty for a complete snapshot. An incomplete one is listed so that
    // it can be deleted, but never compared.
    std::wstring MissingPart;
    // Whether the ".snapshot" part, or a registry part, was damaged when the list was read
    // (Snapshot_ReadPart refused it). A damaged snapshot is listed so that it can be
    // deleted, but never compared; the counts of a damaged part are 0 and never shown.
    bool FilesDamaged = false;
    bool RegistryDamaged = false;
    bool Selected = false;
};

// The list's columns, in order.
enum TSnapshotColumn {
    colSnapName = 0, colSnapDate, colSnapSize, colSnapComputer, colSnapFiles, colSnapFolders, colSnapValues
};
// <0, 0, >0 by the column: texts upper-cased and ordinal, date and numbers numerically.
int Compare_Snapshots(const TTreeData_SnapShot& a, const TTreeData_SnapShot& b, int column);

// The path of one of a snapshot's parts ("<folder>\<name><ext>").
std::wstring Snapshot_PartPath(const TTreeData_SnapShot& s, const wchar_t* ext);
// The path of the first part of ".snapshot", ".reg1" and ".reg2" that does not exist now;
// empty when the snapshot is complete.
std::wstring Snapshot_MissingPart(const TTreeData_SnapShot& s);

// ---------------------------------------------------------------- comparison

// One result of a comparison.
struct CompareNode {
    std::wstring Path;  // file path, or root name "\" key path "\" value name
    int32_t Kind = 0;   // 0 added, 1 removed, 2 changed
    uint64_t Size = 0;  // added objects: file size or data size
    // A registry value that no log may name; Path then shows it as the code page does.
    TLeftOutReason LeftOut = TLeftOutReason::None;
    bool Checked = true;
    bool Visible = true;
    bool Selected = false;
};
enum TCompareKind { kindAdded = 0, kindRemoved = 1, kindChanged = 2 };

struct TCompareCounters {
    uint32_t AddedCount = 0;
    uint32_t RemovedCount = 0;
    uint32_t ChangedCount = 0;
    uint64_t CompareCount = 0;  // candidate pairs examined
};

// The comparison's failure: which part could not be read and why (Missing for a part of
// an incomplete snapshot), and the snapshot it belongs to.
struct TCompareError {
    TSnapshotError Error = TSnapshotError::None;
    std::wstring Part;
    std::wstring Snapshot;  // its DisplayName
    explicit operator bool() const { return Error != TSnapshotError::None; }
};

// The first part of the snapshot that a comparison cannot use, as it is now: one of
// ".snapshot", ".reg1" and ".reg2" missing (Missing), or one of them or an existing
// ".reg3" that Snapshot_ReadPart refuses by its header and length. No error when every
// part is whole.
TCompareError Snapshot_CheckParts(const TTreeData_SnapShot& s);

// Compares the ".snapshot" parts and appends result nodes. Nothing when the work is
// stopped on entry; a stop during the first phase leaves the added objects out. A
// snapshot that lacks one of its parts or has a damaged one (Snapshot_CheckParts) is
// refused before anything is compared: without its registry parts it would compare as
// "no registry change", and a part cut short as "everything added" or "all removed".
TCompareError Compare_Files(const TTreeData_SnapShot& SnapShot1, const TTreeData_SnapShot& SnapShot2,
                            std::vector<CompareNode>& nodes, TCompareCounters& counters,
                            bool FLAG_LIST_ONLY_ADDED_OBJECTS, WorkContext& work);
// Compares the registry parts of the extension (".reg1", ".reg2", ".reg3"). A missing
// ".reg1" or ".reg2" part is an error (Missing); ".reg3" parts are compared only when
// both exist.
TCompareError Compare_Registry(const wchar_t* FileExtension, const TTreeData_SnapShot& SnapShot1,
                               const TTreeData_SnapShot& SnapShot2, std::vector<CompareNode>& nodes,
                               TCompareCounters& counters, bool FLAG_LIST_ONLY_ADDED_OBJECTS, WorkContext& work);
// The root name a registry part's texts stand below ("HKEY_USERS\" for ".reg2").
std::wstring Snapshot_RegistryRootName(const wchar_t* FileExtension);

// Whether snapshot a was taken before b, by the time the list shows ("Erstellt am"). A
// comparison and a log run from the older to the newer, whichever the user chose first;
// of two taken at the same time the user's order stays.
bool Snapshot_TakenBefore(const TTreeData_SnapShot& a, const TTreeData_SnapShot& b);
// Why an object is left out of logs, in the user's language: the reason alone, and the
// note a list puts beside the object ("left out of logs: " and the reason). Empty for None.
std::wstring Snapshot_LeftOutWhy(TLeftOutReason reason);
std::wstring Snapshot_LeftOutText(TLeftOutReason reason);

// Whether a result node is a file (":\" at the second and third character).
bool CompareNode_IsFile(const CompareNode& n);
// Whether the comparison dialog's tab (0 all, 1 files, 2 registry, 3 added, 4 removed,
// 5 changed) shows the node.
bool CompareNode_VisibleOnTab(const CompareNode& n, int tab);

// The text report of the visible nodes: heading lines, then added, removed and changed
// objects with their visible counts. Lines end with CR LF.
std::wstring Snapshot_CompareReport(const TTreeData_SnapShot& Data1, const TTreeData_SnapShot& Data2,
                                    const std::vector<CompareNode>& nodes, TDateTime now);
// The report written to `file` in the ANSI code page, replacing an earlier one only when
// complete; with nothing to report an earlier report there is removed. False when it could
// not be written.
bool Snapshot_ExportCompareReport(const std::wstring& file, const TTreeData_SnapShot& Data1,
                                  const TTreeData_SnapShot& Data2, const std::vector<CompareNode>& nodes,
                                  TDateTime now);
// The date-time as the report writes it (the user's short date and long time).
std::wstring Snapshot_DateTimeText(TDateTime value);

// ---------------------------------------------------------------- the store

class TSnapshots {
public:
    struct RegistryTree {
        HKEY Root;
        std::wstring Path;
        std::wstring Announce;  // what the status names it ("HKEY_LOCAL_MACHINE\SOFTWARE")
    };
    // Where snapshots lie and what they read; the product's own unless a test points it elsewhere.
    struct Places {
        std::wstring SnapshotsFolder;  // <program folder>\SnapShots
        std::wstring EngineFolder;     // where undelete.dll is loaded from
        std::wstring ExportFile;       // <program folder>\SnapShotComparison_export.txt
        std::wstring ComputerName;
        // The registry parts' trees; empty lists take the system's (HKEY_LOCAL_MACHINE's
        // SOFTWARE, SYSTEM, HARDWARE; HKEY_USERS' .DEFAULT and the long-named sub-keys).
        std::vector<RegistryTree> MachineTrees;
        std::vector<RegistryTree> UserTrees;
        bool SystemRegistry = true;  // false: the lists above alone, even when empty
        static Places Product();
    };

    // How a snapshot is taken (from the options).
    struct CreateSettings {
        std::vector<std::wstring> Drives;      // drive roots such as "C:\"
        bool Alternate = false;                // the folder walk instead of the engine
        std::vector<std::wstring> Exclusions;  // as the options list them
    };

    enum class TCreateResult { Created, InvalidName, Exists, WriteFailed };

    TSnapshots() : TSnapshots(Places::Product()) {}
    explicit TSnapshots(Places places) : places_(std::move(places)) {}
    const Places& GetPlaces() const { return places_; }

    std::vector<TTreeData_SnapShot> Items;
    int SortColumn = -1;
    bool SortDescending = false;

    // One record per "*.snapshot" of the snapshots folder, sorted unless SortColumn is -1.
    // The first reading of this object removes what interrupted runs left (RemoveLeftovers).
    void Read_Snapshots();
    // Removes the part files that interrupted runs left in the snapshots folder: pending
    // parts, the temporary files of a part's save and ".reg1" / ".reg2" parts without their
    // ".snapshot" (written last, so they belong to no snapshot). Links are never followed
    // nor removed. The number of files removed.
    int RemoveLeftovers() const;
    void Sort();
    const TTreeData_SnapShot* Find(const std::wstring& displayName) const;
    std::vector<const TTreeData_SnapShot*> Selected() const;

    bool Exists(const std::wstring& name) const;
    // Takes a snapshot: the files part, then both registry parts, each saved under its
    // pending name when complete; then the registry parts take their names, and the
    // ".snapshot" part last, so that the list never finds a snapshot whose parts are not
    // all there. A part that could not be written removes every part of the snapshot.
    // Progress items: the folder or drive walked, then "Registry : <tree>".
    TCreateResult Create(const std::wstring& name, const CreateSettings& settings, WorkContext& work);
    // Deletes every part of the snapshot that exists; false when one stays.
    bool Delete(const TTreeData_SnapShot& s) const;

private:
    bool WriteRegistryPart(TSnapshotPart& part, const std::vector<RegistryTree>& trees, const std::wstring& path,
                           WorkContext& work) const;
    std::vector<RegistryTree> UserTreesNow() const;

    Places places_;
    bool leftoversRemoved_ = false;
};
