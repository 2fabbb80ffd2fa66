// The built driver image as Windows' own image helper sees it: its checksum is the one
// the loader would compute, and it is a native image for the right machine.
#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::wstring DriverPath() {
    const char* out = std::getenv("ZQ_OUT_DIR");
    std::string dir = out ? out : "";
    std::wstring wdir(dir.begin(), dir.end());
    // Wine maps the Unix root as drive Z:.
    for (auto& c : wdir)
        if (c == L'/') c = L'\\';
    return L"Z:" + wdir + L"\\IFS64.sys";
}

TEST(IfsDriverImage, ChecksumMatchesTheImageHelper) {
    std::wstring path = DriverPath();
    DWORD stored = 0, computed = 0;
    ASSERT_EQ(::MapFileAndCheckSumW(path.c_str(), &stored, &computed), CHECKSUM_SUCCESS) << "missing driver image";
    EXPECT_NE(stored, 0u);
    EXPECT_EQ(stored, computed);
}

TEST(IfsDriverImage, NativeSubsystemAndCopy) {
    std::wstring path = DriverPath();
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string bytes(::GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    ::CloseHandle(file);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.data() + dos->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_NATIVE);

    std::wstring sb = path.substr(0, path.size() - 4) + L"sb.sys";
    DWORD stored = 0, computed = 0;
    ASSERT_EQ(::MapFileAndCheckSumW(sb.c_str(), &stored, &computed), CHECKSUM_SUCCESS);
    EXPECT_EQ(stored, nt->OptionalHeader.CheckSum) << "the sb file is the same image";
}

}  // namespace
