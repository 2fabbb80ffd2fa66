// The names that a compiled help file (.chm) holds, read from its directory: the ITSF
// header points to the ITSP directory, whose PMGL chunks list every stored file. Enough
// to tell which topics a help file offers without the help viewer.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zqtest {

inline std::optional<std::set<std::string>> ReadChmDirectory(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return at + 4 <= b.size() ? b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24) : 0;
    };
    auto u64 = [&](std::size_t at) -> std::uint64_t { return u32(at) | (std::uint64_t(u32(at + 4)) << 32); };
    if (b.size() < 0x58 || std::memcmp(b.data(), "ITSF", 4) != 0) return std::nullopt;
    const std::uint64_t dir = u64(0x48);  // header section 1: the directory
    if (dir + 0x54 > b.size() || std::memcmp(&b[dir], "ITSP", 4) != 0) return std::nullopt;
    const std::uint32_t headerLen = u32(dir + 0x08), chunkSize = u32(dir + 0x10);
    const std::int32_t firstListing = static_cast<std::int32_t>(u32(dir + 0x20));
    const std::uint32_t chunks = u32(dir + 0x2C);
    if (chunkSize < 0x20 || firstListing < 0) return std::nullopt;
    std::set<std::string> names;
    // Entry: name length, name (UTF-8), section, offset, length; numbers as 7-bit groups,
    // most significant first, the high bit telling that another group follows.
    std::int32_t chunk = firstListing;
    for (std::uint32_t seen = 0; chunk >= 0 && seen <= chunks; ++seen) {
        const std::size_t base = dir + headerLen + std::size_t(chunk) * chunkSize;
        if (base + chunkSize > b.size() || std::memcmp(&b[base], "PMGL", 4) != 0) return std::nullopt;
        const std::size_t end = base + chunkSize - u32(base + 4);
        std::size_t at = base + 0x14;
        auto encint = [&]() -> std::optional<std::uint64_t> {
            std::uint64_t v = 0;
            for (int n = 0; at < end && n < 9; ++n) {
                std::uint8_t c = b[at++];
                v = (v << 7) | (c & 0x7F);
                if (!(c & 0x80)) return v;
            }
            return std::nullopt;
        };
        while (at < end) {
            auto len = encint();
            if (!len || at + *len > end) return std::nullopt;
            names.emplace(reinterpret_cast<const char*>(&b[at]), std::size_t(*len));
            at += std::size_t(*len);
            if (!encint() || !encint() || !encint()) return std::nullopt;
        }
        chunk = static_cast<std::int32_t>(u32(base + 0x10));  // next listing chunk, -1 at the end
    }
    return names;
}

} // namespace zqtest
