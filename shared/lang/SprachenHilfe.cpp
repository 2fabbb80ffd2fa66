// Statistics counters under the product key's "Stats".
#include "SprachenHilfe.h"

#include "global.h"
#include "vurn_REG.h"

void Stats_AddToCounter(const std::wstring& name, int64_t amount) {
    const std::wstring key = std::wstring(PRODUCT_KEY) + L"\\Stats";
    const int64_t current = Reg_ValueExists(HKEY_LOCAL_MACHINE, key, name)
                                ? Reg_ReadInt64(HKEY_LOCAL_MACHINE, key, name)
                                : 0;
    Reg_WriteInt64(HKEY_LOCAL_MACHINE, key, name,
                   static_cast<int64_t>(static_cast<uint64_t>(current) + static_cast<uint64_t>(amount)));
}
