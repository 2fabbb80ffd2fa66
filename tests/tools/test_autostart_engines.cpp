// The autostart engine against scratch keys standing in for every Run key and temp folders
// standing in for the Startup folders, with real shortcuts: reading, switching off and on
// (both Windows generations), editing and deleting, and backups that "reg import" turns
// back into the exact earlier values. Tests named "*Version*" also run in a prefix that
// reports Windows 10 and follow the program-wide flag there.
#include "nogui_AutostartManager.h"

#include "Backup_Registry.h"
#include "text_helpers.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "work_context.h"

#include "win_com.h"
#include "swap_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>

#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

using zqtest::ScratchKey;
using zqtest::TempDir;

namespace {

// Builds a real .lnk file through the shell's link object: set the target, get its IPersistFile,
// save. The && chain stops at the first failing step, and any failure returns false. com is
// declared before link and file, so it is destroyed after both of them.
bool make_shortcut(const std::wstring& linkFile, const std::wstring& target) {
    zq::ComScope com;
    zq::com_ptr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())))
        return false;
    zq::com_ptr<IPersistFile> file;
    return SUCCEEDED(link->SetPath(target.c_str())) &&
           SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.put_void())) &&
           SUCCEEDED(file->Save(linkFile.c_str(), TRUE));
}

// A snapshot of one registry value: whether it exists, its type and its raw bytes. The defaulted
// == compares all three, so a test can demand that a value came back byte for byte and with its
// type.
struct Raw {
    bool exists = false;
    DWORD type = 0;
    std::vector<BYTE> data;
    bool operator==(const Raw&) const = default;
};

// A failure names the value, not the bytes of the record.
[[maybe_unused]] void PrintTo(const Raw& r, std::ostream* os) {
    // Google Test finds this PrintTo by argument type. Each byte is cast to int so that it prints
    // as a number and not as a character.
    if (!r.exists) {
        *os << "(missing)";
        return;
    }
    *os << "type " << r.type << ", " << r.data.size() << " bytes:";
    for (BYTE b : r.data) *os << ' ' << static_cast<int>(b);
}

// Every scratch key of the fixture lies under HKEY_CURRENT_USER, so only the key path and value
// name are needed.
Raw raw_value(const std::wstring& key, const std::wstring& name) {
    Raw r;
    r.exists = Reg_ReadRaw(HKEY_CURRENT_USER, key, name, r.type, r.data);
    return r;
}

// The bytes a string value holds in the registry, including the terminating null. For example,
// L"ab" gives (2 + 1) * 2 = 6 bytes where wchar_t is two bytes wide.
std::vector<BYTE> bytes_of_text(const std::wstring& s) {
    const auto* p = reinterpret_cast<const BYTE*>(s.c_str());
    return std::vector<BYTE>(p, p + (s.size() + 1) * sizeof(wchar_t));
}

// Runs reg.exe from the system folder on a backup file. Both paths are quoted so that folders with
// spaces survive. Every caller treats a result of 0 as a successful import.
int64_t reg_import(const std::wstring& file) {
    return Proc_RunAndWait(L"\"" + App_System().SystemFolder + L"\\reg.exe\" import \"" + file + L"\"", L"", SW_HIDE,
                           60000);
}

// Points every place the engine touches at scratch keys under HKEY_CURRENT_USER and at folders in
// a temp dir. Each test gets its own fixture object, and so its own places_.
class AutostartFixture : public ::testing::Test {
protected:
    // The system facts (Windows 10 comes from the machine key) before the machine key is redirected.
    static void SetUpTestSuite() { App_System(); }

    // Four registry places: machine and user, each once with the last field false and once true.
    // Reading them yields 16 entries with Is32Bit set, which matches two places marked true × 4
    // run keys × 2 values.
    AutostartFixture() {
        places_.Registry = {
            {AUTOSTART_MACHINE, HKEY_CURRENT_USER, key_.sub(L"M"), RegView::Default, false},
            {AUTOSTART_MACHINE, HKEY_CURRENT_USER, key_.sub(L"M32"), RegView::Default, true},
            {AUTOSTART_USER, HKEY_CURRENT_USER, key_.sub(L"U"), RegView::Default, false},
            {AUTOSTART_USER, HKEY_CURRENT_USER, key_.sub(L"U32"), RegView::Default, true},
        };
        // Both machine and user StartupApproved keys are redirected to scratch keys under
        // HKEY_CURRENT_USER, beside the Run places.
        places_.MachineApprovedRoot = HKEY_CURRENT_USER;
        places_.MachineApprovedKey = key_.sub(L"ApprovedM");
        places_.MachineApprovedKey32 = key_.sub(L"ApprovedM32");
        places_.UserApprovedRoot = HKEY_CURRENT_USER;
        places_.UserApprovedKey = key_.sub(L"ApprovedU");
        // Only the two Startup folders and the program folder are created here. The "not active"
        // folders sit deeper, under the backup folder. Tests that fill one themselves create it
        // with SHCreateDirectoryExW, because CreateDirectoryW makes only the last folder of a
        // path.
        places_.CommonStartupFolder = dir_ / L"Common Startup";
        places_.UserStartupFolder = dir_ / L"User Startup";
        places_.ProgramFolder = dir_ / L"Program";
        places_.BackupFolder = dir_ / L"Program\\Backups";
        places_.NotActiveCommonFolder = dir_ / L"Program\\Backups\\ST\\not active1";
        places_.NotActiveUserFolder = dir_ / L"Program\\Backups\\ST\\not active2";
        places_.ExceptionsRoot = HKEY_CURRENT_USER;
        places_.ExceptionsKey = key_.sub(L"Exceptions");
        // Tests that need one Windows generation overwrite this. The "*Version*" test keeps the
        // machine's value.
        places_.Windows10 = App_System().IsWin10;
        ::CreateDirectoryW(places_.CommonStartupFolder.c_str(), nullptr);
        ::CreateDirectoryW(places_.UserStartupFolder.c_str(), nullptr);
        ::CreateDirectoryW(places_.ProgramFolder.c_str(), nullptr);
    }

    // A linear search that returns the first node matching both display name and source type, or
    // nullptr. A name shared by a registry entry and a shortcut therefore needs the type to tell
    // them apart.
    AutoStartNode* find(TAutoStartManager& st, const std::wstring& name, int32_t type) {
        for (const auto& node : st.Nodes)
            if (node->Data.DisplayName == name && node->Data.SourceType == type) return node.get();
        return nullptr;
    }

    zqtest::OverrideHKLM hklm_;  // the backups' statistics
    WorkContext work_ = WorkContext::Unattended();
    ScratchKey key_;
    TempDir dir_;
    AutoStartPlaces places_;
};

