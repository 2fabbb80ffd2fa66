// The system's directory watcher for the uninstall run: a worker thread reads removals
// with ReadDirectoryChangesW and hands them to a message-only window of the thread that
// started the watch, so every report runs on that thread between its messages.
#include "nogui_UninstallRun.h"

#include "debug_output.h"
#include "vurn_apptools2.h"

#include <deque>

namespace {

void destroy_window(HWND w) noexcept { ::DestroyWindow(w); }
using unique_hwnd = zq::unique_any<zq::null_traits<HWND, destroy_window>>;

constexpr UINT WM_WATCH_REPORTS = WM_APP + 0x57;
constexpr wchar_t WINDOW_CLASS[] = L"ZqDirectoryWatchReports";
// Room for 512 notifications with names of full length.
constexpr size_t BUFFER_BYTES = 512 * (sizeof(FILE_NOTIFY_INFORMATION) + MAX_PATH * sizeof(wchar_t));

class DirectoryWatch final : public IDirectoryWatch {
public:
    DirectoryWatch() { ::InitializeSRWLock(&lock_); }
    ~DirectoryWatch() override { Stop(); }

    bool Start(const std::wstring& folder, RemovedHandler onRemoved) override {
        Stop();
        handler_ = std::move(onRemoved);
        directory_.reset(::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
        if (!directory_) {
            ReportError(::GetLastError());
            return false;
        }
        if (!RegisterWindowClass()) return false;
        window_.reset(::CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        ::GetModuleHandleW(nullptr), nullptr));
        if (!window_) return false;
        ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        stop_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        done_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!stop_ || !done_) return false;
        thread_.reset(::CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr));
        return static_cast<bool>(thread_);
    }

    void Stop() override {
        if (thread_) {
            ::SetEvent(stop_.get());
            ::WaitForSingleObject(thread_.get(), INFINITE);
            thread_.reset();
        }
        DeliverReports();
        window_.reset();
        directory_.reset();
        stop_.reset();
        done_.reset();
    }

private:
    static bool RegisterWindowClass() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        if (::GetClassInfoExW(::GetModuleHandleW(nullptr), WINDOW_CLASS, &wc)) return true;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = WINDOW_CLASS;
        return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_WATCH_REPORTS) {
            if (auto* self = reinterpret_cast<DirectoryWatch*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
                self->DeliverReports();
            return 0;
        }
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }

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
            ::AcquireSRWLockExclusive(&lock_);
            for (DWORD offset = 0; offset < bytes;) {
                const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(data + offset);
                if (info->Action == FILE_ACTION_REMOVED) {
                    pending_.emplace_back(info->FileName, info->FileNameLength / sizeof(wchar_t));
                    any = true;
                }
                if (info->NextEntryOffset == 0) break;
                offset += info->NextEntryOffset;
            }
            ::ReleaseSRWLockExclusive(&lock_);
        }
        if (any) ::PostMessageW(window_.get(), WM_WATCH_REPORTS, 0, 0);
    }

    // On the starting thread.
    void DeliverReports() {
        for (;;) {
            std::wstring path;
            ::AcquireSRWLockExclusive(&lock_);
            const bool have = !pending_.empty();
            if (have) {
                path = std::move(pending_.front());
                pending_.pop_front();
            }
            ::ReleaseSRWLockExclusive(&lock_);
            if (!have) return;
            if (handler_) handler_(path);
        }
    }

    RemovedHandler handler_;
    zq::unique_file directory_;
    unique_hwnd window_;
    zq::unique_handle stop_;
    zq::unique_handle done_;
    zq::unique_handle thread_;
    SRWLOCK lock_;
    std::deque<std::wstring> pending_;
};

} // namespace

std::unique_ptr<IDirectoryWatch> DirectoryWatch_Create() { return std::make_unique<DirectoryWatch>(); }
