// Typed settings: what each kind of stored value reads as, defaults for missing and
// foreign values, and round trips.
#include "settings.h"

#include "vurn_REG.h"

#include "test_support.h"

#include <gtest/gtest.h>

using zq::TSetting;
using zqtest::ScratchKey;

namespace {

// How a value is put into the key before reading.
enum class Stored { Missing, Dword, Text, Binary };

// The kind picks which payload Put uses: number for Dword, text for Text. Missing and Binary
// ignore both fields.
struct StoredValue {
    Stored kind;
    int32_t number = 0;
    const wchar_t* text = L"";
};

// For Missing nothing is written, so the read finds the value absent. A failing ASSERT here
// returns only from this helper, and the calling test goes on.
void Put(const ScratchKey& key, const wchar_t* name, const StoredValue& v) {
    switch (v.kind) {
    case Stored::Missing: break;
    case Stored::Dword: ASSERT_TRUE(Reg_WriteInteger(key.root(), key.path(), name, v.number)); break;
    case Stored::Text: ASSERT_TRUE(Reg_WriteString(key.root(), key.path(), name, v.text)); break;
    case Stored::Binary: {
        // These are four bytes, the size of a DWORD, but typed REG_BINARY. Because the tests
        // expect them to read as foreign, the type decides and not the length.
        const BYTE junk[] = {1, 0, 0, 0};
        ASSERT_TRUE(Reg_WriteValue(key.root(), key.path(), name, junk, 4, REG_BINARY));
        break;
    }
    }
}

} // namespace

// Load gives a value only for a stored 0 or 1, as a DWORD or as the text "0"; a DWORD 2, the text
// "yes", binary data and a missing value all give nullopt. Read then falls back to the default, so
// a DWORD 2 reads as true.
TEST(settings, CheckStatesReadOnlyFromZeroOrOne) {
    constexpr TSetting<bool> on{L"Flag", true};
    const struct {
        StoredValue stored;
        std::optional<bool> loaded;
    } cases[] = {
        {{Stored::Missing}, std::nullopt},   {{Stored::Dword, 0}, false},       {{Stored::Dword, 1}, true},
        {{Stored::Dword, 2}, std::nullopt},  {{Stored::Text, 0, L"0"}, false}, {{Stored::Text, 0, L"yes"}, std::nullopt},
        {{Stored::Binary}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.stored.kind) << " " << c.stored.number);
        // Each case gets a fresh ScratchKey, so a value left by an earlier case never decides a
        // later one.
        ScratchKey key;
        Put(key, on.Name, c.stored);
        EXPECT_EQ(on.Load(key.root(), key.path()), c.loaded);
        EXPECT_EQ(on.Read(key.root(), key.path()), c.loaded.value_or(true));
    }
}

// DWORDs read as signed numbers, so -3 comes back as -3. Text counts when it is a whole number
// after its blanks are trimmed, so " 12 " reads as 12. A word or binary data falls back to the
// default 30.
TEST(settings, NumbersReadFromDwordsAndWholeNumberTexts) {
    constexpr TSetting<int> days{L"Days", 30};
    const struct {
        StoredValue stored;
        int read;
    } cases[] = {
        {{Stored::Missing}, 30},        {{Stored::Dword, 45}, 45},          {{Stored::Dword, -3}, -3},
        {{Stored::Text, 0, L" 12 "}, 12}, {{Stored::Text, 0, L"many"}, 30}, {{Stored::Binary}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.stored.kind) << " " << c.stored.number);
        ScratchKey key;
        Put(key, days.Name, c.stored);
        EXPECT_EQ(days.Read(key.root(), key.path()), c.read);
    }
}

TEST(settings, TextsReadOnlyFromTextValues) {
    constexpr TSetting<std::wstring> filter{L"Filter", L"bmp,gif"};
    ScratchKey key;
    EXPECT_EQ(filter.DefaultValue(), L"bmp,gif");
    EXPECT_EQ(filter.Read(key.root(), key.path()), L"bmp,gif");
    ASSERT_TRUE(Reg_WriteInteger(key.root(), key.path(), filter.Name, 5));
    // A DWORD under a text setting is foreign: Load refuses it instead of turning 5 into "5".
    EXPECT_EQ(filter.Load(key.root(), key.path()), std::nullopt);
    // An empty text is a stored choice, not a missing one.
    ASSERT_TRUE(Reg_WriteString(key.root(), key.path(), filter.Name, L""));
    EXPECT_EQ(filter.Read(key.root(), key.path()), L"");
}

// Each kind is written as the registry type that the raw reads below expect: bool as REG_DWORD,
// text as REG_SZ and the secret as REG_BINARY. Each setting then reads back exactly what was
// written, including a non-ASCII letter.
TEST(settings, WritesRoundTripInTheStoredKinds) {
    constexpr TSetting<bool> flag{L"Flag", true};
    constexpr TSetting<int> number{L"Number", 100};
    constexpr TSetting<std::wstring> text{L"Text", L""};
    constexpr zq::TSecretSetting secret{L"Secret"};
    ScratchKey key;
    ASSERT_TRUE(flag.Write(key.root(), key.path(), false));
    ASSERT_TRUE(number.Write(key.root(), key.path(), 999999));
    ASSERT_TRUE(text.Write(key.root(), key.path(), L"Wert \u00e4"));
    ASSERT_TRUE(secret.Write(key.root(), key.path(), L"pass-1"));
    EXPECT_EQ(flag.Read(key.root(), key.path()), false);
    EXPECT_EQ(number.Read(key.root(), key.path()), 999999);
    EXPECT_EQ(text.Read(key.root(), key.path()), L"Wert \u00e4");
    EXPECT_EQ(secret.Read(key.root(), key.path()), L"pass-1");
    // Reg_ReadRaw reports the stored type directly, without going through a setting's conversion.
    DWORD type = 0;
    std::vector<BYTE> raw;
    ASSERT_TRUE(Reg_ReadRaw(key.root(), key.path(), flag.Name, type, raw));
    EXPECT_EQ(type, DWORD(REG_DWORD));
    ASSERT_TRUE(Reg_ReadRaw(key.root(), key.path(), text.Name, type, raw));
    EXPECT_EQ(type, DWORD(REG_SZ));
    ASSERT_TRUE(Reg_ReadRaw(key.root(), key.path(), secret.Name, type, raw));
    EXPECT_EQ(type, DWORD(REG_BINARY));
    // Plain text where a secret belongs does not unprotect.
    ASSERT_TRUE(Reg_WriteString(key.root(), key.path(), secret.Name, L"clear"));
    EXPECT_EQ(secret.Load(key.root(), key.path()), std::nullopt);
}
