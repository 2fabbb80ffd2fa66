// Helpers shared by the file-system readers: little-endian fields read with bounds checks
// and the readers' factories.
#pragma once

#include "volume_core.h"

#include <cstring>

namespace volcore {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t le64(const uint8_t* p) { return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32); }

// A bounded view of bytes: every field read checks that it lies inside.
struct Bytes {
    const uint8_t* p = nullptr;
    size_t n = 0;
    bool has(size_t off, size_t len) const { return off <= n && len <= n - off; }
    uint8_t u8(size_t off) const { return has(off, 1) ? p[off] : 0; }
    uint16_t u16(size_t off) const { return has(off, 2) ? le16(p + off) : 0; }
    uint32_t u32(size_t off) const { return has(off, 4) ? le32(p + off) : 0; }
    uint64_t u64(size_t off) const { return has(off, 8) ? le64(p + off) : 0; }
    Bytes sub(size_t off, size_t len) const { return has(off, len) ? Bytes{p + off, len} : Bytes{}; }
};

// Reads whole bytes of the device with a check against its size.
bool read_checked(Device& d, uint64_t offset, void* buf, size_t len);

// A DOS date and time (FAT, exFAT) in FILETIME units, unchanged (the writer's local time).
uint64_t dos_time(uint16_t date, uint16_t time);

std::unique_ptr<FileSystem> open_exfat(Device& device, const uint8_t* boot, std::string& error);
std::unique_ptr<FileSystem> open_fat(Device& device, const uint8_t* boot, std::string& error);
std::unique_ptr<FileSystem> open_ntfs(Device& device, const uint8_t* boot, std::string& error);

} // namespace volcore
