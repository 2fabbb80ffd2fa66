// The folder-size thread of the programs list.
#include "nogui_FolderSizes.h"

#include "debug_output.h"
#include "global.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"

#include <utility>

// Only keeps the jobs, places and notifier; no thread runs until Start.
TCalcDirSizeThread::TCalcDirSizeThread(std::vector<Job> jobs, Places places, Notify notify)
    : jobs_(std::move(jobs)), places_(std::move(places)), notify_(std::move(notify)) {}

// Each program whose SizeKB is 0 and that names an install location becomes one job, in list
// order; two programs sharing a folder get two jobs.
std::vector<TCalcDirSizeThread::Job> TCalcDirSizeThread::JobsOf(const UninstallNodeList& list) {
    std::vector<Job> jobs;
    for (const auto& node : list.Nodes)
        if (node->Data.SizeKB == 0 && !node->Data.InstallLocation.empty())
            jobs.push_back({node.get(), node->Data.InstallLocation});
    return jobs;
}

// A second Start while the thread handle is held does nothing. If CreateThread fails, finished_ is
// set at once, so an owner polling Finished does not wait for a thread that never ran.
void TCalcDirSizeThread::Start() {
    if (thread_) return;
    terminated_ = false;
    finished_ = false;
    thread_.reset(::CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
    if (thread_) ::SetThreadPriority(thread_.get(), THREAD_PRIORITY_LOWEST);
    else finished_ = true;
}

void TCalcDirSizeThread::StopAndJoin() {
    terminated_ = true;
    if (!thread_) return;
    DebugLine(L"TCalcDirSizeThread terminate now");
    // The thread never waits for its owner (it only posts), so the wait is short: one file.
    ::WaitForSingleObject(thread_.get(), INFINITE);
    thread_.reset();
    finished_ = true;
}

// Swapping the vector out under the lock hands each result over exactly once; a call with nothing
// new returns an empty vector.
std::vector<TCalcDirSizeThread::Result> TCalcDirSizeThread::TakeResults() {
    std::lock_guard guard(lock_);
    return std::exchange(results_, {});
}

DWORD WINAPI TCalcDirSizeThread::ThreadProc(void* self) {
    static_cast<TCalcDirSizeThread*>(self)->Execute();
    return 0;
}

// The notifier runs after the lock is released, so an owner that takes the results at once does
// not wait on this thread.
void TCalcDirSizeThread::Post(const UninstallNode* node, uint64_t sizeKB) {
    {
        std::lock_guard guard(lock_);
        results_.push_back({node, sizeKB});
    }
    if (notify_) notify_();
}

void TCalcDirSizeThread::Execute() {
    DebugLine(L"TCalcDirSizeThread started");
    for (const Job& job : jobs_) {
        if (terminated_) break;
        // Entries can be written by others: a folder of another computer is never walked
        // (the walk would hand it the administrator's credentials), nor one off local drives.
        if (!Path_IsOnLocalFixedDrive(job.InstallLocation)) continue;
        const std::wstring valueName = SizeCache_ValueName(job.InstallLocation);
        // Only a positive cached value counts, and only its low 32 bits are posted: a stored
        // 4294967297 posts 1.
        const int64_t cached = Reg_ReadInt64(places_.CacheRoot, places_.CacheKey, valueName);
        if (cached > 0) {
            Post(job.NodeToUpdate, static_cast<uint64_t>(cached) & 0xFFFFFFFFu);
            continue;
        }
        DebugLine(L"TCalcDirSizeThread : " + job.InstallLocation);
        const uint64_t bytes = FolderBytes(job.InstallLocation);
        // A walk cut short by StopAndJoin gives a partial total, which is neither cached nor
        // posted.
        if (terminated_) break;
        // Rounds to the nearest kilobyte: 1535 bytes give 1 KB and 1536 give 2.
        const uint64_t kb = (bytes + 512) / 1024;
        // A folder under 512 bytes, or one that cannot be listed, gives 0; nothing is cached, so
        // it is walked again next time.
        if (kb == 0) continue;
        Reg_WriteInt64(places_.CacheRoot, places_.CacheKey, valueName, static_cast<int64_t>(kb));
        Post(job.NodeToUpdate, kb);
    }
    DebugLine(L"TCalcDirSizeThread done");
    // Set on a stopped run as well as a complete one.
    finished_ = true;
}

// Adds up file sizes depth-first, one level of recursion per folder level. A folder that cannot be
// opened adds 0.
uint64_t TCalcDirSizeThread::FolderBytes(const std::wstring& folder) {
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    uint64_t total = 0;
    WIN32_FIND_DATAW fd;
    zq::unique_find find(::FindFirstFileExW((base + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                            nullptr, 0));
    if (!find) return 0;
    do {
        // Returns what it has summed so far, so the caller's stop check decides whether that total
        // is used.
        if (terminated_ || g_AbortFlag) return total;
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A linked folder belongs to somewhere else.
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) total += FolderBytes(base + name);
        } else {
            total += (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        }
    } while (::FindNextFileW(find.get(), &fd));
    return total;
}
