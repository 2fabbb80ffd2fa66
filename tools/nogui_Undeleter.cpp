// The undeleter engine: search through undelete.dll, the rules of the list, and the
// restore of the checked files into a folder.
#include "nogui_Undeleter.h"

#include "ProjectMessages.h"
#include "debug_output.h"
#include "file_security.h"
#include "global.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include <algorithm>
#include <cwctype>
#include <new>
#include <optional>
#include <utility>

namespace {

// The buffer size for cluster reads and encrypted imports. RestoreStreams reads as many whole
// clusters as fit into it, for example 64 clusters of 4096 bytes, and refuses a volume whose
// cluster is larger than the buffer.
constexpr uint32_t kBufferSize = 262144;
// Loops in a damaged tree end here: no real volume nests folders this deep or gives a
// file this many streams.
constexpr int kMaxFolderDepth = 1024;
// RestoreStreams counts every entry of a file's stream list against this limit, including entries
// it then skips. On the 4097th entry it stops reading and keeps what it has written.
constexpr int kMaxStreams = 4096;

// Maps a drive letter of either case to 0 for A through 25 for Z, and anything else to -1. The
// result indexes the 26 slots of Scanners and Volumes: 'c' gives 2, '1' gives -1.
int LetterIndex(wchar_t letter) {
    const wchar_t up = static_cast<wchar_t>(std::towupper(letter));
    return up >= L'A' && up <= L'Z' ? up - L'A' : -1;
}

// "D:\Out" becomes "D:\Out\". An empty folder stays empty, so callers can still test for emptiness
// after the call.
std::wstring WithSeparator(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

// Creates the folder and every missing folder above it.
bool CreateFolderTree(const std::wstring& folder) {
    // A path of three characters or fewer, such as "C:\", counts as existing. Otherwise the
    // function climbs through Path_FolderOf until it reaches a folder that exists, then creates
    // the missing folders on the way back down. The parent != folder test ends the recursion when
    // the parent cannot get any shorter. ERROR_ALREADY_EXISTS is accepted, so a folder that
    // appeared in the meantime still counts as made.
    if (folder.size() <= 3 || Folder_Exists(folder)) return true;
    const std::wstring parent = Path_FolderOf(folder);
    if (!parent.empty() && parent != folder && !CreateFolderTree(parent)) return false;
    return ::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

// The system allocates the message text, and the unique_hlocal owner frees it on every return.
// Trimming removes the line break the system text ends with. When the system has no text for the
// code, the result is "Error " plus the number, for example "Error 5".
std::wstring SystemErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    zq::unique_hlocal owner(text);
    std::wstring result = n && text ? Text_Trim(std::wstring(text, n)) : std::wstring{};
    return result.empty() ? L"Error " + std::to_wstring(code) : result;
}

bool IsDeviceName(const std::wstring& name) {
    // The part before the first dot decides ("NUL.txt" is the null device too).
    std::wstring base = Text_Upper(name.substr(0, name.find(L'.')));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    // Only the part before the first dot is compared, with trailing spaces removed first. So "nul
    // .txt" matches NUL.
    static const wchar_t* const fixed[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* f : fixed)
        if (base == f) return true;
    // Exactly "COM" or "LPT" followed by one digit: "COM1" and "LPT9" match, and so does "COM0".
    // "COM10" has five characters and does not match.
    return base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) && base[3] >= L'0' &&
           base[3] <= L'9';
}

// What the scan's progress callback reaches through its user data.
struct ScanProgress {
    // Base is where this drive's share of the progress starts (its index times
    // UNDELETE_PROGRESS_MAX). Total covers all drives of the search.
    WorkContext* Work;
    uint64_t Base;
    uint64_t Total;
};

// The engine calls this during ScanVolume. For an ask-stop call, the answer reflects whether
// work.Step() failed. A position value is clamped to 0..UNDELETE_PROGRESS_MAX and shifted by Base,
// so the second drive's positions continue where the first drive's left off. Every other kind is
// answered with whether a stop was requested. In every case the answer goes through
// Undelete_ProgressAnswer.
int32_t WINAPI ScanCallback(int32_t kind, int32_t, int32_t value, void* userData) {
    auto& p = *static_cast<ScanProgress*>(userData);
    switch (kind) {
    case UNDELETE_PROGRESS_ASKSTOP:
        return Undelete_ProgressAnswer(kind, !p.Work->Step());
    case UNDELETE_PROGRESS_POSITION:
        p.Work->Report(p.Base + static_cast<uint64_t>(std::clamp(value, 0, UNDELETE_PROGRESS_MAX)), p.Total);
        p.Work->PumpNow();
        break;
    case UNDELETE_PROGRESS_START:
        p.Work->PumpNow();
        break;
    default:
        break;
    }
    return Undelete_ProgressAnswer(kind, p.Work->StopRequested());
}

// What the byte callback of an encrypted file's import reaches.
struct ImportProgress {
    // Size is the file's size and Done the bytes imported so far. Index is the file's place in the
    // restore, and Total is the whole restore's scale of 100 units per file plus one.
    WorkContext* Work;
    uint64_t Size;
    uint64_t Done;
    uint64_t Index;
    uint64_t Total;
};

// Reports Index*100 plus the file's percentage. The percentage is capped at 100 so the report
// never reaches into the next file's range: Size 1000, Done 250 and Index 3 report 325. A zero
// Size counts as 100 percent. The callback returns -1 once work.Step() is false, and 0 otherwise.
int32_t WINAPI ImportByteCallback(uint32_t byteCount, void* userData) {
    auto& p = *static_cast<ImportProgress*>(userData);
    p.Done += byteCount;
    const uint64_t percent = p.Size ? std::min<uint64_t>(100, p.Done * 100 / p.Size) : 100;
    p.Work->Report(p.Index * 100 + percent, p.Total);
    return p.Work->Step() ? 0 : -1;
}

// Whether the system has the raw encrypted-file functions that take an encrypted file back.
bool RawImportFunctionsPresent() {
    // advapi32 is loaded from the system folder alone and released when the function returns. All
    // three raw functions must be present.
    zq::unique_hmodule advapi(::LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!advapi) return false;
    for (const char* name : {"OpenEncryptedFileRawW", "WriteEncryptedFileRaw", "CloseEncryptedFileRaw"})
        if (!::GetProcAddress(advapi.get(), name)) return false;
    return true;
}

// The import context built only to learn whether it can be: no byte of it is wanted.
int32_t WINAPI ProbeByteCallback(uint32_t, void*) { return -1; }

// An engine object released by its own free function.
class EngineObject {
public:
    // release picks which free function of the export table ends this handle. The destructor calls
    // it only when the handle, the table and that table entry are all non-null. Copying is
    // deleted, so each handle is freed at most once.
    EngineObject(const TUNDELETE_EXPORT_TABLE* table, TUndeleteHandle handle,
                 int32_t(WINAPI* TUNDELETE_EXPORT_TABLE::*release)(TUndeleteHandle))
        : table_(table), handle_(handle), release_(release) {}
    ~EngineObject() {
        if (handle_ && table_ && table_->*release_) (table_->*release_)(handle_);
    }
    EngineObject(const EngineObject&) = delete;
    EngineObject& operator=(const EngineObject&) = delete;
    TUndeleteHandle get() const { return handle_; }
    explicit operator bool() const { return handle_ != 0; }

private:
    const TUNDELETE_EXPORT_TABLE* table_;
    TUndeleteHandle handle_;
    int32_t(WINAPI* TUNDELETE_EXPORT_TABLE::*release_)(TUndeleteHandle);
};

// Where a restore records the part files it is writing: one value per part file (its full
// path as the name, the chosen target folder as the data).
class PartJournal {
public:
    // Each value lives under key_ of root_. The value name is the part file's full path and the
    // data is the restore's target root.
    PartJournal(HKEY root, std::wstring key) : root_(root), key_(std::move(key)) {}
    // False when the registry write failed. PendingFile::Create then makes no file, so no part
    // file can exist without a record.
    bool Record(const std::wstring& part, const std::wstring& targetFolder) const {
        return Reg_WriteString(root_, key_, part, targetFolder);
    }
    void Forget(const std::wstring& part) const { Reg_DeleteValue(root_, key_, part); }
    // Every value name under the key, each of them a part-file path that RemoveLeftoverParts
    // examines.
    std::vector<std::wstring> Parts() const {
        std::vector<std::wstring> parts;
        Reg_GetValueNames(root_, key_, parts);
        return parts;
    }
    // The target root recorded with the part. RemoveLeftoverParts deletes a part only inside this
    // folder.
    std::wstring TargetFolderOf(const std::wstring& part) const { return Reg_ReadString(root_, key_, part); }

private:
    HKEY root_;
    std::wstring key_;
};

// Volume serial number plus file index. Two handles with equal identities refer to the same file,
// which lets the code check that a name still leads to the part file made here.
struct FileIdentity {
    DWORD Volume = 0, High = 0, Low = 0;
    bool operator==(const FileIdentity&) const = default;
};

// nullopt when the query fails. An empty identity never equals a present one.
std::optional<FileIdentity> FileIdentityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

} // namespace

