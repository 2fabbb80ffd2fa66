// Shared pieces of the listener tests: driver messages built byte for byte, a recorder of
// the commands the listener sends, and the scratch key's name in the kernel's form.
#pragma once

#include "support/ifs_simulator_support.h"

#include "driver_client.h"
#include "vurn_disk.h"
#include "win_handles.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace listener_test {

struct AddedProcess {
    uint32_t pid, parent, original;
    std::wstring file;
    bool operator==(const AddedProcess&) const = default;
};

class RecordingCommands final : public IDriverCommands {
public:
    bool DriverAddProcess(uint32_t pid, uint32_t parentPid, uint32_t originalSetupPid,
                          const std::wstring& rawLogFile) override {
        std::lock_guard guard(lock_);
        added_.push_back({pid, parentPid, originalSetupPid, rawLogFile});
        return true;
    }
    std::vector<AddedProcess> Added() const {
        std::lock_guard guard(lock_);
        return added_;
    }

private:
    mutable std::mutex lock_;
    std::vector<AddedProcess> added_;
};

// Header and message as the driver sends them; a name longer than its field fills it
// without a terminator.
inline std::vector<BYTE> Packet(uint32_t kind, uint32_t flag, uint32_t pid, uint32_t parent, const std::wstring& name1,
                                const std::wstring& name2, uint32_t replyLength = sizeof(IFS_REPLY_PACKET),
                                uint64_t messageId = 42) {
    IFS_MESSAGE_PACKET p{};
    p.Header.ReplyLength = replyLength;
    p.Header.MessageId = messageId;
    p.Message.Kind = kind;
    p.Message.Flag = flag;
    p.Message.ProcessId = pid;
    p.Message.ParentProcessId = parent;
    std::memcpy(p.Message.Name1, name1.data(), std::min<size_t>(name1.size(), IFS_NAME_CHARS) * 2);
    std::memcpy(p.Message.Name2, name2.data(), std::min<size_t>(name2.size(), IFS_NAME_CHARS) * 2);
    const auto* b = reinterpret_cast<const BYTE*>(&p);
    return std::vector<BYTE>(b, b + sizeof(p));
}

inline std::wstring ReplyPath(const IFS_REPLY_PACKET& r) {
    size_t n = 0;
    while (n < IFS_RAW_LOG_PATH_CHARS && r.Reply.RawLogPath[n]) ++n;
    return std::wstring(reinterpret_cast<const wchar_t*>(r.Reply.RawLogPath), n);
}

inline std::wstring ReadUtf16(const std::wstring& path) { return zqtest::ReadUtf16WithoutSequenceLines(path); }

inline std::wstring UserSid() { return zqtest::ProcessUserSid(); }

inline const std::wstring UNDO_HEADER = L"\xFEFF" L"Windows Registry Editor Version 5.00\r\n\r\n";

}  // namespace listener_test
