// The undeleter: finds deleted files on drives through the volume engine undelete.dll,
// keeps them as records with their recovery condition, and restores the checked ones into
// a folder stream by stream (encrypted files through the raw encrypted-file import). No
// window: the undeleter page shows the records through its view unit (view_Undeleter.h)
// and answers the engine's questions and messages; tests run it on scratch folders.
#pragma once

#include "UndeleteDLL.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class WorkContext;

// Recovery condition of a listed file.
enum TUndeleteCondition { ucUnknown = 0, ucGood = 1, ucFair = 2, ucPoor = 3, ucLost = 4 };

// One listed file.
struct UndeleteNode {
    bool IsFolder = false;               // always false: only files are listed
    std::wstring FullPath;               // drive root, folder path and name (names made safe)
    std::wstring Extension;              // lower case, after the name's last "."; empty without one
    uint64_t Size = 0;                   // of the first stream (the file's data)
    int Condition = ucUnknown;           // TUndeleteCondition
    uint32_t Attributes = 0;             // file attributes as the volume holds them
    const TUndeleteObject* EngineObject = nullptr;  // valid while the drive's scanner lives
    bool Restored = false;               // restored without error
    bool Checked = false;                // chosen for the restore (the page keeps it in step)
    // Why a restore cannot write this file here, said when it is listed; empty when it can.
    std::wstring NotRestorable;

    bool Encrypted() const { return (Attributes & UNDELETE_ATTRIBUTE_ENCRYPTED) != 0; }
    bool Restorable() const { return NotRestorable.empty(); }
};

// The column order of the list and of the comparison.
enum TUndeleteColumn { ucolPath = 0, ucolExtension = 1, ucolSize = 2, ucolCondition = 3 };

// Condition from the engine's flags: 4 with bit 2; 3 with bits 0 and 1; 2 with bit 1; 1
// with bit 0; else 0.
int Undelete_ConditionOf(uint32_t flags);

// <0, 0, >0 by the column: path and extension as upper-case texts compared ordinally, size
// and condition as numbers. Equal keys fall back to the path, so that a sort is a strict
// weak ordering and two records compare level only when they are the same file.
int Compare_UndeleteNodes(const UndeleteNode& a, const UndeleteNode& b, int column);

// A name read from the volume as one path component: trimmed; separators ("\", "/"),
// the drive colon, control characters and the characters Windows refuses in names become
// "_"; a name of dots only, one ending in a dot or space, and a device name (CON, NUL,
// COM1...) are changed so that the system cannot read them as another folder or device.
// Empty when nothing of it is left.
std::wstring Undelete_SafeName(const std::wstring& name);

// Lower-case text after the name's last "."; empty when it has none.
std::wstring Undelete_ExtensionOf(const std::wstring& name);

// The size column's text: bytes with their unit below 10240, then rounded KB below 10 MB, else MB.
std::wstring Undelete_SizeText(uint64_t size);

// What the list leaves out and where it looks.
struct TUndeleteListOptions {
    bool DontShowZeroBytes = true;
    bool DontShowLost = true;
    bool IgnoreFolderStructures = false;
    bool RecyclerOnly = false;  // only files below a recycle-bin folder
};

// Whether a deleted file of that name, found below `prefix` (its folder path with the
// drive root), is listed.
bool Undelete_IsListed(const TUndeleteObject& object, const std::wstring& trimmedName, const std::wstring& prefix,
                       const TUndeleteListOptions& options);

// The file a restore writes for a listed path into the target folder: with
// `ignoreFolderStructures` the name alone, otherwise the path below the drive root, the
// recycle-bin folder removed when the target folder is a drive root. Empty when the result
// would not lie inside the target folder.
std::wstring Undelete_TargetFile(const std::wstring& targetFolder, const std::wstring& fullPath,
                                 bool ignoreFolderStructures);

// The name a restore writes a file under until it is complete: the file's name, ".", the
// process id and ".part".
std::wstring Undelete_PartName(const std::wstring& name, DWORD processId);
// Whether a name has exactly that form (some name, ".", digits, ".part").
bool Undelete_IsPartName(const std::wstring& name);

// Whether the target folder lies on the volume of that drive letter: the volume it is
// mounted on (a folder mount point counts as its own volume) is compared by the system's
// volume name where both have one, else by drive letter.
bool Undelete_TargetOnDrive(const std::wstring& targetFolder, wchar_t letter);

class TUndeleter {
public:
    // Where the engine comes from: the library of the folder (the program folder when
    // empty), or, when set, that entry (tests bring an engine of their own). Where a restore
    // records the part files it writes (see RemoveLeftoverParts): a key that only
    // administrators write, the options key's "Undeleter_PartFiles" when empty.
    struct Places {
        std::wstring LibraryFolder;
        TUndeleteDLLEntryW Entry = nullptr;
        HKEY PartsRoot = HKEY_LOCAL_MACHINE;
        std::wstring PartsKey;
    };

    // What the engine asks of whoever shows it; unset: no question is asked (the file is
    // not overwritten) and messages go to the debug output only.
    struct TEvents {
        // The target file exists: true to replace it.
        std::function<bool(const std::wstring& targetFile)> AskOverwrite;
        std::function<void(const std::wstring& text)> Error;
        std::function<void(const std::wstring& text)> Warning;
    };

