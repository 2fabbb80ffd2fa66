// The eight-unit text helpers against plain loops: a unit in every lane and in the tail
// after the last full eight, texts of every length up to a few eights, and counts past
// what one lane holds.
#include "text_units8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Texts of every length from 0 to 40 and every start from 0 to 9 within a longer text.
template <typename F>
void ForEachPiece(const std::wstring& text, F&& f) {
    for (size_t from = 0; from < 10; ++from)
        for (size_t size = 0; from + size <= text.size() && size <= 40; ++size)
            f(std::wstring_view(text).substr(from, size));
}

std::wstring RandomText(unsigned seed, size_t size, const std::wstring& alphabet) {
    std::mt19937 random(seed);
    std::wstring text;
    for (size_t i = 0; i < size; ++i) text += alphabet[random() % alphabet.size()];
    return text;
}

} // namespace

TEST(TextUnits8, FindsAndCountsAsAPlainLoopDoes) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const std::wstring text = RandomText(seed, 64, L"abc\n\x0100\xFFFF");
        ForEachPiece(text, [](std::wstring_view piece) {
            for (size_t from = 0; from <= piece.size(); ++from)
                ASSERT_EQ(Text_FindUnit(piece, from, L'\n'), piece.find(L'\n', from));
            ASSERT_EQ(Text_CountUnit(piece, L'\n'), static_cast<size_t>(std::count(piece.begin(), piece.end(), L'\n')));
            const wchar_t units[4] = {L'\n', L'\x0100', L'\n', L'\n'};
            for (size_t from = 0; from < piece.size(); ++from) {
                const size_t last = piece.size() - 1;
                size_t expected = std::wstring_view::npos;
                for (size_t i = from; i <= last && expected == std::wstring_view::npos; ++i)
                    if (piece[i] == L'\n' || piece[i] == L'\x0100') expected = i;
                ASSERT_EQ(Text_FindAnyOf4(piece, from, last, units), expected);
            }
        });
    }
    // More of the unit than one lane counts before its count is added up.
    const std::wstring lines(65535 * 8 * 2 + 13, L'\n');
    EXPECT_EQ(Text_CountUnit(lines, L'\n'), lines.size());
    EXPECT_EQ(Text_CountUnit(lines, L'x'), 0u);
}

TEST(TextUnits8, ComparesAndChecksRangesAsAPlainLoopDoes) {
    const std::wstring base = RandomText(7, 50, L"abcdefgh");
    for (size_t at = 0; at <= base.size(); ++at) {
        std::wstring other = base;
        if (at < other.size()) other[at] = L'X';
        for (size_t n = 0; n <= base.size(); ++n)
            ASSERT_EQ(Text_FirstDifference(base.data(), other.data(), n), std::min(at, n)) << at << " " << n;
    }
    // The bounds themselves in every place: low is in the range, high is not.
    for (const wchar_t outside : {L'\x20', L'\x80', L'\xFFFF'})
        for (size_t at = 0; at < 20; ++at) {
            std::wstring text(20, L'!');
            text[at] = L'\x7F';
            ASSERT_TRUE(Text_AllUnitsIn(text, L'!', L'\x80'));
            text[at] = outside;
            for (size_t size = 0; size <= text.size(); ++size)
                ASSERT_EQ(Text_AllUnitsIn(std::wstring_view(text).substr(0, size), L'!', L'\x80'), size <= at)
                    << static_cast<int>(outside) << " at " << at << " of " << size;
        }
    EXPECT_TRUE(Text_AllUnitsIn(L"", L'!', L'\x80'));
}

TEST(TextUnits8, NarrowsEveryUnitBelow256) {
    std::wstring text;
    for (int c = 1; c < 256; ++c) text += static_cast<wchar_t>(c);
    for (size_t n = 0; n <= text.size(); n += 7) {
        std::string narrow(n, '\0');
        Text_NarrowUnits(text.data(), n, narrow.data());
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(static_cast<unsigned char>(narrow[i]), text[i]) << i;
    }
}
