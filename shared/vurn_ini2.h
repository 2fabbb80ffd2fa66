// Forward-only reading of large INI-form files (installation logs of thousands of
// lines) without loading them whole. Text is taken in the system's ANSI code page
// unless the file starts with a UTF-8 or UTF-16LE byte-order mark.
#pragma once

#include "win_handles.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Buffered line reader over one file. Lines end at CR LF, LF or CR; a CR right after a
// CR LF that is not itself followed by LF belongs to that line end (CR LF CR). The line
// ends are not part of the returned text.
class IniStreamReader {
public:
    IniStreamReader() = default;
    explicit IniStreamReader(const std::wstring& file) { Open(file); }
    IniStreamReader(const IniStreamReader&) = delete;
    IniStreamReader& operator=(const IniStreamReader&) = delete;

    // access: GENERIC_READ, with more rights where the caller asks the open file itself
    // something (READ_CONTROL for its owner).
    bool Open(const std::wstring& file, DWORD access = GENERIC_READ);
    // Reads the file the caller opened (with GENERIC_READ, at its start), that and no other.
    bool Attach(zq::unique_file file);
    bool IsOpen() const { return static_cast<bool>(file_); }
    // The open file (INVALID_HANDLE_VALUE when none).
    HANDLE Handle() const { return file_.get(); }
    // False at the end of the file (or when nothing is open).
    bool ReadLine(std::wstring& line);
    // The file met so far is in none of the encodings the reader takes: a UTF-16BE or
    // UTF-32 mark, a NUL (no ANSI, UTF-8 or UTF-16 text holds one; a UTF-16 text without
    // its mark does in every other byte), a UTF-16 file cut inside a unit, or bytes behind
    // a UTF-8 mark that are no UTF-8. Lines read until then are what the bytes gave.
    bool ForeignEncoding() const { return foreign_; }
    // The file starts with the UTF-16LE mark.
    bool MarkedUtf16() const { return encoding_ == Encoding::Utf16Le; }
    // At the end of the file: the last unit read ended a line (CR or LF); a file cut inside
    // its last line ends otherwise.
    bool EndedWithLineEnd() const { return (tail_ & 0xFFFF) == '\r' || (tail_ & 0xFFFF) == '\n'; }

private:
    enum class Encoding { Ansi, Utf8, Utf16Le };
    bool Fill();
    bool NextUnit(uint16_t& unit);
    enum class LineEnd { None, Cr, CrLf };

    zq::unique_file file_;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    LineEnd lastEnd_ = LineEnd::None; // how the last line ended: what may follow still belongs to it
    Encoding encoding_ = Encoding::Ansi;
    bool foreign_ = false;
    uint32_t tail_ = 0;  // the last unit read
};

// Reads lines up to one that starts with "[" and whose text between the brackets,
// upper-cased, equals the section (compared in upper case); the reader then stands
// after that line. Surrounding blanks of the line are ignored.
bool Ini_StreamFindSection(IniStreamReader& reader, const std::wstring& section);
// Reads the following lines of the current section (empty lines skipped) up to the
// first "key = value" line whose key, trimmed and upper-cased, equals the key; gives
// its value trimmed. False at the next section line or at the end of the file.
bool Ini_StreamReadValue(IniStreamReader& reader, const std::wstring& key, std::wstring& value);

// True with the value when the file, the section and the key exist and the value is
// an integer; the value is 0 otherwise.
bool Ini_StreamReadInteger(const std::wstring& file, const std::wstring& section,
                           const std::wstring& key, int32_t& value);
// As Ini_StreamReadInteger for 0..4294967295; a negative number keeps its low 32 bits,
// a larger number gives false.
bool Ini_StreamReadCardinal(const std::wstring& file, const std::wstring& section,
                            const std::wstring& key, uint32_t& value);
// Adds every non-empty line after the section line up to the next section line
// (empty lines are skipped, not a stop); the count of lines added, 0 when the file
// or the section is missing.
size_t Ini_StreamReadSectionLines(std::vector<std::wstring>& list, const std::wstring& file,
                                  const std::wstring& section);
