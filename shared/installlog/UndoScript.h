// The one reading of registry-undo files ("reg import" text): the logger's evaluation, the
// [Registry] split of a log, the removal's import and the programs page's export all take a
// file's lines as this reader does, so that what one of them lists is what another saves
// and imports. A line it does not understand makes the text unsound, and its readers
// refuse the whole file (the logger's evaluation keeps the whole recording then). The
// removal never imports a file as found:
// it imports the text UndoScript_Text writes from the operations read here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One value line (with its continuation lines), pointing into the text it was read from.
struct UndoScriptValue {
    std::wstring_view Name;  // between the quotes as written, escapes kept; empty for "@"
    bool Default = false;    // "@"
    bool Deletes = false;    // "=-"
    std::wstring_view Data;  // after "=", blanks trimmed, continuation lines as written
};

// One key line and the value lines below it.
struct UndoScriptBlock {
    std::wstring_view KeyLine;  // as written, without the blanks around it and its line end
    bool DeletesKey = false;    // "[-...]"
    HKEY Root = nullptr;
    std::wstring_view Path;     // below the root, as written
    size_t FirstValue = 0;      // its values in UndoScriptReading::Values
    size_t ValueCount = 0;
    std::wstring_view Body;     // from its first value line to the end of its last one
    std::wstring_view Comment;  // the last comment line between the key line before and its own
    bool Understood = true;     // false: a line of the block was not understood
};

struct UndoScriptReading {
    std::vector<UndoScriptBlock> Blocks;
    std::vector<UndoScriptValue> Values;
    size_t FaultLine = 0;       // the first line not understood, counted from 1; 0: none
    std::wstring FaultText;     // that line, control characters shown (RegScript_VisibleName)
    size_t FaultyBlocks = 0;    // blocks holding a line not understood
    size_t StrayRuns = 0;       // runs of lines not understood outside any block
    bool Sound() const { return FaultLine == 0; }
    // What it says of its fault alone, which outlives the text that was read (the blocks
    // and values point into that text).
    UndoScriptReading Fault() const { return {{}, {}, FaultLine, FaultText, FaultyBlocks, StrayRuns}; }
};

// Reads a text piece by piece; each piece ends at a line end (the end of a piece ends its
// last line). The reading points into the pieces, which must outlive it.
//
// Understood: blank lines; comments (";" first); the headers "Windows Registry Editor
// Version 5.00" and "REGEDIT4"; key lines "[ROOT\path]" and "[-ROOT\path]" (long or short
// root names, no empty path element but one final "\", no "]" inside, nothing a key line
// cannot carry, blanks after the "]"); below a key line, value lines "name"=data and @=data with blanks around
// "=", a name escaping only "\" and the quote, and data "-", a quoted text, "dword:" with
// one to eight hexadecimal digits, "hex:" or "hex(k):" with bytes of one or two digits
// separated by commas, continued on the next lines after a final "\". Lines end in CR LF or
// LF; a lone CR, a NUL, or a value outside any block (before the first key line or after a
// header line) is not understood, nor is a blank line or a comment inside a continued value.
class UndoScriptReader {
public:
    void Add(std::wstring_view piece);
    // The end of the text: a value still waiting for its continuation is cut.
    void End();
    UndoScriptReading Reading;

private:
    void Line(std::wstring_view line);
    void Fault(std::wstring_view line);
    void ValueLine(std::wstring_view line, std::wstring_view trimmed);
    size_t line_ = 0;
    bool first_ = true;          // before the text's first unit (where its mark may stand)
    bool inBlock_ = false;       // below a key line
    bool continuation_ = false;  // the last value line ended in "\"
    bool stray_ = false;         // within a run of lines outside any block
    std::wstring_view comment_;
};

UndoScriptReading UndoScript_Read(std::wstring_view text);

// The text of a file: UTF-16LE with its mark, UTF-8 with its mark, UTF-16LE without a mark
// when it looks like it (a zero second byte), else the ANSI code page. Nothing for UTF-16
// cut inside a unit or for bytes behind the UTF-8 mark that are not UTF-8: such a file is
// refused whole, as a line not understood is. Points into bytes or into decoded.
std::optional<std::wstring_view> UndoScript_Decode(const BYTE* bytes, size_t size, std::wstring& decoded);
// The file's text; nothing when it cannot be read or decoded (UndoScript_Decode).
std::optional<std::wstring> UndoScript_LoadFile(const std::wstring& file);

// The value's name: escapes taken back.
std::wstring UndoScript_ValueName(const UndoScriptValue& value);

// What one sound reading asks of the registry, in its order.
struct UndoOperation {
    enum class Kind { DeleteKey, OpenKey, DeleteValue, SetValue };
    Kind What = Kind::OpenKey;
    HKEY Root = nullptr;
    std::wstring Path;       // below the root
    std::wstring ValueName;  // DeleteValue, SetValue; empty: the default value
    std::wstring Data;       // SetValue: the data as the text writes it
};
// The operations of the reading's understood blocks (a key line opens its key, even
// without values; values below a key deletion line do nothing, as for reg.exe).
// onlyValueDeletions: value deletions alone.
std::vector<UndoOperation> UndoScript_Operations(const UndoScriptReading& reading, bool onlyValueDeletions);
// The text that does exactly these operations: header, key lines with the long root names,
// names through the one writer of names (reg_script), hexadecimal data on one line in
// two-digit bytes. Nothing when an operation cannot be written.
std::optional<std::wstring> UndoScript_Text(const std::vector<UndoOperation>& operations);
