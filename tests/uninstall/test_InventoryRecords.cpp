// The inventory's records in full: a fixture of a few hundred Uninstall entries in two
// registry views, with every kind of command, folder, icon, date, size and log the list
// knows, read into both lists and compared field by field, in list order, with the
// records the inventory is known to produce for it (inventory_records.inc).
#include "nogui_UninstallManager_ZQ5.h"
#include "work_context.h"

#include "InstallationLog.h"
#include "log_test_support.h"
#include "datetime.h"
#include "global.h"
#include "vurn_REG.h"

#include "security_test_support.h"
#include "test_support.h"
#include "text_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The expected text is compiled in as one string literal, so it must match what the test builds in
// `all` line for line, including the counts line and the two list headers.
const char* const KNOWN_RECORDS =
#include "inventory_records.inc"
    ;

// Every place the fixture makes goes under the temp folder and the scratch key; their
// names change from run to run and are written as <DIR> and <KEY>.
class Normalizer {
public:
    Normalizer(std::wstring dir, std::wstring key) : dir_(std::move(dir)), key_(std::move(key)) {}
    // Each path is replaced both as given and as Text_Upper makes it. The search resumes just past
    // the inserted placeholder, so inserted text is never scanned again. For example, with dir_
    // C:\T\x, the string "C:\T\x\F1" becomes "<DIR>\F1".
    std::wstring operator()(std::wstring s) const {
        for (const auto& [from, to] : {std::pair{dir_, std::wstring(L"<DIR>")}, std::pair{key_, std::wstring(L"<KEY>")},
                                       std::pair{Text_Upper(dir_), std::wstring(L"<DIR>")},
                                       std::pair{Text_Upper(key_), std::wstring(L"<KEY>")}})
            for (size_t at = s.find(from); at != std::wstring::npos; at = s.find(from, at + to.size()))
                s.replace(at, from.size(), to);
        return s;
    }

private:
    std::wstring dir_, key_;
};

// Dates the fixture made today (a folder's creation, a key's last write, a log written now)
// read as "recent": the day changes from run to run.
std::string date_text(TDateTime value, TDateTime recentFrom) {
    // A zero date prints as "0". It is tested before the recent check, so a missing date never
    // reads as "recent".
    if (value == 0) return "0";
    // The test passes two days before its own start, so any date the fixture itself stamped prints
    // as "recent" whatever the day of the run.
    if (value >= recentFrom) return "recent";
    SYSTEMTIME st;
    // A value that DateTime_ToSystemTime rejects prints as "invalid" instead of a day.
    if (!DateTime_ToSystemTime(value, st)) return "invalid";
    char buf[32];
    // Only the day is kept: year 2019, month 7, day 4 prints "2019-07-04".
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
    return buf;
}

std::string narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Fields are joined by '|' in a fixed order. The four kind flags and the two damage flags are
// written side by side without separators, for example "0100". Reordering or adding a field
// changes every expected record.
std::string record_line(const UninstallNode& node, const Normalizer& norm, TDateTime recentFrom) {
    const TTreeData_Uninstall& d = node.Data;
    std::ostringstream o;
    char rating[32];
    // The rating is fixed at three decimals, so 2.5 prints "2.500" and float noise below that
    // cannot alter the text.
    std::snprintf(rating, sizeof rating, "%.3f", static_cast<double>(d.Community_Rating));
    const auto root = [](HKEY k) {
        // Any root other than HKCU or HKLM prints "other", and a null root prints "none".
        return k == HKEY_CURRENT_USER ? "HKCU" : k == HKEY_LOCAL_MACHINE ? "HKLM" : k ? "other" : "none";
    };
    o << narrow(d.DisplayName) << '|' << narrow(d.Version) << '|' << narrow(d.Publisher) << '|' << d.is_rateable
      << '|' << narrow(d.Community_InternalID) << '|' << rating << '|' << d.Community_Votes << '|'
      << narrow(norm(d.Key)) << '|' << root(d.root) << '|' << static_cast<int>(d.KeyView) << '|'
      << narrow(norm(d.Command)) << '|' << narrow(d.Website) << '|' << narrow(norm(d.InstallLocation)) << '|'
      << d.IsUpdate << d.IsSystemComponent << d.IsKnownFramework << d.IsKnownRedistributable << '|'
      << narrow(norm(d.IconFile_File)) << '|' << d.IconFile_Index << '|' << d.SizeKB << '|'
      << date_text(d.InstallDate, recentFrom) << '|' << d.defekt << d.falsch_deinstalliert << '|'
      << narrow(norm(d.Protokollfile)) << '|' << narrow(norm(d.regundofile)) << '|' << d.Protokoll_Untrusted << '|'
      << d.Protokoll_FileCount << '|' << d.Protokoll_RegCount << '|' << d.Protokoll_TooksMS << '|' << node.Checked;
    return o.str();
}

