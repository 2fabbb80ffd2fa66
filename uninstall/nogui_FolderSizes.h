// Missing program-folder sizes for the programs list: a background thread adds up each
// folder once, keeps the result in the folder-size cache and hands the sizes to its owner.
#pragma once

#include "nogui_UninstallManager_ZQ5.h"
#include "win_handles.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Fills in missing folder sizes: works on its own copy of the folders, writes the size
// cache and tells its owner (on the thread) that sizes are waiting; the owner takes them on
// its own thread. Stopped and joined by its owner.
class TCalcDirSizeThread {
public:
    // Where the sizes are kept: the inventory's folder-size cache.
    struct Places {
        HKEY CacheRoot = HKEY_LOCAL_MACHINE;
        std::wstring CacheKey = SizeCache_DefaultKey();
    };
    struct Job {
        const UninstallNode* NodeToUpdate;  // only compared on the owner's thread, never read here
        std::wstring InstallLocation;
    };
    struct Result {
        const UninstallNode* Node;
        uint64_t SizeKB;
    };
    // Called on the thread after each size: must only post to the owner's thread.
    using Notify = std::function<void()>;

    TCalcDirSizeThread(std::vector<Job> jobs, Places places, Notify notify);
    ~TCalcDirSizeThread() { StopAndJoin(); }
    TCalcDirSizeThread(const TCalcDirSizeThread&) = delete;
    TCalcDirSizeThread& operator=(const TCalcDirSizeThread&) = delete;

    void Start();
    void StopAndJoin();
    bool Finished() const { return finished_; }
    // The sizes found so far and not yet taken.
    std::vector<Result> TakeResults();

    // The jobs of a programs list: each program with a folder and no size yet.
    static std::vector<Job> JobsOf(const UninstallNodeList& list);

private:
    static DWORD WINAPI ThreadProc(void* self);
    void Execute();
    uint64_t FolderBytes(const std::wstring& folder);
    void Post(const UninstallNode* node, uint64_t sizeKB);

    std::vector<Job> jobs_;
    Places places_;
    Notify notify_;
    std::mutex lock_;
    std::vector<Result> results_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    zq::unique_handle thread_;
};
