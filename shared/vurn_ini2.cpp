// Forward-only INI reading for large log files: one buffered pass, no whole-file load.
#include "vurn_ini2.h"

#include "vurn_INI.h"
#include "text_helpers.h"

#include <algorithm>

namespace {

constexpr size_t READ_BUFFER_BYTES = 2048;

bool starts_section(const std::wstring& trimmed) { return !trimmed.empty() && trimmed[0] == L'['; }

std::wstring utf8_to_wide(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

bool is_utf8(std::string_view bytes) {
    return bytes.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                                  static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

// Opens the file and stands the reader after the section line.
bool open_at_section(IniStreamReader& reader, const std::wstring& file, const std::wstring& section) {
    return reader.Open(file) && Ini_StreamFindSection(reader, section);
}

bool read_value(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                std::wstring& value) {
    IniStreamReader reader;
    return open_at_section(reader, file, section) && Ini_StreamReadValue(reader, key, value);
}

} // namespace

bool IniStreamReader::Open(const std::wstring& file, DWORD access) {
    return Attach(zq::unique_file(::CreateFileW(file.c_str(), access,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
}

bool IniStreamReader::Attach(zq::unique_file file) {
    file_ = std::move(file);
    buffer_.assign(READ_BUFFER_BYTES, '\0');
    pos_ = end_ = 0;
    eof_ = false;
    lastEnd_ = LineEnd::None;
    encoding_ = Encoding::Ansi;
    foreign_ = false;
    if (!file_) return false;
    // The byte-order mark, when there is one, decides the encoding.
    Fill();
    const auto* b = reinterpret_cast<const unsigned char*>(buffer_.data());
    if (end_ >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        encoding_ = Encoding::Utf8;
        pos_ = 3;
    } else if (end_ >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        encoding_ = Encoding::Utf16Le;
        pos_ = 2;
        // Cut inside a unit: told at once, not only by whoever reads to the end.
        LARGE_INTEGER size{};
        if (::GetFileSizeEx(file_.get(), &size) && size.QuadPart % 2 != 0) foreign_ = true;
    } else if (end_ >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        // Read as ANSI it would give every other character as a NUL.
        foreign_ = true;
    }
    return true;
}

// Moves unread bytes to the front and reads more; false when nothing more came.
bool IniStreamReader::Fill() {
    if (eof_ || !file_) return false;
    if (pos_ > 0) {
        std::copy(buffer_.begin() + static_cast<ptrdiff_t>(pos_), buffer_.begin() + static_cast<ptrdiff_t>(end_),
                  buffer_.begin());
        end_ -= pos_;
        pos_ = 0;
    }
    DWORD got = 0;
    if (!::ReadFile(file_.get(), buffer_.data() + end_, static_cast<DWORD>(buffer_.size() - end_), &got, nullptr) ||
        got == 0) {
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

// One code unit: a byte (ANSI, UTF-8) or a 16-bit unit (UTF-16LE).
bool IniStreamReader::NextUnit(uint16_t& unit) {
    const size_t width = encoding_ == Encoding::Utf16Le ? 2 : 1;
    while (end_ - pos_ < width) {
        if (!Fill()) {
            // A lone trailing byte of a UTF-16 file is dropped: the file is not whole.
            if (end_ > pos_) foreign_ = true;
            pos_ = end_;
            return false;
        }
    }
    const auto* b = reinterpret_cast<const unsigned char*>(buffer_.data()) + pos_;
    unit = width == 2 ? static_cast<uint16_t>(b[0] | (b[1] << 8)) : b[0];
    pos_ += width;
    tail_ = unit;
    return true;
}

bool IniStreamReader::ReadLine(std::wstring& line) {
    line.clear();
    if (!file_) return false;
    std::string narrow;
    std::wstring wide;
    bool any = false;
    uint16_t unit = 0;
    while (NextUnit(unit)) {
        if (lastEnd_ == LineEnd::Cr) {
            lastEnd_ = LineEnd::None;
            if (unit == '\n') {
                lastEnd_ = LineEnd::CrLf;
                continue;
            }
        } else if (lastEnd_ == LineEnd::CrLf) {
            lastEnd_ = LineEnd::None;
            // Files whose lines end in CR LF CR: taken for an empty line of its own, the CR
            // would end a section at its first line for a reader that stops at an empty line,
            // while the readers that skip empty lines read on. CR LF after CR LF stays an
            // empty line.
            if (unit == '\r') {
                uint16_t next = 0;
                if (!NextUnit(next)) break;
                if (next == '\n') {
                    lastEnd_ = LineEnd::CrLf;
                    any = true;
                    break;
                }
                unit = next;
            }
        }
        any = true;
        if (unit == '\r' || unit == '\n') {
            lastEnd_ = unit == '\r' ? LineEnd::Cr : LineEnd::None;
            break;
        }
        if (unit == 0) foreign_ = true;
        if (encoding_ == Encoding::Utf16Le) wide.push_back(static_cast<wchar_t>(unit));
        else narrow.push_back(static_cast<char>(unit));
    }
    if (!any) return false;
    switch (encoding_) {
    case Encoding::Ansi: line = Text_FromAnsiCodePage(narrow); break;
    case Encoding::Utf8:
        if (!is_utf8(narrow)) foreign_ = true;
        line = utf8_to_wide(narrow);
        break;
    case Encoding::Utf16Le: line = std::move(wide); break;
    }
    return true;
}

bool Ini_StreamFindSection(IniStreamReader& reader, const std::wstring& section) {
    const std::wstring wanted = Text_Upper(section);
    std::wstring line;
    while (reader.ReadLine(line)) {
        const std::wstring t = Text_Trim(line);
        if (starts_section(t) && t.size() >= 2 && Text_Upper(t.substr(1, t.size() - 2)) == wanted) return true;
    }
    return false;
}

bool Ini_StreamReadValue(IniStreamReader& reader, const std::wstring& key, std::wstring& value) {
    value.clear();
    const std::wstring wanted = Text_Upper(Text_Trim(key));
    std::wstring line;
    while (reader.ReadLine(line)) {
        const std::wstring t = Text_Trim(line);
        if (t.empty()) continue;
        if (starts_section(t)) return false;
        const size_t eq = t.find(L'=');
        if (eq == std::wstring::npos) continue;
        if (Text_Upper(Text_Trim(t.substr(0, eq))) == wanted) {
            value = Text_Trim(t.substr(eq + 1));
            return true;
        }
    }
    return false;
}

bool Ini_StreamReadInteger(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                           int32_t& value) {
    value = 0;
    std::wstring text;
    int32_t v = 0;
    if (!read_value(file, section, key, text) || !Text_ToInt32(text, v)) return false;
    value = v;
    return true;
}

bool Ini_StreamReadCardinal(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                            uint32_t& value) {
    value = 0;
    std::wstring text;
    int64_t v = 0;
    if (!read_value(file, section, key, text) || !Text_ToInt64(text, v) || v > int64_t{UINT32_MAX}) return false;
    value = static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
    return true;
}

size_t Ini_StreamReadSectionLines(std::vector<std::wstring>& list, const std::wstring& file,
                                  const std::wstring& section) {
    IniStreamReader reader;
    if (!open_at_section(reader, file, section)) return 0;
    size_t added = 0;
    std::wstring line;
    while (reader.ReadLine(line)) {
        const std::wstring t = Text_Trim(line);
        if (t.empty()) continue;
        if (starts_section(t)) break;
        list.push_back(line);
        ++added;
    }
    return added;
}