// Members are built in the order key, dir, owners. g_Folders is copied at construction and
// restored by the destructor, so the test's folder changes do not outlive it.
struct Fixture {
    zqtest::ScratchKey key;
    zqtest::TempDir dir;
    zqtest::SecurityTable owners;
    GlobalFolders savedFolders = g_Folders;
    ~Fixture() { g_Folders = savedFolders; }

    // The result of CreateDirectoryW is ignored, so a folder that already exists is still
    // returned; the source folders of command case 5 are reused this way. The parent must already
    // exist.
    std::wstring folder(const std::wstring& name) {
        const std::wstring f = dir / name;
        ::CreateDirectoryW(f.c_str(), nullptr);
        return f;
    }
    // Writes the two bytes "MZ"; the folder must already exist.
    std::wstring file(const std::wstring& path) {
        zqtest::write_file(path, "MZ");
        return path;
    }
};

// Each value is chosen by its own remainder of i, so different i cover different combinations. The
// folder F(i % 37) is one the test creates: i = 40 gives F3, which has no unins000.exe because 3 %
// 4 == 3.
void write_entry(HKEY root, const std::wstring& k, RegView view, int i, const std::wstring& programs,
                 Fixture& fx) {
    const auto str = [&](const wchar_t* name, const std::wstring& v) { Reg_WriteString(root, k, name, v, view); };
    const auto num = [&](const wchar_t* name, int32_t v) { Reg_WriteInteger(root, k, name, v, view); };
    const std::wstring n = std::to_wstring(i);
    const std::wstring folder = programs + L"\\F" + std::to_wstring(i % 37);
    const std::wstring exe = folder + L"\\unins000.exe";

    // Names: plain, updates by "(KB" or by a parent key, duplicates, frameworks, none.
    std::wstring name = L"Program " + std::to_wstring(i % 251) + L" Suite " + std::to_wstring(i % 5) + L".2.1";
    // Later rules override earlier ones. i = 0 meets every rule and ends with no name at all.
    if (i % 29 == 0) name = L"Security Update (KB" + n + L")";
    if (i % 31 == 0) name = L"(KB" + n + L") at the start";
    if (i % 41 == 0) name = L"Java 8 Update " + n;
    if (i % 43 == 0) name = L"Microsoft .NET Framework 4." + n;
    if (i % 47 == 0) name = L"Microsoft Visual C++ 2015 Redistributable v.14." + n;
    if (i % 53 == 0) name = L"  ";
    // An empty name leaves DisplayName unwritten, unlike the blank "  " name, which is written.
    if (i % 59 == 0) name.clear();
    if (!name.empty()) str(L"DisplayName", name);
    // i = 3, 14, 25 and so on get a ParentKeyName.
    if (i % 11 == 3) str(L"ParentKeyName", L"Parent " + n);
    // Multiples of 4 get no DisplayVersion.
    if (i % 4) str(L"DisplayVersion", L"1." + std::to_wstring(i % 3));
    // When i % 3 == 2 the publisher stays empty and is not written, unless a framework rule below
    // sets it.
    std::wstring publisher = i % 3 == 0 ? L"Microsoft Corporation" : i % 3 == 1 ? L"Acme Software" : L"";
    if (i % 41 == 0) publisher = L"Oracle";
    if (i % 43 == 0 || i % 47 == 0) publisher = L"Microsoft Corporation";
    if (!publisher.empty()) str(L"Publisher", publisher);
    // i % 26 == 7 implies i % 13 == 7, so no entry gets both the DWORD form and the string form.
    if (i % 13 == 5) num(L"SystemComponent", 1);
    if (i % 26 == 7) str(L"SystemComponent", L"1");

    // Commands: an existing program, a missing one, MSI by package or source, rundll32, a
    // bare system program, another computer's program, a short name, none at all.
    switch (i % 12) {
    // Cases 3 and 4 write LocalPackage and case 5 writes InstallSource instead of an
    // UninstallString.
    case 0: str(L"UninstallString", L"\"" + exe + L"\" /SILENT"); break;
    case 1: str(L"UninstallString", exe); break;
    case 2: str(L"UninstallString", L"\"" + folder + L"\\missing" + n + L".exe\" /x"); break;
    case 3: str(L"LocalPackage", fx.dir / (L"pkg" + n + L".msi")); break;
    case 4: str(L"LocalPackage", fx.dir / (L"setup" + n + L".exe")); break;
    // Entries share a source folder by i % 3. Both .msi files are written, b before a.
    case 5: {
        const std::wstring source = fx.folder(L"source" + std::to_wstring(i % 3));
        fx.file(source + L"\\b.msi");
        fx.file(source + L"\\a.msi");
        str(L"InstallSource", source);
        break;
    }
    case 6: str(L"UninstallString", L"rundll32.exe \"" + folder + L"\\helper.dll\",Remove"); break;
    // The last digits come from 1000 + i, so i = 7 ends the product code with "00001007}".
    case 7: str(L"UninstallString", L"MsiExec.exe /X{00000000-0000-0000-0000-00000000" + std::to_wstring(1000 + i) + L"}"); break;
    case 8: str(L"UninstallString", L"\\\\server\\share\\uninst.exe"); break;
    case 9: str(L"UninstallString", L"notthere" + n + L".exe /remove"); break;
    case 10: str(L"UninstallString", L"cmd /c echo " + n); break;
    // This covers i % 12 == 11. The test creates "Programs\\Long folder name" with an unins000.exe
    // in it.
    default: str(L"UninstallString", L"\"" + programs + L"\\LONGFO~1\\unins000.exe\""); break;
    }

    // Folders and icons.
    switch (i % 9) {
    // Remainders 5 to 8 write no InstallLocation.
    case 0: str(L"InstallLocation", folder); break;
    case 1: str(L"InstallLocation", L"\"" + folder + L"\""); break;
    case 2: str(L"InstallLocation", L"C:\\"); break;
    case 3: str(L"InstallLocation", L"C:\\windows"); break;
    case 4: str(L"InstallLocation", folder + L"\\"); break;
    default: break;
    }
    // Remainders 4 to 6 write no icon. Case 2 names a folder that is never created.
    switch (i % 7) {
    case 0: str(L"DisplayIcon", exe + L",2"); break;
    case 1: str(L"DisplayIcon", L"\"" + exe + L"\",-101"); break;
    case 2: str(L"DisplayIcon", fx.dir / (L"gone" + n + L"\\icon.ico")); break;
    case 3: str(L"DisplayIcon", exe + L",x"); break;
    default: break;
    }

    // Sizes, dates and the rest.
    if (i % 5 == 1) num(L"EstimatedSize", 1000 + i);
    if (i % 5 == 2) num(L"EstimatedSize", -5);
    switch (i % 8) {
    // i = 8 gives "20190704" and i = 16 gives "20191231".
    case 0: str(L"InstallDate", L"2019" + std::wstring(i % 16 ? L"0704" : L"1231")); break;
    case 1: str(L"InstallDate", L"07/04/19"); break;
    case 2: str(L"InstallDate", L"25/12/18"); break;
    case 3: str(L"InstallDate", L"20191340"); break;
    // Here InstallDate is written as a number, not a string.
    case 4: num(L"InstallDate", 20200101); break;
    default: break;
    }
    if (i % 6 == 0) str(L"URLInfoAbout", L"https://example.invalid/" + n);
}

} // namespace

