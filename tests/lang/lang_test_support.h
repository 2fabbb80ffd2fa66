// Helpers of the language tests: build folders as Windows paths, file bytes, and
// language files written the way the engine writes them.
#pragma once

#include "test_support.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace zqtest {

// A folder from an environment variable holding a Linux path (Z: drive), or empty.
inline std::wstring PathFromEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return {};
    std::wstring w;
    for (const char* p = v; *p; ++p) w.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
    if (!w.empty() && w[0] == L'\\') w = L"Z:" + w;
    return w;
}

// FF FE + every line in UTF-16LE followed by CR LF.
inline std::string utf16_file(const std::vector<std::wstring>& lines) {
    std::string bytes = "\xFF\xFE";
    for (const auto& line : lines)
        for (wchar_t c : line + L"\r\n") {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
    return bytes;
}

// ASCII lines each followed by CR LF (index.txt).
inline std::string ansi_file(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
}

} // namespace zqtest
