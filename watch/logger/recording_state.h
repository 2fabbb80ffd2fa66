// What the logger's user-interface thread and its driver-message listener share about the
// setup being recorded: which setup to expect, whether it has been recognised, the last
// root made (for the restart after a reboot) and the count of registry changes seen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class TRecordingState {
public:
    struct Snapshot {
        std::wstring SetupPath;          // setup to start, or the setup process's image path
        std::wstring ExpectedSetupName;  // upper-case file name the listener matches; empty: none
        uint32_t SetupPid = 0;           // 0: none
        bool SetupRecognised = false;
        uint32_t LastRootPid = 0;
        uint32_t LastRootStartTime = 0;
    };

    Snapshot Get() const;

    void SetSetupPath(const std::wstring& path);
    void SetSetupPid(uint32_t pid);
    void SetRecognised(bool recognised);
    // Clears the flag and expects the file name of the setup path (upper case), in one step:
    // the listener may match the setup's process as soon as the shell starts it.
    void ExpectSetup(const std::wstring& setupPath);
    // The expected-name rule in one step: true, and the flag set, only when the flag was clear
    // and the upper-case file name part of the image path is the expected name.
    bool ClaimExpectedSetup(const std::wstring& imagePath);
    void RememberRoot(uint32_t pid, uint32_t startTime);
    // A setup path handed over by a second logger (message 991): it becomes the setup path
    // and the flag is cleared, as before; the expected name is cleared too, so that no
    // process is taken for the running setup's name until the path is really started.
    void HandOverSetupPath(const std::wstring& path);

    // Written only by the listener, read by the watch window.
    void CountRegistryChange();
    uint64_t RegistryChanges() const;

private:
    mutable std::mutex lock_;
    Snapshot state_;
    uint64_t registryChanges_ = 0;
};

// The upper-case file name part of a path (after its last "\").
std::wstring Recording_UpperFileName(const std::wstring& path);

// The logger's queue handler for message 991: a well-formed message (exact size, its length
// byte within the message, no zero inside the path) hands its path over; anything else
// changes nothing. A path that `refuse` turns down (it returns true) changes nothing either.
// True when the message was well-formed.
bool LogChannelCallback(TRecordingState& state, const BYTE* message, DWORD length,
                        const std::function<bool(const std::wstring& path)>& refuse = {});
