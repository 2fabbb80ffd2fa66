// Snapshot parts damaged the ways a full disk, a copy that stopped or a foreign tool leave
// them: cut to their header or inside a record, with a count no file can hold, or with
// bytes after their records.
#pragma once

#include "nogui_Snapshots.h"

#include "test_support.h"

#include <cstring>
#include <string>

namespace zqtest {

enum class TPartDamage { CutToHeader, CutInsideARecord, HugeCount, TrailingJunk };

inline const wchar_t* PartDamageName(TPartDamage damage) {
    switch (damage) {
    case TPartDamage::CutToHeader: return L"cut to its header";
    case TPartDamage::CutInsideARecord: return L"cut inside a record";
    case TPartDamage::HugeCount: return L"a count of 0xFFFFFFFF";
    case TPartDamage::TrailingJunk: return L"1 MB after its records";
    }
    return L"";
}

inline constexpr TPartDamage kEveryPartDamage[] = {TPartDamage::CutToHeader, TPartDamage::CutInsideARecord,
                                                   TPartDamage::HugeCount, TPartDamage::TrailingJunk};

// Damages the part file in place; false when it could not be read or written, or when it
// holds no record to cut into.
inline bool DamageSnapshotPart(const std::wstring& path, TPartDamage damage) {
    std::string bytes = read_file(path);
    if (bytes.size() <= SNAPSHOT_HEADER_SIZE) return false;
    switch (damage) {
    case TPartDamage::CutToHeader: bytes.resize(SNAPSHOT_HEADER_SIZE); break;
    case TPartDamage::CutInsideARecord: bytes.resize(bytes.size() - 100); break;
    case TPartDamage::HugeCount: {
        const uint32_t huge = 0xFFFFFFFFu;
        std::memcpy(bytes.data() + 12, &huge, 4);
        break;
    }
    case TPartDamage::TrailingJunk: bytes.append(size_t(1) << 20, 'J'); break;
    }
    return write_file(path, bytes);
}

} // namespace zqtest
