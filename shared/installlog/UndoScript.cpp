// The one reading of registry-undo files and the writing of what it read.
#include "UndoScript.h"

#include "reg_script.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_disk.h"

#include <cwchar>
#include <cwctype>

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view TrimBlanks(std::wstring_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

unsigned HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return static_cast<unsigned>(c - L'0');
    if (c >= L'a' && c <= L'f') return static_cast<unsigned>(c - L'a' + 10);
    return static_cast<unsigned>(c - L'A' + 10);
}

// The root names reg.exe knows, long and short, in any case.
struct RootName {
    const wchar_t* Name;
    HKEY Root;
};
const RootName ROOT_NAMES[] = {
    {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},   {L"HKEY_USERS", HKEY_USERS},
    {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {L"HKLM", HKEY_LOCAL_MACHINE},
    {L"HKCU", HKEY_CURRENT_USER},                {L"HKCR", HKEY_CLASSES_ROOT},
    {L"HKU", HKEY_USERS},                        {L"HKCC", HKEY_CURRENT_CONFIG},
};

bool SameNoCaseAscii(std::wstring_view text, const wchar_t* upper) {
    const size_t n = std::wcslen(upper);
    if (text.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        wchar_t c = text[i];
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - (L'a' - L'A'));
        if (c != upper[i]) return false;
    }
    return true;
}

// "ROOT\path" with a known root and a path of plain elements that a key line can carry.
bool SplitKey(std::wstring_view key, HKEY& root, std::wstring_view& path) {
    const size_t slash = key.find(L'\\');
    if (slash == std::wstring_view::npos) return false;
    root = nullptr;
    for (const RootName& r : ROOT_NAMES)
        if (SameNoCaseAscii(key.substr(0, slash), r.Name)) root = r.Root;
    if (!root) return false;
    path = key.substr(slash + 1);
    // One final backslash names the key itself, for reg.exe as for the registry (the import
    // of old logs writes the Uninstall key so); the text written anew leaves it out.
    if (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
    if (path.empty() || !RegScript_KeyWritable(key)) return false;
    // An empty element would name another key than the one written (or none at all).
    for (size_t start = 0;;) {
        const size_t end = path.find(L'\\', start);
        if (end == start || start == path.size()) return false;
        if (end == std::wstring_view::npos) return true;
        start = end + 1;
    }
}

// Bytes of one or two hexadecimal digits separated by commas, blanks around them; true with
// continues set when a final "\" (after a comma, or alone) carries the list on.
bool IsHexList(std::wstring_view text, bool& continues, std::vector<BYTE>* bytes = nullptr) {
    text = TrimBlanks(text);
    continues = !text.empty() && text.back() == L'\\';
    if (continues) {
        text = TrimBlanks(text.substr(0, text.size() - 1));
        if (text.empty()) return true;
        if (text.back() != L',') return false;
        text.remove_suffix(1);
    }
    if (text.empty()) return !continues;  // "hex:" alone is an empty value; ",\" needs a byte
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(L',', start);
        const std::wstring_view item = TrimBlanks(text.substr(start, comma == std::wstring_view::npos ? comma : comma - start));
        if (item.empty() || item.size() > 2 || !IsHexDigit(item[0]) || (item.size() == 2 && !IsHexDigit(item[1])))
            return false;
        if (bytes) bytes->push_back(static_cast<BYTE>(item.size() == 2 ? HexValue(item[0]) * 16 + HexValue(item[1])
                                                                        : HexValue(item[0])));
        if (comma == std::wstring_view::npos) return true;
        start = comma + 1;
    }
}

// The kind of a "hex(k):" tag; false when the tag is not one.
bool HexKind(std::wstring_view data, DWORD& kind, size_t& listAt) {
    if (data.substr(0, 4) == L"hex:") {
        kind = REG_BINARY;
        listAt = 4;
        return true;
    }
    if (data.substr(0, 4) != L"hex(") return false;
    const size_t close = data.find(L"):", 4);
    if (close == std::wstring_view::npos || close == 4 || close > 12) return false;
    DWORD k = 0;
    for (size_t i = 4; i < close; ++i) {
        if (!IsHexDigit(data[i])) return false;
        k = k * 16 + HexValue(data[i]);
    }
    kind = k;
    listAt = close + 2;
    return true;
}

