// An in-memory environment for the driver core: files are byte strings, clients are
// scripted answerers, locks and allocations are checked for balance.
#pragma once

#include "ifs_core.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using istring = std::basic_string<IFS_WCHAR>;

struct SentMessage {
    void* port;
    DRIVER_MESSAGE message;
    // True when the sender passed a reply buffer and so waited for an answer.
    bool awaited;
};

class FakeIfsEnv {
public:
    FakeIfsEnv() {
        // env_.ctx points at this object, which is why copying and assignment are deleted.
        env_.ctx = this;
        env_.lock = [](void* c, int which) -> uintptr_t {
            auto* self = static_cast<FakeIfsEnv*>(c);
            // Taking a lock that is already held counts as an error but still succeeds.
            if (self->held_[which]) self->lock_errors++;
            self->held_[which] = true;
            // The token is the lock index plus 100; unlock checks that the matching token comes
            // back.
            return static_cast<uintptr_t>(which + 100);
        };
        env_.unlock = [](void* c, int which, uintptr_t token) {
            auto* self = static_cast<FakeIfsEnv*>(c);
            if (!self->held_[which] || token != static_cast<uintptr_t>(which + 100)) self->lock_errors++;
            self->held_[which] = false;
        };
        env_.at_passive = [](void* c) { return static_cast<FakeIfsEnv*>(c)->passive; };
        env_.alloc = [](void* c, size_t bytes, uint32_t tag) -> void* {
            auto* self = static_cast<FakeIfsEnv*>(c);
            // A refused allocation is not recorded, so it never needs a free.
            if (self->fail_alloc) return nullptr;
            void* p = std::malloc(bytes);
            self->blocks_[p] = tag;
            return p;
        };
        env_.free = [](void* c, void* p, uint32_t tag) {
            auto* self = static_cast<FakeIfsEnv*>(c);
            auto it = self->blocks_.find(p);
            // An unknown pointer or a tag that differs from the allocation's counts as an error,
            // yet the block is released either way.
            if (it == self->blocks_.end() || it->second != tag) self->alloc_errors++;
            else self->blocks_.erase(it);
            std::free(p);
        };
        env_.create_raw_log = [](void* c, const IFS_WCHAR* path, uint32_t chars, void** handle,
                                 void** object) -> int32_t {
            auto* self = static_cast<FakeIfsEnv*>(c);
            // Creating the file while a spin lock is held is refused, as is any creation while
            // fail_create is set.
            if (self->fail_create || self->AnyLockHeld()) return IFS_STATUS_ACCESS_DENIED;
            istring p(path, chars);
            // std::exchange clears the hook before it runs, so it fires only once even if it
            // creates a file itself.
            if (self->on_create) std::exchange(self->on_create, nullptr)();
            // An existing file of that path is emptied.
            self->files[p].clear();  // overwrite-if
            self->handles_.push_back(p);
            *handle = reinterpret_cast<void*>(self->handles_.size());
            *object = reinterpret_cast<void*>(0x1000 + self->handles_.size());
            self->open.insert({*handle, p});
            return IFS_STATUS_SUCCESS;
        };
        env_.write_raw_log = [](void* c, void* handle, const void* data, uint32_t bytes) -> int32_t {
            auto* self = static_cast<FakeIfsEnv*>(c);
            auto it = self->open.find(handle);
            if (it == self->open.end() || self->AnyLockHeld()) {
                self->io_errors++;
                return IFS_STATUS_INVALID_PARAMETER;
            }
            self->files[it->second].append(static_cast<const char*>(data), bytes);
            // The hook runs after the append, so it sees the bytes just written.
            if (self->on_write) std::exchange(self->on_write, nullptr)();
            return IFS_STATUS_SUCCESS;
        };
        env_.close_raw_log = [](void* c, void* handle) {
            auto* self = static_cast<FakeIfsEnv*>(c);
            if (!self->open.erase(handle) || self->AnyLockHeld()) self->io_errors++;
        };
        env_.send = [](void* c, void** port, const void* message, uint32_t bytes, void* reply,
                       uint32_t* reply_bytes) -> int32_t {
            auto* self = static_cast<FakeIfsEnv*>(c);
            // A held spin lock or a wrong size is counted as an error, but the send still goes on.
            if (self->AnyLockHeld() || bytes != sizeof(DRIVER_MESSAGE)) self->io_errors++;
            // A null port is refused before anything is recorded.
            if (!*port) return IFS_STATUS_INVALID_DEVICE_STATE;
            SentMessage sent{*port, {}, reply != nullptr};
            std::memcpy(&sent.message, message, sizeof(DRIVER_MESSAGE));
            self->sent.push_back(sent);
            if (!reply) return IFS_STATUS_SUCCESS;
            if (*reply_bytes != sizeof(DRIVER_REPLY)) self->io_errors++;
            // Without an answer function the reply buffer is left untouched and the send succeeds.
            if (!self->answer) return IFS_STATUS_SUCCESS;
            return self->answer(sent.message, static_cast<DRIVER_REPLY*>(reply));
        };
        env_.close_client_port = [](void* c, void** port) {
            static_cast<FakeIfsEnv*>(c)->closed_ports.push_back(*port);
            *port = nullptr;
        };
        env_.parent_pid = [](void* c, uint32_t pid) -> uint32_t {
            auto& m = static_cast<FakeIfsEnv*>(c)->parents;
            auto it = m.find(pid);
            // An unknown pid has parent 0.
            return it == m.end() ? 0 : it->second;
        };
        env_.image_name = [](void* c, uint32_t pid, IFS_WCHAR* buffer, uint32_t capacity, uint32_t* bytes) -> int32_t {
            auto& m = static_cast<FakeIfsEnv*>(c)->images;
            auto it = m.find(pid);
            if (it == m.end()) return IFS_STATUS_INVALID_PARAMETER;
            // The size counts two bytes per character; nothing past the stored characters is
            // written.
            uint32_t need = static_cast<uint32_t>(it->second.size() * 2);
            if (need > capacity) return IFS_STATUS_BUFFER_OVERFLOW;
            std::memcpy(buffer, it->second.data(), need);
            *bytes = need;
            return IFS_STATUS_SUCCESS;
        };
        env_.set_process_notify = [](void* c, bool on) -> int32_t {
            auto* self = static_cast<FakeIfsEnv*>(c);
            // Switching the callback is only correct with the switch mutex (index 2) held and
            // neither spin lock held; anything else counts as a lock error.
            if (!self->held_[2] || self->AnyLockHeld()) self->lock_errors++;
            self->notify_calls.push_back(on);
            return IFS_STATUS_SUCCESS;
        };
        env_.set_registry_callback = [](void* c, bool on) -> int32_t {
            auto* self = static_cast<FakeIfsEnv*>(c);
            if (!self->held_[2] || self->AnyLockHeld()) self->lock_errors++;
            self->registry_calls.push_back(on);
            return IFS_STATUS_SUCCESS;
        };
        env_.upcase = [](void*, IFS_WCHAR ch) -> IFS_WCHAR {
            // Only ASCII a to z are changed; every other character comes back unchanged.
            return (ch >= 'a' && ch <= 'z') ? static_cast<IFS_WCHAR>(ch - 32) : ch;
        };
        env_.debug_print = [](void* c, const char* text) { static_cast<FakeIfsEnv*>(c)->prints.push_back(text); };
    }
    FakeIfsEnv(const FakeIfsEnv&) = delete;
    FakeIfsEnv& operator=(const FakeIfsEnv&) = delete;

