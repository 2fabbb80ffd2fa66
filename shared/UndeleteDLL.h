// Binding of the undelete engine "undelete.dll": its one export returns a table of
// functions, and a scan hands back a read-only tree of file and folder objects. The
// record layouts are those of the 32-bit engine; 64-bit builds use the same fields with
// pointers of their own size.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "win_handles.h"

// Engine objects (volumes, scanners, readers, import contexts) are 32-bit handles; 0 is failure.
using TUndeleteHandle = uint32_t;

// kind, an ignored value, value, user data -> answer. Kind 0 asks whether to stop (-1
// stops), 1 announces the scan, 2 reports progress (0..1000 per volume), 3 its end; the
// answers to kinds 1 to 3 carry no meaning.
using TUndeleteProgressCallback = int32_t(WINAPI*)(int32_t kind, int32_t ignored, int32_t value, void* userData);
// byte count, user data -> -1 to stop.
using TUndeleteByteCallback = int32_t(WINAPI*)(uint32_t byteCount, void* userData);

constexpr int32_t UNDELETE_PROGRESS_ASKSTOP = 0;
constexpr int32_t UNDELETE_PROGRESS_START = 1;
constexpr int32_t UNDELETE_PROGRESS_POSITION = 2;
constexpr int32_t UNDELETE_PROGRESS_DONE = 3;
constexpr int32_t UNDELETE_PROGRESS_MAX = 1000;

constexpr uint32_t UNDELETE_SCAN_EXISTING = 1;
constexpr uint32_t UNDELETE_SCAN_DELETED = 0x22;

constexpr uint32_t UNDELETE_FLAG_DELETED = 0x80000000u;
constexpr uint32_t UNDELETE_FLAG_CONDITION_MASK = 0x7;
constexpr uint32_t UNDELETE_ATTRIBUTE_ENCRYPTED = 0x4000;

#pragma pack(push, 4)

struct TUndeleteStream {
    const wchar_t* Name;    // null or empty for the main data
    uint32_t Reserved04;
    uint32_t Reserved08;
    uint64_t Size;          // bytes
    TUndeleteStream* Next;  // null after the last stream
};

struct TUndeleteName {
    const wchar_t* Name; // zero-terminated
};

struct TUndeleteObject;

struct TUndeleteChild {
    const TUndeleteName* Name;
    TUndeleteObject* Object;
};

struct TUndeleteObject {
    uint32_t IsFolder;          // non-zero for a folder
    uint32_t Attributes;        // file attributes
    uint32_t Flags;             // bit 31 deleted, bits 0..2 recovery condition 1..4
    FILETIME LastWriteTime;
    FILETIME CreationTime;
    uint32_t Reserved1C[3];
    TUndeleteStream* Streams;   // first stream record or null
    TUndeleteChild* Children;   // child entries or null
    uint32_t ChildCount;
};

struct TUNDELETE_EXPORT_TABLE {
    uintptr_t Size;    // bytes of this table
    uintptr_t Version;
    TUndeleteHandle(WINAPI* NewVolume)();
    int32_t(WINAPI* OpenVolume)(TUndeleteHandle volume, const wchar_t* driveRoot);
    uint32_t(WINAPI* GetClusterSize)(TUndeleteHandle volume);
    int32_t(WINAPI* CloseVolume)(TUndeleteHandle volume);
    int32_t(WINAPI* FreeVolume)(TUndeleteHandle volume);
    void* Reserved1C;
    void* Reserved20;
    TUndeleteHandle(WINAPI* NewScanner)(TUndeleteHandle volume);
    int32_t(WINAPI* ScanVolume)(TUndeleteHandle scanner, uint32_t mode, TUndeleteObject** root,
                                TUndeleteProgressCallback progress, void* userData, uint32_t reserved);
    int32_t(WINAPI* FreeScanner)(TUndeleteHandle scanner);
    TUndeleteHandle(WINAPI* NewStreamReader)(TUndeleteHandle volume, const TUndeleteStream* stream);
    int32_t(WINAPI* ReadClusters)(TUndeleteHandle reader, void* buffer, uint32_t clusterCount);
    int32_t(WINAPI* FreeStreamReader)(TUndeleteHandle reader);
    TUndeleteHandle(WINAPI* NewImportContext)(TUndeleteHandle volume, const TUndeleteStream* stream, void* buffer,
                                              uint32_t bufferSize, TUndeleteByteCallback progress, void* userData);
    DWORD(WINAPI* ImportCallback)(PBYTE data, PVOID context, PULONG length); // for WriteEncryptedFileRaw
    int32_t(WINAPI* FreeImportContext)(TUndeleteHandle context);
};

#pragma pack(pop)

// The 32-bit engine's layout, which every 32-bit caller depends on.
#if defined(__i386__)
static_assert(offsetof(TUndeleteStream, Name) == 0x00);
static_assert(offsetof(TUndeleteStream, Size) == 0x0C);
static_assert(offsetof(TUndeleteStream, Next) == 0x14);
static_assert(sizeof(TUndeleteChild) == 8);
static_assert(offsetof(TUndeleteChild, Object) == 4);
static_assert(offsetof(TUndeleteObject, Attributes) == 0x04);
static_assert(offsetof(TUndeleteObject, Flags) == 0x08);
static_assert(offsetof(TUndeleteObject, Streams) == 0x28);
static_assert(offsetof(TUndeleteObject, Children) == 0x2C);
static_assert(offsetof(TUndeleteObject, ChildCount) == 0x30);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, NewVolume) == 0x08);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, OpenVolume) == 0x0C);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, GetClusterSize) == 0x10);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, CloseVolume) == 0x14);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, FreeVolume) == 0x18);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, NewScanner) == 0x24);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, ScanVolume) == 0x28);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, FreeScanner) == 0x2C);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, NewStreamReader) == 0x30);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, ReadClusters) == 0x34);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, FreeStreamReader) == 0x38);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, NewImportContext) == 0x3C);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, ImportCallback) == 0x40);
static_assert(offsetof(TUNDELETE_EXPORT_TABLE, FreeImportContext) == 0x44);
#endif

inline constexpr wchar_t UNDELETE_DLL_NAME[] = L"undelete.dll";
inline constexpr char UNDELETE_ENTRY_NAME[] = "UndeleteDLLEntryW";
using TUndeleteDLLEntryW = const TUNDELETE_EXPORT_TABLE*(WINAPI*)();

// What every caller answers the engine's progress callback: kind 0 stops when the abort
// flag is set; kinds 1 to 3 get -1, which the engine does not take as a stop.
int32_t Undelete_ProgressAnswer(int32_t kind, bool abortRequested);

// The loaded engine. Failures are reported by result only; the callers decide on messages.
class UndeleteLibrary {
public:
    // Loads undelete.dll from the folder (the program folder when empty) and looks up
    // its entry; false when either fails.
    bool Load(const std::wstring& folder = {});
    bool Loaded() const { return entry_ != nullptr; }
    // The function table, fetched anew on every call as the engine wants it.
    const TUNDELETE_EXPORT_TABLE* Table() const;
    void Unload();

private:
    zq::unique_hmodule module_;
    TUndeleteDLLEntryW entry_ = nullptr;
};