using AutostartEngine = AutostartFixture;
using AutostartVersion = AutostartFixture;

// In each of the four places and under each of the four run-key names, this writes an active value
// "On" and a value "Off" in that key's "not active" subkey. It also makes three shortcuts that
// count and one in a subfolder that must not count.
TEST_F(AutostartEngine, ReadsEveryPlaceWithItsStateAndKind) {
    const std::wstring exe = zqtest::test_dir() + L"\\test_tools_engines.exe";
    for (const auto& place : places_.Registry)
        for (const wchar_t* run : {L"Run", L"RunOnce", L"RunServices", L"RunServicesOnce"}) {
            ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, place.Base + L"\\" + run, L"On", L"\"" + exe + L"\" /a"));
            ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, place.Base + L"\\" + run + L"\\not active", L"Off",
                                        L"C:\\missing\\off.exe"));
        }
    ASSERT_TRUE(make_shortcut(places_.CommonStartupFolder + L"\\Common.Tool.lnk", exe));
    ASSERT_TRUE(make_shortcut(places_.UserStartupFolder + L"\\Mine.lnk", L"C:\\missing\\mine.exe"));
    ::SHCreateDirectoryExW(nullptr, places_.NotActiveUserFolder.c_str(), nullptr);
    ASSERT_TRUE(make_shortcut(places_.NotActiveUserFolder + L"\\Resting.lnk", exe));
    // A subfolder's shortcut is no entry.
    ::CreateDirectoryW((places_.UserStartupFolder + L"\\sub").c_str(), nullptr);
    ASSERT_TRUE(make_shortcut(places_.UserStartupFolder + L"\\sub\\Deep.lnk", exe));

    TAutoStartManager st(places_);
    // 4 places × 4 run keys × 2 values = 32 registry entries, plus Common, Mine and Resting = 35.
    // Deep lies in a subfolder and is left out.
    ASSERT_EQ(st.Read(work_), 4 * 4 * 2 + 3);

    int on = 0, off = 0, is32 = 0;
    for (const auto& node : st.Nodes) {
        const TTreeData_AutoStart& d = node->Data;
        // Only registry entries carry a Key. Shortcut nodes leave it empty, as the Common checks
        // below also demand.
        if (!d.Key.empty()) {
            const bool notActive = d.Key.ends_with(L"\\not active");
            EXPECT_EQ(node->Checked, !notActive) << d.Key.c_str();
            EXPECT_EQ(d.DisplayName, notActive ? L"Off" : L"On");
            EXPECT_EQ(d.Value, d.DisplayName);
            // A prefix test on the key path. The machine places "M" and "M32" both start with the
            // path of sub(L"M"), while "U" and "U32" do not.
            EXPECT_EQ(d.SourceType, d.Key.find(key_.sub(L"M")) == 0 ? AUTOSTART_MACHINE : AUTOSTART_USER);
            EXPECT_TRUE(d.LinkFile.empty());
            (node->Checked ? on : off)++;
            is32 += d.Is32Bit;
        }
    }
    // 16 = 4 places × 4 run keys on each side. 16 entries flagged 32-bit = the two 32-bit places ×
    // 4 keys × 2 values.
    EXPECT_EQ(on, 16);
    EXPECT_EQ(off, 16);
    EXPECT_EQ(is32, 16);

    // The shortcut file is "Common.Tool.lnk", yet the node is looked up as "Common". The display
    // name is expected to end at the first dot.
    AutoStartNode* common = find(st, L"Common", AUTOSTART_COMMON_STARTUP);
    ASSERT_NE(common, nullptr);
    EXPECT_TRUE(common->Checked);
    EXPECT_EQ(Text_CompareOrdinalNoCase(common->Data.CommandLine, exe), 0);
    // The command line matches the target without regard to case, while FullPath is expected in
    // upper case.
    EXPECT_EQ(common->Data.FullPath, Text_Upper(exe));
    EXPECT_TRUE(common->Data.FileExists);
    EXPECT_TRUE(common->Data.Key.empty());
    AutoStartNode* mine = find(st, L"Mine", AUTOSTART_USER_STARTUP);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->Checked);
    // A shortcut to a missing program still reads as switched on. Only FileExists reports the
    // missing file.
    EXPECT_FALSE(mine->Data.FileExists);
    AutoStartNode* resting = find(st, L"Resting", AUTOSTART_USER_STARTUP);
    ASSERT_NE(resting, nullptr);
    // A shortcut in the user's "not active" folder counts as a user Startup entry that is switched
    // off.
    EXPECT_FALSE(resting->Checked);
    EXPECT_EQ(find(st, L"Deep", AUTOSTART_USER_STARTUP), nullptr);
}

TEST_F(AutostartEngine, OwnEntriesAndExceptions) {
    // Registry[2] is the native user place.
    const std::wstring run = places_.Registry[2].Base + L"\\Run";
    const std::wstring program = places_.ProgramFolder;
    struct Case {
        std::wstring name, command;
        bool own;
    } cases[] = {
        {L"Guard", L"\"" + program + L"\\ZQ7Guard.exe\" -TRAY", true},
        {L"Bare", Text_Lower(program) + L"\\zq7.exe", true},
        {L"Neighbour", program + L"X\\other.exe", false},
        {L"Elsewhere", L"C:\\Tools\\app.exe", false},
    };
    for (const Case& c : cases) ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, run, c.name, c.command));
    // The exception is stored as "ELSEWHERE" in upper case, so the match by entry name must ignore
    // case.
    ASSERT_TRUE(Reg_WriteInteger(HKEY_CURRENT_USER, places_.ExceptionsKey, L"ELSEWHERE", 1));

    TAutoStartManager st(places_);
    st.Read(work_);
    for (const Case& c : cases) {
        AutoStartNode* node = find(st, c.name, AUTOSTART_USER);
        ASSERT_NE(node, nullptr) << c.name.c_str();
        EXPECT_EQ(node->Data.isOwnEntry, c.own) << c.name.c_str();
        EXPECT_EQ(node->Data.isException, c.name == L"Elsewhere") << c.name.c_str();
    }
}