TEST(InventoryRecords, AFullReadGivesTheKnownRecordsFieldByField) {
    Fixture fx;
    // These settings last only for the test, because the Fixture destructor restores g_Folders.
    g_Folders.LogsFolder = fx.folder(L"logs");
    g_Folders.OldLogsFolder = fx.folder(L"old logs");
    const std::wstring programs = fx.folder(L"Programs");
    // F0 to F36 are created. F3, F7, F11 and so on get no unins000.exe, and odd folders get
    // helper.dll.
    for (int f = 0; f < 37; ++f) {
        const std::wstring folder = fx.folder(L"Programs\\F" + std::to_wstring(f));
        if (f % 4 != 3) fx.file(folder + L"\\unins000.exe");
        if (f % 2) fx.file(folder + L"\\helper.dll");
    }
    fx.folder(L"Programs\\Long folder name");
    fx.file(programs + L"\\Long folder name\\unins000.exe");

    TUninstallManager m;
    // Source A is read in the default view and source B in the 32-bit view.
    m.Sources = {{HKEY_CURRENT_USER, fx.key.sub(L"A"), RegView::Default, false, false},
                 {HKEY_CURRENT_USER, fx.key.sub(L"B"), RegView::View32, false, false}};
    m.SizeCacheRoot = HKEY_CURRENT_USER;
    m.SizeCacheKey = fx.key.sub(L"Cache");
    m.RatingFile = fx.dir / L"ratings_Software.dat";
    m.FLAG_FIND_SYSTEMCOMPONENTS_OTHER = true;
    // Every message text is empty, so no text lookup enters the records.
    m.MessageText = [](const wchar_t*) { return std::wstring(); };

    const int entries = 320;
    std::vector<std::wstring> keys;
    for (int i = 0; i < entries; ++i) {
        // i = 2, 5, 8 and so on go to source B, and the rest go to source A.
        const UninstallSource& s = m.Sources[static_cast<size_t>(i % 3 == 2)];
        // When i % 10 == 9 the key is named "{GUID-i}", for example "{GUID-9}".
        const std::wstring k = s.Path + L"\\" + (i % 10 == 9 ? L"{GUID-" : L"Entry ") + std::to_wstring(i) +
                               (i % 10 == 9 ? L"}" : L"");
        write_entry(HKEY_CURRENT_USER, k, s.View, i, programs, fx);
        keys.push_back(k);
    }
    // The folder-size cache knows some program folders, in all three value forms.
    for (int f = 0; f < 37; f += 2) {
        // Only even folders are cached. f % 6 == 0 stores a 64-bit 70000 + f, f % 6 == 2 a DWORD
        // 500 + f, and f % 6 == 4 the string "12345". For example, f = 4 gets the string.
        const std::wstring name = SizeCache_ValueName(programs + L"\\F" + std::to_wstring(f) + L"\\");
        if (f % 6 == 0) Reg_WriteInt64(HKEY_CURRENT_USER, m.SizeCacheKey, name, 70000 + f);
        else if (f % 6 == 2) Reg_WriteInteger(HKEY_CURRENT_USER, m.SizeCacheKey, name, 500 + f);
        else Reg_WriteString(HKEY_CURRENT_USER, m.SizeCacheKey, name, L"12345");
    }

    // Logs: one per key, two for a key (the one named for it wins), one for two keys, an old
    // version, another user's, one with an undo file, one in the old logs folder, and logs
    // whose programs are gone (one of them imported, one whose name is still listed).
    const auto line = [&](int i) { return Text_Upper(L"USER\\S-1-5-21-1-2-3-1000\\" + keys[static_cast<size_t>(i)]); };
    const auto write_log = [&](const std::wstring& path, std::vector<std::wstring> lines,
                               std::vector<std::wstring> names, int version, int64_t bytes) {
        InstallationLog l;
        l.ProtocolVersion = version;
        // The key-line count is folded in, so the two-key log records 102 and the others 101.
        l.InstallTookMs = 100 + static_cast<int64_t>(lines.size());
        l.FileCount = 7;
        l.RegistryValues = 3;
        // A negative byte count leaves TotalBytes as the log default.
        if (bytes >= 0) l.TotalBytes = bytes;
        l.DisplayNames = std::move(names);
        l.UninstallFullKeys = std::move(lines);
        zqtest::FillCountedSections(l);
        EXPECT_TRUE(InstallLog_Write(path, l));
        return path;
    };
    const std::wstring logs = g_Folders.LogsFolder;
    // Every seventh entry gets L<i>.txt. Odd i carry 5000000 + i bytes and even i none: i = 7
    // gives 5000007, i = 14 none.
    for (int i = 0; i < entries; i += 7)
        write_log(logs + L"\\L" + std::to_wstring(i) + L".txt", {line(i)}, {L"Logged " + std::to_wstring(i)}, 103,
                  i % 2 ? 5000000 + i : -1);
    // Entry 14 now has two logs: L14.txt and this one named after its key.
    write_log(logs + L"\\Entry 14.txt", {line(14)}, {L"Named"}, 103, 1);
    write_log(logs + L"\\two keys.txt", {line(15), line(16)}, {L"Two"}, 103, 99999);
    write_log(logs + L"\\old version.txt", {line(17)}, {L"Old"}, 102, 5);
    // write_log returns the path, so ownership is changed after the log is written.
    fx.owners.OwnedByAnotherUser(write_log(logs + L"\\foreign.txt", {line(25)}, {L"Foreign"}, 104, 5));
    fx.owners.OwnedByAnotherUser(write_log(logs + L"\\!foreign first.txt", {line(21)}, {L"Foreign"}, 103, 5));
    fx.owners.OwnedByAnotherUser(write_log(logs + L"\\foreign gone.txt", {line(18)}, {L"Foreign gone"}, 103, 5));
    const std::wstring withUndo = write_log(logs + L"\\with undo.txt", {line(19)}, {L"Undo"}, 103, 5);
    zqtest::write_file(InstallLog_UndoFileOf(withUndo), zqtest::CountedUndoFileBytes(3));
    write_log(g_Folders.OldLogsFolder + L"\\older.txt", {line(20)}, {L"Older"}, 103, 5);
    write_log(logs + L"\\gone.txt", {L"USER\\S-1-5-21-1-2-3-1000\\SOFTWARE\\GONE"}, {L"Gone App", L"Gone Helper"}, 103,
              4096);
    InstallationLog imported;
    // Written directly, without FillCountedSections or any counts.
    imported.ImportedFromZQ4 = 1;
    imported.DisplayNames = {L"Imported (ZQ4)"};
    imported.UninstallFullKeys = {line(22)};
    EXPECT_TRUE(InstallLog_Write(logs + L"\\imported.txt", imported));
    // Entry i = 1 is the only one below 320 named "Program 1 Suite 1.2.1".
    write_log(logs + L"\\still listed.txt", {L"USER\\S-1-5-21-1-2-3-1000\\SOFTWARE\\NOTHERE"}, {L"Program 1 Suite 1.2.1"},
              103, 5);

    // Ratings for some of the listed names.
    std::string ratings;
    // Each rating line reads name=rating;id. For example, i = 3 gives "Program 3 Suite 3=3.5;3".
    for (int i = 0; i < 251; i += 3)
        ratings += "Program " + std::to_string(i) + " Suite " + std::to_string(i % 5) + "=" + std::to_string(i % 5) +
                   ".5;" + std::to_string(i) + "\r\n";
    zqtest::write_file(m.RatingFile, ratings);

    const TDateTime recentFrom = DateTime_Now() - 2;
    WorkContext work = zqtest::PageWork();
    // Add_falsch_deinstalliert_to_Tree runs after Read. The records are taken only after both.
    m.Read(work);
    m.Add_falsch_deinstalliert_to_Tree();

    const Normalizer norm(fx.dir.path(), fx.key.path());
    std::ostringstream all;
    all << "counts " << m.Updates << ' ' << m.Defekt << ' ' << m.Falsch_Deinstalliert << ' ' << m.ProtokolliertCount
        << '\n';
    for (const auto* list : {&m.Tree_Normal, &m.Tree_Updates}) {
        all << (list == &m.Tree_Normal ? "programs" : "updates") << ' ' << list->Count() << '\n';
        for (const auto& node : list->Nodes) all << record_line(*node, norm, recentFrom) << '\n';
    }
    const std::string got = all.str();
    // When the variable is set, the actual text is also written to that file, and the comparison
    // still runs.
    if (const char* out = std::getenv("ZQ_WRITE_KNOWN_RECORDS")) {
        FILE* f = std::fopen(out, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(got.data(), 1, got.size(), f);
        std::fclose(f);
    }

    // Line by line, so that a difference names its record.
    std::istringstream want(KNOWN_RECORDS), have(got);
    std::string w, h;
    int row = 0;
    while (true) {
        // std::getline empties its string before reading, so when one side runs short its missing
        // line compares as "".
        const bool moreWant = static_cast<bool>(std::getline(want, w));
        const bool moreHave = static_cast<bool>(std::getline(have, h));
        // The loop ends only when both texts are exhausted, so any extra line on either side also
        // fails.
        if (!moreWant && !moreHave) break;
        ++row;
        ASSERT_EQ(h, w) << "line " << row;
    }
    // Guards against both texts being nearly empty and still matching.
    EXPECT_GT(row, 250);
}
