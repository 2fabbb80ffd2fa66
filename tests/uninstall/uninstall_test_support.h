// Helpers of the uninstall run's tests: a directory watch that polls instead of asking
// the system (Wine's watcher misses changes in subfolders of the watched folder), and the
// user tokens that per-user uninstallers are started with.
#pragma once

#include "nogui_UninstallRun.h"
#include "test_support.h"
#include "text_helpers.h"
#include "vurn_disk.h"
#include "win_handles.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace zqtest {

// A primary token copied from this process's token, or from its linked (unelevated) twin.
inline zq::unique_handle PrimaryTokenOfThisProcess(bool linked, std::wstring& error) {
    zq::unique_handle own, source, primary;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, own.put())) {
        error = L"own token";
        return {};
    }
    if (linked) {
        TOKEN_LINKED_TOKEN twin{};
        DWORD size = 0;
        if (!::GetTokenInformation(own.get(), TokenLinkedToken, &twin, sizeof(twin), &size)) {
            error = L"no linked token";
            return {};
        }
        source.reset(twin.LinkedToken);
    }
    if (!::DuplicateTokenEx(linked ? source.get() : own.get(),
                            TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_ADJUST_DEFAULT |
                                TOKEN_ADJUST_SESSIONID,
                            nullptr, SecurityImpersonation, TokenPrimary, primary.put()))
        error = L"duplicate";
    return primary;
}

// Wine has no desktop shell window, so runs of per-user scratch entries stand this
// process's own token (the same user; Wine has no UAC) in for the shell's.
inline zq::unique_handle OwnPrimaryToken(std::wstring& error) { return PrimaryTokenOfThisProcess(false, error); }

// Polls a list of files on the starting thread's timer and reports the ones that vanished,
// as the system's watcher would. Wine's ReadDirectoryChangesW does not report changes in
// subfolders of the watched folder, so the runs below use this instead.
class PollingWatch : public IDirectoryWatch {
public:
    explicit PollingWatch(std::vector<std::wstring> files) : files_(std::move(files)) {}
    ~PollingWatch() override { Stop(); }
    bool Start(const std::wstring& folder, RemovedHandler onRemoved) override {
        folder_ = folder;
        handler_ = std::move(onRemoved);
        // Only removals from now on count.
        files_.erase(std::remove_if(files_.begin(), files_.end(), [](const std::wstring& f) { return !File_Exists(f); }),
                     files_.end());
        instances()[timer_ = ::SetTimer(nullptr, 0, 20, Tick)] = this;
        return true;
    }
    void Stop() override {
        if (!timer_) return;
        ::KillTimer(nullptr, timer_);
        instances().erase(timer_);
        timer_ = 0;
    }

private:
    static std::map<UINT_PTR, PollingWatch*>& instances() {
        static std::map<UINT_PTR, PollingWatch*> map;
        return map;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
        auto it = instances().find(id);
        if (it != instances().end()) it->second->Poll();
    }
    void Poll() {
        for (auto it = files_.begin(); it != files_.end();) {
            if (Text_Upper(*it).rfind(Text_Upper(folder_), 0) == 0 && !File_Exists(*it)) {
                const std::wstring relative = it->substr(folder_.size());
                it = files_.erase(it);
                handler_(relative);
            } else {
                ++it;
            }
        }
    }
    std::vector<std::wstring> files_;
    std::wstring folder_;
    RemovedHandler handler_;
    UINT_PTR timer_ = 0;
};

// A share of another computer that exists under Wine: Wine reads "\\server\share" from
// the prefix's "dosdevices/unc/server/share" folder, which is made here through the host
// root's drive. Shows that a path of another computer is left alone by decision, not
// because the computer cannot be reached. Ready() is false outside Wine.
class WineShare {
public:
    WineShare() : server_(L"zqsrv" + unique_suffix()) {
        using UnixNameFn = char*(CDECL*)(const wchar_t*);
        using DosNameFn = wchar_t*(CDECL*)(const char*);
        auto unixName = zq::proc_address<UnixNameFn>(L"kernel32.dll", "wine_get_unix_file_name");
        auto dosName = zq::proc_address<DosNameFn>(L"kernel32.dll", "wine_get_dos_file_name");
        if (!unixName || !dosName) return;
        char* c = unixName(L"C:\\");
        if (!c) return;
        std::string devices(c);
        ::HeapFree(::GetProcessHeap(), 0, c);
        const std::string driveC = "/c:/";
        if (devices.size() < driveC.size() || devices.compare(devices.size() - driveC.size(), driveC.size(), driveC))
            return;
        devices.resize(devices.size() - driveC.size() + 1);
        wchar_t* unc = dosName((devices + "unc").c_str());
        if (!unc) return;
        uncFolder_ = unc;
        ::HeapFree(::GetProcessHeap(), 0, unc);
        ::CreateDirectoryW(uncFolder_.c_str(), nullptr);
        ::CreateDirectoryW((uncFolder_ + L"\\" + server_).c_str(), nullptr);
        ready_ = ::CreateDirectoryW((uncFolder_ + L"\\" + server_ + L"\\share").c_str(), nullptr) &&
                 ::GetFileAttributesW(Path().c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    ~WineShare() {
        if (!uncFolder_.empty()) TempDir::remove_tree(uncFolder_ + L"\\" + server_);
    }
    WineShare(const WineShare&) = delete;
    WineShare& operator=(const WineShare&) = delete;

    bool Ready() const { return ready_; }
    // "\\server\share"
    std::wstring Path() const { return L"\\\\" + server_ + L"\\share"; }
    std::wstring operator/(const std::wstring& rest) const { return Path() + L"\\" + rest; }

private:
    std::wstring server_;
    std::wstring uncFolder_;
    bool ready_ = false;
};

} // namespace zqtest