// How the engine finds the program file of a command, going by these cases. A quoted path ends at
// its closing quote. Leading blanks go, and an unquoted path with a space keeps up to ".exe".
// %windir% is expanded. A rundll32 line yields its DLL, resolved in the system folder when it has
// no path. An empty command gives an empty result.
TEST(AutostartDetails, ProgramFileOfACommand) {
    const std::wstring system = Text_Upper(App_System().SystemFolder);
    const std::wstring windows = Text_Upper(App_System().WindowsFolder);
    struct Case {
        std::wstring command, expected;
    } cases[] = {
        {L"\"C:\\Tools\\App.exe\" /min", L"C:\\TOOLS\\APP.EXE"},
        {L"  c:\\x y\\prog.exe -a", L"C:\\X Y\\PROG.EXE"},
        {L"%windir%\\notepad.exe", windows + L"\\NOTEPAD.EXE"},
        {L"RUNDLL32.EXE SHELL32.DLL,Control_RunDLL", system + L"\\SHELL32.DLL"},
        {L"C:\\Windows\\System32\\rundll32.exe \"C:\\Lib\\my.dll\",Entry", L"C:\\LIB\\MY.DLL"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(AutoStart_FullPathOf(c.command), c.expected) << c.command.c_str();
}

// Among these cases, "off" takes a value of 2 to 99 bytes whose first byte is 3 or 6. First byte
// 2, an empty value, one byte or 100 bytes all count as not off.
TEST(AutostartDetails, StartupApprovedSwitches) {
    std::vector<BYTE> twelve(12, 0);
    struct Case {
        std::vector<BYTE> value;
        bool off;
    } cases[] = {
        {{}, false},
        {{2, 0}, false},
        {{3, 0}, true},
        {{6, 0, 0, 0}, true},
        {{3}, false},                          // one byte is no switch
        {std::vector<BYTE>(99, 3), true},
        {std::vector<BYTE>(100, 3), false},    // neither are 100
    };
    for (const Case& c : cases) EXPECT_EQ(AutoStart_ApprovedSwitchedOff(c.value), c.off) << c.value.size();
}

// Machine Run entries get their check box from values of the same name in MachineApprovedKey. A
// flag of type REG_NONE leaves the entry on, as do the lengths the switch test rejects.
TEST_F(AutostartEngine, Windows10FlagsDecideTheCheckBox) {
    places_.Windows10 = true;
    const std::wstring run = places_.Registry[0].Base + L"\\Run";
    struct Case {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> approved;  // empty: no value
        bool checked;
    } cases[] = {
        {L"NoFlag", REG_BINARY, {}, true},
        {L"On", REG_BINARY, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {L"Off", REG_BINARY, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {L"OneByte", REG_BINARY, {3}, true},
        {L"Hundred", REG_BINARY, std::vector<BYTE>(100, 3), true},
        {L"NotBinary", REG_NONE, {3, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, run, c.name, L"C:\\x.exe"));
        // An empty approved vector means no value is written, so "NoFlag" has no StartupApproved
        // value at all.
        if (!c.approved.empty()) {
            ASSERT_TRUE(Reg_WriteValue(HKEY_CURRENT_USER, places_.MachineApprovedKey, c.name, c.approved.data(),
                                       static_cast<DWORD>(c.approved.size()), c.type));
        }
    }
    // The flags of the user's entries are in the user's key: a machine flag does not count for them.
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, places_.Registry[2].Base + L"\\Run", L"Off", L"C:\\x.exe"));

    TAutoStartManager st(places_);
    st.Read(work_);
    for (const Case& c : cases) {
        AutoStartNode* node = find(st, c.name, AUTOSTART_MACHINE);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->Checked, c.checked) << c.name;
    }
    // The user entry "Off" shares its name with a machine flag that says off, yet it stays
    // checked.
    EXPECT_TRUE(find(st, L"Off", AUTOSTART_USER)->Checked);
}

// The system's own path, chosen by the Windows version the prefix reports.
TEST_F(AutostartVersion, SwitchingFollowsTheWindowsVersionAndTheBackupRestoresIt) {
    // The fixture takes Windows10 from the machine facts, so under the prefix it must match the
    // version that prefix reports.
    ASSERT_EQ(places_.Windows10, zqtest::expected_winver() == L"win10");
    const std::wstring run = places_.Registry[2].Base + L"\\Run";
    const std::wstring notActive = run + L"\\not active";
    // An expandable command, so that the type must survive the round trip.
    const std::vector<BYTE> data = bytes_of_text(L"%SystemRoot%\\tool.exe /quiet");
    ASSERT_TRUE(Reg_WriteValue(HKEY_CURRENT_USER, run, L"Tool", data.data(), static_cast<DWORD>(data.size()),
                               REG_EXPAND_SZ));
    // The original value, kept to compare after the switch back on and after the backup's import.
    const Raw before = raw_value(run, L"Tool");

    TAutoStartManager st(places_);
    st.Read(work_);
    AutoStartNode* node = find(st, L"Tool", AUTOSTART_USER);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->Checked);

    // Both generations are checked from here. On Windows 10, switching off leaves the Run value
    // untouched and writes a 12-byte REG_BINARY flag whose first byte is 3. Before 10, the value
    // moves whole, type included, into "not active", and the node's Key follows it.
    node->Checked = false;
    ASSERT_TRUE(st.Apply_CheckState(node));
    ASSERT_FALSE(st.RegistryBackupFile().empty());
    if (places_.Windows10) {
        EXPECT_EQ(raw_value(run, L"Tool"), before);
        const Raw flag = raw_value(places_.UserApprovedKey, L"Tool");
        EXPECT_EQ(flag.type, static_cast<DWORD>(REG_BINARY));
        std::vector<BYTE> expected(12, 0);
        expected[0] = 3;
        EXPECT_EQ(flag.data, expected);
    } else {
        EXPECT_FALSE(raw_value(run, L"Tool").exists);
        EXPECT_EQ(raw_value(notActive, L"Tool"), before);
        EXPECT_EQ(node->Data.Key, notActive);
    }
    {
        // A fresh manager reads the registry again, so the off state must live in the registry and
        // not only in the node.
        TAutoStartManager again(places_);
        again.Read(work_);
        ASSERT_NE(find(again, L"Tool", AUTOSTART_USER), nullptr);
        EXPECT_FALSE(find(again, L"Tool", AUTOSTART_USER)->Checked);
    }

    // Switching back on must restore the exact original in Run and leave nothing in "not active",
    // in both generations. On Windows 10 the flag's first byte becomes 2.
    node->Checked = true;
    ASSERT_TRUE(st.Apply_CheckState(node));
    EXPECT_EQ(raw_value(run, L"Tool"), before);
    EXPECT_FALSE(raw_value(notActive, L"Tool").exists);
    EXPECT_EQ(node->Data.Key, run);
    if (places_.Windows10) {
        const Raw flag = raw_value(places_.UserApprovedKey, L"Tool");
        ASSERT_EQ(flag.data.size(), 12u);
        EXPECT_EQ(flag.data[0], 2);
    }

    // The backup gives back the state before the first change, byte for byte.
    node->Checked = false;
    ASSERT_TRUE(st.Apply_CheckState(node));
    // The import must also remove the StartupApproved flag that did not exist before the first
    // change. The backup therefore records an absent value too, not just old contents.
    ASSERT_EQ(reg_import(st.RegistryBackupFile()), 0);
    EXPECT_EQ(raw_value(run, L"Tool"), before);
    EXPECT_FALSE(raw_value(notActive, L"Tool").exists);
    EXPECT_FALSE(raw_value(places_.UserApprovedKey, L"Tool").exists);
}