// A quoted text ending the data: escapes are pairs, no quote stands unescaped inside.
bool IsQuotedText(std::wstring_view data) {
    if (data.size() < 2 || data.front() != L'"') return false;
    for (size_t i = 1; i < data.size(); ++i) {
        if (data[i] == L'\\') {
            if (++i >= data.size()) return false;
            continue;
        }
        if (data[i] == L'"') return i + 1 == data.size();
    }
    return false;
}

// Data of a value line; continues: a hex list goes on in the next line.
bool IsValueData(std::wstring_view data, bool& continues) {
    continues = false;
    if (data == L"-") return true;
    if (!data.empty() && data.front() == L'"') return IsQuotedText(data);
    if (data.substr(0, 6) == L"dword:") {
        const std::wstring_view digits = data.substr(6);
        if (digits.empty() || digits.size() > 8) return false;
        for (wchar_t c : digits)
            if (!IsHexDigit(c)) return false;
        return true;
    }
    DWORD kind = 0;
    size_t listAt = 0;
    return HexKind(data, kind, listAt) && IsHexList(data.substr(listAt), continues);
}

} // namespace

void UndoScriptReader::Fault(std::wstring_view line) {
    if (Reading.FaultLine == 0) {
        Reading.FaultLine = line_;
        Reading.FaultText = RegScript_VisibleName(line.substr(0, 200));
    }
    if (inBlock_) {
        UndoScriptBlock& block = Reading.Blocks.back();
        if (block.Understood) ++Reading.FaultyBlocks;
        block.Understood = false;
    } else if (!stray_) {
        ++Reading.StrayRuns;
        stray_ = true;
    }
}

void UndoScriptReader::Add(std::wstring_view piece) {
    if (first_ && !piece.empty()) {
        first_ = false;
        if (piece.front() == L'\xFEFF') piece.remove_prefix(1);
    }
    size_t start = 0;
    while (start < piece.size()) {
        size_t end = piece.find(L'\n', start);
        if (end == std::wstring_view::npos) end = piece.size();
        std::wstring_view line = piece.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
        Line(line);
    }
}

void UndoScriptReader::End() {
    if (!continuation_) return;
    // The value's last line promised more: it was cut.
    Fault(L"");
    continuation_ = false;
}

void UndoScriptReader::Line(std::wstring_view line) {
    ++line_;
    // A reader that ends lines at a lone CR, or strings at a NUL, would see other lines.
    if (line.find(L'\r') != std::wstring_view::npos || line.find(L'\0') != std::wstring_view::npos) {
        continuation_ = false;
        Fault(line);
        return;
    }
    const std::wstring_view trimmed = TrimBlanks(line);
    if (continuation_) {
        bool more = false;
        // A blank line or a comment would end the value for one reader and not for another.
        if (trimmed.empty() || !IsHexList(trimmed, more)) {
            continuation_ = false;
            Fault(line);
            return;
        }
        continuation_ = more;
        UndoScriptBlock& block = Reading.Blocks.back();
        block.Body = std::wstring_view(block.Body.data(), static_cast<size_t>(line.data() + line.size() - block.Body.data()));
        UndoScriptValue& value = Reading.Values.back();
        value.Data = std::wstring_view(value.Data.data(), static_cast<size_t>(trimmed.data() + trimmed.size() - value.Data.data()));
        return;
    }
    if (trimmed.empty()) return;
    if (trimmed.front() == L';') {
        comment_ = trimmed;
        return;
    }
    if (trimmed == L"Windows Registry Editor Version 5.00" || trimmed == L"REGEDIT4") {
        // Joined files carry the older file's header: a value after it needs a key line of its own.
        inBlock_ = false;
        stray_ = false;
        return;
    }
    if (trimmed.front() == L'[') {
        stray_ = false;
        UndoScriptBlock block;
        block.KeyLine = trimmed;
        block.Comment = comment_;
        block.FirstValue = Reading.Values.size();
        comment_ = {};
        inBlock_ = true;
        Reading.Blocks.push_back(block);
        std::wstring_view rest = trimmed.substr(1);
        const bool deletes = !rest.empty() && rest.front() == L'-';
        if (deletes) rest.remove_prefix(1);
        const size_t close = rest.find(L']');
        HKEY root = nullptr;
        std::wstring_view path;
        // One "]", the last character: readers that end the key at the first or at the last
        // "]" read the same key.
        if (close == std::wstring_view::npos || close + 1 != rest.size() || !SplitKey(rest.substr(0, close), root, path)) {
            Fault(line);
            return;
        }
        UndoScriptBlock& b = Reading.Blocks.back();
        b.DeletesKey = deletes;
        b.Root = root;
        b.Path = path;
        return;
    }
    if (trimmed.front() == L'@' || trimmed.front() == L'"') {
        ValueLine(line, trimmed);
        return;
    }
    Fault(line);
}

