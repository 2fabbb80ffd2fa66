// Security descriptors for the tests: Wine keeps none on files, so a test names the owner
// and access list of the paths it cares about; every other path is read as before.
#pragma once

#include "file_security.h"
#include "text_helpers.h"

#include <map>
#include <string>
#include <utility>

namespace zqtest {

class SecurityTable {
public:
    SecurityTable() : previous_(Security_Reader()) {
        Security_Reader() = [this](const std::wstring& path) -> std::optional<ObjectSecurity> {
            if (const auto it = table_.find(Text_Upper(path)); it != table_.end()) return it->second;
            return previous_(path);
        };
    }
    ~SecurityTable() { Security_Reader() = std::move(previous_); }
    SecurityTable(const SecurityTable&) = delete;
    SecurityTable& operator=(const SecurityTable&) = delete;

    void Set(const std::wstring& path, const std::wstring& sddl) {
        table_[Text_Upper(path)] = ObjectSecurity_FromSddl(sddl);
    }
    // The file belongs to another local user (not an administrator, not the running user).
    void OwnedByAnotherUser(const std::wstring& path) {
        Set(path, L"O:S-1-5-21-10-20-30-1002D:(A;;FA;;;S-1-5-21-10-20-30-1002)(A;;0x1200a9;;;BU)");
    }

private:
    SecurityReader previous_;
    std::map<std::wstring, std::optional<ObjectSecurity>> table_;
};

} // namespace zqtest