// Every change backs up each value it writes or deletes, whatever lies under the same name
// beside it: importing the backup gives back the state before the change. A namesake in the
// other key is an entry of its own: only a move before Windows 10 replaces it.
TEST_F(AutostartEngine, EveryChangeIsUndoneByItsBackupAndLeavesNamesakesAlone) {
    const std::wstring run = places_.Registry[2].Base + L"\\Run";
    const std::wstring notActive = run + L"\\not active";
    enum class Act { Off, On, Edit, Delete, Add };
    struct Case {
        const wchar_t* what;
        bool windows10;
        BYTE approvedFirst;  // 0: no StartupApproved value
        bool onResting;      // the entry acted on lies in "not active"
        Act act;
        // Whether the value of the same name in the other key (Run or "not active") must be
        // exactly as it was after the act.
        bool namesakeStays;
    } cases[] = {
        {L"on before 10, over an active namesake", false, 0, true, Act::On, false},
        {L"off before 10, over a resting namesake", false, 0, false, Act::Off, false},
        {L"off on 10", true, 0, false, Act::Off, true},
        {L"on on 10", true, 3, false, Act::On, true},
        {L"on on 10, resting: moved back over an active namesake", true, 3, true, Act::On, false},
        {L"edit", false, 0, false, Act::Edit, true},
        {L"delete", true, 0, true, Act::Delete, true},
        {L"a new entry of a taken name", false, 0, false, Act::Add, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The active and resting values differ in text and in type (REG_SZ vs REG_EXPAND_SZ). A
        // swap, an overwrite or a lost type then shows up in the Raw comparison.
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, run, L"Tool", L"C:\\active\\tool.exe"));
        const std::vector<BYTE> resting = bytes_of_text(L"%ProgramFiles%\\resting\\tool.exe");
        ASSERT_TRUE(Reg_WriteValue(HKEY_CURRENT_USER, notActive, L"Tool", resting.data(),
                                   static_cast<DWORD>(resting.size()), REG_EXPAND_SZ));
        if (c.approvedFirst) {
            std::vector<BYTE> flag(12, 0);
            flag[0] = c.approvedFirst;
            ASSERT_TRUE(Reg_WriteBinary(HKEY_CURRENT_USER, places_.UserApprovedKey, L"Tool", flag));
        }
        // The three values that any act can touch. The test compares these before the act, after
        // it, and after the import.
        const auto state = [&] {
            return std::vector<Raw>{raw_value(run, L"Tool"), raw_value(notActive, L"Tool"),
                                    raw_value(places_.UserApprovedKey, L"Tool")};
        };
        const std::vector<Raw> before = state();

        // Each case builds its manager only after setting the generation and a fresh backup
        // folder.
        places_.Windows10 = c.windows10;
        places_.BackupFolder = dir_ / (L"Backups" + std::to_wstring(++index));  // one backup per case
        TAutoStartManager st(places_);
        st.Read(work_);
        AutoStartNode* node = nullptr;
        // Two nodes are named "Tool", one per key, so the node is chosen by Key. If several
        // matched, the last one would be kept.
        for (const auto& n : st.Nodes)
            if (n->Data.DisplayName == L"Tool" && n->Data.Key == (c.onResting ? notActive : run)) node = n.get();
        ASSERT_NE(node, nullptr);
        const std::wstring namesakeKey = c.onResting ? run : notActive;
        const Raw namesake = raw_value(namesakeKey, L"Tool");
        switch (c.act) {
        case Act::Off:
        case Act::On:
            // An Off act needs an entry that reads as on, and an On act one that reads as off,
            // whether resting or flagged with 3. The assertion checks that precondition before
            // flipping.
            ASSERT_EQ(node->Checked, c.act == Act::Off);
            node->Checked = c.act == Act::On;
            ASSERT_TRUE(st.Apply_CheckState(node));
            break;
        case Act::Edit: ASSERT_TRUE(st.Change_CommandLine(node, L"C:\\edited\\tool.exe")); break;
        // Delete_Selected returns how many entries it removed, so 1 is expected here.
        case Act::Delete: ASSERT_EQ(st.Delete_Selected({node}), 1); break;
        case Act::Add:
            // Add_Entry under a name already taken in Run must overwrite that Run value. It must
            // not touch the resting namesake.
            ASSERT_TRUE(st.Add_Entry(L"Tool", L"C:\\new\\tool.exe", false));
            EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, run, L"Tool"), L"C:\\new\\tool.exe");
            break;
        }
        if (c.namesakeStays) {
            EXPECT_EQ(raw_value(namesakeKey, L"Tool"), namesake);
        }
        // Proves the act changed something, so that the restore check below is not passed by doing
        // nothing.
        EXPECT_NE(state(), before) << "the change was made";

        ASSERT_FALSE(st.RegistryBackupFile().empty());
        ASSERT_EQ(reg_import(st.RegistryBackupFile()), 0);
        EXPECT_EQ(state(), before);

        // Clears all three values so that the next case starts from the values it writes itself.
        Reg_DeleteValue(HKEY_CURRENT_USER, run, L"Tool");
        Reg_DeleteValue(HKEY_CURRENT_USER, notActive, L"Tool");
        Reg_DeleteValue(HKEY_CURRENT_USER, places_.UserApprovedKey, L"Tool");
    }
}

