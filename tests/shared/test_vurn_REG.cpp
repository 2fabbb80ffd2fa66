// Registry helpers: round trips in every value type, both views, enumeration and deletion.
#include "vurn_REG.h"
#include "win_handles.h"

#include "test_support.h"

#include <gtest/gtest.h>

using zqtest::ScratchKey;

TEST(vurn_REG, RootKeyNames) {
    EXPECT_EQ(Reg_RootKeyName(HKEY_LOCAL_MACHINE), L"HKEY_LOCAL_MACHINE");
    EXPECT_EQ(Reg_RootKeyName(HKEY_CLASSES_ROOT), L"HKEY_CLASSES_ROOT");
    EXPECT_EQ(Reg_RootKeyName(HKEY_CURRENT_USER), L"HKEY_CURRENT_USER");
    EXPECT_EQ(Reg_RootKeyName(HKEY_USERS), L"HKEY_USERS");
    EXPECT_EQ(Reg_RootKeyName(HKEY_CURRENT_CONFIG), L"HKEY_CURRENT_CONFIG");
    EXPECT_EQ(Reg_RootKeyName(HKEY_PERFORMANCE_DATA), L"");
}

// The three-level path under the scratch key does not exist yet, so a successful write and
// read-back shows that the write creates every missing key on the way; the non-ASCII characters
// check that wide text survives the round trip.
TEST(vurn_REG, WriteCreatesWholePathAndStringsRoundTrip) {
    ScratchKey s;
    const auto deep = s.sub(L"a\\b\\c");
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, deep, L"name", L"Wert \u00e4\u4e2d"));
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, deep, L"name"), L"Wert \u00e4\u4e2d");

    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, s.path(), L"empty", L""));
    // Both outputs start with values that cannot be the answer, so the checks below prove the call
    // overwrote them.
    DWORD size = 99, type = 0;
    ASSERT_TRUE(Reg_GetValueInfo(HKEY_CURRENT_USER, s.path(), L"empty", size, type));
    // An empty REG_SZ still stores its null terminator, so the reported size is 2 bytes.
    EXPECT_EQ(size, sizeof(wchar_t)); // with its terminator
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, s.path(), L"empty"), L"");
    // A value whose data is only the terminator still counts as existing.
    EXPECT_TRUE(Reg_ValueExists(HKEY_CURRENT_USER, s.path(), L"empty"));

    ASSERT_TRUE(Reg_WriteExpandString(HKEY_CURRENT_USER, s.path(), L"exp", L"%SystemRoot%\\x"));
    // REG_EXPAND_SZ data is expected back as stored, with %SystemRoot% left unexpanded.
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, s.path(), L"exp"), L"%SystemRoot%\\x");

    // sizeof includes the literal's own terminator: a, \0, b, \0, \0 makes 5 wchar_t, or 10 bytes,
    // which is a well-formed double-null-terminated multi-string.
    const wchar_t multi[] = L"a\0b\0";
    ASSERT_TRUE(Reg_WriteValue(HKEY_CURRENT_USER, s.path(), L"multi", multi, sizeof(multi), REG_MULTI_SZ));
    // Reading a REG_MULTI_SZ as text is expected to give only its first string.
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, s.path(), L"multi"), L"a");

    // Default value (empty name).
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, s.path(), L"", L"def"));
    // The empty value name addresses the key's default value.
    EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, s.path(), L""), L"def");
}