// A partly written restore: the file (and its streams) are written under a part name of
// their own in the file's folder and take the file's name only when complete, so a failed
// restore leaves neither a half file nor a lost older one. The part file is recorded before
// it is made and forgotten when it is renamed or deleted: a process ended in between
// leaves the record, by which the next start removes it.
class TUndeleter::PendingFile {
public:
    // temp_ is the target name plus the process id and ".part", made by Undelete_PartName. The
    // part file therefore sits in the same confined folder as its final name.
    PendingFile(const ConfinedFolder& folder, std::wstring name, const PartJournal& journal,
                std::wstring targetFolder)
        : folder_(folder), name_(std::move(name)), temp_(Undelete_PartName(name_, ::GetCurrentProcessId())),
          journal_(journal), targetFolder_(std::move(targetFolder)) {}
    // Does nothing after a commit, or when the journal record failed (no file was made then). A
    // part file whose handle was released for the encrypted import is reopened by identity, then
    // deleted through its handle. The record is forgotten only when the file is gone, so a part
    // file that could not be deleted keeps its record for RemoveLeftoverParts.
    ~PendingFile() {
        if (committed_ || !recorded_) return;
        bool gone = !created_;
        if (created_) {
            if (!file_) Reopen();
            gone = file_ && File_DeleteOpen(file_.get());
            file_.reset();
        }
        if (gone) journal_.Forget(PartPath());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Built the same way on every call. It is both the journal's value name and the path the
    // encrypted import opens.
    std::wstring PartPath() const { return folder_.Path() + L"\\" + temp_; }
    HANDLE Handle() const { return file_.get(); }
    // The journal record comes first, so a process ended right after the file appears still leaves
    // a record. The handle includes DELETE so the file can be deleted or renamed through it. When
    // the identity cannot be read, Create reports failure, because Stream and Reopen both depend
    // on the identity. If NewFile fails, created_ stays false and the destructor only forgets the
    // record.
    bool Create() {
        recorded_ = journal_.Record(PartPath(), targetFolder_);
        if (!recorded_) return false;
        file_ = folder_.NewFile(temp_, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ);
        if (!file_) return false;
        created_ = true;
        identity_ = FileIdentityOf(file_.get());
        return identity_.has_value();
    }
    // A named stream of the part file. Where the file system makes a file of that name
    // instead (Wine does), there is none: that file goes again, as it is no part of the
    // restored file and would be left beside it.
    zq::unique_file Stream(const std::wstring& stream) const {
        // A stream is opened as "<part name>:<stream>". A true stream reports the same file
        // identity as the part file itself. A different identity means the file system made a
        // separate file, which is closed, reopened without sharing and deleted.
        const std::wstring name = temp_ + L":" + stream;
        zq::unique_file opened = folder_.NewFile(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ);
        if (!opened || FileIdentityOf(opened.get()) == identity_) return opened;
        opened.reset();
        if (const zq::unique_file stray = folder_.ExistingFile(name, DELETE | FILE_READ_ATTRIBUTES, 0))
            File_DeleteOpen(stray.get());
        ::SetLastError(ERROR_NOT_SUPPORTED);
        // An empty handle, which RestoreStreams reports as a create error for that stream.
        return {};
    }
    // Lets go of the part file while a writer that knows only paths fills it.
    void Release() { file_.reset(); }
    // Reopens the part file first when the encrypted import let go of it. MoveInto renames the
    // open file to name_ inside the folder. replace is true only when the target existed and the
    // user agreed to overwrite it. committed_ is set before the record is forgotten, so the
    // destructor leaves the renamed file alone.
    bool Commit(bool replace) {
        if (!file_ && !Reopen()) return false;
        if (!folder_.MoveInto(file_.get(), name_, replace)) return false;
        committed_ = true;
        file_.reset();
        journal_.Forget(PartPath());
        return true;
    }

private:
    // The part file again, when it is still the one made here.
    bool Reopen() {
        // The part is reopened by name but accepted only when its identity equals the one read at
        // Create. A file that took the part name in the meantime is never renamed over the target.
        // Without a stored identity this always fails.
        file_ = folder_.ExistingFile(temp_, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ);
        if (file_ && identity_ && FileIdentityOf(file_.get()) == identity_) return true;
        file_.reset();
        return false;
    }

    // folder_ and journal_ are references: the ConfinedFolder and the PartJournal must outlive
    // this object, as they do in RestoreNode, where both are declared before it.
    const ConfinedFolder& folder_;
    std::wstring name_;
    std::wstring temp_;
    const PartJournal& journal_;
    std::wstring targetFolder_;
    zq::unique_file file_;
    std::optional<FileIdentity> identity_;
    bool recorded_ = false;
    bool created_ = false;
    bool committed_ = false;
};


// ---------------------------------------------------------------- rules

int Undelete_ConditionOf(uint32_t flags) {
    // Bit 4 decides first, whatever else is set. Both low bits mean poor, bit 2 alone fair and bit
    // 1 alone good. Flags 7 and 6 give ucLost, 3 gives ucPoor, 2 gives ucFair, and 0 gives
    // ucUnknown.
    if (flags & 4) return ucLost;
    if ((flags & 3) == 3) return ucPoor;
    if (flags & 2) return ucFair;
    if (flags & 1) return ucGood;
    return ucUnknown;
}

// The chosen column is compared first, with extensions compared case-insensitively. Ties fall to
// the full path without case, then with case, so only identical paths compare equal. Any other
// column sorts by path alone. Every result is reduced to -1, 0 or 1.
int Compare_UndeleteNodes(const UndeleteNode& a, const UndeleteNode& b, int column) {
    const auto three_way = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    int c = 0;
    switch (column) {
    case ucolExtension:
        c = Text_Upper(a.Extension).compare(Text_Upper(b.Extension));
        break;
    case ucolSize:
        c = three_way(a.Size, b.Size);
        break;
    case ucolCondition:
        c = three_way(a.Condition, b.Condition);
        break;
    default:
        break;
    }
    if (c != 0) return c < 0 ? -1 : 1;
    c = Text_Upper(a.FullPath).compare(Text_Upper(b.FullPath));
    if (c == 0) c = a.FullPath.compare(b.FullPath);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// After trimming, control characters, DEL and the reserved path characters become '_'. A name of
// dots alone becomes as many underscores ("..." gives "___"), so it can never name the current or
// parent folder. A device name gains a leading underscore: "CON.txt" gives "_CON.txt". An empty
// result tells callers to skip the entry.
std::wstring Undelete_SafeName(const std::wstring& name) {
    std::wstring safe = Text_Trim(name);
    for (wchar_t& ch : safe) {
        if (ch < 0x20 || ch == 0x7F || std::wstring_view(L"\\/:*?\"<>|").find(ch) != std::wstring_view::npos)
            ch = L'_';
    }
    if (safe.empty()) return safe;
    if (safe.find_first_not_of(L'.') == std::wstring::npos) return std::wstring(safe.size(), L'_');
    // The system drops a final dot or space, so "a." would land on "a".
    if (safe.back() == L'.' || safe.back() == L' ') safe += L'_';
    if (IsDeviceName(safe)) safe.insert(0, 1, L'_');
    return safe;
}

// The text after the last dot, in lower case: "Photo.JPG" gives "jpg" and "a.tar.gz" gives "gz". A
// name without a dot, or ending in one, gives an empty extension.
std::wstring Undelete_ExtensionOf(const std::wstring& name) {
    const auto dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? std::wstring{} : Text_Lower(name.substr(dot + 1));
}

std::wstring Undelete_SizeText(uint64_t size) {
    // A bare number reads as kilobytes beside the other rows: bytes carry their unit too.
    if (size == 0) return L"0 " + MESSAGE_BYTE;
    // Sizes round to the nearest unit. 10240 bytes gives "10 KB", 15872 gives "16 KB"
    // ((15872+512)/1024 = 16), and 10485760 gives "10 MB".
    if (size < 10240) return std::to_wstring(size) + L" " + MESSAGE_BYTES;
    if (size < 10485760) return std::to_wstring((size + 512) / 1024) + L" KB";
    return std::to_wstring((size + 524288) / 1048576) + L" MB";
}

// Only deleted objects that are not folders are listed. The prefix is the folder path the walk
// built, so any file below a folder whose upper-cased path holds one of the three texts is hidden.
// The size tested is that of the object's first stream. DontShowLost tests bit 4, the bit that
// Undelete_ConditionOf reads as lost.
bool Undelete_IsListed(const TUndeleteObject& object, const std::wstring& trimmedName, const std::wstring& prefix,
                       const TUndeleteListOptions& options) {
    if (!(object.Flags & UNDELETE_FLAG_DELETED) || object.IsFolder) return false;
    if (Text_Upper(trimmedName) == L"THUMBS.DB") return false;
    const std::wstring upperPrefix = Text_Upper(prefix);
    for (const wchar_t* hidden : {L"{ALL DELETED FILES}", L"SYSTEM VOLUME INFORMATION", L"TEMPORARY INTERNET FILES"})
        if (upperPrefix.find(hidden) != std::wstring::npos) return false;
    const uint64_t size = object.Streams ? object.Streams->Size : 0;
    if (options.DontShowZeroBytes && size == 0) return false;
    if (options.DontShowLost && (object.Flags & 4)) return false;
    // ":\RECYCLE" also covers RECYCLER and RECYCLED, and ":\$RECYCLE" covers $RECYCLE.BIN.
    if (options.RecyclerOnly && upperPrefix.find(L":\\RECYCLE") == std::wstring::npos &&
        upperPrefix.find(L":\\$RECYCLE") == std::wstring::npos)
        return false;
    return true;
}

// With ignoreFolderStructures, only the name is kept: "D:\Out\" and "C:\Users\x\a.txt" give
// "D:\Out\a.txt". Otherwise the drive root is dropped and the rest kept: "D:\Out\Users\x\a.txt". A
// source path of three characters or fewer, or one without a file name, gives an empty result.
std::wstring Undelete_TargetFile(const std::wstring& targetFolder, const std::wstring& fullPath,
                                 bool ignoreFolderStructures) {
    const std::wstring folder = WithSeparator(Text_Trim(targetFolder));
    if (folder.empty()) return {};
    std::wstring file;
    if (ignoreFolderStructures) {
        const std::wstring name = Path_FileNameOf(fullPath);
        if (name.empty()) return {};
        file = folder + name;
    } else {
        if (fullPath.size() <= 3) return {};
        file = folder + fullPath.substr(3);
        // A drive root as target: the recycle bin's own folder is left out.
        const std::wstring upper = Text_Upper(file);
        // The pattern must start right after the drive letter, which happens only when the target
        // is a drive root. erase(2, 9) removes "\RECYCLER": "E:\RECYCLER\S-1\a" becomes
        // "E:\S-1\a". The 13 characters of "\$RECYCLE.BIN" are removed in the same way.
        if (upper.find(L":\\RECYCLER\\") == 1 || upper.find(L":\\RECYCLED\\") == 1) file.erase(2, 9);
        else if (upper.find(L":\\$RECYCLE.BIN\\") == 1) file.erase(2, 13);
    }
    // Whatever the listed path holds, the file must resolve to a place inside the folder.
    const std::wstring fullFolder = WithSeparator(Path_FullPath(folder));
    const std::wstring fullFile = Path_FullPath(file);
    if (fullFolder.empty() || fullFile.size() <= fullFolder.size()) return {};
    if (Text_CompareOrdinalNoCase(fullFile.substr(0, fullFolder.size()), fullFolder) != 0) return {};
    // A colon below the folder names a stream of some file, not a file of its own.
    if (fullFile.find(L':', fullFolder.size()) != std::wstring::npos) return {};
    return file;
}

// "a.txt" with process 4242 gives "a.txt.4242.part". The process id keeps parts of different
// running processes apart.
std::wstring Undelete_PartName(const std::wstring& name, DWORD processId) {
    return name + L"." + std::to_wstring(processId) + L".part";
}

// Accepts "<stem>.<1 to 10 digits>.part" with a non-empty stem. Ten digits hold any DWORD, whose
// largest value is 4294967295. "a.txt.4242.part" passes, while "a.part" (no dot in its stem) and
// ".42.part" (dot at the start) fail. RemoveLeftoverParts deletes only names that pass.
bool Undelete_IsPartName(const std::wstring& name) {
    constexpr std::wstring_view suffix = L".part";
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) return false;
    const std::wstring stem = name.substr(0, name.size() - suffix.size());
    const size_t dot = stem.find_last_of(L'.');
    if (dot == std::wstring::npos || dot == 0) return false;
    const std::wstring digits = stem.substr(dot + 1);
    return !digits.empty() && digits.size() <= 10 &&
           digits.find_first_not_of(L"0123456789") == std::wstring::npos;
}

// Compares volume names, not letters. A target on a mount point of the source volume, or reached
// through another letter, therefore counts as the same drive. Only when a volume name cannot be
// had does it fall back to comparing the drive letter of the target's mount path.
bool Undelete_TargetOnDrive(const std::wstring& targetFolder, wchar_t letter) {
    if (LetterIndex(letter) < 0) return false;
    const std::wstring folder = WithSeparator(Path_FullPath(Text_Trim(targetFolder)));
    wchar_t mount[MAX_PATH + 1] = {};
    std::wstring volumePath;
    if (::GetVolumePathNameW(folder.c_str(), mount, MAX_PATH + 1)) volumePath = mount;
    else if (folder.size() >= 2 && folder[1] == L':') volumePath = folder.substr(0, 2) + L"\\";
    if (volumePath.empty()) return false;
    const std::wstring sourceRoot = std::wstring(1, static_cast<wchar_t>(std::towupper(letter))) + L":\\";
    wchar_t targetName[64] = {}, sourceName[64] = {};
    if (::GetVolumeNameForVolumeMountPointW(volumePath.c_str(), targetName, 64) &&
        ::GetVolumeNameForVolumeMountPointW(sourceRoot.c_str(), sourceName, 64))
        return Text_CompareOrdinalNoCase(targetName, sourceName) == 0;
    return volumePath.size() >= 2 && volumePath[1] == L':' && std::towupper(volumePath[0]) == std::towupper(letter);
}

// ---------------------------------------------------------------- the engine

TUndeleter::TUndeleter(Places places) : places_(std::move(places)) {
    // An Entry function set in Places replaces the library entirely. When Load fails, the DLL is
    // loaded once more only to choose the message: a DLL that loads means its entry is at fault,
    // one that does not load means loading itself failed. That module is freed when the
    // constructor ends.
    if (places_.Entry) return;
    if (library_.Load(places_.LibraryFolder)) return;
    // Loaded but without its entry is the other fault.
    const std::wstring folder = places_.LibraryFolder.empty() ? App_System().ProgramFolder : places_.LibraryFolder;
    zq::unique_hmodule module(::LoadLibraryExW((folder + L"\\" + UNDELETE_DLL_NAME).c_str(), nullptr,
                                               LOAD_WITH_ALTERED_SEARCH_PATH));
    loadError_ = module ? L"Error in accessing Undelete.dll!" : L"Error loading Undelete-DLL! Handle=0 ?";
}

TUndeleter::~TUndeleter() { ReleaseAll(); }

// Entry, when set, wins over the loaded library on every call.
const TUNDELETE_EXPORT_TABLE* TUndeleter::Table() const {
    if (places_.Entry) return places_.Entry();
    return library_.Table();
}

// The text always goes to the debug output. Without an Error handler, that is all that happens to
// it.
void TUndeleter::Error(const std::wstring& text) {
    DebugLine(L"Undeleter: " + text);
    if (Events.Error) Events.Error(text);
}

void TUndeleter::Warning(const std::wstring& text) {
    DebugLine(L"Undeleter: " + text);
    if (Events.Warning) Events.Warning(text);
}

// In each of the 26 slots, the scanner is freed before its volume is closed and freed. The slots
// are zeroed even without a table, so the next search starts from empty slots.
void TUndeleter::ReleaseAll() {
    const TUNDELETE_EXPORT_TABLE* t = EngineLoaded() ? Table() : nullptr;
    for (size_t i = 0; i < 26; ++i) {
        if (Scanners[i] && t) t->FreeScanner(Scanners[i]);
        Scanners[i] = 0;
        if (Volumes[i] && t) {
            t->CloseVolume(Volumes[i]);
            t->FreeVolume(Volumes[i]);
        }
        Volumes[i] = 0;
    }
}

// "C:" style input keeps only the first letter. Any other text is read letter by letter,
// non-letters dropped and duplicates merged in upper case: "cdC" gives "CD". A drive that fails
// ends the search at once, returning whether an earlier drive was scanned and skipping the sort
// below. A stop between drives still sorts.
bool TUndeleter::Search(const std::wstring& letters, WorkContext& work) {
    Nodes.clear();
    ReleaseAll();
    if (!EngineLoaded() || !Table()) return false;
    std::wstring list = letters.size() >= 2 && letters[1] == L':' ? letters.substr(0, 1) : letters;
    std::wstring drives;
    for (wchar_t ch : list)
        if (LetterIndex(ch) >= 0 && drives.find(static_cast<wchar_t>(std::towupper(ch))) == std::wstring::npos)
            drives += static_cast<wchar_t>(std::towupper(ch));
    const uint64_t total = drives.size() * UNDELETE_PROGRESS_MAX;
    bool scanned = false;
    for (size_t i = 0; i < drives.size(); ++i) {
        if (work.StopRequested()) break;
        if (!ScanDrive(drives[i], i * UNDELETE_PROGRESS_MAX, total, work)) return scanned;
        scanned = true;
    }
    Sort();
    return scanned;
}

// The letter has already passed LetterIndex in Search, so i is a valid slot. When the volume does
// not open or no scanner can be made, the volume is closed, freed and its slot cleared.
bool TUndeleter::ScanDrive(wchar_t letter, uint64_t base, uint64_t total, WorkContext& work) {
    const int i = LetterIndex(letter);
    const TUNDELETE_EXPORT_TABLE* t = Table();
    Volumes[i] = t->NewVolume();
    if (!Volumes[i]) {
        Error(L"NewVolume failed!");
        return false;
    }
    const std::wstring root = std::wstring(1, letter) + L":\\";
    if (!t->OpenVolume(Volumes[i], root.c_str()) || !(Scanners[i] = t->NewScanner(Volumes[i]))) {
        Warning(MESSAGE_UNDELETER_DRIVEFAILED);
        t->CloseVolume(Volumes[i]);
        t->FreeVolume(Volumes[i]);
        Volumes[i] = 0;
        return false;
    }
    work.Report(base, total);
    work.PumpNow();
    ScanProgress progress{&work, base, total};
    TUndeleteObject* top = nullptr;
    // The result of ScanVolume is not read; only the top object decides. progress is a local,
    // handed to the engine only for this call. A null top counts as a scanned drive with no nodes.
    Table()->ScanVolume(Scanners[i], UNDELETE_SCAN_DELETED, &top, ScanCallback, &progress, 0);
    if (!top) {
        DebugLine(L"No deleted files found. root=nil");
        return true;
    }
    // first marks this drive's first node, so the encrypted check covers only the nodes of the
    // volume just scanned.
    const size_t first = Nodes.size();
    AddFolderFiles(*top, root, work);
    MarkUnrestorableEncrypted(first, Volumes[i]);
    return true;
}

// Probes every non-empty encrypted node of this drive once, while the list is built. The check for
// the raw functions runs at most once per call, and one buffer is shared by every probe. The probe
// builds an import context with a callback that refuses every byte and frees it at once. When that
// fails, the node carries the message that Restore later shows instead of attempting it.
void TUndeleter::MarkUnrestorableEncrypted(size_t first, TUndeleteHandle volume) {
    const TUNDELETE_EXPORT_TABLE* t = Table();
    std::optional<bool> system;
    std::vector<uint8_t> buffer;
    for (size_t i = first; i < Nodes.size(); ++i) {
        UndeleteNode& node = *Nodes[i];
        // An empty encrypted file is written as an empty file, without the import.
        if (!node.Encrypted() || node.Size == 0) continue;
        if (!system) system = RawImportFunctionsPresent();
        // Said now, with the list, rather than in an error box after the user chose it.
        bool builds = *system && node.EngineObject && t->NewImportContext && t->ImportCallback && t->FreeImportContext;
        if (builds && buffer.empty()) {
            try {
                buffer.resize(kBufferSize);
            } catch (const std::bad_alloc&) {
                builds = false;
            }
        }
        if (builds) {
            const TUndeleteHandle context = t->NewImportContext(volume, node.EngineObject->Streams, buffer.data(),
                                                                kBufferSize, ProbeByteCallback, nullptr);
            builds = context != 0;
            if (context) t->FreeImportContext(context);
        }
        if (!builds) node.NotRestorable = MESSAGE_UNDELETER_NOTRESTORABLE_ENCRYPTED;
    }
}

// Uses a volume object of its own, closed and freed before returning, so the Scanners and Volumes
// slots are untouched. The root comes from the index, so 'c' opens "C:\".
bool TUndeleter::CanOpenDrive(wchar_t letter) {
    const int i = LetterIndex(letter);
    const TUNDELETE_EXPORT_TABLE* t = i >= 0 && EngineLoaded() ? Table() : nullptr;
    if (!t) return false;
    const TUndeleteHandle volume = t->NewVolume();
    if (!volume) return false;
    const std::wstring root = std::wstring(1, wchar_t(L'A' + i)) + L":\\";
    const bool opened = t->OpenVolume(volume, root.c_str()) != 0;
    t->CloseVolume(volume);
    t->FreeVolume(volume);
    return opened;
}

void TUndeleter::AddFolderFiles(const TUndeleteObject& folder, const std::wstring& prefix, WorkContext& work) {
    // The path list starts with the top folder, so a child that is the top folder itself is never
    // walked again.
    std::vector<const TUndeleteObject*> path{&folder};
    AddFiles(folder, WithSeparator(prefix), 0, path, work);
}

void TUndeleter::AddFiles(const TUndeleteObject& folder, const std::wstring& prefix, int depth,
                          std::vector<const TUndeleteObject*>& path, WorkContext& work) {
    // Children without an object or name are skipped. Names pass through Undelete_SafeName, so
    // FullPath holds no reserved characters. Being listed and being walked are separate steps: a
    // deleted folder is not listed, yet its files are.
    if (!folder.Children || work.StopRequested()) return;
    for (uint32_t c = 0; c < folder.ChildCount; ++c) {
        if (!work.Step()) return;
        const TUndeleteChild& child = folder.Children[c];
        if (!child.Object || !child.Name || !child.Name->Name) continue;
        const std::wstring name = Undelete_SafeName(child.Name->Name);
        if (name.empty()) continue;
        const TUndeleteObject& object = *child.Object;
        if (Undelete_IsListed(object, name, prefix, Options)) {
            auto node = std::make_unique<UndeleteNode>();
            node->FullPath = prefix + name;
            node->Extension = Undelete_ExtensionOf(name);
            node->Size = object.Streams ? object.Streams->Size : 0;
            node->Condition = Undelete_ConditionOf(object.Flags);
            node->Attributes = object.Attributes;
            // The node keeps a pointer into the engine's tree. MarkUnrestorableEncrypted and the
            // restore read streams through it later.
            node->EngineObject = &object;
            Nodes.push_back(std::move(node));
        }
        // A folder that contains itself (a damaged table) is walked once.
        if (object.IsFolder && depth < kMaxFolderDepth &&
            std::find(path.begin(), path.end(), &object) == path.end()) {
            // path holds the current chain of ancestors only and is popped after each descent. A
            // folder can therefore appear under different parents, but never inside itself.
            path.push_back(&object);
            AddFiles(object, prefix + name + L"\\", depth + 1, path, work);
            path.pop_back();
        }
    }
}

// Counts and sums the sizes of the checked nodes. Restore uses the count to size its progress
// scale.
void TUndeleter::CountChecked(int& count, uint64_t& bytes) const {
    count = 0;
    bytes = 0;
    for (const auto& n : Nodes)
        if (n->Checked) {
            ++count;
            bytes += n->Size;
        }
}

// The upper-cased first character of each checked path, which ScanDrive made the drive letter,
// each letter once. Checked nodes on c and D give "CD".
std::wstring TUndeleter::CheckedDriveLetters() const {
    std::wstring letters;
    for (const auto& n : Nodes) {
        if (!n->Checked || n->FullPath.empty()) continue;
        const wchar_t up = static_cast<wchar_t>(std::towupper(n->FullPath[0]));
        if (letters.find(up) == std::wstring::npos) letters += up;
    }
    return letters;
}

bool TUndeleter::AnyCheckedEncrypted() const {
    return std::any_of(Nodes.begin(), Nodes.end(),
                       [](const auto& n) { return n->Checked && n->Encrypted() && n->Restorable(); });
}

void TUndeleter::RemoveRestored() {
    // The nodes are owned by unique_ptr, so erasing them frees them.
    std::erase_if(Nodes, [](const auto& n) { return n->Restored; });
}

// A stable sort, although ties only occur between identical paths. Descending order uses the
// comparison reversed, not a reversed list.
void TUndeleter::Sort() {
    if (SortColumn < 0) return;
    const int column = SortColumn;
    if (SortDescending)
        std::stable_sort(Nodes.begin(), Nodes.end(),
                         [column](const auto& a, const auto& b) { return Compare_UndeleteNodes(*a, *b, column) > 0; });
    else
        std::stable_sort(Nodes.begin(), Nodes.end(),
                         [column](const auto& a, const auto& b) { return Compare_UndeleteNodes(*a, *b, column) < 0; });
}

// ---------------------------------------------------------------- restore

void TUndeleter::Restore(const std::wstring& targetFolder, bool targetSupportsEncryption, WorkContext& work) {
    RestoredCount = 0;
    ErrorCount = 0;
    RefusedSameDrive = false;
    // The counters are reset first, so an empty folder or a refused drive leaves them at zero.
    const std::wstring folder = Text_Trim(targetFolder);
    if (folder.empty()) return;
    // Writing to the volume being read can overwrite the very clusters of the files not
    // yet restored.
    for (wchar_t letter : CheckedDriveLetters())
        if (Undelete_TargetOnDrive(folder, letter)) {
            // No node is restored at all once any checked drive shares a volume with the target.
            RefusedSameDrive = true;
            return;
        }
    int count = 0;
    uint64_t bytes = 0;
    CountChecked(count, bytes);
    // Each file owns 100 units of progress, and the extra unit keeps the last report below Total:
    // three files give 301, and the reports are 100, 200 and 300.
    const uint64_t total = static_cast<uint64_t>(count) * 100 + 1;
    uint64_t index = 0;
    for (auto& node : Nodes) {
        if (!node->Checked) continue;
        if (work.StopRequested()) break;
        bool skipped = false;
        bool restored = false;
        // A node the encrypted probe marked gets its message shown and counts as an error. skipped
        // covers a declined overwrite and a file the user stopped. Neither is counted.
        if (node->Restorable()) restored = RestoreNode(*node, folder, targetSupportsEncryption, skipped, index, total, work);
        else Error(node->NotRestorable + L"\r\n" + node->FullPath);
        if (restored) {
            node->Restored = true;
            ++RestoredCount;
        } else if (!skipped) {
            ++ErrorCount;
        }
        // Every checked node advances the index, restored or not, so its progress slot is always
        // used up.
        ++index;
        work.Report(index * 100, total);
        work.PumpNow();
    }
}

bool TUndeleter::RestoreNode(UndeleteNode& node, const std::wstring& targetFolder, bool targetSupportsEncryption,
                             bool& skipped, uint64_t index, uint64_t total, WorkContext& work) {
    DebugLine(L"Undeleting=" + node.FullPath);
    // The volume opened by Search for that drive must still be in its slot, and the node must
    // still point to its engine object.
    const int drive = node.FullPath.empty() ? -1 : LetterIndex(node.FullPath[0]);
    const TUNDELETE_EXPORT_TABLE* t = EngineLoaded() ? Table() : nullptr;
    if (drive < 0 || !Volumes[drive] || !node.EngineObject || !t) {
        Error(L"Error while restoring file:\r\n" + node.FullPath);
        return false;
    }
    const std::wstring targetFile = Undelete_TargetFile(targetFolder, node.FullPath, Options.IgnoreFolderStructures);
    const std::wstring root = WithSeparator(Text_Trim(targetFolder));
    if (targetFile.empty() || targetFile.size() <= root.size()) {
        Error(L"Error while writing to targetfile (Create):\r\n" + node.FullPath);
        return false;
    }
    work.Report(index * 100, total);
    // An existing folder of that name counts as existing too. Without an AskOverwrite handler, an
    // existing target is skipped rather than overwritten.
    const bool exists = File_Exists(targetFile) || Folder_Exists(targetFile);
    if (exists && (!Events.AskOverwrite || !Events.AskOverwrite(targetFile))) {
        skipped = true;
        return false;
    }
    // The chosen folder is the user's and may be reached through a link; below it, a link
    // planted by someone else must not lead the restore's writes out of it.
    const std::wstring relative = targetFile.substr(root.size());
    const size_t slash = relative.find_last_of(L'\\');
    const std::wstring name = slash == std::wstring::npos ? relative : relative.substr(slash + 1);
    std::optional<ConfinedFolder> folder;
    // Only the chosen folder itself is created here. The subfolders below it are left to
    // ConfinedFolder::Open.
    if (CreateFolderTree(Text_Trim(targetFolder)))
        folder = ConfinedFolder::Open(root, slash == std::wstring::npos ? std::wstring{} : relative.substr(0, slash),
                                      true);
    if (!folder) {
        Error(L"Error while writing to targetfile (Create):\r\n" + targetFile);
        return false;
    }
    const PartJournal journal(places_.PartsRoot, PartsKey());
    // Declared after folder, so it is destroyed first. Its destructor still reaches the folder to
    // delete an unfinished part.
    PendingFile pending(*folder, name, journal, root);
    // An empty file needs no engine read: the part is created and renamed at once.
    if (node.Size == 0) {
        if (!pending.Create() || !pending.Commit(exists)) {
            Error(L"Error while writing to targetfile(Empty File):\r\n" + targetFile);
            return false;
        }
        return true;
    }
    bool restored = node.Encrypted() ? RestoreEncrypted(node, Volumes[drive], pending, targetFile,
                                                        targetSupportsEncryption, index, total, work)
                                     : RestoreStreams(node, Volumes[drive], pending, targetFile, index, total, work);
    // A stream that failed leaves the part uncommitted, and the PendingFile destructor deletes it.
    if (restored && !pending.Commit(exists)) {
        Error(L"Error while writing to targetfile (Create):\r\n" + targetFile);
        restored = false;
    }
    // A file the user stopped is neither restored nor failed.
    if (!restored && work.StopRequested()) skipped = true;
    return restored;
}

// Writes each stream of the node into the part file. The unnamed stream goes into the part file's
// own handle, and every named stream into a stream of the same name. On any failure the function
// returns at once and the uncommitted part is deleted by its owner.
bool TUndeleter::RestoreStreams(UndeleteNode& node, TUndeleteHandle volume, PendingFile& pending,
                                const std::wstring& targetFile, uint64_t index, uint64_t total, WorkContext& work) {
    const TUNDELETE_EXPORT_TABLE* t = Table();
    const uint32_t clusterSize = t->GetClusterSize(volume);
    if (clusterSize == 0 || clusterSize > kBufferSize) {
        Error(L"Error while restoring file:\r\n" + node.FullPath);
        return false;
    }
    // 3000-byte clusters give 87 clusters per read, 261000 bytes. The cluster-size check above
    // keeps this at one or more.
    const uint32_t clustersPerBuffer = kBufferSize / clusterSize;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(static_cast<size_t>(clustersPerBuffer) * clusterSize);
    } catch (const std::bad_alloc&) {
        Error(L"Error allocating buffer! Not enough memory?");
        return false;
    }
    if (!pending.Create()) {
        Error(L"Error while writing to targetfile (Create):\r\n" + targetFile);
        return false;
    }
    int streams = 0;
    std::vector<std::wstring> written;
    for (const TUndeleteStream* s = node.EngineObject->Streams; s; s = s->Next) {
        if (++streams > kMaxStreams) break;
        const std::wstring rawName = s->Name ? s->Name : L"";
        // A stream whose upper-cased name contains that text is skipped, and so is an empty
        // stream. Skipping empty streams keeps Size above zero for the cluster count and progress
        // below.
        if (Text_Upper(rawName).find(L"KAVICHS") != std::wstring::npos || s->Size == 0) continue;
        const std::wstring streamName = rawName.empty() ? std::wstring{} : Undelete_SafeName(rawName);
        // A named stream whose name becomes empty when made safe is dropped, rather than written
        // into the file's main data.
        if (!rawName.empty() && streamName.empty()) continue;
        // A damaged table may give a stream twice: the first is kept.
        const std::wstring upper = Text_Upper(streamName);
        // Compared without case. The unnamed stream's key is the empty text, so a second unnamed
        // stream is dropped as well.
        if (std::find(written.begin(), written.end(), upper) != written.end()) continue;
        written.push_back(upper);
        const std::wstring suffix = streamName.empty() ? std::wstring{} : L":" + streamName;
        const std::wstring shownOutput = targetFile + suffix;
        // The reader and any named stream's handle are released at the end of each iteration,
        // before the next stream is read.
        EngineObject reader(t, t->NewStreamReader(volume, s), &TUNDELETE_EXPORT_TABLE::FreeStreamReader);
        if (!reader) {
            Error(L"Error allocating StreamReader! Not enough memory?");
            return false;
        }
        zq::unique_file named = streamName.empty() ? zq::unique_file{} : pending.Stream(streamName);
        const HANDLE out = streamName.empty() ? pending.Handle() : named.get();
        if (!out || out == INVALID_HANDLE_VALUE) {
            Error(L"Error while writing to targetfile (Create):\r\n" + shownOutput);
            return false;
        }
        uint64_t remainingBytes = s->Size;
        // Whole clusters are read, rounding up: 5000 bytes with 4096-byte clusters take 2
        // clusters.
        uint64_t remainingClusters = (s->Size - 1) / clusterSize + 1;
        while (remainingBytes > 0) {
            if (work.StopRequested()) return false;
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(remainingClusters, clustersPerBuffer));
            // Only the bytes still due are written from the whole clusters read. A 300000-byte
            // stream with 4096-byte clusters reads 64 clusters and writes 262144 bytes, then reads
            // 10 clusters (40960 bytes) and writes the last 37856.
            const DWORD bytes = static_cast<DWORD>(std::min<uint64_t>(remainingBytes, uint64_t{n} * clusterSize));
            if (!t->ReadClusters(reader.get(), buffer.data(), n)) {
                Error(L"Error while restoring file:\r\n" + node.FullPath + suffix);
                return false;
            }
            DWORD written = 0;
            if (!::WriteFile(out, buffer.data(), bytes, &written, nullptr) || written != bytes) {
                Error(L"Error while writing to targetfile (Write):\r\n" + shownOutput);
                return false;
            }
            remainingClusters -= n;
            remainingBytes -= bytes;
            // Progress within the file is measured against this stream's size, so each stream
            // sweeps the file's 100 units again.
            work.Report(index * 100 + (s->Size - remainingBytes) * 100 / s->Size, total);
            // The result of Step is not used here; a stop is caught by StopRequested at the top of
            // the loop.
            work.Step();
        }
    }
    return true;
}

