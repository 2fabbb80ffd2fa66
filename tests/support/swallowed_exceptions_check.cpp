// Linked into every test program that has windows: a test during which a window
// procedure swallowed an exception fails, since the handler that threw stopped half way
// and what the test saw afterwards is not what a user would see.
#include "ui_testhooks.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& w) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

class SwallowedExceptionsCheck : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        atStart_ = zq::ui::testhooks::UnexpectedSwallowedExceptions();
    }
    // Listeners hear of a test's end before the result printer does (in reverse order of
    // registration), so the failure added here is part of the test's printed result.
    void OnTestEnd(const ::testing::TestInfo&) override {
        const uint64_t now = zq::ui::testhooks::UnexpectedSwallowedExceptions();
        if (now == atStart_) return;
        ADD_FAILURE() << (now - atStart_) << " exception(s) swallowed by window procedures during the test; the last: "
                      << Utf8(zq::ui::testhooks::LastSwallowedExceptionText());
    }

private:
    uint64_t atStart_ = 0;
};

[[maybe_unused]] const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SwallowedExceptionsCheck);
    return true;
}();

} // namespace
