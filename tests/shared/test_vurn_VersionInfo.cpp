// Version-resource entries of small libraries built beside the tests, one per resource shape.
#include "vurn_VersionInfo.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

std::wstring Fixture(const wchar_t* name) {
    // "missing_file" yields a path with no file behind it.
    return zqtest::test_dir() + L"\\version_fixtures\\" + name + L".dll";
}

struct VersionCase {
    const wchar_t* File;
    const wchar_t* Key;
    const wchar_t* Expected;  // empty: false expected
};

class VersionInfoCases : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionInfoCases, ReadsTheEntryOfTheFirstTranslation) {
    const VersionCase& c = GetParam();
    // Seeded with leftover text, so even "not found" cases prove the call clears it.
    std::wstring value = L"left over from before";
    const bool found = File_GetVersionInfoString(Fixture(c.File), c.Key, value);
    EXPECT_EQ(value, c.Expected) << c.File << L" " << c.Key;
    // The return value must be true exactly when a non-empty entry was found.
    EXPECT_EQ(found, !value.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, VersionInfoCases,
    ::testing::Values(VersionCase{L"vi_normal", L"CompanyName", L"Acme Tools"},
                      VersionCase{L"vi_normal", L"FileDescription", L"Acme Test Library"},
                      VersionCase{L"vi_normal", L"FileVersion", L"1.2.3.4"},
                      VersionCase{L"vi_normal", L"Comments", L""},        // entry missing
                      VersionCase{L"vi_blanks", L"CompanyName", L""},     // blanks only
                      VersionCase{L"vi_blanks", L"FileDescription", L"Acme Test Library"},
                      VersionCase{L"vi_padded", L"CompanyName", L"Acme Tools"},
                      VersionCase{L"vi_padded", L"Comments", L"Tabbed"},  // control characters trimmed
                      // Translation 040904B0, strings only under 040904E4: not tried.
                      VersionCase{L"vi_otherpage", L"CompanyName", L""},
                      VersionCase{L"vi_notranslation", L"CompanyName", L""},
                      VersionCase{L"vi_none", L"CompanyName", L""},
                      VersionCase{L"missing_file", L"CompanyName", L""}));

TEST(VersionInfo, FixturesAreWhereTheTestsLookForThem) {
    // Guards the table above: a missing fixture would make every "not found" case pass.
    EXPECT_NE(::GetFileAttributesW(Fixture(L"vi_normal").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(::GetFileAttributesW(Fixture(L"vi_none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(::GetFileAttributesW(Fixture(L"vi_notranslation").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(VersionInfo, RealSystemLibraryHasAVersion) {
    wchar_t system[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
    std::wstring value;
    // n is the length of the system folder, so the string is cut to exactly that; a real system
    // library must carry a FileVersion entry.
    EXPECT_TRUE(File_GetVersionInfoString(std::wstring(system, n) + L"\\kernel32.dll", L"FileVersion", value));
    EXPECT_FALSE(value.empty());
}

}  // namespace