bool TUndeleter::RestoreEncrypted(UndeleteNode& node, TUndeleteHandle volume, PendingFile& pending,
                                  const std::wstring& targetFile, bool targetSupportsEncryption, uint64_t index,
                                  uint64_t total, WorkContext& work) {
    // The raw import writes the volume's encrypted bytes as they are: a target without
    // encryption cannot take them.
    if (!targetSupportsEncryption) return false;
    zq::unique_hmodule advapi(::LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!advapi) {
        Error(L"Error loading advapi32.dll ! Encrypted NTFS-File will be skipped...");
        return false;
    }
    // The wide form: the path is handed on as it is, not squeezed through the ANSI code page.
    const auto open = reinterpret_cast<decltype(&::OpenEncryptedFileRawW)>(
        reinterpret_cast<void*>(::GetProcAddress(advapi.get(), "OpenEncryptedFileRawW")));
    const auto write = reinterpret_cast<decltype(&::WriteEncryptedFileRaw)>(
        reinterpret_cast<void*>(::GetProcAddress(advapi.get(), "WriteEncryptedFileRaw")));
    const auto close = reinterpret_cast<decltype(&::CloseEncryptedFileRaw)>(
        reinterpret_cast<void*>(::GetProcAddress(advapi.get(), "CloseEncryptedFileRaw")));
    if (!open || !write || !close) {
        Error(L"Advapi32.dll does not contain all needed API-functions to restore encrypted NTFS-Files(?). File will "
              L"be skipped...");
        return false;
    }
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(kBufferSize);
    } catch (const std::bad_alloc&) {
        Error(L"Error allocating buffer! Not enough memory?");
        return false;
    }
    // The import knows only paths: the part file is made here first, as a new plain file of
    // its confined folder, and let go for the import, which fills it by name; the commit
    // takes it only when it is still that file.
    if (!pending.Create()) {
        Error(L"Error while writing to targetfile (Create):\r\n" + targetFile);
        return false;
    }
    // The part file's handle shares reading only, so it is let go before the import opens the file
    // by its path.
    pending.Release();
    PVOID raw = nullptr;
    if (open(pending.PartPath().c_str(), CREATE_FOR_IMPORT, &raw) != ERROR_SUCCESS || !raw) {
        Error(L"Error in OpenEncryptedFileRawW! File will be skipped...");
        return false;
    }
    const TUNDELETE_EXPORT_TABLE* t = Table();
    ImportProgress progress{&work, node.Size, 0, index, total};
    bool imported = false;
    {
        // The block ends the import context before close(raw), so the context is freed while the
        // raw import is still open.
        EngineObject context(t,
                             t->NewImportContext(volume, node.EngineObject->Streams, buffer.data(), kBufferSize,
                                                 ImportByteCallback, &progress),
                             &TUNDELETE_EXPORT_TABLE::FreeImportContext);
        if (!context) {
            Error(L"NewImportContext for encrypted NTFS-File failed! File will be skipped...");
        } else {
            // WriteEncryptedFileRaw pulls its data through the engine's ImportCallback. The engine
            // handle travels as the callback's pointer-sized context.
            const DWORD result =
                write(t->ImportCallback, reinterpret_cast<PVOID>(static_cast<uintptr_t>(context.get())), raw);
            imported = result == ERROR_SUCCESS;
            // A failure caused by the user's stop shows no error box.
            if (!imported && !work.StopRequested())
                Error(L"WriteEncryptedFileRaw for encrypted NTFS-File failed! File will be skipped...\r\n" +
                      SystemErrorText(result));
        }
    }
    // After closing, RestoreNode's Commit reopens the part and renames it only when its identity
    // is unchanged.
    close(raw);
    return imported;
}

