// The program message table: one text variable per message key, read directly by all
// code, with German built-in defaults that a loaded language file's "MESSAGES" section
// replaces once per run. Also the loader every program calls at start and the
// placeholder formatter that every message reader uses.
#pragma once

#include "vLang3.h"

#include <initializer_list>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#define ZQ_MESSAGE(key, text) extern std::wstring key;
#include "ProjectMessages.inc"
#undef ZQ_MESSAGE

struct TMessageRow {
    const wchar_t* Key;
    std::wstring* Variable;
    const wchar_t* Default;
};

// Every row in table order (the main program's table).
const std::vector<TMessageRow>& Messages_Table();

// The logger and the guard carry the table without the Explorer verb's caption; they
// say so once at start, before any language is loaded.
enum class MessageTableKind { MainProgram, WatchProgram };
void Messages_SetTableKind(MessageTableKind kind);
// The rows of this program's table, in table order.
std::vector<const TMessageRow*> Messages_ActiveRows();

// The program-wide language instance, or null while none is loaded.
TLang* Lang_Instance();

// Loads <Folder>\<LanguageName>.vlang3 and <Folder>\index.txt (both must exist unless an
// instance exists already) and fills the table.
void Lang_LoadMessages(const std::wstring& folder, const std::wstring& languageName);
// Fills every variable of the table from section "MESSAGES"; runs at most once per
// process. A key that the file lacks, or leaves empty, gives an empty text.
void LoadAllMessages();
// Creates (when both files exist) or reloads the program-wide instance; false when no
// instance exists afterwards.
bool Lang_EnsureInstance(const std::wstring& folder, const std::wstring& languageName);

// Writes every row's default text into section "MESSAGES" of Lang with its index entry
// (type by key prefix, width 0, Version); entries whose text is unchanged keep their
// index line. Used to keep the shipped German file complete.
void Lang_StoreMessageDefaults(TLang& lang, const std::wstring& version);

// Placeholders "%1".."%n" replaced in one pass: a value that itself holds "%2" is not
// replaced again. MsgHtml_Format escapes the values for the HTML labels ("&", "<",
// ">", double quote), for the texts of "MESSAGEHTML_" rows.
std::wstring Msg_Format(const std::wstring& text, std::initializer_list<std::wstring> args);
std::wstring MsgHtml_Format(const std::wstring& text, std::initializer_list<std::wstring> args);
// The text for a count: `one` when the count is 1, `many` otherwise. A language file
// that lacks the singular (empty `one`) keeps its plural.
const std::wstring& Msg_ForCount(uint64_t count, const std::wstring& many, const std::wstring& one);
// The same for a sentence with two counts (found and checked, deleted and failed): `one`
// when the first is 1 (its text words the second without a number to agree with),
// `onePart` when only the second is 1.
const std::wstring& Msg_ForCounts(uint64_t total, uint64_t part, const std::wstring& many, const std::wstring& one,
                                  const std::wstring& onePart);
// Named placeholders ("%DisplayName", "%Filename", "%Key", "%Value", "%col%"), exact
// case, replaced in one pass; the longest matching name wins.
std::wstring Msg_FormatNamed(const std::wstring& text,
                             const std::vector<std::pair<std::wstring, std::wstring>>& values, bool html = false);
// The version that the developer export writes into index.txt.
inline constexpr wchar_t LANG_EXPORT_VERSION[] = L"7.00.10";

// Tests only: every variable back to its default, no instance, table not filled.
void Messages_ResetToDefaults();