    const IfsEnv* env() const { return &env_; }
    // The spin locks; the switch mutex (2) may be held while calling into the system.
    bool AnyLockHeld() const { return held_[0] || held_[1]; }
    size_t OutstandingBlocks() const { return blocks_.size(); }

    // The value the core gets when it asks whether it runs at passive level.
    bool passive = true;
    bool fail_alloc = false;
    bool fail_create = false;
    int lock_errors = 0;
    int alloc_errors = 0;
    int io_errors = 0;
    // Keyed by the path exactly as the core gave it, with no case folding.
    std::map<istring, std::string> files;
    // Maps each handle still open to its path; an empty map means every log was closed.
    std::map<void*, istring> open;
    std::vector<SentMessage> sent;
    std::vector<void*> closed_ports;
    std::function<int32_t(const DRIVER_MESSAGE&, DRIVER_REPLY*)> answer;
    // Run once, outside every lock, in the middle of a file creation or write: what another
    // thread could do at that moment.
    std::function<void()> on_create;
    std::function<void()> on_write;
    std::map<uint32_t, uint32_t> parents;
    std::map<uint32_t, istring> images;
    std::vector<bool> notify_calls;
    std::vector<bool> registry_calls;
    std::vector<std::string> prints;

private:
    IfsEnv env_{};
    // Indices 0 and 1 are the spin locks and 2 is the switch mutex.
    bool held_[3] = {false, false, false};
    // Each live allocation with its tag; OutstandingBlocks counts these.
    std::map<void*, uint32_t> blocks_;
    std::vector<istring> handles_;
};
