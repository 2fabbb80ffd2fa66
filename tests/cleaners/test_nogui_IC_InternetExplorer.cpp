// The internet cleaner's Internet Explorer folders, planted in scratch user profiles in the
// shapes each Windows generation gives them (the WinINet cache, its cookies and visited
// entries and the URL history store answer only on Windows): what each search lists, in
// which order, what the deletion removes, and that the index and folder files, the places
// only WinINet may change and everything beside them stay.
#include "ic_test_support.h"
#include "text_helpers.h"
#include "vurn_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace ictest;

// Named, as this file shares one compilation with the other engine tests.
namespace ie_locations {

// Listed as this kind by the search of that kind, or never listed and left alone (0).
constexpr int STAYS = 0;

// One file planted under the scratch profile, with what the searches must do with it: any kind
// other than STAYS must be listed by that kind's search and then deleted, and STAYS must never be
// listed and must keep its bytes.
struct IeFile {
    const wchar_t* path;    // below the user's profile folder
    int kind;               // IC_KIND_CACHE, IC_KIND_COOKIE, IC_KIND_HISTORY or STAYS
    // Only the order matters: within one kind, the listed items must come with rows that never
    // decrease. For the Windows 7 cookies that is DOMStore 1, LocalLow DOMStore 2, UserData Low 3
    // and Cookies Low 6. Files with equal rows, such as the two row-1 caches, may come in any
    // order.
    int row;                // for listed files: the place's position among its kind's searched places
};

// One Windows generation's layout. The four folder fields become the cleaner's places, and the
// files are planted below the profile they describe.
struct IeShape {
    // Used only to label failures through SCOPED_TRACE.
    const char* windows;
    const wchar_t* profiles;    // the folder holding the user profiles, below the scratch folder
    const wchar_t* local;       // below the user's profile folder
    const wchar_t* roaming;
    const wchar_t* cache;       // the shell's Internet-cache folder
    // The order here carries no meaning, because the expected list is sorted before it is
    // compared.
    std::vector<IeFile> files;
};

// The folders in the shapes of Windows XP (IE 8), Windows 7 (IE 9 to 11) and Windows 10
// (IE 11); names of the containers, cookies and recovery files as IE makes them.
const IeShape kShapes[] = {
    {"Windows XP",
     L"Documents and Settings",
     L"Local Settings\\Application Data",
     L"Application Data",
     L"Local Settings\\Temporary Internet Files",
     {
         {L"Local Settings\\Temporary Internet Files\\desktop.ini", STAYS, 0},
         {L"Local Settings\\Temporary Internet Files\\Content.IE5\\index.dat", STAYS, 0},
         {L"Local Settings\\Temporary Internet Files\\Content.IE5\\desktop.ini", STAYS, 0},
         {L"Local Settings\\Temporary Internet Files\\Content.IE5\\Q7RS2XK1\\logo[1].gif", IC_KIND_CACHE, 1},
         {L"Local Settings\\Temporary Internet Files\\Content.IE5\\8WD1LQ3T\\index[1].htm", IC_KIND_CACHE, 1},
         {L"Local Settings\\Application Data\\Microsoft\\Feeds Cache\\index.dat", STAYS, 0},
         {L"Local Settings\\Application Data\\Microsoft\\Feeds Cache\\desktop.ini", STAYS, 0},
         {L"Local Settings\\Application Data\\Microsoft\\Feeds Cache\\4QKZH2B9\\news[1].xml", IC_KIND_CACHE, 2},
         {L"Local Settings\\Application Data\\Microsoft\\Internet Explorer\\DOMStore\\index.dat", STAYS, 0},
         {L"Local Settings\\Application Data\\Microsoft\\Internet Explorer\\DOMStore\\M2FJ0T1C\\www.example[1].xml",
          IC_KIND_COOKIE, 1},
         {L"Local Settings\\Application Data\\Microsoft\\Internet Explorer\\Recovery\\Active\\"
          L"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}.dat",
          STAYS, 0},
         {L"Local Settings\\Application Data\\Microsoft\\Internet Explorer\\Recovery\\Last Active\\"
          L"RecoveryStore.{9B3C1F40-0A2E-4D7B-8E51-6C2F0D9A7B13}.dat",
          IC_KIND_HISTORY, 2},
         // WinINet's own cookies and history: only through its functions.
         {L"Cookies\\index.dat", STAYS, 0},
         {L"Cookies\\alice@example[1].txt", STAYS, 0},
         {L"Local Settings\\History\\History.IE5\\index.dat", STAYS, 0},
         {L"Local Settings\\History\\History.IE5\\MSHist012024010820240115\\index.dat", STAYS, 0},
         {L"Local Settings\\Application Data\\Microsoft\\CD Burning\\notes.txt", STAYS, 0},
     }},
    {"Windows 7",
     L"Users",
     L"AppData\\Local",
     L"AppData\\Roaming",
     L"AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files",
     {
         {L"AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\desktop.ini", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\Counters.dat", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\Content.IE5\\index.dat", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\Content.IE5\\5ZQ8LM2N\\jquery.min[1].js",
          IC_KIND_CACHE, 1},
         {L"AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\Low\\Content.IE5\\index.dat", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\Low\\Content.IE5\\H1R7X0PA\\banner[1].png",
          IC_KIND_CACHE, 1},
         {L"AppData\\Local\\Microsoft\\Feeds Cache\\index.dat", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Feeds Cache\\desktop.ini", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Feeds Cache\\9B1K3M5P\\feed[1].xml", IC_KIND_CACHE, 2},
         {L"AppData\\Local\\Microsoft\\Internet Explorer\\DOMStore\\index.dat", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Internet Explorer\\DOMStore\\QX1P9TZA\\www.example[1].xml", IC_KIND_COOKIE, 1},
         {L"AppData\\LocalLow\\Microsoft\\Internet Explorer\\DOMStore\\index.dat", STAYS, 0},
         {L"AppData\\LocalLow\\Microsoft\\Internet Explorer\\DOMStore\\7HN2KD0S\\news.example[1].xml", IC_KIND_COOKIE, 2},
         {L"AppData\\Roaming\\Microsoft\\Internet Explorer\\UserData\\Low\\index.dat", STAYS, 0},
         {L"AppData\\Roaming\\Microsoft\\Internet Explorer\\UserData\\Low\\KJ3N6VQ2\\persist[1].xml", IC_KIND_COOKIE, 3},
         {L"AppData\\Roaming\\Microsoft\\Internet Explorer\\UserData\\index.dat", STAYS, 0},
         {L"AppData\\Roaming\\Microsoft\\Internet Explorer\\UserData\\R2D9WQ4E\\persist[1].xml", STAYS, 0},
         {L"AppData\\Roaming\\Microsoft\\Windows\\Cookies\\index.dat", STAYS, 0},
         {L"AppData\\Roaming\\Microsoft\\Windows\\Cookies\\alice@example[2].txt", STAYS, 0},
         {L"AppData\\Roaming\\Microsoft\\Windows\\Cookies\\Low\\index.dat", STAYS, 0},
         {L"AppData\\Roaming\\Microsoft\\Windows\\Cookies\\Low\\alice@ads.example[1].txt", IC_KIND_COOKIE, 6},
         {L"AppData\\Local\\Microsoft\\Windows\\History\\History.IE5\\desktop.ini", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\History\\History.IE5\\index.dat", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\History\\History.IE5\\MSHist012024010820240115\\index.dat", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\History\\Low\\History.IE5\\desktop.ini", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\History\\Low\\History.IE5\\index.dat", IC_KIND_HISTORY, 3},
         {L"AppData\\Local\\Microsoft\\Windows\\History\\Low\\History.IE5\\MSHist012024010820240115\\index.dat",
          IC_KIND_HISTORY, 3},
         {L"AppData\\Local\\Microsoft\\Internet Explorer\\Recovery\\Active\\{3F2504E0-4F89-11D3-9A0C-0305E82C3301}.dat",
          STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Internet Explorer\\Recovery\\High\\Active\\"
          L"RecoveryStore.{9B3C1F40-0A2E-4D7B-8E51-6C2F0D9A7B13}.dat",
          IC_KIND_HISTORY, 1},
         {L"AppData\\Local\\Microsoft\\Internet Explorer\\Recovery\\High\\Last Active\\"
          L"{5D1E8A22-7C43-4F0B-9A6E-2B8C3D4E5F60}.dat",
          IC_KIND_HISTORY, 1},
         {L"AppData\\Local\\Microsoft\\Internet Explorer\\Recovery\\Last Active\\"
          L"{0C7A2E91-3B5D-4E8F-A1C6-7D9E0F1A2B3C}.dat",
          IC_KIND_HISTORY, 2},
         {L"AppData\\Local\\Microsoft\\Windows\\UsrClass.dat", STAYS, 0},
     }},
    {"Windows 10",
     L"Users",
     L"AppData\\Local",
     L"AppData\\Roaming",
     L"AppData\\Local\\Microsoft\\Windows\\INetCache",
     {
         {L"AppData\\Local\\Microsoft\\Windows\\INetCache\\desktop.ini", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\INetCache\\IE\\container.dat", IC_KIND_CACHE, 1},
         {L"AppData\\Local\\Microsoft\\Windows\\INetCache\\IE\\R8C4DPL1\\favicon[1].ico", IC_KIND_CACHE, 1},
         {L"AppData\\Local\\Microsoft\\Windows\\INetCache\\Low\\IE\\T0B6ZW9C\\start[1].htm", IC_KIND_CACHE, 1},
         {L"AppData\\Local\\Microsoft\\Internet Explorer\\DOMStore\\QX1P9TZA\\www.example[1].xml", IC_KIND_COOKIE, 1},
         {L"AppData\\LocalLow\\Microsoft\\Internet Explorer\\DOMStore\\7HN2KD0S\\news.example[1].xml", IC_KIND_COOKIE, 2},
         {L"AppData\\Local\\Microsoft\\Windows\\INetCookies\\8WQ4XU1Z.txt", IC_KIND_COOKIE, 4},
         {L"AppData\\Local\\Microsoft\\Windows\\INetCookies\\ESE\\container.dat", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\INetCookies\\Low\\N5C0Y7EQ.txt", IC_KIND_COOKIE, 5},
         {L"AppData\\Local\\Microsoft\\Windows\\INetCookies\\Low\\deprecated.cookie", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\WebCache\\WebCacheV01.dat", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\WebCache\\V01.log", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\History\\desktop.ini", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\History\\History.IE5\\container.dat", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\History\\Low\\History.IE5\\desktop.ini", STAYS, 0},
         {L"AppData\\Local\\Microsoft\\Windows\\History\\Low\\History.IE5\\container.dat", IC_KIND_HISTORY, 3},
         {L"AppData\\Local\\Microsoft\\Internet Explorer\\Recovery\\High\\Last Active\\"
          L"{5D1E8A22-7C43-4F0B-9A6E-2B8C3D4E5F60}.dat",
          IC_KIND_HISTORY, 1},
     }},
};

// Narrows each wide character to one byte by truncation, which keeps the plain ASCII paths used
// here readable in failure messages and in file content.
std::string printable(const std::wstring& s) {
    return std::string(s.begin(), s.end());
}

// What IE writes into such a file: the index's signature, the folder's view, or page data.
std::string content_of(const std::wstring& path) {
    // Matches on the upper-cased file name alone, so the folder and the letter case make no
    // difference.
    const std::wstring name = Text_Upper(Path_FileNameOf(path));
    // The zeros are appended as a std::string because a literal would end at the first NUL. The
    // result is 27 text bytes plus 64 zeros, 91 bytes, which is the Size the test expects when
    // such an index is listed.
    if (name == L"INDEX.DAT") return "Client UrlCache MMF Ver 5.2" + std::string(64, '\0');
    if (name == L"DESKTOP.INI") return "[.ShellClassInfo]\r\nUICLSID={7BD29E00-76C1-11CF-9DD0-00A0C9034933}\r\n";
    // Other files hold their own path, so sizes differ from file to file: a path of L characters
    // gives 11 + L bytes.
    return "content of " + printable(path);
}

// IE keeps its index and folder files hidden and marked as system files.
void plant(const std::wstring& file) {
    // Creates the file's parent folder first. Every planted path contains a backslash, so the
    // substring never takes the whole path.
    zqtest::make_dirs(file.substr(0, file.rfind(L'\\')));
    // A failed ASSERT inside this void helper ends only the helper, and the test loop goes on
    // planting.
    ASSERT_TRUE(zqtest::write_file(file, content_of(file)));
    const std::wstring name = Text_Upper(Path_FileNameOf(file));
    // The attributes are set after writing, so the deletion of the one listed index.dat (Windows
    // 7's Low History) must cope with a hidden system file.
    if (name == L"INDEX.DAT" || name == L"DESKTOP.INI") {
        ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    }
}

// Each shape is planted in its own scratch profile. The three IE searches run once, each kind's
// listing is checked for its set and order, and one deletion is checked for what it removes and
// what it leaves byte for byte.
TEST(IcInternetExplorer, EachFolderIsListedUnderItsKindInOrderAndDeletedWhileTheRestStays) {
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(shape.windows);
        // A fresh scratch folder per shape, so no shape sees another's files.
        zqtest::TempDir dir;
        // The profile path ends in a backslash, so the relative paths from the table are appended
        // as they stand.
        const std::wstring profile = dir / shape.profiles + L"\\alice\\";
        // Made even where nothing is planted in them; the XP roaming folder, for example, gets no
        // file.
        zqtest::make_dirs(profile + shape.local);
        zqtest::make_dirs(profile + shape.roaming);
        for (const auto& f : shape.files) plant(profile + f.path);

        TInternetCleanerPlaces places;
        // Each place gets a trailing backslash appended to its folder.
        places.AppDataFolder = profile + shape.roaming + L"\\";
        places.LocalAppDataFolder = profile + shape.local + L"\\";
        places.InternetCacheFolder = profile + shape.cache + L"\\";
        places.ProgramFolder = program_folder();
        TInternetCleaner e(places);
        // No browser process counts as running, so the result does not depend on what runs on the
        // test machine.
        e.ProcessRunning = [](const std::wstring&) { return false; };
        auto work = quiet();
        // The three searches add to the same Items list and FilesFound count, so the checks below
        // see their combined output.
        e.SearchCache(IC_BROWSER_IE, work);
        e.SearchCookies(IC_BROWSER_IE, work);
        e.SearchHistory(IC_BROWSER_IE, work);

        // Maps each full planted path to its table entry, so the row of a listed file can be
        // looked up.
        std::map<std::wstring, const IeFile*> planted;
        for (const auto& f : shape.files) planted[profile + f.path] = &f;
        for (int kind : {IC_KIND_CACHE, IC_KIND_COOKIE, IC_KIND_HISTORY}) {
            SCOPED_TRACE("kind " + std::to_string(kind));
            std::vector<std::wstring> listed, expected;
            int lastRow = 0;
            for (const auto& n : e.Items) {
                // Items of other browsers or kinds, and items not tied to a file, take no part in
                // this kind's comparison.
                if (n.Browser != IC_BROWSER_IE || n.Kind != kind || n.FilePath.empty()) continue;
                listed.push_back(n.FilePath);
                EXPECT_EQ(n.Name, Path_FileNameOf(n.FilePath));
                // Location must carry no trailing backslash for this join to equal the path.
                EXPECT_EQ(n.Location + L"\\" + n.Name, n.FilePath);
                // The listed size must equal the bytes planted, recomputed from the same
                // content_of.
                EXPECT_EQ(n.Size, static_cast<int32_t>(content_of(n.FilePath).size()));
                // The searched places follow each other in their fixed order.
                const auto it = planted.find(n.FilePath);
                // A listed path that was never planted is skipped here, but it still fails the
                // sorted comparison below.
                if (it == planted.end()) continue;
                EXPECT_GE(it->second->row, lastRow) << printable(n.FilePath);
                lastRow = it->second->row;
            }
            for (const auto& f : shape.files)
                if (f.kind == kind) expected.push_back(profile + f.path);
            // Both lists are sorted, so this comparison finds missed or extra files whatever the
            // listing order.
            std::sort(listed.begin(), listed.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(listed, expected);
        }
        // Counts the listed files of all kinds. For the XP shape that is 5: two caches and the
        // feed, one DOMStore file and one recovery store.
        const size_t found = std::count_if(shape.files.begin(), shape.files.end(),
                                           [](const IeFile& f) { return f.kind != STAYS; });
        EXPECT_EQ(e.FilesFound, found);

        // All found items are expected to be checked after the search, since the deletion must
        // remove exactly that many.
        EXPECT_EQ(e.DeleteCheckedItems(0, work), static_cast<int>(found));
        EXPECT_EQ(e.FilesDeleted, found);
        for (const auto& f : shape.files) {
            const std::wstring path = profile + f.path;
            std::vector<BYTE> bytes;
            if (f.kind != STAYS) {
                EXPECT_FALSE(File_Exists(path)) << printable(path);
            } else {
                // Files that stay are read back as raw bytes, so index.dat's trailing zeros are
                // compared too.
                EXPECT_TRUE(File_ReadAllBytes(path, bytes)) << printable(path);
                EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content_of(path)) << printable(path);
            }
        }
    }
}

} // namespace ie_locations