TEST(vurn_REG, NumbersReadThroughEveryReader) {
    ScratchKey s;
    const HKEY cu = HKEY_CURRENT_USER;
    // -1 is stored as the DWORD 0xFFFFFFFF, so each reader shows how it widens or signs those 32
    // bits.
    ASSERT_TRUE(Reg_WriteInteger(cu, s.path(), L"dw", -1));
    // The text reader prints the DWORD as unsigned decimal.
    EXPECT_EQ(Reg_ReadString(cu, s.path(), L"dw"), L"4294967295");
    EXPECT_EQ(Reg_ReadInteger(cu, s.path(), L"dw"), -1);
    // The 64-bit reader zero-extends a DWORD instead of sign-extending it, so -1 comes back as
    // 4294967295.
    EXPECT_EQ(Reg_ReadInt64(cu, s.path(), L"dw"), 4294967295LL);

    ASSERT_TRUE(Reg_WriteInt64(cu, s.path(), L"qw", 5000000000LL));
    EXPECT_EQ(Reg_ReadString(cu, s.path(), L"qw"), L"5000000000");
    EXPECT_EQ(Reg_ReadInt64(cu, s.path(), L"qw"), 5000000000LL);
    // 5000000000 is 0x12A05F200, so the 32-bit reader keeps the low half, 0x2A05F200 or 705032704.
    EXPECT_EQ(Reg_ReadInteger(cu, s.path(), L"qw"), static_cast<int32_t>(5000000000LL & 0xFFFFFFFF));

    ASSERT_TRUE(Reg_WriteString(cu, s.path(), L"txt", L"123"));
    // REG_SZ text that holds digits is parsed into a number by both numeric readers.
    EXPECT_EQ(Reg_ReadInteger(cu, s.path(), L"txt"), 123);
    EXPECT_EQ(Reg_ReadInt64(cu, s.path(), L"txt"), 123);
    ASSERT_TRUE(Reg_WriteString(cu, s.path(), L"nan", L"abc"));
    // Text that is not a number reads as 0 rather than failing.
    EXPECT_EQ(Reg_ReadInteger(cu, s.path(), L"nan"), 0);
    EXPECT_EQ(Reg_ReadInt64(cu, s.path(), L"nan"), 0);

    ASSERT_TRUE(Reg_WriteBinary(cu, s.path(), L"bin3", {0x01, 0x02, 0x03}));
    // Binary data of up to 4 bytes is read little-endian: {01 02 03} gives 0x030201, or 197121.
    EXPECT_EQ(Reg_ReadInteger(cu, s.path(), L"bin3"), 0x030201);
    EXPECT_EQ(Reg_ReadInt64(cu, s.path(), L"bin3"), 0x030201);
    ASSERT_TRUE(Reg_WriteBinary(cu, s.path(), L"bin5", {1, 2, 3, 4, 5}));
    // Five bytes do not fit the 32-bit reader, so it gives 0.
    EXPECT_EQ(Reg_ReadInteger(cu, s.path(), L"bin5"), 0);

    // Missing values fall back to 0 and to an empty string.
    EXPECT_EQ(Reg_ReadInteger(cu, s.path(), L"missing"), 0);
    EXPECT_EQ(Reg_ReadInt64(cu, s.path(), L"missing"), 0);
    EXPECT_EQ(Reg_ReadString(cu, s.path(), L"missing"), L"");
}

TEST(vurn_REG, BinaryLimitAndTextOfBinary) {
    ScratchKey s;
    const HKEY cu = HKEY_CURRENT_USER;
    std::vector<BYTE> big(8192, 0xAB), bigger(8193, 0xAB);
    // Both writes succeed, so the 8192-byte limit applies only when reading.
    ASSERT_TRUE(Reg_WriteBinary(cu, s.path(), L"b8192", big));
    ASSERT_TRUE(Reg_WriteBinary(cu, s.path(), L"b8193", bigger));
    EXPECT_EQ(Reg_ReadBinary(cu, s.path(), L"b8192"), big);
    // One byte over the limit makes the read give nothing at all rather than a cut-off prefix.
    EXPECT_TRUE(Reg_ReadBinary(cu, s.path(), L"b8193").empty());
    ASSERT_TRUE(Reg_WriteInteger(cu, s.path(), L"dw", 7));
    // A DWORD value is not returned through the binary reader.
    EXPECT_TRUE(Reg_ReadBinary(cu, s.path(), L"dw").empty());

    // The array holds "hi", a null, "zz" and the final terminator: 6 wchar_t, or 12 bytes.
    const wchar_t txt[] = L"hi\0zz";
    std::vector<BYTE> raw(reinterpret_cast<const BYTE*>(txt), reinterpret_cast<const BYTE*>(txt) + sizeof(txt));
    ASSERT_TRUE(Reg_WriteBinary(cu, s.path(), L"bt", raw));
    // Binary bytes are read as UTF-16 text up to the first null, so the "zz" after it is dropped.
    EXPECT_EQ(Reg_ReadString(cu, s.path(), L"bt"), L"hi");
}

