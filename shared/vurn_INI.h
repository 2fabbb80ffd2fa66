// INI-form settings files through the system's profile functions: fixed defaults,
// read-only files written with their attributes restored, writes verified by reading
// back. Each call opens the file, does one thing and closes it; no exceptions.
#pragma once

#include "datetime.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Colour values: red in the low byte, then green, then blue ($00BBGGRR); the named
// system colours are $FF000000 + the system colour index.
using IniColor = uint32_t;

// Adds the lines that follow the line "[section]" (compared ignoring case and blanks
// around the line) unchanged to the list, up to a line that is empty after trimming or
// starts with "["; the list is not cleared. The count added; 0 when the file or the
// section is missing.
size_t Ini_ReadSectionLines(std::vector<std::wstring>& list, const std::wstring& file,
                            const std::wstring& section);
bool Ini_SectionExists(const std::wstring& file, const std::wstring& section);
bool Ini_ValueExists(const std::wstring& file, const std::wstring& section, const std::wstring& key);
// The section's entries as "key=value"; empty on error.
std::vector<std::wstring> Ini_ReadSectionValues(const std::wstring& file, const std::wstring& section);
std::vector<std::wstring> Ini_ReadSections(const std::wstring& file);
// The key read as an integer (0 when it is none) equals the value; false when the file is missing.
bool Ini_IntegerEquals(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                       int32_t value);
// Writes with the file's attributes cleared (so that read-only files can be written) and
// restored, then reads back: true when the value read equals the value written. False
// when the file is missing.
bool Ini_WriteIntegerChecked(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                             int32_t value);
bool Ini_WriteStringChecked(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                            const std::wstring& text);
// -1 when missing, not a number or on error.
int32_t Ini_ReadInteger(const std::wstring& file, const std::wstring& section, const std::wstring& key);
std::wstring Ini_ReadString(const std::wstring& file, const std::wstring& section, const std::wstring& key);
// -1 when missing, empty, not a number or on error.
int64_t Ini_ReadInt64(const std::wstring& file, const std::wstring& section, const std::wstring& key);
// Writes "1" or "0" with the attributes cleared and restored; false (nothing written)
// when the file is missing.
bool Ini_WriteBool(const std::wstring& file, const std::wstring& section, const std::wstring& key, bool flag);
// A non-zero integer is true; false when missing, not a number or the file is missing.
bool Ini_ReadBool(const std::wstring& file, const std::wstring& section, const std::wstring& key);
// In the system's one date-time text form (DateTime_ToText); false when the file is missing.
bool Ini_WriteDateTime(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                       TDateTime value);
// 0 when the file or the key is missing or the text is no date.
TDateTime Ini_ReadDateTime(const std::wstring& file, const std::wstring& section, const std::wstring& key);

// A colour name (clRed, clBtnFace, ...; ignoring case), a number (decimal or $BBGGRR),
// $AARRGGBB (9 characters) or the web form #RRGGBB; 0 when none fits.
IniColor Ini_TextToColor(const std::wstring& text);
// 0 (black) when the file or the key is missing.
IniColor Ini_ReadColor(const std::wstring& file, const std::wstring& section, const std::wstring& key);
