// One owner type per Windows resource, so that no function body closes a handle itself.
// Header-only; shared by every program of the system.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zq {

// Generic owner of a handle-like value. Traits give the type, the invalid value and
// the close function.
template <typename Traits>
class unique_any {
public:
    using T = typename Traits::type;
    unique_any() noexcept = default;
    explicit unique_any(T value) noexcept : value_(value) {}
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    unique_any(unique_any&& other) noexcept : value_(std::exchange(other.value_, Traits::invalid())) {}
    unique_any& operator=(unique_any&& other) noexcept {
        if (this != &other) reset(std::exchange(other.value_, Traits::invalid()));
        return *this;
    }
    ~unique_any() { reset(); }

    T get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::invalid(); }
    T release() noexcept { return std::exchange(value_, Traits::invalid()); }
    void reset(T value = Traits::invalid()) noexcept {
        if (value_ != Traits::invalid()) Traits::close(value_);
        value_ = value;
    }
    // For APIs that return the handle through a pointer.
    T* put() noexcept { reset(); return &value_; }

private:
    T value_ = Traits::invalid();
};

template <typename H, void (*Close)(H)>
struct null_traits {
    using type = H;
    static H invalid() noexcept { return nullptr; }
    static void close(H h) noexcept { Close(h); }
};

template <void (*Close)(HANDLE)>
struct invalid_handle_traits {
    using type = HANDLE;
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) noexcept { Close(h); }
};

namespace detail {
inline void close_hkey(HKEY k) noexcept { ::RegCloseKey(k); }
inline void close_handle(HANDLE h) noexcept { ::CloseHandle(h); }
inline void close_find(HANDLE h) noexcept { ::FindClose(h); }
inline void free_library(HMODULE m) noexcept { ::FreeLibrary(m); }
inline void delete_dc(HDC dc) noexcept { ::DeleteDC(dc); }
inline void delete_object(HGDIOBJ o) noexcept { ::DeleteObject(o); }
inline void local_free(HLOCAL p) noexcept { ::LocalFree(p); }
inline void unmap_view(const void* p) noexcept { ::UnmapViewOfFile(p); }
inline void destroy_icon(HICON i) noexcept { ::DestroyIcon(i); }
inline void close_service_handle(SC_HANDLE h) noexcept { ::CloseServiceHandle(h); }
} // namespace detail

using unique_hkey = unique_any<null_traits<HKEY, detail::close_hkey>>;
using unique_handle = unique_any<null_traits<HANDLE, detail::close_handle>>;        // NULL = none
using unique_file = unique_any<invalid_handle_traits<detail::close_handle>>;        // CreateFile
using unique_find = unique_any<invalid_handle_traits<detail::close_find>>;          // FindFirstFile
using unique_hmodule = unique_any<null_traits<HMODULE, detail::free_library>>;
using unique_hdc = unique_any<null_traits<HDC, detail::delete_dc>>;
using unique_hgdiobj = unique_any<null_traits<HGDIOBJ, detail::delete_object>>;
using unique_hlocal = unique_any<null_traits<HLOCAL, detail::local_free>>;
using unique_view = unique_any<null_traits<const void*, detail::unmap_view>>;  // MapViewOfFile
using unique_hicon = unique_any<null_traits<HICON, detail::destroy_icon>>;
using unique_schandle = unique_any<null_traits<SC_HANDLE, detail::close_service_handle>>;  // service manager, services

// Looks up an export at run time (for entries that older Windows versions lack).
template <typename Fn>
Fn proc_address(const wchar_t* module, const char* name) noexcept {
    HMODULE m = ::GetModuleHandleW(module);
    if (!m) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(m, name)));
}

} // namespace zq