// On Windows 10 an entry found in a "not active" key (switched off by an older system) comes
// back into its Run key when it is switched on, and stays on after a new reading; the
// machine's 32-bit entries take their switches from "Run32", as Windows does.
TEST_F(AutostartEngine, Windows10SwitchesReachRestingAnd32BitEntries) {
    // The cases cover machine native (place 0), user native (place 2) and machine 32-bit (place
    // 1), resting or active. Each names the approved key its switch must use and a key whose
    // same-named switch must be ignored.
    places_.Windows10 = true;
    struct Case {
        const wchar_t* what;
        size_t place;
        bool resting;
        const std::wstring* approvedKey;  // where the entry's switch lives
        const std::wstring* otherKey;     // a switch there belongs to another entry
    } cases[] = {
        {L"resting machine entry", 0, true, &places_.MachineApprovedKey, &places_.MachineApprovedKey32},
        {L"resting user entry", 2, true, &places_.UserApprovedKey, &places_.MachineApprovedKey},
        {L"32-bit machine entry", 1, false, &places_.MachineApprovedKey32, &places_.MachineApprovedKey},
        {L"resting 32-bit machine entry", 1, true, &places_.MachineApprovedKey32, &places_.MachineApprovedKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AutoStartRegistryPlace& place = places_.Registry[c.place];
        const std::wstring run = place.Base + L"\\Run";
        const std::wstring at = c.resting ? run + L"\\not active" : run;
        // A resting entry is written straight into "not active" with no Run value, as an older
        // system leaves it.
        ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, at, L"Tool", L"C:\\tool.exe"));
        std::vector<BYTE> off(12, 0);
        off[0] = 3;
        std::vector<BYTE> on = off;
        on[0] = 2;
        // The entry's own switch says off; one of the same name in the other key says on.
        ASSERT_TRUE(Reg_WriteBinary(HKEY_CURRENT_USER, *c.approvedKey, L"Tool", off));
        ASSERT_TRUE(Reg_WriteBinary(HKEY_CURRENT_USER, *c.otherKey, L"Tool", on));

        // Reads with the given manager and returns the entry by the place's source type, or
        // nullptr.
        const auto read = [&](TAutoStartManager& st) {
            st.Read(work_);
            return find(st, L"Tool", place.SourceType);
        };
        // What a new reading shows: nullopt when the entry is gone.
        const auto reread_checked = [&]() -> std::optional<bool> {
            TAutoStartManager again(places_);
            AutoStartNode* reread = read(again);
            return reread ? std::optional<bool>(reread->Checked) : std::nullopt;
        };
        TAutoStartManager st(places_);
        AutoStartNode* node = read(st);
        ASSERT_NE(node, nullptr);
        ASSERT_FALSE(node->Checked);
        // Switching on must put a resting entry back into Run, remove it from "not active", and
        // set its own flag to the "on" bytes. A fresh reading must then show it checked.
        node->Checked = true;
        ASSERT_TRUE(st.Apply_CheckState(node));
        EXPECT_EQ(node->Data.Key, run);
        EXPECT_EQ(Reg_ReadString(HKEY_CURRENT_USER, run, L"Tool"), L"C:\\tool.exe");
        EXPECT_FALSE(raw_value(run + L"\\not active", L"Tool").exists);
        EXPECT_EQ(raw_value(*c.approvedKey, L"Tool").data, on);
        EXPECT_EQ(reread_checked(), std::optional<bool>(true));
        // Off again flips the entry's own switch only.
        node->Checked = false;
        ASSERT_TRUE(st.Apply_CheckState(node));
        EXPECT_EQ(raw_value(*c.approvedKey, L"Tool").data, off);
        EXPECT_EQ(raw_value(*c.otherKey, L"Tool").data, on);
        EXPECT_EQ(reread_checked(), std::optional<bool>(false));
        // Cleanup, so that the next case's own flag and the other key start empty.
        Reg_DeleteValue(HKEY_CURRENT_USER, run, L"Tool");
        Reg_DeleteValue(HKEY_CURRENT_USER, *c.approvedKey, L"Tool");
        Reg_DeleteValue(HKEY_CURRENT_USER, *c.otherKey, L"Tool");
    }
    // The product's own keys.
    const AutoStartPlaces product = AutoStartPlaces::Default();
    // In the real places, the machine's 32-bit switches live in a key named like the native one
    // with "32" appended.
    EXPECT_EQ(product.MachineApprovedKey32, product.MachineApprovedKey + L"32");
    EXPECT_TRUE(Text_Upper(product.MachineApprovedKey).ends_with(L"\\EXPLORER\\STARTUPAPPROVED\\RUN"));
}

// The stored flag is 8 bytes and ends in 7s. Switching off must change only the first byte, to 3,
// and keep the length and the other bytes. Switching on must give back {2, 7, …} exactly.
TEST_F(AutostartEngine, Windows10SwitchKeepsTheFlagsLength) {
    places_.Windows10 = true;
    const std::wstring run = places_.Registry[0].Base + L"\\Run";
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, run, L"App", L"C:\\app.exe"));
    const std::vector<BYTE> flag = {2, 7, 7, 7, 7, 7, 7, 7};
    ASSERT_TRUE(Reg_WriteBinary(HKEY_CURRENT_USER, places_.MachineApprovedKey, L"App", flag));

    TAutoStartManager st(places_);
    st.Read(work_);
    AutoStartNode* node = find(st, L"App", AUTOSTART_MACHINE);
    ASSERT_NE(node, nullptr);
    node->Checked = false;
    ASSERT_TRUE(st.Apply_CheckState(node));
    std::vector<BYTE> off = flag;
    off[0] = 3;
    EXPECT_EQ(raw_value(places_.MachineApprovedKey, L"App").data, off);
    node->Checked = true;
    ASSERT_TRUE(st.Apply_CheckState(node));
    EXPECT_EQ(raw_value(places_.MachineApprovedKey, L"App").data, flag);
    // The entry never left its key.
    EXPECT_TRUE(raw_value(run, L"App").exists);
}

TEST_F(AutostartEngine, BeforeWindows10OffMovesIntoNotActiveAndOnMovesBack) {
    places_.Windows10 = false;
    struct Case {
        size_t place;
        const wchar_t* runKey;
    } cases[] = {{0, L"Run"}, {1, L"RunOnce"}, {2, L"RunServices"}, {3, L"RunServicesOnce"}};
    for (const Case& c : cases) {
        const std::wstring key = places_.Registry[c.place].Base + L"\\" + c.runKey;
        // A four-byte REG_BINARY value, so that the move's change of type can be seen.
        ASSERT_TRUE(Reg_WriteValue(HKEY_CURRENT_USER, key, L"Bin", "\x41\x00\x00\x00", 4, REG_BINARY));
        TAutoStartManager st(places_);
        st.Read(work_);
        AutoStartNode* node = find(st, L"Bin", places_.Registry[c.place].SourceType);
        ASSERT_NE(node, nullptr) << c.runKey;
        node->Checked = false;
        ASSERT_TRUE(st.Apply_CheckState(node)) << c.runKey;
        // A moved value is text, whatever it was before.
        EXPECT_EQ(raw_value(key + L"\\not active", L"Bin").type, static_cast<DWORD>(REG_SZ)) << c.runKey;
        EXPECT_FALSE(raw_value(key, L"Bin").exists);
        node->Checked = true;
        ASSERT_TRUE(st.Apply_CheckState(node)) << c.runKey;
        EXPECT_EQ(raw_value(key, L"Bin").type, static_cast<DWORD>(REG_SZ)) << c.runKey;
        EXPECT_FALSE(raw_value(key + L"\\not active", L"Bin").exists);
        // Removes the value that was moved back, so the next case's reading does not depend on
        // this one.
        ASSERT_TRUE(Reg_DeleteValue(HKEY_CURRENT_USER, key, L"Bin"));
    }
}