TEST(vurn_REG, EnumerationAndCounts) {
    ScratchKey s;
    const HKEY cu = HKEY_CURRENT_USER;
    Reg_WriteString(cu, s.sub(L"k1"), L"v", L"x");
    Reg_WriteString(cu, s.sub(L"k2"), L"v", L"x");
    Reg_WriteString(cu, s.path(), L"a", L"1");
    // The second name is much longer than the first, so name enumeration must cope with names that
    // grow from one entry to the next.
    Reg_WriteString(cu, s.path(), L"a_much_longer_value_name_than_the_first", L"2");

    // The stale entry must vanish: the key-name reader replaces the list, and the sort is there
    // because enumeration order is not asserted.
    std::vector<std::wstring> keys{L"stale"};
    ASSERT_TRUE(Reg_GetKeyNames(cu, s.path(), keys));
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"k1", L"k2"}));

    std::vector<std::wstring> values{L"kept"};
    ASSERT_TRUE(Reg_GetValueNames(cu, s.path(), values));
    // The value-name reader appends instead: the one kept entry plus the two names makes 3.
    EXPECT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], L"kept");

    EXPECT_EQ(Reg_GetSubKeyCount(cu, s.path()), 2u);
    EXPECT_EQ(Reg_GetValueCount(cu, s.path()), 2u);
    // Both counters start at 9, so the check below shows that a missing key zeroes them as well as
    // returning false.
    DWORD vc = 9, sc = 9;
    EXPECT_FALSE(Reg_GetKeyInfo(cu, s.sub(L"none"), vc, sc));
    EXPECT_EQ(vc + sc, 0u);

    std::vector<std::wstring> untouched{L"x"};
    EXPECT_FALSE(Reg_GetValueNames(cu, s.sub(L"none"), untouched));
    // After a failed value listing the list is left untouched...
    EXPECT_EQ(untouched.size(), 1u);
    EXPECT_FALSE(Reg_GetKeyNames(cu, s.sub(L"none"), untouched));
    // ...while a failed key listing clears it, the same as a successful one does.
    EXPECT_TRUE(untouched.empty());
}

TEST(vurn_REG, DeleteKeyRecursiveMissingAndRefused) {
    ScratchKey s;
    const HKEY cu = HKEY_CURRENT_USER;
    Reg_WriteString(cu, s.sub(L"d\\e\\f"), L"v", L"x");
    Reg_WriteString(cu, s.sub(L"d\\g"), L"v", L"x");
    // A single call removes d together with its whole subtree (e\f and g) while the scratch key
    // above it stays.
    EXPECT_TRUE(Reg_DeleteKey(cu, s.sub(L"d")));
    EXPECT_FALSE(Reg_KeyExists(cu, s.sub(L"d")));
    EXPECT_TRUE(Reg_KeyExists(cu, s.path()));
    // Deleting a key that is already missing counts as success.
    EXPECT_TRUE(Reg_DeleteKey(cu, s.sub(L"never")));
    // An empty path and a lone backslash would name the root itself, so both are refused, and
    // Software is checked to still be there afterwards.
    EXPECT_FALSE(Reg_DeleteKey(cu, L""));
    EXPECT_FALSE(Reg_DeleteKey(cu, L"\\"));
    EXPECT_TRUE(Reg_KeyExists(cu, L"Software"));

    Reg_WriteString(cu, s.path(), L"v", L"x");
    EXPECT_TRUE(Reg_DeleteValue(cu, s.path(), L"v"));
    // Unlike keys, deleting a value that is already gone reports failure.
    EXPECT_FALSE(Reg_DeleteValue(cu, s.path(), L"v"));
    EXPECT_TRUE(Reg_KeyWritable(cu, s.path()));
    // A missing key is reported as not writable.
    EXPECT_FALSE(Reg_KeyWritable(cu, s.sub(L"none")));
}

