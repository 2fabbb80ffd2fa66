// Reads one string-table entry of a file's version resource.
#include "vurn_VersionInfo.h"

#include "text_helpers.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// "LLLLCCCC": language and code page of the first translation entry, four upper-case hex
// digits each. Empty when the block has no translation table or it is too short to hold one.
std::wstring FirstTranslation(const std::vector<BYTE>& block) {
    void* table = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &table, &length) || !table ||
        length < 2 * sizeof(WORD))
        return {};
    WORD pair[2];
    std::memcpy(pair, table, sizeof(pair));
    wchar_t text[9];
    std::swprintf(text, 9, L"%04X%04X", pair[0], pair[1]);
    return text;
}

}  // namespace

bool File_GetVersionInfoString(const std::wstring& FileName, const std::wstring& Key, std::wstring& Value) {
    Value.clear();
    DWORD unused = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(FileName.c_str(), &unused);
    if (size == 0) return false;
    std::vector<BYTE> block(size);
    // A block that could not be read must not be searched: its contents are undefined.
    if (!::GetFileVersionInfoW(FileName.c_str(), 0, size, block.data())) return false;

    const std::wstring translation = FirstTranslation(block);
    if (translation.empty()) return false;

    const std::wstring query = L"\\StringFileInfo\\" + translation + L"\\" + Key;
    void* text = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), query.c_str(), &text, &length) || !text || length == 0) return false;
    // The length (in characters, the terminating zero counted when present) bounds the
    // copy, so an entry without its zero never reads past the block.
    // The block's end bounds it as well, should the entry claim more than the block holds.
    const auto* chars = static_cast<const wchar_t*>(text);
    const auto* blockEnd = block.data() + block.size();
    const auto* first = static_cast<const BYTE*>(text);
    if (first < block.data() || first >= blockEnd) return false;
    const size_t limit = std::min<size_t>(length, static_cast<size_t>(blockEnd - first) / sizeof(wchar_t));
    size_t n = 0;
    while (n < limit && chars[n] != L'\0') ++n;
    Value = Text_Trim(std::wstring(chars, n));
    return !Value.empty();
}