// A command of 32,767 characters (the longest the system runs) is read whole and keeps
// every byte through a switch off and on, an edit, and the backup's import.
TEST_F(AutostartEngine, AValueOf32767CharactersKeepsEveryCharacter) {
    places_.Windows10 = false;
    const std::wstring run = places_.Registry[2].Base + L"\\Run";
    // Pads a quoted path with the fill character up to exactly 32,767 characters. With the
    // terminating null, bytes_of_text then gives 32,768 × 2 = 65,536 bytes.
    const auto long_command = [](wchar_t fill) {
        std::wstring command = L"\"C:\\Tools\\long.exe\" ";
        command.append(32767 - command.size(), fill);
        return command;
    };
    const std::wstring command = long_command(L'a');
    ASSERT_EQ(command.size(), 32767u);
    const std::vector<BYTE> data = bytes_of_text(command);
    ASSERT_TRUE(Reg_WriteValue(HKEY_CURRENT_USER, run, L"Long", data.data(), static_cast<DWORD>(data.size()), REG_SZ));
    const Raw before = raw_value(run, L"Long");

    TAutoStartManager st(places_);
    st.Read(work_);
    AutoStartNode* node = find(st, L"Long", AUTOSTART_USER);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Data.CommandLine, command);
    // The program file comes from the quoted part alone, whatever the length of the arguments
    // after it.
    EXPECT_EQ(node->Data.FullPath, L"C:\\TOOLS\\LONG.EXE");
    EXPECT_FALSE(node->Data.FileExists);

    node->Checked = false;
    ASSERT_TRUE(st.Apply_CheckState(node));
    // Before Windows 10 the whole value moves, so the Raw in "not active" must equal the original
    // in type and bytes.
    EXPECT_EQ(raw_value(run + L"\\not active", L"Long"), before);
    node->Checked = true;
    ASSERT_TRUE(st.Apply_CheckState(node));
    EXPECT_EQ(raw_value(run, L"Long"), before);

    // The edit has the same length and differs only in the fill character, so any lost or cut byte
    // would show.
    const std::wstring edited = long_command(L'b');
    ASSERT_TRUE(st.Change_CommandLine(node, edited));
    EXPECT_EQ(raw_value(run, L"Long").data, bytes_of_text(edited));
    // After the off, on and edit, the import must give back the value as it was before the first
    // change.
    ASSERT_EQ(reg_import(st.RegistryBackupFile()), 0);
    EXPECT_EQ(raw_value(run, L"Long"), before);
}

// Off moves the shortcut out of its Startup folder into the matching "not active" folder, and the
// node's LinkFile follows it. A fresh reading shows it switched off, and On brings it back under
// its old name.
TEST_F(AutostartEngine, ShortcutsMoveIntoTheProgramsFolderAndBack) {
    struct Case {
        std::wstring startup, notActive;
        int32_t type;
    } cases[] = {
        {places_.CommonStartupFolder, places_.NotActiveCommonFolder, AUTOSTART_COMMON_STARTUP},
        {places_.UserStartupFolder, places_.NotActiveUserFolder, AUTOSTART_USER_STARTUP},
    };
    for (const Case& c : cases) {
        const std::wstring link = c.startup + L"\\Helper App.lnk";
        ASSERT_TRUE(make_shortcut(link, L"C:\\Tools\\helper.exe"));
        TAutoStartManager st(places_);
        st.Read(work_);
        AutoStartNode* node = find(st, L"Helper App", c.type);
        ASSERT_NE(node, nullptr);

        node->Checked = false;
        ASSERT_TRUE(st.Apply_CheckState(node));
        EXPECT_FALSE(File_Exists(link));
        EXPECT_EQ(node->Data.LinkFile, c.notActive + L"\\Helper App.lnk");
        EXPECT_TRUE(File_Exists(node->Data.LinkFile));
        {
            TAutoStartManager again(places_);
            again.Read(work_);
            AutoStartNode* resting = find(again, L"Helper App", c.type);
            ASSERT_NE(resting, nullptr);
            EXPECT_FALSE(resting->Checked);
        }

        node->Checked = true;
        ASSERT_TRUE(st.Apply_CheckState(node));
        EXPECT_EQ(node->Data.LinkFile, link);
        EXPECT_TRUE(File_Exists(link));
        // Removes the shortcut after its round trip, before the next case makes its own.
        ASSERT_TRUE(File_Delete(link));
    }
}

// A user's program switches the name of a shortcut in their "Startup" folder between the
// shortcut and a link to a folder elsewhere, about every millisecond, while the page takes
// the entry out of "Startup" or recycles it. Whatever the timing, nothing of the folder
// elsewhere leaves its place, and the shortcut itself still goes when its name names it.
TEST_F(AutostartEngine, AShortcutNameSwitchedWithALinkNeverMovesOrRecyclesWhatTheLinkLeadsTo) {
    // The node is built by hand with no reading, holding only a link path, a type and an unchecked
    // box. Even calls switch it off and count a move when the call succeeds and the path changed.
    // Odd calls delete it. Lost() is added after every call and once more after the switcher
    // stops, and the total must stay zero.
    const std::wstring outside = dir_ / L"outside";
    const zqtest::OutsideFolder elsewhere(outside);
    const std::wstring link = places_.UserStartupFolder + L"\\Helper App.lnk";
    TAutoStartManager st(places_);
    // Set so that Delete_Selected takes the recycling path the comment above describes.
    st.FLAG_RECYCLE_LINKFILES = true;
    size_t moved = 0, lost = 0;
    {
        zqtest::HostNameSwitcher switcher(link, outside);
        ASSERT_TRUE(switcher.Ready()) << "the host could not switch the name";
        for (int call = 0; call < 200; ++call) {
            AutoStartNode node;
            node.Data.LinkFile = link;
            node.Data.SourceType = AUTOSTART_USER_STARTUP;
            node.Checked = false;
            if (call % 2 == 0) {
                moved += st.Apply_CheckState(&node) && node.Data.LinkFile != link ? 1 : 0;
            } else {
                st.Delete_Selected({&node});
            }
            lost += elsewhere.Lost();
        }
        // The switcher must report more than zero from Stop, which the test asks for alongside the
        // zero-loss result.
        EXPECT_GT(switcher.Stop(), 0);
    }
    lost += elsewhere.Lost();
    EXPECT_EQ(lost, 0u);
    // At least one off call must have moved the shortcut while its name named it.
    EXPECT_GT(moved, 0u);
    // Passes the drive letter of the link's path.
    EXPECT_TRUE(zqtest::only_links_left_in_staging(link[0]));
    zqtest::take_links(places_.NotActiveUserFolder);
}