TEST(vurn_REG, ViewsAreSeparateForRedirectedKeys) {
    ASSERT_TRUE(Reg_Is64BitView());
    // HKLM\Software is redirected: a value in the 32-bit view lives under Wow6432Node.
    ScratchKey s(HKEY_LOCAL_MACHINE);
    // The same path and value name are written in both views with different data; the two reads
    // below keep them apart.
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, s.path(), L"v", L"32", RegView::View32));
    ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, s.path(), L"v", L"64"));
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, s.path(), L"v"), L"64");
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, s.path(), L"v", RegView::View32), L"32");
    // substr(8) drops the leading "Software" (8 characters) of the scratch path, which the test
    // expects it to start with; the 32-bit copy is then read directly through Wow6432Node in the
    // default view.
    const std::wstring wow = L"Software\\Wow6432Node" + s.path().substr(8);
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, wow, L"v"), L"32");
    // Deleting in the 32-bit view leaves the key of the same name in the 64-bit view.
    EXPECT_TRUE(Reg_DeleteKey(HKEY_LOCAL_MACHINE, s.path(), RegView::View32));
    EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, s.path(), RegView::View32));
    EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, s.path()));
}

TEST(vurn_REG, KeyWriteTimeIsRecentAndInTwoSecondSteps) {
    ScratchKey s;
    Reg_WriteString(HKEY_CURRENT_USER, s.path(), L"v", L"x");
    const TDateTime t = Reg_GetKeyWriteTime(HKEY_CURRENT_USER, s.path());
    // TDateTime counts days here, so a 10-second tolerance is 10/86400 of a day, about 0.000116.
    EXPECT_NEAR(t, DateTime_Now(), 10.0 / 86400);
    SYSTEMTIME st{};
    ASSERT_TRUE(DateTime_ToSystemTime(t, st));
    // The stored write time is expected to land on an even second.
    EXPECT_EQ(st.wSecond % 2, 0);
    // A missing key gives the zero date.
    EXPECT_EQ(Reg_GetKeyWriteTime(HKEY_CURRENT_USER, s.sub(L"none")), 0.0);
}

namespace {

// The kernel's name of an open key ("\REGISTRY\USER\<sid>\..."), the form a link value takes.
std::wstring native_key_name(HKEY k) {
    using NtQueryKeyFn = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    // NtQueryKey is looked up in ntdll at runtime.
    auto query = zq::proc_address<NtQueryKeyFn>(L"ntdll.dll", "NtQueryKey");
    std::vector<BYTE> buf(4096);
    ULONG got = 0;
    // Any nonzero status, such as a name longer than the 4096-byte buffer, gives an empty name.
    if (!query || query(k, 3 /* KeyNameInformation */, buf.data(), static_cast<ULONG>(buf.size()), &got) != 0)
        return {};
    // KeyNameInformation starts with a ULONG byte length followed by the name with no terminator,
    // so the length divided by sizeof(wchar_t) gives the character count.
    const ULONG bytes = *reinterpret_cast<ULONG*>(buf.data());
    return std::wstring(reinterpret_cast<wchar_t*>(buf.data() + sizeof(ULONG)), bytes / sizeof(wchar_t));
}

// Creates a symbolic link key at linkPath (below HKCU) that points at targetPath.
bool make_link_key(const std::wstring& linkPath, const std::wstring& targetPath) {
    HKEY target = nullptr;
    // The target must already exist: it is opened only to learn its kernel name.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, targetPath.c_str(), 0, KEY_READ, &target) != ERROR_SUCCESS) return false;
    const std::wstring native = native_key_name(target);
    ::RegCloseKey(target);
    if (native.empty()) return false;
    HKEY link = nullptr;
    // REG_OPTION_CREATE_LINK makes the new key a link; it stays unusable until its target value is
    // set below.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, linkPath.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                          KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, nullptr) != ERROR_SUCCESS)
        return false;
    // The target goes into the value named SymbolicLinkValue as REG_LINK data, measured in bytes
    // and without a terminator.
    const LONG rc = ::RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(native.data()),
                                     static_cast<DWORD>(native.size() * sizeof(wchar_t)));
    ::RegCloseKey(link);
    return rc == ERROR_SUCCESS;
}

} // namespace

