// The cleaning types of the shipped dc.ini on a planted tree: a drive letter of the test's
// own stands for the Windows drive, with its Windows folder, profile and recycle bins. Each
// type alone finds exactly its own files, and deleting them leaves every other planted
// file and the type's own folders in place.
#include "dc_test_support.h"

#include "vurn_disk.h"

using namespace zqtest;

namespace {

std::wstring without_final_separator(std::wstring path) {
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

struct PlantedType {
    int32_t ID;
    std::vector<std::wstring> Matches;      // relative to the drive root
    std::vector<std::wstring> Kept;         // folders that stay after the deletion
    std::vector<std::wstring> Removed;      // folders the deletion empties and removes
};

const std::wstring kProfile = L"Users\\Bob\\AppData\\";
const std::wstring kBin = L"$Recycle.Bin\\S-1-5-21-1001\\";

const PlantedType kTypes[] = {
    {1,
     {kBin + L"$IAB12CD.txt", kBin + L"$RAB12CD.txt", kBin + L"$RXY34\\inner\\doc.txt", kBin + L"desktop.ini",
      L"$Recycle.Bin\\S-1-5-21-1002\\$RZZ.dat", L"RECYCLER\\S-1-5-21-1001\\Dc1.txt", L"RECYCLER\\S-1-5-21-1001\\INFO2",
      L"RECYCLED\\Dc2.doc"},
     {L"$Recycle.Bin", L"RECYCLER", L"RECYCLED"},
     {kBin + L"$RXY34", L"$Recycle.Bin\\S-1-5-21-1001", L"$Recycle.Bin\\S-1-5-21-1002", L"RECYCLER\\S-1-5-21-1001"}},
    {2,
     {kProfile + L"Local\\Microsoft\\Windows\\Explorer\\thumbcache_256.db",
      kProfile + L"Local\\Microsoft\\Windows\\Explorer\\thumbcache_idx.db"},
     {kProfile + L"Local\\Microsoft\\Windows\\Explorer"},
     {}},
    {3,
     {L"Windows\\ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\DeliveryOptimization\\Cache\\ab\\cd.bin",
      L"Windows\\Logs\\CBS\\CbsPersist_20260101.cab", L"Windows\\Logs\\CBS\\CbsPersist_20260101.log",
      L"Windows\\Help\\windows.gid"},
     {L"Windows\\ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\DeliveryOptimization\\Cache",
      L"Windows\\Logs\\CBS", L"Windows\\Help"},
     {L"Windows\\ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\DeliveryOptimization\\Cache\\ab"}},
    {4, {L"Windows\\setup.bak", L"Windows\\win.old", L"Windows\\system.1st", L"Windows\\report.wbk"}, {L"Windows"}, {}},
};

// Files near every type's own that none of the types asks for.
const std::wstring kNeverFound[] = {
    L"root.txt",
    L"Recycled.txt",
    L"Windows\\System32\\drivers.bak",
    L"Windows\\notes.txt",
    L"Windows\\Logs\\CBS\\CBS.log",
    L"Windows\\Help\\windows.hlp",
    L"Windows\\Help\\old\\index.gid",
    kProfile + L"Local\\Microsoft\\Windows\\Explorer\\iconcache_32.db",
    kProfile + L"Local\\Microsoft\\Windows\\Explorer\\old\\thumbcache_96.db",
    kProfile + L"Roaming\\Microsoft\\Word\\letter.wbk",
    L"Documents\\$RAB12CD.txt",
};

// The environment's own value of a variable set to another for the test's life: the path
// variables that the environment holds are expanded from it before the engine's places.
class EnvironmentOverride {
public:
    EnvironmentOverride(const wchar_t* name, const std::wstring& value) : name_(name) {
        wchar_t buf[32768];
        const DWORD n = ::GetEnvironmentVariableW(name, buf, 32768);
        had_ = n > 0 && n < 32768;
        if (had_) old_.assign(buf, n);
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    ~EnvironmentOverride() { ::SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    std::wstring name_, old_;
    bool had_ = false;
};

class DcShippedTypes : public DcFixture {
protected:
    std::wstring target = dir / L"drive";
    std::unique_ptr<MappedDriveLetter> mapped;
    std::wstring drive;
    std::vector<TTreeData_DC_Type> types;
    std::vector<std::unique_ptr<EnvironmentOverride>> environment;

    void SetUp() override {
        make_dirs(target);
        mapped = std::make_unique<MappedDriveLetter>(target);
        drive = mapped->Drive();
        if (drive.empty()) GTEST_SKIP() << "no drive letter can be mapped here";
        TDriveCleanerPlaces& p = dc.Places;
        p.DefinitionsFile = shipped_definitions();
        p.LocalAppData = drive + kProfile + L"Local\\";
        p.RoamingAppData = drive + kProfile + L"Roaming\\";
        p.WindowsFolder = drive + L"Windows";
        p.SystemFolder = drive + L"Windows\\System32";
        p.WindowsTempFolder = drive + L"Windows\\TEMP";
        p.UserTempFolder = drive + kProfile + L"Local\\Temp";
        p.TempVariable = p.TmpVariable = p.UserTempFolder;
        p.ProgramData = drive + L"ProgramData";
        p.DriverSetupFolders.clear();
        for (const auto& [name, value] : {std::pair{L"LOCALAPPDATA", p.LocalAppData}, std::pair{L"APPDATA", p.RoamingAppData},
                                          std::pair{L"WINDIR", p.WindowsFolder}, std::pair{L"SystemRoot", p.WindowsFolder},
                                          std::pair{L"ProgramData", p.ProgramData}})
            environment.push_back(std::make_unique<EnvironmentOverride>(name, without_final_separator(value)));
        ASSERT_EQ(dc.Types_Load(types), 13) << testing::PrintToString(p.DefinitionsFile);
        for (const PlantedType& t : kTypes)
            for (const auto& f : t.Matches) touch(drive + f);
        for (const auto& f : kNeverFound) touch(drive + f);
    }

    // Only the type of that ID checked.
    const TTreeData_DC_Type& check_only(int32_t id) {
        const TTreeData_DC_Type* chosen = nullptr;
        for (auto& t : types) {
            t.Checked = t.ID == id;
            if (t.Checked) chosen = &t;
        }
        EXPECT_NE(chosen, nullptr) << id;
        return chosen ? *chosen : types.front();
    }
};

} // namespace

TEST_F(DcShippedTypes, EachTypeFindsAndDeletesOnlyItsOwnFiles) {
    for (const PlantedType& planted : kTypes) {
        SCOPED_TRACE(planted.ID);
        const TTreeData_DC_Type& type = check_only(planted.ID);
        dc.ScanDriveCleanerTypes(types, work);
        std::vector<std::wstring> expected;
        for (const auto& f : planted.Matches) expected.push_back(drive + f);
        EXPECT_EQ(found(), sorted(expected));
        for (const auto& r : dc.Results) {
            EXPECT_EQ(r.TypeID, planted.ID);
            EXPECT_EQ(r.TypeIndex, type.Index);
        }

        dc.DeleteDriveCleanerFiles(types, 0, work);
        EXPECT_EQ(dc.FilesDeleted, expected.size());
        for (const auto& f : expected) EXPECT_FALSE(exists(f)) << testing::PrintToString(f);
        for (const auto& f : planted.Kept) EXPECT_TRUE(Folder_Exists(drive + f)) << testing::PrintToString(f);
        for (const auto& f : planted.Removed) EXPECT_FALSE(exists(drive + f)) << testing::PrintToString(f);
        for (const auto& f : kNeverFound) EXPECT_TRUE(exists(drive + f)) << testing::PrintToString(f);
        dc.FilesDeleted = 0;
    }
}

// The recycle bin's contents with the option to move deleted files to the recycle bin:
// they leave the bin like any other deleted file, and nothing else goes.
TEST_F(DcShippedTypes, RecycleBinContentsWithTheRecycleOption) {
    check_only(1);
    dc.Options.UseRecycleBin = true;
    dc.ScanDriveCleanerTypes(types, work);
    ASSERT_EQ(dc.Results.size(), kTypes[0].Matches.size());
    dc.DeleteDriveCleanerFiles(types, 0, work);
    EXPECT_EQ(dc.FilesDeleted, kTypes[0].Matches.size());
    for (const auto& f : kTypes[0].Matches) EXPECT_FALSE(exists(drive + f)) << testing::PrintToString(f);
    for (const auto& f : kNeverFound) EXPECT_TRUE(exists(drive + f)) << testing::PrintToString(f);
    EXPECT_TRUE(Folder_Exists(drive + L"$Recycle.Bin"));
}