    TUndeleter() : TUndeleter(Places{}) {}
    explicit TUndeleter(Places places);
    ~TUndeleter();
    TUndeleter(const TUndeleter&) = delete;
    TUndeleter& operator=(const TUndeleter&) = delete;

    // Why the engine could not be loaded ("Error loading Undelete-DLL! Handle=0 ?" or
    // "Error in accessing Undelete.dll!"); empty when it was.
    const std::wstring& LoadError() const { return loadError_; }
    bool EngineLoaded() const { return loadError_.empty(); }

    TEvents Events;
    TUndeleteListOptions Options;

    // The listed files; addresses stay put until the next search or removal.
    std::vector<std::unique_ptr<UndeleteNode>> Nodes;
    // The order of the list (Sort); column -1 keeps the order of the scan.
    int SortColumn = -1;
    bool SortDescending = false;

    int ErrorCount = 0;     // files of the last restore that failed
    int RestoredCount = 0;  // files of the last restore that succeeded
    // The last restore wrote nothing: its target lies on a drive it would read from.
    bool RefusedSameDrive = false;
    std::wstring LastTargetFolder;

    // Searches the drives (a text of letters, or a path whose second character is ":",
    // which means its first letter) for deleted files, in the given order. True when at
    // least one drive was scanned. A drive that cannot be opened ends the search.
    bool Search(const std::wstring& letters, WorkContext& work);

    // Restores the checked records into the folder. Nothing is written when the folder
    // lies on a drive of a checked record (RefusedSameDrive). A record that is not
    // restorable is not tried: its reason is reported and it counts as failed. Restored
    // records leave the list.
    void Restore(const std::wstring& targetFolder, bool targetSupportsEncryption, WorkContext& work);

    // Removes the part files of restores that ended before they were complete (the process
    // was ended or the machine stopped): only files recorded when they were made, that
    // still have the part name's form, are no links and lie below the folder the restore
    // wrote to, reached without following a link. The page calls it when it opens.
    void RemoveLeftoverParts();

    // Adds the deleted files below a folder object of the engine's tree, `prefix` its
    // path with final "\". Used by the search; public for tests that build a tree.
    void AddFolderFiles(const TUndeleteObject& folder, const std::wstring& prefix, WorkContext& work);

    // Whether the engine opens the drive: a volume is opened and given back at once.
    bool CanOpenDrive(wchar_t letter);

    // Checked records and the sum of their sizes.
    void CountChecked(int& count, uint64_t& bytes) const;
    // The distinct upper-cased drive letters of the checked records, in list order.
    std::wstring CheckedDriveLetters() const;
    // Whether a checked record that a restore will try is encrypted.
    bool AnyCheckedEncrypted() const;
    void RemoveRestored();
    // Sorts the records (stable) by SortColumn and SortDescending.
    void Sort();
    // Releases every scanner and volume (the records' engine objects become invalid).
    void ReleaseAll();

private:
    class PendingFile;

    const TUNDELETE_EXPORT_TABLE* Table() const;
    void Error(const std::wstring& text);
    void Warning(const std::wstring& text);
    bool ScanDrive(wchar_t letter, uint64_t base, uint64_t total, WorkContext& work);
    void AddFiles(const TUndeleteObject& folder, const std::wstring& prefix, int depth,
                  std::vector<const TUndeleteObject*>& path, WorkContext& work);
    // One record: true when restored, false when failed; `skipped` when the user kept the
    // existing file.
    bool RestoreNode(UndeleteNode& node, const std::wstring& targetFolder, bool targetSupportsEncryption,
                     bool& skipped, uint64_t index, uint64_t total, WorkContext& work);
    bool RestoreStreams(UndeleteNode& node, TUndeleteHandle volume, PendingFile& pending,
                        const std::wstring& targetFile, uint64_t index, uint64_t total, WorkContext& work);
    bool RestoreEncrypted(UndeleteNode& node, TUndeleteHandle volume, PendingFile& pending,
                          const std::wstring& targetFile, bool targetSupportsEncryption, uint64_t index,
                          uint64_t total, WorkContext& work);
    std::wstring PartsKey() const;
    // Marks the encrypted records from `first` on that the raw import cannot take here.
    void MarkUnrestorableEncrypted(size_t first, TUndeleteHandle volume);

    Places places_;
    UndeleteLibrary library_;
    std::wstring loadError_;
    std::array<TUndeleteHandle, 26> Volumes{};
    std::array<TUndeleteHandle, 26> Scanners{};
};

// Whether the page offers a drive of that type for a search: fixed, removable and unknown
// ones; not drives without a root folder, remote ones, CD-ROMs or RAM disks.
bool Undelete_DriveTypeListed(UINT driveType);

// The drives the page offers ("C:"), in letter order: the logical drives of a listed type,
// and every other letter that the engine opens (a disk image mapped as a device alone has
// no root folder, yet the engine reads it). Network drives are not asked: they have no
// volume to read, and asking could wait on the network.
std::vector<std::wstring> Undelete_OfferedDrives(DWORD logicalDrives, const std::function<UINT(wchar_t)>& driveType,
                                                 const std::function<bool(wchar_t)>& engineOpens);