// A link below a deleted key (or the deleted key itself being a link) must go as a link:
// following it would delete a tree that the caller never named.
TEST(vurn_REG, DeleteKeyRemovesLinksNotTheirTargets) {
    ScratchKey s;
    const HKEY cu = HKEY_CURRENT_USER;
    // precious gets both a value and a subkey, so a delete that followed the link would visibly
    // remove both.
    ASSERT_TRUE(Reg_WriteString(cu, s.sub(L"precious\\inner"), L"keep", L"1"));
    ASSERT_TRUE(Reg_WriteString(cu, s.sub(L"precious"), L"keep", L"2"));
    ASSERT_TRUE(Reg_WriteString(cu, s.sub(L"victim\\plain"), L"v", L"x"));
    // The link is created beside a plain subkey inside victim, so the delete has to walk a tree
    // that mixes the two kinds.
    ASSERT_TRUE(make_link_key(s.sub(L"victim\\link"), s.sub(L"precious")));
    ASSERT_EQ(Reg_ReadString(cu, s.sub(L"victim\\link"), L"keep"), L"2"); // the link works

    EXPECT_TRUE(Reg_DeleteKey(cu, s.sub(L"victim")));
    EXPECT_FALSE(Reg_KeyExists(cu, s.sub(L"victim")));
    // Both of precious's values survive, which shows that the link was removed as a link.
    EXPECT_EQ(Reg_ReadString(cu, s.sub(L"precious"), L"keep"), L"2");
    EXPECT_EQ(Reg_ReadString(cu, s.sub(L"precious\\inner"), L"keep"), L"1");

    // This time the key named in the delete call is itself the link.
    ASSERT_TRUE(make_link_key(s.sub(L"direct"), s.sub(L"precious")));
    EXPECT_TRUE(Reg_DeleteKey(cu, s.sub(L"direct")));
    EXPECT_FALSE(Reg_KeyExists(cu, s.sub(L"direct")));
    EXPECT_EQ(Reg_ReadString(cu, s.sub(L"precious\\inner"), L"keep"), L"1");
}

TEST(vurn_REG, RootNamesAndLogPrefixesFromOneTable) {
    struct Case {
        const wchar_t* full;
        HKEY root;
        const wchar_t* below;
    };
    // Root names are matched without regard to case, and the short forms machine, USER and CLASSES
    // are accepted as well as the full names.
    const Case cases[] = {
        {L"HKEY_LOCAL_MACHINE\\Software\\X", HKEY_LOCAL_MACHINE, L"Software\\X"},
        {L"machine\\Software", HKEY_LOCAL_MACHINE, L"Software"},
        {L"USER\\S-1-5-21\\x", HKEY_USERS, L"S-1-5-21\\x"},
        {L"Hkey_Current_User\\a", HKEY_CURRENT_USER, L"a"},
        {L"CLASSES\\.txt", HKEY_CLASSES_ROOT, L".txt"},
    };
    for (const auto& c : cases) {
        HKEY root = nullptr;
        std::wstring below;
        ASSERT_TRUE(Reg_SplitRootPath(c.full, root, below)) << c.full;
        EXPECT_EQ(root, c.root);
        EXPECT_EQ(below, c.below);
    }
    HKEY root = nullptr;
    std::wstring below;
    // Rejected: the HKLM abbreviation, a root name with extra letters and no separator, a root
    // with nothing below it, an unsupported root and the empty string.
    for (const wchar_t* unknown : {L"HKLM\\x", L"MACHINEX\\y", L"MACHINE", L"HKEY_DYN_DATA\\x", L""})
        EXPECT_FALSE(Reg_SplitRootPath(unknown, root, below)) << unknown;
    // The log prefix uses the short table form, and HKCU gets none.
    EXPECT_EQ(Reg_LogPrefix(HKEY_USERS), L"USER");
    EXPECT_EQ(Reg_LogPrefix(HKEY_CURRENT_USER), L"");
}