// The journal lies under the options key unless Places names another key.
std::wstring TUndeleter::PartsKey() const {
    return places_.PartsKey.empty() ? std::wstring(OPTIONS_KEY) + L"\\Undeleter_PartFiles" : places_.PartsKey;
}

// Handles each value of the journal. A part is deleted only when it lies under its recorded target
// root (compared without case), its name has the part pattern, and it opens inside that root
// without creating any folder. A part in use (sharing violation) keeps its record for a later
// start. Every other record, for a missing file, a path outside its root or a deleted part, is
// forgotten.
void TUndeleter::RemoveLeftoverParts() {
    const PartJournal journal(places_.PartsRoot, PartsKey());
    for (const std::wstring& part : journal.Parts()) {
        const std::wstring root = WithSeparator(journal.TargetFolderOf(part));
        // Kept only when the file is there and could not be deleted now (in use).
        bool keep = false;
        // root.size() > 1 rules out an empty target, which WithSeparator leaves empty. With root
        // "D:\Out\", the part "D:\Out\Users\a.txt.4242.part" gives the folder "Users" and the name
        // "a.txt.4242.part".
        if (root.size() > 1 && part.size() > root.size() &&
            Text_CompareOrdinalNoCase(part.substr(0, root.size()), root) == 0) {
            const std::wstring relative = part.substr(root.size());
            const size_t slash = relative.find_last_of(L'\\');
            const std::wstring name = slash == std::wstring::npos ? relative : relative.substr(slash + 1);
            const std::wstring folderPath = slash == std::wstring::npos ? std::wstring{} : relative.substr(0, slash);
            if (Undelete_IsPartName(name)) {
                if (const auto folder = ConfinedFolder::Open(root, folderPath, false)) {
                    zq::unique_file file = folder->ExistingFile(name, DELETE | FILE_READ_ATTRIBUTES, 0);
                    if (file) keep = !File_DeleteOpen(file.get());
                    else keep = ::GetLastError() == ERROR_SHARING_VIOLATION;
                }
            }
        }
        if (keep) DebugLine(L"Undeleter: part file kept for now: " + part);
        else journal.Forget(part);
    }
}

// Fixed, removable and unknown drive types are offered; remote, optical and RAM drives are not.
bool Undelete_DriveTypeListed(UINT driveType) {
    return driveType == DRIVE_FIXED || driveType == DRIVE_REMOVABLE || driveType == DRIVE_UNKNOWN;
}

// Bit i of logicalDrives stands for letter A plus i. A letter is offered when its bit is set and
// its type is listed, or, for any type but remote, when engineOpens is given and opens it, even
// without the bit. driveType is asked for all 26 letters. Bit 2 set on a fixed drive gives "C:".
std::vector<std::wstring> Undelete_OfferedDrives(DWORD logicalDrives, const std::function<UINT(wchar_t)>& driveType,
                                                 const std::function<bool(wchar_t)>& engineOpens) {
    std::vector<std::wstring> drives;
    for (int i = 0; i < 26; ++i) {
        const wchar_t letter = static_cast<wchar_t>(L'A' + i);
        const UINT type = driveType(letter);
        const bool listed = (logicalDrives & (1u << i)) && Undelete_DriveTypeListed(type);
        if (listed || (type != DRIVE_REMOTE && engineOpens && engineOpens(letter)))
            drives.push_back(std::wstring(1, letter) + L":");
    }
    return drives;
}