void UndoScriptReader::ValueLine(std::wstring_view line, std::wstring_view trimmed) {
    if (!inBlock_) {
        Fault(line);
        return;
    }
    UndoScriptValue value;
    size_t at = 1;
    if (trimmed.front() == L'@') {
        value.Default = true;
    } else {
        bool closed = false;
        for (; at < trimmed.size(); ++at) {
            const wchar_t c = trimmed[at];
            if (c == L'\\') {
                // Only what the one writer of names escapes: readers differ on the rest
                // ("\n" is a line break to one of them and the letter n to another).
                if (at + 1 >= trimmed.size() || (trimmed[at + 1] != L'\\' && trimmed[at + 1] != L'"')) break;
                ++at;
                continue;
            }
            if (c == L'"') {
                closed = true;
                break;
            }
        }
        if (!closed) {
            Fault(line);
            return;
        }
        value.Name = trimmed.substr(1, at - 1);
        ++at;
        // A name that the one writer of names could not write again is not taken either.
        if (!RegScript_ValueNameWritable(value.Name)) {
            Fault(line);
            return;
        }
    }
    const std::wstring_view rest = TrimBlanks(trimmed.substr(at));
    bool more = false;
    if (rest.empty() || rest.front() != L'=' || !IsValueData(TrimBlanks(rest.substr(1)), more)) {
        Fault(line);
        return;
    }
    value.Data = TrimBlanks(rest.substr(1));
    value.Deletes = value.Data == L"-";
    continuation_ = more;
    UndoScriptBlock& block = Reading.Blocks.back();
    const wchar_t* begin = block.Body.empty() ? line.data() : block.Body.data();
    block.Body = std::wstring_view(begin, static_cast<size_t>(line.data() + line.size() - begin));
    ++block.ValueCount;
    Reading.Values.push_back(value);
}

UndoScriptReading UndoScript_Read(std::wstring_view text) {
    UndoScriptReader reader;
    reader.Add(text);
    reader.End();
    return std::move(reader.Reading);
}

std::optional<std::wstring_view> UndoScript_Decode(const BYTE* bytes, size_t size, std::wstring& decoded) {
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        if (size % 2 != 0) return std::nullopt;
        return std::wstring_view(reinterpret_cast<const wchar_t*>(bytes + 2), (size - 2) / 2);
    }
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        decoded.clear();
        if (size == 3) return std::wstring_view(decoded);
        const auto* text = reinterpret_cast<const char*>(bytes + 3);
        const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(size - 3), nullptr, 0);
        if (n <= 0) return std::nullopt;
        decoded.assign(static_cast<size_t>(n), L'\0');
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(size - 3), decoded.data(), n);
        return std::wstring_view(decoded);
    }
    if (size >= 2 && bytes[1] == 0 && bytes[0] != 0) {
        if (size % 2 != 0) return std::nullopt;
        return std::wstring_view(reinterpret_cast<const wchar_t*>(bytes), size / 2);
    }
    decoded = Text_FromAnsiCodePage(std::string_view(reinterpret_cast<const char*>(bytes), size));
    return std::wstring_view(decoded);
}

std::optional<std::wstring> UndoScript_LoadFile(const std::wstring& file) {
    std::vector<BYTE> bytes;
    if (!File_ReadAllBytes(file, bytes)) return std::nullopt;
    std::wstring decoded;
    const std::optional<std::wstring_view> text = UndoScript_Decode(bytes.data(), bytes.size(), decoded);
    if (!text) return std::nullopt;
    return std::wstring(*text);
}