TEST_F(AutostartEngine, DeleteAndEditAfterABackupThatRestoresTheValues) {
    // Registry[0] is the native machine place, here with its RunOnce key.
    const std::wstring run = places_.Registry[0].Base + L"\\RunOnce";
    const std::vector<BYTE> data = bytes_of_text(L"\"C:\\Program Files\\A\\a.exe\" -x \"q\"");
    ASSERT_TRUE(Reg_WriteValue(HKEY_CURRENT_USER, run, L"Alpha", data.data(), static_cast<DWORD>(data.size()),
                               REG_EXPAND_SZ));
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, run, L"Beta", L"C:\\b.exe"));
    const Raw alpha = raw_value(run, L"Alpha");
    const Raw beta = raw_value(run, L"Beta");
    const std::wstring link = places_.UserStartupFolder + L"\\Gamma.lnk";
    ASSERT_TRUE(make_shortcut(link, L"C:\\Tools\\gamma.exe"));

    TAutoStartManager st(places_);
    st.Read(work_);
    AutoStartNode* nodeAlpha = find(st, L"Alpha", AUTOSTART_MACHINE);
    AutoStartNode* nodeBeta = find(st, L"Beta", AUTOSTART_MACHINE);
    AutoStartNode* nodeGamma = find(st, L"Gamma", AUTOSTART_USER_STARTUP);
    ASSERT_TRUE(nodeAlpha && nodeBeta && nodeGamma);

    // An edit must keep the value's REG_EXPAND_SZ type and store exactly the new text. The node's
    // CommandLine and upper-cased FullPath must follow it.
    ASSERT_TRUE(st.Change_CommandLine(nodeAlpha, L"C:\\new\\alpha.exe /y"));
    EXPECT_EQ(nodeAlpha->Data.CommandLine, L"C:\\new\\alpha.exe /y");
    EXPECT_EQ(nodeAlpha->Data.FullPath, L"C:\\NEW\\ALPHA.EXE");
    const Raw edited = raw_value(run, L"Alpha");
    EXPECT_EQ(edited.type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(edited.data, bytes_of_text(L"C:\\new\\alpha.exe /y"));

    // Editing a shortcut entry changes the target inside the .lnk. The target is read back and
    // compared without regard to case.
    ASSERT_TRUE(st.Change_CommandLine(nodeGamma, L"C:\\Tools\\gamma2.exe"));
    std::wstring target;
    ASSERT_TRUE(AutoStart_ReadShortcutTarget(link, target));
    EXPECT_EQ(Text_CompareOrdinalNoCase(target, L"C:\\Tools\\gamma2.exe"), 0);

    const size_t before = st.Nodes.size();
    // Three deletions in one call: the count, the node list shrinking by three, and the values and
    // shortcut being gone are all checked.
    EXPECT_EQ(st.Delete_Selected({nodeAlpha, nodeBeta, nodeGamma}), 3);
    EXPECT_EQ(st.Nodes.size(), before - 3);
    EXPECT_FALSE(raw_value(run, L"Alpha").exists);
    EXPECT_FALSE(raw_value(run, L"Beta").exists);
    EXPECT_FALSE(File_Exists(link));

    // The single backup file must bring back Alpha's original command (not the edited one) with
    // its type, and Beta.
    ASSERT_EQ(reg_import(st.RegistryBackupFile()), 0);
    EXPECT_EQ(raw_value(run, L"Alpha"), alpha);
    EXPECT_EQ(raw_value(run, L"Beta"), beta);
    // One backup for the whole visit, described as the autostart manager's.
    const std::wstring info = Backup_InfoFileName(st.RegistryBackupFile());
    // 32 characters are ample for the expected "ST" and "ST_CHANGED". An empty default leaves the
    // buffer empty if a key is missing.
    wchar_t module[32] = {}, action[32] = {};
    ::GetPrivateProfileStringW(L"Backup", L"Modul", L"", module, 32, info.c_str());
    ::GetPrivateProfileStringW(L"Backup", L"Action", L"", action, 32, info.c_str());
    EXPECT_STREQ(module, L"ST");
    EXPECT_STREQ(action, L"ST_CHANGED");
}

// A plain file named "blocked" stands where a folder of the backup path must be, so no backup
// folder can be made. Each operation must then refuse: false from the three that return bool, and
// 0 deletions. The value must stay exactly as it was and nothing may appear in "not active".
TEST_F(AutostartEngine, NoBackupNoChange) {
    places_.Windows10 = false;
    // A file where the backup folder should be: no backup can be made.
    ASSERT_TRUE(zqtest::write_file(dir_ / L"blocked", "x"));
    places_.BackupFolder = dir_ / L"blocked\\Backups";
    const std::wstring run = places_.Registry[2].Base + L"\\Run";
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, run, L"Kept", L"C:\\kept.exe"));
    const Raw kept = raw_value(run, L"Kept");

    TAutoStartManager st(places_);
    st.Read(work_);
    AutoStartNode* node = find(st, L"Kept", AUTOSTART_USER);
    ASSERT_NE(node, nullptr);
    node->Checked = false;
    EXPECT_FALSE(st.Apply_CheckState(node));
    EXPECT_FALSE(st.Change_CommandLine(node, L"C:\\other.exe"));
    EXPECT_FALSE(st.Add_Entry(L"Kept", L"C:\\other.exe", false));
    EXPECT_EQ(st.Delete_Selected({node}), 0);
    EXPECT_EQ(raw_value(run, L"Kept"), kept);
    EXPECT_FALSE(raw_value(run + L"\\not active", L"Kept").exists);
}

