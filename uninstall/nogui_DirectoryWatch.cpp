// The system's directory watcher for the uninstall run: a worker thread reads removals
// with ReadDirectoryChangesW and queues them to the thread that started the watch as an
// asynchronous procedure call, so every report runs on that thread in its alertable waits
// (the run's pauses) or when the watch stops. No window is needed for the hand-over.
#include "nogui_UninstallRun.h"

#include "debug_output.h"
#include "vurn_apptools2.h"

#include <deque>
#include <memory>
#include <mutex>

namespace {

// Room for 512 notifications with names of full length.
constexpr size_t BUFFER_BYTES = 512 * (sizeof(FILE_NOTIFY_INFORMATION) + MAX_PATH * sizeof(wchar_t));

// The removals waiting for the starting thread. A queued call holds it, so a call that runs
// after the watch is gone finds it without a handler and does nothing.
struct Inbox {
    std::mutex lock;
    std::deque<std::wstring> pending;
    IDirectoryWatch::RemovedHandler handler;  // used on the starting thread only

    // On the starting thread.
    void Deliver() {
        for (;;) {
            std::wstring path;
            {
                std::lock_guard guard(lock);
                if (pending.empty()) return;
                path = std::move(pending.front());
                pending.pop_front();
            }
            if (handler) handler(path);
        }
    }
};

void CALLBACK deliver_call(ULONG_PTR param) {
    const std::unique_ptr<std::shared_ptr<Inbox>> inbox(reinterpret_cast<std::shared_ptr<Inbox>*>(param));
    (*inbox)->Deliver();
}

class DirectoryWatch final : public IDirectoryWatch {
public:
    DirectoryWatch() = default;
    ~DirectoryWatch() override { Stop(); }

    bool Start(const std::wstring& folder, RemovedHandler onRemoved) override {
        Stop();
        inbox_ = std::make_shared<Inbox>();
        inbox_->handler = std::move(onRemoved);
        directory_.reset(::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
        if (!directory_) {
            ReportError(::GetLastError());
            return false;
        }
        owner_.reset(::OpenThread(THREAD_SET_CONTEXT, FALSE, ::GetCurrentThreadId()));
        if (!owner_) return false;
        stop_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        done_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        listening_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!stop_ || !done_ || !listening_) return false;
        thread_.reset(::CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr));
        if (!thread_) return false;
        // The system records changes only from the first read on; the caller starts the
        // uninstaller right after this, and a removal before that read would be lost.
        HANDLE waits[2] = {listening_.get(), thread_.get()};
        if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) return true;
        Stop();  // the first read failed: nothing would ever be reported
        return false;
    }

    void Stop() override {
        if (thread_) {
            ::SetEvent(stop_.get());
            ::WaitForSingleObject(thread_.get(), INFINITE);
            thread_.reset();
        }
        if (inbox_) {
            // Removals still queued arrive now; calls still on their way find no handler.
            inbox_->Deliver();
            inbox_->handler = nullptr;
            inbox_.reset();
        }
        owner_.reset();
        directory_.reset();
        stop_.reset();
        done_.reset();
        listening_.reset();
    }

private:
    static DWORD WINAPI ThreadMain(void* param) {
        static_cast<DirectoryWatch*>(param)->Read();
        return 0;
    }

    static void ReportError(DWORD code) {
        DebugLine(L"TDirectoryWatch->Error with code " + std::to_wstring(code) + L" and description: " +
                  Os_ErrorText(code));
    }

    // The worker: one outstanding read at a time until the stop event.
    void Read() {
        std::vector<DWORD> buffer(BUFFER_BYTES / sizeof(DWORD));
        OVERLAPPED ov{};
        ov.hEvent = done_.get();
        for (;;) {
            ::ResetEvent(done_.get());
            if (!::ReadDirectoryChangesW(directory_.get(), buffer.data(), static_cast<DWORD>(BUFFER_BYTES), TRUE,
                                         FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &ov, nullptr)) {
                ReportError(::GetLastError());
                return;
            }
            ::SetEvent(listening_.get());
            HANDLE waits[2] = {done_.get(), stop_.get()};
            const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            DWORD bytes = 0;
            if (woke != WAIT_OBJECT_0) {
                ::CancelIoEx(directory_.get(), &ov);
                ::GetOverlappedResult(directory_.get(), &ov, &bytes, TRUE);
                return;
            }
            if (!::GetOverlappedResult(directory_.get(), &ov, &bytes, FALSE)) {
                ReportError(::GetLastError());
                continue;
            }
            // 0 bytes: more changes than the buffer holds; those removals are lost.
            if (bytes == 0) continue;
            Queue(reinterpret_cast<const BYTE*>(buffer.data()), bytes);
        }
    }

    void Queue(const BYTE* data, DWORD bytes) {
        bool any = false;
        {
            std::lock_guard guard(inbox_->lock);
            for (DWORD offset = 0; offset < bytes;) {
                const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(data + offset);
                if (info->Action == FILE_ACTION_REMOVED) {
                    inbox_->pending.emplace_back(info->FileName, info->FileNameLength / sizeof(wchar_t));
                    any = true;
                }
                if (info->NextEntryOffset == 0) break;
                offset += info->NextEntryOffset;
            }
        }
        if (!any) return;
        auto call = std::make_unique<std::shared_ptr<Inbox>>(inbox_);
        if (::QueueUserAPC(deliver_call, owner_.get(), reinterpret_cast<ULONG_PTR>(call.get()))) call.release();
    }

    std::shared_ptr<Inbox> inbox_;  // the worker reads it only between Start and Stop
    zq::unique_file directory_;
    zq::unique_handle owner_;       // the starting thread, for the queued calls
    zq::unique_handle stop_;
    zq::unique_handle done_;
    zq::unique_handle listening_;   // set once the first read is outstanding
    zq::unique_handle thread_;
};

} // namespace

std::unique_ptr<IDirectoryWatch> DirectoryWatch_Create() { return std::make_unique<DirectoryWatch>(); }