std::wstring UndoScript_ValueName(const UndoScriptValue& value) {
    std::wstring name;
    name.reserve(value.Name.size());
    for (size_t i = 0; i < value.Name.size(); ++i) {
        if (value.Name[i] == L'\\' && i + 1 < value.Name.size()) ++i;
        name += value.Name[i];
    }
    return name;
}

namespace {

// The data as the written text gives it: the quoted text as it stands, the number and the
// bytes in their plain form.
std::wstring DataText(std::wstring_view data) {
    if (data.front() == L'"') return std::wstring(data);
    if (data.substr(0, 6) == L"dword:") {
        unsigned long value = 0;
        for (wchar_t c : data.substr(6)) value = value * 16 + HexValue(c);
        wchar_t text[24];
        std::swprintf(text, 24, L"dword:%08lx", value);
        return text;
    }
    DWORD kind = 0;
    size_t listAt = 0;
    HexKind(data, kind, listAt);
    std::wstring out;
    if (kind == REG_BINARY && data.substr(0, 4) == L"hex:") {
        out = L"hex:";
    } else {
        wchar_t tag[24];
        std::swprintf(tag, 24, L"hex(%lx):", static_cast<unsigned long>(kind));
        out = tag;
    }
    std::vector<BYTE> bytes;
    // The continuation lines, one by one, each a list of its own.
    for (size_t start = listAt;;) {
        size_t end = data.find(L'\n', start);
        std::wstring_view part = data.substr(start, end == std::wstring_view::npos ? end : end - start);
        if (!part.empty() && part.back() == L'\r') part.remove_suffix(1);
        bool more = false;
        IsHexList(part, more, &bytes);
        if (end == std::wstring_view::npos) break;
        start = end + 1;
    }
    wchar_t byte[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::swprintf(byte, 4, i ? L",%02x" : L"%02x", bytes[i]);
        out += byte;
    }
    return out;
}

} // namespace

std::vector<UndoOperation> UndoScript_Operations(const UndoScriptReading& reading, bool onlyValueDeletions) {
    std::vector<UndoOperation> operations;
    for (const UndoScriptBlock& block : reading.Blocks) {
        if (!block.Understood) continue;
        const std::wstring path(block.Path);
        if (block.DeletesKey) {
            if (!onlyValueDeletions) operations.push_back({UndoOperation::Kind::DeleteKey, block.Root, path, {}, {}});
            continue;
        }
        if (!onlyValueDeletions) operations.push_back({UndoOperation::Kind::OpenKey, block.Root, path, {}, {}});
        for (size_t i = block.FirstValue; i < block.FirstValue + block.ValueCount; ++i) {
            const UndoScriptValue& v = reading.Values[i];
            if (!v.Deletes && onlyValueDeletions) continue;
            operations.push_back({v.Deletes ? UndoOperation::Kind::DeleteValue : UndoOperation::Kind::SetValue,
                                  block.Root, path, UndoScript_ValueName(v), v.Deletes ? std::wstring() : DataText(v.Data)});
        }
    }
    return operations;
}

std::optional<std::wstring> UndoScript_Text(const std::vector<UndoOperation>& operations) {
    std::wstring text = std::wstring(REG_SCRIPT_HEADER_LINE) + L"\r\n";
    const UndoOperation* open = nullptr;  // the key the lines below the last key line go to
    for (const UndoOperation& op : operations) {
        const std::wstring key = Reg_RootKeyName(op.Root) + L"\\" + op.Path;
        const bool sameKey = open && open->Root == op.Root && open->Path == op.Path;
        if (op.What == UndoOperation::Kind::DeleteKey || op.What == UndoOperation::Kind::OpenKey || !sameKey) {
            const auto line = RegScript_KeyLine(key, op.What == UndoOperation::Kind::DeleteKey);
            if (!line) return std::nullopt;
            text += L"\r\n" + *line;
            open = op.What == UndoOperation::Kind::DeleteKey ? nullptr : &op;
        }
        if (op.What != UndoOperation::Kind::DeleteValue && op.What != UndoOperation::Kind::SetValue) continue;
        const auto name = RegScript_ValueName(op.ValueName);
        if (!name) return std::nullopt;
        text += *name + L"=" + (op.What == UndoOperation::Kind::DeleteValue ? std::wstring(L"-") : op.Data) + L"\r\n";
    }
    return text;
}
