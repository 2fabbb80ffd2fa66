// The program message table, its loader and the placeholder formatter.
#include "debug_output.h"

#include "ProjectMessages.h"
#include "vurn_disk.h"
#include "text_helpers.h"

#include <windows.h>

#include <memory>

// Each ZQ_MESSAGE entry of the list becomes one global wide string that holds its built-in text.
// Messages_Table expands the same list again into rows that point at these variables, so a message
// added to the list gets a variable and a row together.
#define ZQ_MESSAGE(key, text) std::wstring key = text;
#include "ProjectMessages.inc"
#undef ZQ_MESSAGE

namespace {

// The program-wide language instance. It is null until Lang_EnsureInstance finds both files, and
// null again after Messages_ResetToDefaults.
std::unique_ptr<TLang> g_lang;
// Set before the first fill, so LoadAllMessages runs its loop at most once until
// Messages_ResetToDefaults clears it.
bool g_messagesFilled = false;
MessageTableKind g_tableKind = MessageTableKind::MainProgram;

// Only the main program writes the Explorer verb, so only its table has the caption.
constexpr wchar_t kMainProgramOnlyKey[] = L"MESSAGE_ZQ7_EXPLORERCONTEXTMENU";

std::wstring LanguageFile(const std::wstring& folder, const std::wstring& languageName) {
    return folder + L"\\" + languageName + L".vlang3";
}

std::wstring IndexFile(const std::wstring& folder) { return folder + L"\\index.txt"; }

// Scans left to right and copies each replacement without rescanning it. "%" followed by a digit
// from 1 to 9 selects a value; "%0", a lone "%" and a number above the value count are copied
// literally. Example: with twelve values "%12" takes the twelfth value, while with nine values the
// same text gives the first value followed by "2".
std::wstring FormatNumbered(const std::wstring& text, std::initializer_list<std::wstring> args, bool html) {
    const std::vector<std::wstring> values(args);
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'9') {
            size_t n = static_cast<size_t>(text[i + 1] - L'0');
            size_t used = 2;
            // Two digits only where a tenth value exists, so "%10" with nine values stays "%1"+"0".
            if (i + 2 < text.size() && text[i + 2] >= L'0' && text[i + 2] <= L'9') {
                const size_t two = n * 10 + static_cast<size_t>(text[i + 2] - L'0');
                if (two <= values.size()) {
                    n = two;
                    used = 3;
                }
            }
            if (n <= values.size()) {
                out += html ? Text_HtmlEscape(values[n - 1]) : values[n - 1];
                i += used;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

} // namespace

const std::vector<TMessageRow>& Messages_Table() {
    // Built on the first call. L## #key turns each key name into a wide literal, so a row holds
    // its key's name, the address of its variable and the default text.
    static const std::vector<TMessageRow> rows = {
#define ZQ_MESSAGE(key, text) {L## #key, &key, text},
#include "ProjectMessages.inc"
#undef ZQ_MESSAGE
    };
    return rows;
}

void Messages_SetTableKind(MessageTableKind kind) { g_tableKind = kind; }

// A watch program drops only the one main-program key, so that variable keeps whatever it held,
// normally its default text.
std::vector<const TMessageRow*> Messages_ActiveRows() {
    std::vector<const TMessageRow*> rows;
    for (const auto& row : Messages_Table()) {
        if (g_tableKind == MessageTableKind::WatchProgram && std::wstring(row.Key) == kMainProgramOnlyKey) continue;
        rows.push_back(&row);
    }
    return rows;
}

TLang* Lang_Instance() { return g_lang.get(); }

// A first call needs both files and creates the instance. Later calls reload the existing instance
// from the given paths without checking that the files exist.
bool Lang_EnsureInstance(const std::wstring& folder, const std::wstring& languageName) {
    const std::wstring languageFile = LanguageFile(folder, languageName);
    const std::wstring indexFile = IndexFile(folder);
    if (!g_lang) {
        if (!File_Exists(languageFile) || !File_Exists(indexFile)) return false;
        g_lang = std::make_unique<TLang>();
    }
    g_lang->Load_Translation(languageFile, indexFile);
    return true;
}

void Lang_LoadMessages(const std::wstring& folder, const std::wstring& languageName) {
    const ULONGLONG start = ::GetTickCount64();
    // Without an instance nothing is filled, so the variables keep their defaults.
    if (!Lang_EnsureInstance(folder, languageName)) return;
    LoadAllMessages();
    DebugLine(L"LOAD_INTERNAL_ONLY took " + std::to_wstring(::GetTickCount64() - start) + L" ms");
}

void LoadAllMessages() {
    // Once filled, later calls leave the variables as they are, including calls made after another
    // language is loaded.
    if (g_messagesFilled) return;
    g_messagesFilled = true;
    // When no instance exists, every active variable becomes empty rather than keeping its
    // default.
    for (const TMessageRow* row : Messages_ActiveRows())
        *row->Variable = g_lang ? g_lang->Get_StringW(L"MESSAGES", row->Key) : std::wstring();
}

// A row counts as changed when its stored text differs from the default or its key is absent; it
// is skipped only when unchanged and already indexed. A changed row's text is written, and every
// row not skipped gets a fresh index entry with the version, width 0 and no HTML flag.
void Lang_StoreMessageDefaults(TLang& lang, const std::wstring& version) {
    for (const auto& row : Messages_Table()) {
        const bool changed = lang.Get_StringW(L"MESSAGES", row.Key) != row.Default ||
                             lang.GetStringWIndex(L"MESSAGES", row.Key) < 0;
        const bool indexed = lang.Index.IndexOfName(std::wstring(L"MESSAGES.") + row.Key) >= 0;
        if (!changed && indexed) continue;
        if (changed) lang.Add_StringW(L"MESSAGES", row.Key, row.Default);
        lang.Save_ToIndex(L"MESSAGES", row.Key, version, 0, false);
    }
}

std::wstring Msg_Format(const std::wstring& text, std::initializer_list<std::wstring> args) {
    return FormatNumbered(text, args, false);
}

std::wstring MsgHtml_Format(const std::wstring& text, std::initializer_list<std::wstring> args) {
    return FormatNumbered(text, args, true);
}

// Returns a reference to one of the arguments, so the result is valid only as long as the caller's
// strings are. Example: count 1 with an empty singular returns the plural.
const std::wstring& Msg_ForCount(uint64_t count, const std::wstring& many, const std::wstring& one) {
    return count == 1 && !one.empty() ? one : many;
}

// The first count takes precedence: total 1 picks the singular, or the plural when the singular is
// empty, whatever the part is. Otherwise part 1 picks onePart, again falling back to the plural
// when onePart is empty.
const std::wstring& Msg_ForCounts(uint64_t total, uint64_t part, const std::wstring& many, const std::wstring& one,
                                  const std::wstring& onePart) {
    if (total == 1) return Msg_ForCount(1, many, one);
    return Msg_ForCount(part, many, onePart);
}

// A match is tried only at a percent sign, so only names that begin with "%" can match, and empty
// names are ignored. With "%File" and "%Filename" both given, "%Filename" is replaced as a whole;
// among names of equal length the first in Values wins. Unmatched text is copied character by
// character.
std::wstring Msg_FormatNamed(const std::wstring& text,
                             const std::vector<std::pair<std::wstring, std::wstring>>& values, bool html) {
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const std::pair<std::wstring, std::wstring>* best = nullptr;
        if (text[i] == L'%') {
            for (const auto& v : values)
                if (!v.first.empty() && text.compare(i, v.first.size(), v.first) == 0 &&
                    (!best || v.first.size() > best->first.size()))
                    best = &v;
        }
        if (best) {
            out += html ? Text_HtmlEscape(best->second) : best->second;
            i += best->first.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Also restores the main-program table kind, so a following test starts as the main program.
void Messages_ResetToDefaults() {
    g_lang.reset();
    g_messagesFilled = false;
    g_tableKind = MessageTableKind::MainProgram;
    for (const auto& row : Messages_Table()) *row.Variable = row.Default;
}
