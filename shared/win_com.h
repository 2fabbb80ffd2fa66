// COM owner types: an interface pointer that releases itself and a scope that initialises
// COM on the calling thread when nobody did so before. Header-only and windowless, so that
// engines take them as they take the handle owners of win_handles.h.
#pragma once

#include <objbase.h>

#include <utility>

namespace zq {

template <typename T>
class com_ptr {
public:
    com_ptr() noexcept = default;
    com_ptr(const com_ptr&) = delete;
    com_ptr& operator=(const com_ptr&) = delete;
    com_ptr(com_ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    com_ptr& operator=(com_ptr&& o) noexcept {
        if (this != &o) { reset(); p_ = std::exchange(o.p_, nullptr); }
        return *this;
    }
    ~com_ptr() { reset(); }
    void reset() noexcept { if (p_) { p_->Release(); p_ = nullptr; } }
    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    T** put() noexcept { reset(); return &p_; }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

private:
    T* p_ = nullptr;
};

class ComScope {
public:
    ComScope() noexcept {
        HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        owns_ = SUCCEEDED(hr);  // S_FALSE also needs its matching uninitialise
    }
    ~ComScope() { if (owns_) ::CoUninitialize(); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool owns_ = false;
};

} // namespace zq
