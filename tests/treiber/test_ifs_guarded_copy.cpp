// The guarded copy used for client buffers: a fault while reading or writing ends the copy
// with 1 instead of an unhandled exception (here in user mode, with the same unwind data
// and handler that the 64-bit driver carries).
#include "ifs_guarded_copy.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Two pages: the first readable and writable, the second without any access.
class GuardPages {
public:
    GuardPages() {
        base_ = static_cast<unsigned char*>(::VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        if (base_) ::VirtualProtect(base_ + kPage, kPage, PAGE_NOACCESS, &old);
    }
    ~GuardPages() {
        if (base_) ::VirtualFree(base_, 0, MEM_RELEASE);
    }
    GuardPages(const GuardPages&) = delete;
    GuardPages& operator=(const GuardPages&) = delete;
    unsigned char* edge() const { return base_ + kPage; }
    bool ok() const { return base_ != nullptr; }
    static constexpr size_t kPage = 4096;

private:
    unsigned char* base_;
};

TEST(IfsGuardedCopy, CopiesReadableMemory) {
    const char from[] = "raw-log path";
    char to[sizeof(from)] = {};
    EXPECT_EQ(IfsGuardedCopy(to, from, sizeof(from)), 0);
    EXPECT_STREQ(to, from);
    EXPECT_EQ(IfsGuardedCopy(nullptr, nullptr, 0), 0);
}

TEST(IfsGuardedCopy, FaultWhileReadingIsCaught) {
    GuardPages pages;
    ASSERT_TRUE(pages.ok());
    std::memset(pages.edge() - 8, 'x', 8);
    char to[32] = {};
    EXPECT_EQ(IfsGuardedCopy(to, pages.edge() - 8, sizeof(to)), 1);
    EXPECT_EQ(std::string(to, 8), "xxxxxxxx") << "bytes before the fault are copied";
    EXPECT_EQ(IfsGuardedCopy(to, reinterpret_cast<const void*>(16), 4), 1) << "null page";
    // The routine stays usable after a fault.
    EXPECT_EQ(IfsGuardedCopy(to, "ok", 3), 0);
    EXPECT_STREQ(to, "ok");
}

TEST(IfsGuardedCopy, FaultWhileWritingIsCaught) {
    GuardPages pages;
    ASSERT_TRUE(pages.ok());
    const char from[16] = "0123456789abcde";
    EXPECT_EQ(IfsGuardedCopy(pages.edge() - 4, from, sizeof(from)), 1);
    EXPECT_EQ(std::memcmp(pages.edge() - 4, from, 4), 0);
}

}  // namespace
