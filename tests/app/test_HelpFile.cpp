// The help file that the build compiles into the program folder's translation\: the help
// command finds it for every shipped language, and it holds a topic for "main", for the
// keyword of every page and for every page of the help sources.
#include "SprachenHilfe.h"
#include "Unit1.h"
#include "vLang3.h"

#include "app/app_test_support.h"
#include "app/chm_directory.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Narrows each wchar_t to char by plain conversion, which keeps ASCII file names and keywords
// intact.
std::string Ascii(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The name under which the help file stores a page ("/" + file name).
std::string Stored(const std::string& file) {
    // For "main.htm" this gives "/main.htm".
    std::string s(1, '/');
    s.append(file);
    return s;
}

// Turns '/' into '\\' and prefixes "Z:" to a path starting with '\\': "/home/b/src" becomes
// "Z:\home\b\src". If the variable is unset, the result is empty.
std::wstring SourceDir() {
    const char* v = std::getenv("ZQ_SOURCE_DIR");
    std::wstring w;
    for (const char* p = v ? v : ""; *p; ++p) w.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
    if (!w.empty() && w[0] == L'\\') w = L"Z:" + w;
    return w;
}

} // namespace

// Every .vlang3 file that Lang_ScanFileName accepts is a language. There must be at least two, and
// each of them, like an empty name with no files, resolves to the one help.chm.
TEST(HelpFile, TheBuildShipsItWhereTheHelpCommandLooksForEveryLanguage) {
    const std::wstring folder = zqtest::OutDir() + L"\\translation";
    const std::wstring chm = folder + L"\\help.chm";
    std::vector<TLangFileInfo> files;
    for (const auto& e : fs::directory_iterator(fs::path(folder))) {
        TLangFileInfo info;
        if (e.path().extension() == L".vlang3" && Lang_ScanFileName(e.path().filename().wstring(), info))
            files.push_back(info);
    }
    ASSERT_GE(files.size(), 2u);
    for (const TLangFileInfo& f : files) EXPECT_EQ(Lang_HelpFile(folder, f.BaseName, files), chm) << Ascii(f.BaseName);
    EXPECT_EQ(Lang_HelpFile(folder, L"", {}), chm);
}

TEST(HelpFile, HoldsATopicForEveryKeywordAndEveryPage) {
    auto names = zqtest::ReadChmDirectory(fs::path(zqtest::OutDir() + L"\\translation\\help.chm"));
    ASSERT_TRUE(names.has_value());
    // "main" plus every non-empty page keyword gives 7 distinct names, each needing a stored
    // "/<keyword>.htm".
    std::set<std::string> keywords{"main"};
    for (const TNavEntry& e : Nav_MainEntries())
        if (*e.HelpKeyword) keywords.insert(Ascii(e.HelpKeyword));
    EXPECT_EQ(keywords.size(), 7u);
    for (const std::string& k : keywords) EXPECT_EQ(names->count(Stored(k + ".htm")), 1u) << k;

    // Every .htm file of the help sources must be stored, there must be at least 20 of them, and
    // the contents, index and style sheet must be there too.
    int pages = 0;
    for (const auto& e : fs::directory_iterator(fs::path(SourceDir() + L"\\shared\\lang\\help")))
        if (e.path().extension() == L".htm") {
            ++pages;
            const std::string file = Ascii(e.path().filename().wstring());
            EXPECT_EQ(names->count(Stored(file)), 1u) << file;
        }
    EXPECT_GE(pages, 20);
    for (const char* part : {"/toc.hhc", "/index.hhk", "/help.css"}) EXPECT_EQ(names->count(part), 1u) << part;
}

TEST(HelpFile, TheDirectoryReaderRefusesWhatIsNoHelpFile) {
    zqtest::TempDir dir;
    // 4096 bytes of 'x', a four-byte file holding just "ITSF", and a file that does not exist must
    // all give no directory.
    ASSERT_TRUE(zqtest::write_file(dir / L"not.chm", std::string(4096, 'x')));
    ASSERT_TRUE(zqtest::write_file(dir / L"short.chm", "ITSF"));
    EXPECT_FALSE(zqtest::ReadChmDirectory(fs::path(dir / L"not.chm")).has_value());
    EXPECT_FALSE(zqtest::ReadChmDirectory(fs::path(dir / L"short.chm")).has_value());
    EXPECT_FALSE(zqtest::ReadChmDirectory(fs::path(dir / L"missing.chm")).has_value());
}
