// The one road to the registry for all four programs. Plain procedures: each opens
// the key it needs, does one thing, closes it and reports failure by its result.
// On 64-bit Windows every key is opened in the 64-bit view unless the caller asks
// for the 32-bit view explicitly (RegView::View32).
#pragma once

#include "datetime.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

enum class RegView {
    Default, // the 64-bit view on 64-bit Windows, the only view elsewhere
    View32,  // the 32-bit view (Wow6432Node) on 64-bit Windows
};

// Largest binary value that Reg_ReadBinary hands out (callers rely on the limit).
constexpr DWORD REG_BINARY_LIMIT = 8192;

// The current process runs under WOW64.
bool IsWow64();
// The operating system is 64-bit (native 64-bit process or WOW64): keys open in the 64-bit view.
bool Reg_Is64BitView();
// The access mask with the view bits for the given view.
REGSAM Reg_ViewAccess(REGSAM access, RegView view = RegView::Default);

std::wstring Reg_RootKeyName(HKEY root);
// The one table of root names: "ROOT\path" with the long name ("HKEY_LOCAL_MACHINE") or the
// prefix of installation logs ("MACHINE", "USER", "CLASSES"), in any case, gives the root and
// the path below it; false for a root it does not know.
bool Reg_SplitRootPath(const std::wstring& fullPath, HKEY& root, std::wstring& path);
// The installation-log prefix of a root ("MACHINE", "USER", "CLASSES"); empty for the others.
std::wstring Reg_LogPrefix(HKEY root);

bool Reg_GetValueInfo(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& size,
                      DWORD& type, RegView view = RegView::Default);
// Appends the value names; false only when the key does not open (list untouched then).
bool Reg_GetValueNames(HKEY root, const std::wstring& key, std::vector<std::wstring>& list,
                       RegView view = RegView::Default);
DWORD Reg_GetValueCount(HKEY root, const std::wstring& key, RegView view = RegView::Default);
bool Reg_GetKeyInfo(HKEY root, const std::wstring& key, DWORD& valueCount, DWORD& subkeyCount,
                    RegView view = RegView::Default);
// Clears the list, then adds every subkey name; false when the key does not open.
bool Reg_GetKeyNames(HKEY root, const std::wstring& key, std::vector<std::wstring>& list,
                     RegView view = RegView::Default);
DWORD Reg_GetSubKeyCount(HKEY root, const std::wstring& key, RegView view = RegView::Default);
bool Reg_KeyExists(HKEY root, const std::wstring& key, RegView view = RegView::Default);
bool Reg_ValueExists(HKEY root, const std::wstring& key, const std::wstring& name,
                     RegView view = RegView::Default);
bool Reg_KeyWritable(HKEY root, const std::wstring& key, RegView view = RegView::Default);
// Deletes the key with all subkeys; true when it no longer exists. A symbolic link in the
// tree (or the key itself being one) is deleted as a link: its target stays. An empty key path
// (or one of only "\") is refused: it would empty the whole root.
bool Reg_DeleteKey(HKEY root, const std::wstring& key, RegView view = RegView::Default);
bool Reg_DeleteValue(HKEY root, const std::wstring& key, const std::wstring& name,
                     RegView view = RegView::Default);

std::wstring Reg_ReadString(HKEY root, const std::wstring& key, const std::wstring& name,
                            RegView view = RegView::Default);
int32_t Reg_ReadInteger(HKEY root, const std::wstring& key, const std::wstring& name,
                        RegView view = RegView::Default);
int64_t Reg_ReadInt64(HKEY root, const std::wstring& key, const std::wstring& name,
                      RegView view = RegView::Default);
// The data of a REG_BINARY or REG_NONE value of 1 to REG_BINARY_LIMIT bytes; empty otherwise.
std::vector<BYTE> Reg_ReadBinary(HKEY root, const std::wstring& key, const std::wstring& name,
                                 RegView view = RegView::Default);
// Raw read of any value: type and data; false when the key or value is missing.
bool Reg_ReadRaw(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& type,
                 std::vector<BYTE>& data, RegView view = RegView::Default);
// Readers on a key the caller already holds open (loops over many values of one key);
// same conversions as the readers above.
bool Reg_QueryRaw(HKEY key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data);
std::wstring Reg_QueryString(HKEY key, const std::wstring& name);
int32_t Reg_QueryInteger(HKEY key, const std::wstring& name);
int64_t Reg_QueryInt64(HKEY key, const std::wstring& name);
bool Reg_QueryValueExists(HKEY key, const std::wstring& name);
// Last-write time as a local date-time in 2-second steps; 0 on failure.
TDateTime Reg_GetKeyWriteTime(HKEY root, const std::wstring& key, RegView view = RegView::Default);

// Opens or creates the key (with missing parents) and sets the value.
bool Reg_WriteValue(HKEY root, const std::wstring& key, const std::wstring& name, const void* data,
                    DWORD size, DWORD type, RegView view = RegView::Default);
bool Reg_WriteString(HKEY root, const std::wstring& key, const std::wstring& name,
                     const std::wstring& text, RegView view = RegView::Default);
bool Reg_WriteExpandString(HKEY root, const std::wstring& key, const std::wstring& name,
                           const std::wstring& text, RegView view = RegView::Default);
bool Reg_WriteInteger(HKEY root, const std::wstring& key, const std::wstring& name, int32_t value,
                      RegView view = RegView::Default);
bool Reg_WriteInt64(HKEY root, const std::wstring& key, const std::wstring& name, int64_t value,
                    RegView view = RegView::Default);
bool Reg_WriteBinary(HKEY root, const std::wstring& key, const std::wstring& name,
                     const std::vector<BYTE>& data, RegView view = RegView::Default);