// The machine's Run keys as the product finds them, moved onto a scratch key of the machine:
// a change to an entry of the 32-bit keys is backed up under the name by which the native
// "reg import" of the backups page puts it back into the 32-bit view, and its 64-bit
// namesake stays as it was.
TEST(AutostartMachineViews, ABackupOf32BitEntryRestoresItInThe32BitView) {
    // Runs only on 64-bit Windows. The default machine places are rebased onto a scratch key under
    // HKEY_LOCAL_MACHINE. Each act on the 32-bit entry must change only the 32-bit view, and
    // importing its backup must restore both views.
    ASSERT_TRUE(App_System().Is64BitWindows);
    ScratchKey machine(HKEY_LOCAL_MACHINE);
    TempDir dir;
    // The scratch key's path without its leading "Software\\". It replaces the part of each
    // default base from "MICROSOFT\\WINDOWS\\CURRENTVERSION" on, so whatever comes before that
    // part is kept.
    const std::wstring below = machine.path().substr(std::wstring(L"Software\\").size());
    AutoStartPlaces places;
    for (AutoStartRegistryPlace place : AutoStartPlaces::Default().Registry) {
        if (place.SourceType != AUTOSTART_MACHINE) continue;
        const size_t at = Text_Upper(place.Base).find(L"MICROSOFT\\WINDOWS\\CURRENTVERSION");
        ASSERT_NE(at, std::wstring::npos) << place.Base.c_str();
        place.Base = place.Base.substr(0, at) + below;
        places.Registry.push_back(place);
    }
    // Exactly two default places are machine places: the native one and the 32-bit one.
    ASSERT_EQ(places.Registry.size(), 2u);
    places.Windows10 = false;

    const std::wstring run = machine.sub(L"Run");
    const std::wstring notActive = run + L"\\not active";
    // Reads "Tool" under HKEY_LOCAL_MACHINE through the given registry view.
    const auto raw = [](const std::wstring& key, RegView view) {
        Raw r;
        r.exists = Reg_ReadRaw(HKEY_LOCAL_MACHINE, key, L"Tool", r.type, r.data, view);
        return r;
    };
    const auto state = [&] {
        return std::vector<Raw>{raw(run, RegView::View32), raw(notActive, RegView::View32), raw(run, RegView::Default),
                                raw(notActive, RegView::Default)};
    };
    // The backups page restores with the native reg.exe.
    const auto native_import = [](const std::wstring& file) {
        // Turns off file-system redirection for this call. A 32-bit test process then reaches the
        // native reg.exe in the system folder, as the backups page does.
        ScopedFsRedirectionOff nativeSystemFolder;
        return reg_import(file);
    };

    enum class Act { Off, Edit, Delete };
    int index = 0;
    for (Act act : {Act::Off, Act::Edit, Act::Delete}) {
        SCOPED_TRACE(index);
        // Different commands in the two views tell them apart after each act and after the import.
        ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, run, L"Tool", L"C:\\x86\\tool32.exe", RegView::View32));
        ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, run, L"Tool", L"C:\\x64\\tool64.exe", RegView::Default));
        const std::vector<Raw> before = state();

        TAutoStartManager st(places);
        WorkContext work = WorkContext::Unattended();
        st.Read(work);
        AutoStartNode* node = nullptr;
        for (const auto& n : st.Nodes)
            if (n->Data.Is32Bit) node = n.get();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Data.CommandLine, L"C:\\x86\\tool32.exe");
        EXPECT_NE(Text_Upper(node->Data.Key).find(L"WOW6432NODE"), std::wstring::npos) << node->Data.Key.c_str();
        // A new backup folder and a cleared st.Backup after the reading, so that each act's backup
        // file holds only that act.
        st.Places.BackupFolder = dir / (L"Backups" + std::to_wstring(++index));
        st.Backup.reset();
        switch (act) {
        case Act::Off:
            node->Checked = false;
            ASSERT_TRUE(st.Apply_CheckState(node));
            break;
        case Act::Edit: ASSERT_TRUE(st.Change_CommandLine(node, L"C:\\x86\\edited.exe")); break;
        case Act::Delete: ASSERT_EQ(st.Delete_Selected({node}), 1); break;
        }
        // The 32-bit Run value must have changed while the 64-bit one stays exactly as before.
        EXPECT_NE(raw(run, RegView::View32), before[0]);
        EXPECT_EQ(raw(run, RegView::Default), before[2]);

        ASSERT_EQ(native_import(st.RegistryBackupFile()), 0);
        EXPECT_EQ(state(), before);
        // Deletes the Run key in both views, so the next act starts from freshly written values.
        Reg_DeleteKey(HKEY_LOCAL_MACHINE, run, RegView::View32);
        Reg_DeleteKey(HKEY_LOCAL_MACHINE, run, RegView::Default);
    }
}

TEST(AutostartRows, UnneededAndSortOrder) {
    // Builds a bare node with just the fields that the unneeded test and the sorting read.
    const auto node = [](const wchar_t* name, const wchar_t* desc, float rating, int votes, bool checked) {
        auto n = std::make_unique<AutoStartNode>();
        n->Data.DisplayName = name;
        n->Data.FileDesc = desc;
        n->Data.Community_Rating = rating;
        n->Data.Community_Votes = votes;
        n->Checked = checked;
        return n;
    };
    struct Case {
        float rating;
        int votes;
        bool checked, own, exception, unneeded;
    } cases[] = {
        {1.6f, 3, true, false, false, true},  {1.6f, 2, true, false, false, false},
        {1.7f, 9, true, false, false, false}, {1.0f, 9, false, false, false, false},
        {1.0f, 9, true, true, false, false},  {1.0f, 9, true, false, true, false},
    };
    for (const Case& c : cases) {
        auto n = node(L"x", L"", c.rating, c.votes, c.checked);
        n->Data.isOwnEntry = c.own;
        n->Data.isException = c.exception;
        EXPECT_EQ(TAutoStartManager::is_Unneeded(*n), c.unneeded) << c.rating << " " << c.votes;
    }

    // Empty places are enough, since only nodes pushed by hand are sorted.
    TAutoStartManager st(AutoStartPlaces{});
    st.Nodes.push_back(node(L"beta", L"Zeta", 3.0f, 5, true));
    st.Nodes.push_back(node(L"Alpha", L"eta", 3.0f, 9, true));
    st.Nodes.push_back(node(L"gamma", L"Eta", 1.0f, 50, true));
    const auto names = [&] {
        std::wstring s;
        for (const auto& n : st.Nodes) s += n->Data.DisplayName + L",";
        return s;
    };
    // The default order is by display name without regard to case, so "Alpha" comes before "beta".
    st.Sort();
    EXPECT_EQ(names(), L"Alpha,beta,gamma,");
    // As the results show, clicking the column already sorted on (0, the name) reverses the order.
    // Column 2 sorts by rating ascending, and column 1 by description.
    st.HeaderClick(0);
    EXPECT_EQ(names(), L"gamma,beta,Alpha,");
    st.HeaderClick(2);
    EXPECT_EQ(names(), L"gamma,beta,Alpha,");  // equal ratings: more votes sort greater
    st.HeaderClick(1);
    EXPECT_EQ(names(), L"gamma,Alpha,beta,");  // descriptions without regard to case; equal ones keep their order
}

} // namespace
