// The recording state shared by the logger's user-interface thread and its listener.
#include "recording_state.h"

#include "IPCClient.h"
#include "text_helpers.h"

// Takes the text after the last backslash, or the whole path when there is none. For example,
// "C:\Temp\setup.exe" gives "SETUP.EXE", and a path ending in "\" gives an empty name.
std::wstring Recording_UpperFileName(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return Text_Upper(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

// Returns a copy made under the lock, so every field of the snapshot comes from one moment even
// while the listener changes the state.
TRecordingState::Snapshot TRecordingState::Get() const {
    std::lock_guard guard(lock_);
    return state_;
}

void TRecordingState::SetSetupPath(const std::wstring& path) {
    std::lock_guard guard(lock_);
    state_.SetupPath = path;
}

void TRecordingState::SetSetupPid(uint32_t pid) {
    std::lock_guard guard(lock_);
    state_.SetupPid = pid;
}

void TRecordingState::SetRecognised(bool recognised) {
    std::lock_guard guard(lock_);
    state_.SetupRecognised = recognised;
}

void TRecordingState::ExpectSetup(const std::wstring& setupPath) {
    std::lock_guard guard(lock_);
    state_.SetupRecognised = false;
    state_.ExpectedSetupName = Recording_UpperFileName(setupPath);
}

bool TRecordingState::ClaimExpectedSetup(const std::wstring& imagePath) {
    // Only the comparison and the flag change need the lock, so the name is upper-cased before the
    // lock is taken.
    const std::wstring name = Recording_UpperFileName(imagePath);
    std::lock_guard guard(lock_);
    // The test and the set happen in one locked step, so of two processes with the expected name
    // only the first gets true. An empty expected name, as left by HandOverSetupPath, matches
    // nothing.
    if (state_.SetupRecognised || state_.ExpectedSetupName.empty() || name != state_.ExpectedSetupName) return false;
    state_.SetupRecognised = true;
    return true;
}

void TRecordingState::RememberRoot(uint32_t pid, uint32_t startTime) {
    std::lock_guard guard(lock_);
    state_.LastRootPid = pid;
    state_.LastRootStartTime = startTime;
}

void TRecordingState::HandOverSetupPath(const std::wstring& path) {
    std::lock_guard guard(lock_);
    state_.SetupPath = path;
    state_.SetupRecognised = false;
    state_.ExpectedSetupName.clear();
}

void TRecordingState::CountRegistryChange() {
    std::lock_guard guard(lock_);
    ++registryChanges_;
}

uint64_t TRecordingState::RegistryChanges() const {
    std::lock_guard guard(lock_);
    return registryChanges_;
}

bool LogChannelCallback(TRecordingState& state, const BYTE* message, DWORD length,
                        const std::function<bool(const std::wstring& path)>& refuse) {
    std::wstring path;
    // A null message, or one that Ipc_ReadSetupMessage rejects, returns false and leaves the state
    // untouched.
    if (!message || !Ipc_ReadSetupMessage(message, length, path)) return false;
    // Without a refuse function every well-formed path is handed over. A path that refuse turns
    // down is dropped, yet the result stays true because the message itself was well-formed.
    if (!refuse || !refuse(path)) state.HandOverSetupPath(path);
    return true;
}
