// The one writer of key and value names in "reg import" syntax. Registry-undo files and
// backups are imported with administrator rights, and the names in them come from users'
// hives, snapshots and old logs: a name that would end its line and start another (a key
// line that deletes some other key, say) is refused here, never written, and the caller
// leaves its item out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr wchar_t REG_SCRIPT_HEADER_LINE[] = L"Windows Registry Editor Version 5.00";

// Half of a surrogate pair without its other half. The registry takes such texts, but no
// registry script of ours holds one: texts that do are written as bytes, names are refused.
bool RegScript_HasLoneSurrogate(std::wstring_view text);

// Whether the text keeps to one line: no control character but the tab. A file's path in
// a log needs no more (the log holds a lone surrogate in its UTF-16 form).
bool RegScript_IsOneLine(std::wstring_view text);

// Whether the key's full name (root name, "\", path) can stand in a key line that names
// exactly this key: no control character but the tab (a line break would start a line of
// its own), no lone surrogate, no "]" (a reader that ends the key at its first "]" would name another key)
// and nothing before a leading "-" that a reader may skip (the line would delete the key).
bool RegScript_KeyWritable(std::wstring_view fullKey);
// Whether the value name can stand between the quotes of a value line: no control
// character but the tab, no lone surrogate.
bool RegScript_ValueNameWritable(std::wstring_view name);

// The text between double quotes as "reg import" reads it back: "\" and the quote escaped.
std::wstring RegScript_Escape(std::wstring_view text);

// "[KEY]" (or "[-KEY]", which deletes the key) with its line end; nothing when the key
// cannot be written.
std::optional<std::wstring> RegScript_KeyLine(std::wstring_view fullKey, bool deleteKey = false);
// The name at the start of a value line: "@" for the default value (empty name), else the
// escaped name in quotes; nothing when the name cannot be written.
std::optional<std::wstring> RegScript_ValueName(std::wstring_view name);
// The block that deletes one value again: key line, NAME=- (@=- for the default value)
// and an empty line; nothing when the key or the name cannot be written.
std::optional<std::wstring> RegScript_DeleteValueBlock(std::wstring_view fullKey, std::wstring_view name);

// The name with its control characters shown as "\r", "\n", "\0" or "\x1F" (a lone
// surrogate as "\xD800"), for lists that tell the user which items were left out.
std::wstring RegScript_VisibleName(std::wstring_view name);
