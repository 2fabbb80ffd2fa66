// The one writer of names in "reg import" syntax: plain names come out exactly as before,
// names that would start a line of their own (or name another key) are refused.
#include "reg_script.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Each key is checked three ways that must agree: the writable verdict, the plain header and the
// deletion header. A writable key comes back unchanged between brackets, so quotes, spaces, a tab
// and a trailing backslash pass. Refused keys include line breaks, a lone CR, an embedded NUL,
// other control units, U+2028, a closing bracket and unpaired surrogates. A leading minus is
// refused too, even behind blanks and a byte order mark, and so is the empty name.
TEST(RegScript, KeysAreWrittenAsTheyAreOrRefused) {
    const struct {
        std::wstring key;
        bool writable;
    } cases[] = {
        {L"HKEY_USERS\\S-1-5-21-1\\Software\\App", true},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\a\"b\\c d\\{GUID}", true},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\", true},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tab\there", true},
        {L"HKEY_USERS\\S\\Foo\\v]\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n[HKEY_USERS\\S\\Foo", false},
        {L"HKEY_USERS\\S\\line\nbreak", false},
        {L"HKEY_USERS\\S\\return\ronly", false},
        {std::wstring(L"HKEY_USERS\\S\\nul\0inside", 23), false},
        {L"HKEY_USERS\\S\\bell\x07", false},
        {L"HKEY_USERS\\S\\next\x2028line", false},
        {L"HKEY_USERS\\S\\closes]early", false},
        {L"HKEY_USERS\\S\\lone\xD800high", false},
        {L"HKEY_USERS\\S\\lone\xDC00low", false},
        {L"HKEY_USERS\\S\\ends\xDBFF", false},
        {L"HKEY_USERS\\S\\pair\xD83D\xDE00kept", true},
        {L"-HKEY_USERS\\S\\Victim", false},
        {L" \t\xFEFF-HKEY_USERS\\S\\Victim", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        // The trace shows the key through RegScript_VisibleName, so a failing case prints its
        // control characters as escapes and does not break the log line.
        SCOPED_TRACE(testing::PrintToString(RegScript_VisibleName(c.key)));
        EXPECT_EQ(RegScript_KeyWritable(c.key), c.writable);
        const std::optional<std::wstring> line = RegScript_KeyLine(c.key);
        // With true, RegScript_KeyLine gives the "[-" header. Both forms are checked for every
        // case, so the deletion header never accepts a key that the plain header refuses.
        const std::optional<std::wstring> deletion = RegScript_KeyLine(c.key, true);
        if (c.writable) {
            EXPECT_EQ(line, L"[" + c.key + L"]\r\n");
            EXPECT_EQ(deletion, L"[-" + c.key + L"]\r\n");
        } else {
            EXPECT_FALSE(line);
            EXPECT_FALSE(deletion);
        }
    }
}

// An empty name becomes the default name @. Other names are quoted, with each quote and backslash
// escaped by a backslash, so a name that looks like a key header stays inside its quotes. A tab is
// kept, while line breaks, NUL, ESC and unpaired surrogates are refused.
// RegScript_ValueNameWritable must agree with whether a text came back.
TEST(RegScript, ValueNamesAreQuotedAndEscapedOrRefused) {
    const struct {
        std::wstring name;
        std::optional<std::wstring> written;
    } cases[] = {
        {L"", L"@"},
        {L"DisplayName", L"\"DisplayName\""},
        {L"say \"hi\" \\ there", L"\"say \\\"hi\\\" \\\\ there\""},
        {L"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\X]", L"\"[-HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\X]\""},
        {L"tab\tkept", L"\"tab\tkept\""},
        {L"]\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n", std::nullopt},
        {L"a\nb", std::nullopt},
        {std::wstring(L"a\0b", 3), std::nullopt},
        {L"esc\x1B", std::nullopt},
        {L"lone\xD800high", std::nullopt},
        {L"\xDC00lone low", std::nullopt},
        {L"pair\xD83D\xDE00", L"\"pair\xD83D\xDE00\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(RegScript_VisibleName(c.name)));
        EXPECT_EQ(RegScript_ValueName(c.name), c.written);
        EXPECT_EQ(RegScript_ValueNameWritable(c.name), c.written.has_value());
    }
}

// A block is the key header, the escaped name followed by "=-", and a blank line. It comes back
// only when both the key and the name would be written, so one bad part leaves no block at all.
TEST(RegScript, AValueDeletionBlockNeedsAWritableKeyAndName) {
    EXPECT_EQ(RegScript_DeleteValueBlock(L"HKEY_USERS\\S\\Key", L"a\"b"),
              L"[HKEY_USERS\\S\\Key]\r\n\"a\\\"b\"=-\r\n\r\n");
    EXPECT_EQ(RegScript_DeleteValueBlock(L"HKEY_USERS\\S\\Key", L""), L"[HKEY_USERS\\S\\Key]\r\n@=-\r\n\r\n");
    EXPECT_FALSE(RegScript_DeleteValueBlock(L"HKEY_USERS\\S\\Key", L"x\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE]"));
    EXPECT_FALSE(RegScript_DeleteValueBlock(L"HKEY_USERS\\S\\K]\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE", L"v"));
}

TEST(RegScript, LeftOutNamesAreShownWithTheirControlCharacters) {
    // The explicit length 7 keeps the NUL and the units after it. CR and LF get short escapes, NUL
    // becomes \0, and other controls become \x with two hex digits.
    EXPECT_EQ(RegScript_VisibleName(std::wstring(L"a\r\nb\0c\x1F", 7)), L"a\\r\\nb\\0c\\x1F");
    // Quotes stay as they are, since this text is only for showing and is never written into a
    // script.
    EXPECT_EQ(RegScript_VisibleName(L"plain \"name\""), L"plain \"name\"");
    // Each unpaired surrogate is shown as \x with four hex digits, while a proper pair passes
    // through unchanged.
    EXPECT_EQ(RegScript_VisibleName(L"a\xD800-\xDC01+\xD83D\xDE00"), L"a\\xD800-\\xDC01+\xD83D\xDE00");
}
