// UTF-16 texts looked through eight units at a time where the processor has SSE2 (GCC's
// vector types), unit by unit elsewhere, for the loops that run over every unit of texts of
// many megabytes: raw logs, undo files, installation logs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#define TEXT_UNITS8 1
namespace text_units8 {

using Units8 = uint16_t __attribute__((vector_size(16)));
using Mask8 = int16_t __attribute__((vector_size(16)));

inline Units8 Load(const wchar_t* at) {
    Units8 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
inline Units8 Splat(wchar_t c) {
    return Units8{} + static_cast<uint16_t>(c);
}

// The lanes of a comparison as bits, 16 per lane, the first lane lowest.
struct LaneBits {
    uint64_t Low, High;
    explicit LaneBits(Mask8 mask) {
        uint64_t halves[2];
        std::memcpy(halves, &mask, sizeof halves);
        Low = halves[0];
        High = halves[1];
    }
    bool Any() const { return (Low | High) != 0; }
    // The first lane set; Any() must hold.
    size_t First() const {
        return Low ? static_cast<size_t>(__builtin_ctzll(Low)) / 16 : 4 + static_cast<size_t>(__builtin_ctzll(High)) / 16;
    }
};

} // namespace text_units8
#endif

// The position of the first unit c at or after `from`; npos when there is none.
inline size_t Text_FindUnit(std::wstring_view text, size_t from, wchar_t c) {
    size_t i = from;
#ifdef TEXT_UNITS8
    using namespace text_units8;
    const Units8 needle = Splat(c);
    for (; i + 8 <= text.size(); i += 8) {
        const LaneBits hits(Load(text.data() + i) == needle);
        if (hits.Any()) return i + hits.First();
    }
#endif
    for (; i < text.size(); ++i)
        if (text[i] == c) return i;
    return std::wstring_view::npos;
}

// The first position from `from` to `last` (both included, last below text.size()) that
// holds one of the four units; npos when none does.
inline size_t Text_FindAnyOf4(std::wstring_view text, size_t from, size_t last, const wchar_t (&units)[4]) {
    size_t i = from;
#ifdef TEXT_UNITS8
    using namespace text_units8;
    const Units8 u0 = Splat(units[0]), u1 = Splat(units[1]), u2 = Splat(units[2]), u3 = Splat(units[3]);
    for (; i + 8 <= last + 1; i += 8) {
        const Units8 v = Load(text.data() + i);
        const LaneBits hits((v == u0) | (v == u1) | (v == u2) | (v == u3));
        if (hits.Any()) return i + hits.First();
    }
#endif
    for (; i <= last; ++i) {
        const wchar_t c = text[i];
        if (c == units[0] || c == units[1] || c == units[2] || c == units[3]) return i;
    }
    return std::wstring_view::npos;
}

inline size_t Text_CountUnit(std::wstring_view text, wchar_t c) {
    size_t count = 0, i = 0;
#ifdef TEXT_UNITS8
    using namespace text_units8;
    const Units8 needle = Splat(c);
    while (i + 8 <= text.size()) {
        // Each lane counts up to 65535 before it is added up.
        Units8 lanes{};
        const size_t end = i + std::min<size_t>((text.size() - i) / 8, 65535) * 8;
        for (; i < end; i += 8) lanes -= reinterpret_cast<Units8>(Load(text.data() + i) == needle);
        for (int k = 0; k < 8; ++k) count += lanes[k];
    }
#endif
    for (; i < text.size(); ++i) count += text[i] == c;
    return count;
}

// The first position below n where the texts differ unit for unit; n when they do not.
inline size_t Text_FirstDifference(const wchar_t* a, const wchar_t* b, size_t n) {
    size_t i = 0;
#ifdef TEXT_UNITS8
    using namespace text_units8;
    for (; i + 8 <= n; i += 8) {
        const LaneBits differ(Load(a + i) != Load(b + i));
        if (differ.Any()) return i + differ.First();
    }
#endif
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Whether every unit is at least `low` and below `high`.
inline bool Text_AllUnitsIn(std::wstring_view text, wchar_t low, wchar_t high) {
    size_t i = 0;
#ifdef TEXT_UNITS8
    using namespace text_units8;
    const Units8 from = Splat(low), below = Splat(high);
    for (; i + 8 <= text.size(); i += 8) {
        const Units8 v = Load(text.data() + i);
        if (LaneBits((v < from) | (v >= below)).Any()) return false;
    }
#endif
    for (; i < text.size(); ++i)
        if (text[i] < low || text[i] >= high) return false;
    return true;
}

// Units below 0x100 as single bytes (the caller knows them to be so).
inline void Text_NarrowUnits(const wchar_t* from, size_t n, char* to) {
    size_t i = 0;
#ifdef TEXT_UNITS8
    using Bytes8 = uint8_t __attribute__((vector_size(8)));
    for (; i + 8 <= n; i += 8) {
        const Bytes8 bytes = __builtin_convertvector(text_units8::Load(from + i), Bytes8);
        std::memcpy(to + i, &bytes, sizeof bytes);
    }
#endif
    for (; i < n; ++i) to[i] = static_cast<char>(from[i]);
}
