// The registry-undo file of a recorded process, on scratch keys named as the kernel names
// them and undo files in temp folders; "reg import" of the file must bring the old state back.
#include "undo_reg.h"
#include "nogui_RawLogEvaluation.h"

#include "Backup_Registry.h"
#include "vurn_REG.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "win_handles.h"

#include "support/ifs_simulator_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::wstring HEADER = L"\xFEFF" L"Windows Registry Editor Version 5.00\r\n\r\n";

std::wstring ReadUtf16(const std::wstring& path) { return zqtest::ReadUtf16WithoutSequenceLines(path); }

std::vector<BYTE> Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(p, p + size);
}

std::vector<BYTE> Text(const std::wstring& text) { return Bytes(text.c_str(), (text.size() + 1) * 2); }

class UndoReg : public ::testing::Test {
protected:
    // The scratch key as the driver reports it, and as the undo file's key line names it.
    std::wstring KernelKey() const { return L"\\REGISTRY\\USER\\" + sid_ + L"\\" + key_.path(); }
    std::wstring KeyLine() const { return L"[HKEY_USERS\\" + sid_ + L"\\" + key_.path() + L"]\r\n"; }
    std::wstring Undo() const { return dir_ / L"undo.reg"; }
    std::wstring Journal() const { return Undo() + L".journal"; }
    // The undo file as the end of the process's recording leaves it, without sequence lines.
    std::wstring Ended() const {
        EXPECT_TRUE(UndoReg_EndRecording(Undo()));
        return ReadUtf16(Undo());
    }
    void Set(const std::wstring& name, DWORD type, const std::vector<BYTE>& data) {
        ASSERT_TRUE(Reg_WriteValue(HKEY_CURRENT_USER, key_.path(), name, data.data(), static_cast<DWORD>(data.size()),
                                   type));
    }

    std::wstring sid_ = zqtest::ProcessUserSid();
    zqtest::ScratchKey key_;
    zqtest::TempDir dir_;
};

} // namespace

TEST(UndoRegKeys, KernelNamesGiveTheirRoot) {
    struct Case {
        std::wstring kernel;
        bool ok;
        HKEY root;
        std::wstring path;
    } cases[] = {
        {L"\\REGISTRY\\MACHINE\\SOFTWARE\\App", true, HKEY_LOCAL_MACHINE, L"SOFTWARE\\App"},
        {L"\\Registry\\Machine\\Software\\App\\", true, HKEY_LOCAL_MACHINE, L"Software\\App"},
        {L"\\REGISTRY\\USER\\S-1-5-21-0-0-0-1000\\Software", true, HKEY_USERS, L"S-1-5-21-0-0-0-1000\\Software"},
        {L"\\REGISTRY\\CLASSES\\.txt", true, HKEY_CLASSES_ROOT, L".txt"},
        {L"\\REGISTRY\\MACHINE\\", false, nullptr, L""},
        {L"\\REGISTRY\\MACHINEX\\A", false, nullptr, L""},
        {L"SOFTWARE\\App", false, nullptr, L""},  // relative, as a caller may give a new key
        {L"\\REGISTRY\\CURRENTCONFIG\\A", false, nullptr, L""},
    };
    for (const auto& c : cases) {
        HKEY root = nullptr;
        std::wstring path;
        EXPECT_EQ(Undo_KernelKeyToRoot(c.kernel, root, path), c.ok) << c.kernel;
        if (!c.ok) continue;
        EXPECT_EQ(root, c.root) << c.kernel;
        EXPECT_EQ(path, c.path) << c.kernel;
    }
}

TEST(UndoRegKeys, KeysThatAreNeverUndone) {
    struct Case {
        std::wstring kernel;
        bool unrecorded;
    } cases[] = {
        {L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Control\\Session Manager", true},
        {L"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control", true},
        {L"\\REGISTRY\\USER\\S-1\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", true},
        {L"\\REGISTRY\\USER\\S-1\\Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache", true},
        {L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Services\\App", false},
        {L"\\REGISTRY\\MACHINE\\SOFTWARE\\App\\Control\\X", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Undo_IsUnrecordedValueKey(c.kernel), c.unrecorded) << c.kernel;
}

// Every type in the form "reg import" reads back exactly; names and texts escaped.
TEST_F(UndoReg, ValueLinesInFullRegSyntax) {
    const uint64_t qword = 0x0102030405060708ull;
    const DWORD dword = 0xA1B2C3D4;
    const BYTE binary[] = {0x00, 0x7F, 0xFF};
    struct Case {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
        std::wstring line;
    } cases[] = {
        {L"Path\\Quoted", REG_SZ, Text(L"C:\\Program Files\\\"App\""),
         L"\"Path\\\\Quoted\"=\"C:\\\\Program Files\\\\\\\"App\\\"\""},
        {L"", REG_SZ, Text(L"default"), L"@=\"default\""},
        {L"Expand", REG_EXPAND_SZ, Text(L"%A%"), L"\"Expand\"=hex(2):25,00,41,00,25,00,00,00"},
        {L"Multi", REG_MULTI_SZ, Bytes(L"a\0b\0", 10), L"\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00"},
        {L"Qword", REG_QWORD, Bytes(&qword, 8), L"\"Qword\"=hex(b):08,07,06,05,04,03,02,01"},
        {L"Dword", REG_DWORD, Bytes(&dword, 4), L"\"Dword\"=dword:A1B2C3D4"},
        {L"Binary", REG_BINARY, Bytes(binary, 3), L"\"Binary\"=hex:00,7F,FF"},
        {L"Empty", REG_BINARY, {}, L"\"Empty\"=hex:"},
        {L"None", REG_NONE, Bytes(binary, 1), L"\"None\"=hex(0):00"},
        {L"Odd", 0x20, Bytes(binary, 2), L"\"Odd\"=hex(20):00,7F"},
        {L"Lines", REG_SZ, Text(L"a\r\nb"), L"\"Lines\"=hex(1):61,00,0D,00,0A,00,62,00,00,00"},
    };
    for (const auto& c : cases) {
        ::DeleteFileW(Undo().c_str());
        Set(c.name, c.type, c.data);
        ASSERT_TRUE(SaveValueState(Undo(), KernelKey(), c.name)) << c.name;
        EXPECT_EQ(Ended(), HEADER + KeyLine() + c.line + L"\r\n\r\n") << c.name;
    }
}

TEST_F(UndoReg, MissingValuesAreDeletedOrEmptiedAgain) {
    ASSERT_TRUE(SaveValueState(Undo(), KernelKey(), L"New\\Name"));
    ASSERT_TRUE(SaveValueState(Undo(), KernelKey(), L""));
    EXPECT_EQ(Ended(),
              HEADER + KeyLine() + L"@=\"\"\r\n\r\n" + KeyLine() + L"\"New\\\\Name\"=-\r\n\r\n");
}

TEST_F(UndoReg, LaterChangesComeFirstSoThatImportRestoresTheFirstState) {
    Set(L"Version", REG_SZ, Text(L"1.0"));
    ASSERT_TRUE(SaveValueState(Undo(), KernelKey(), L"Version"));
    Set(L"Version", REG_SZ, Text(L"2.0"));
    ASSERT_TRUE(SaveValueState(Undo(), KernelKey(), L"Version"));
    EXPECT_EQ(Ended(), HEADER + KeyLine() + L"\"Version\"=\"2.0\"\r\n\r\n" + KeyLine() +
                                     L"\"Version\"=\"1.0\"\r\n\r\n");
}

// Every block carries the logger's sequence number directly before its key line, so that
// blocks of several processes can be joined newest first; the later block has the higher one.
TEST_F(UndoReg, BlocksCarryRisingSequenceNumbers) {
    Set(L"Version", REG_SZ, Text(L"1.0"));
    ASSERT_TRUE(SaveValueState(Undo(), KernelKey(), L"Version"));
    ASSERT_TRUE(SaveKeyCreation(Undo(), KernelKey() + L"\\Fresh"));
    ASSERT_TRUE(UndoReg_EndRecording(Undo()));
    std::vector<BYTE> bytes;
    ASSERT_TRUE(File_ReadAllBytes(Undo(), bytes));
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    const std::vector<UndoBlock> blocks = UndoReg_ParseBlocks(text);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(blocks[0].HasSequence && blocks[1].HasSequence);
    EXPECT_GT(blocks[0].Sequence, blocks[1].Sequence);
    EXPECT_EQ(blocks[0].KeyLine.substr(0, 2), L"[-");
}

TEST_F(UndoReg, NamesNoLineCanHoldAreNotWritten) {
    EXPECT_FALSE(SaveValueState(Undo(), KernelKey(), L"two\nlines"));
    EXPECT_FALSE(SaveValueState(Undo(), L"Software\\Relative", L"x"));
    EXPECT_FALSE(SaveValueState(L"", KernelKey(), L"x"));
    EXPECT_FALSE(File_Exists(Undo()));
    EXPECT_FALSE(File_Exists(Journal()));
}

// "reg import" of the undo file brings back every type exactly and removes what was new.
TEST_F(UndoReg, ImportRestoresTheStateBeforeTheChanges) {
    const uint64_t qword = 0x1122334455667788ull;
    struct Value {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    } before[] = {
        {L"Text \"quoted\" \\", REG_SZ, Text(L"C:\\App \"1\"")},
        {L"Expand", REG_EXPAND_SZ, Text(L"%SystemRoot%\\app")},
        {L"Multi", REG_MULTI_SZ, Bytes(L"one\0two\0", 18)},
        {L"Qword", REG_QWORD, Bytes(&qword, 8)},
        {L"Lines", REG_SZ, Text(L"first\r\nsecond")},
    };
    for (const auto& v : before) Set(v.name, v.type, v.data);
    for (const auto& v : before) ASSERT_TRUE(SaveValueState(Undo(), KernelKey(), v.name));
    ASSERT_TRUE(SaveValueState(Undo(), KernelKey(), L"Created"));
    for (const auto& v : before) Set(v.name, REG_DWORD, Bytes("\1\0\0\0", 4));
    Set(L"Created", REG_SZ, Text(L"by the setup"));
    ASSERT_TRUE(UndoReg_EndRecording(Undo()));

    const std::wstring command = L"\"" + App_System().SystemFolder + L"\\reg.exe\" import \"" + Undo() + L"\"";
    ASSERT_EQ(Proc_RunAndWait(command, dir_.path(), SW_HIDE, 60000), 0);
    for (const auto& v : before) {
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_TRUE(Reg_ReadRaw(HKEY_CURRENT_USER, key_.path(), v.name, type, data)) << v.name;
        EXPECT_EQ(type, v.type) << v.name;
        EXPECT_EQ(data, v.data) << v.name;
    }
    EXPECT_FALSE(Reg_ValueExists(HKEY_CURRENT_USER, key_.path(), L"Created"));
}

TEST_F(UndoReg, NewKeysAreDeletedAgainUnlessTheyExistOrAreNeverUndone) {
    ASSERT_TRUE(Reg_WriteString(HKEY_CURRENT_USER, key_.sub(L"Existing"), L"x", L"1"));
    EXPECT_FALSE(SaveKeyCreation(Undo(), KernelKey() + L"\\Existing"));
    EXPECT_FALSE(SaveKeyCreation(Undo(), L"\\REGISTRY\\MACHINE\\SYSTEM\\ControlSet001\\Control\\ZqTestNew"));
    EXPECT_FALSE(SaveKeyCreation(
        Undo(), L"\\REGISTRY\\USER\\" + sid_ + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\New"));
    EXPECT_FALSE(SaveKeyCreation(Undo(), L"Software\\Relative\\New"));
    EXPECT_FALSE(File_Exists(Undo()));
    EXPECT_FALSE(File_Exists(Journal()));

    ASSERT_TRUE(SaveKeyCreation(Undo(), KernelKey() + L"\\New\\Deeper"));
    EXPECT_EQ(Ended(), HEADER + L"[-HKEY_USERS\\" + sid_ + L"\\" + key_.path() + L"\\New\\Deeper]\r\n\r\n");
}

// The file is rewritten beside itself and replaced: a read-only file takes the new blocks, and
// a file that cannot be replaced keeps every earlier block, while the new ones wait in the
// journal until it can.
TEST_F(UndoReg, TheFileIsReplacedWholeNeverDeletedFirst) {
    Set(L"A", REG_SZ, Text(L"1"));
    ASSERT_TRUE(SaveValueState(Undo(), KernelKey(), L"A"));
    const std::wstring first = Ended();
    ASSERT_TRUE(::SetFileAttributesW(Undo().c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SaveValueState(Undo(), KernelKey(), L"B"));
    EXPECT_EQ(Ended(), HEADER + KeyLine() + L"\"B\"=-\r\n\r\n" + first.substr(HEADER.size()));
    const std::wstring second = ReadUtf16(Undo());

    {
        // Another program holds the file without letting it be replaced or deleted.
        zq::unique_file held(::CreateFileW(Undo().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_TRUE(SaveValueState(Undo(), KernelKey(), L"C")) << "the journal takes it";
        EXPECT_FALSE(UndoReg_EndRecording(Undo()));
        EXPECT_EQ(ReadUtf16(Undo()), second);
        EXPECT_TRUE(File_Exists(Journal()));
    }
    EXPECT_EQ(Ended(), HEADER + KeyLine() + L"\"C\"=-\r\n\r\n" + second.substr(HEADER.size()));
    std::vector<std::wstring> files;
    Folder_FindFiles(dir_.path(), L"*", files);
    EXPECT_EQ(files.size(), 1u) << "no temporary file or journal is left behind";
}

namespace {

std::wstring Utf16Of(const std::vector<BYTE>& bytes) {
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
}

std::vector<BYTE> FileBytes(const std::wstring& file) {
    std::vector<BYTE> bytes;
    File_ReadAllBytes(file, bytes);
    return bytes;
}

// The sequence lines of an undo text, with their line ends, in file order.
std::vector<std::wstring> SequenceLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    const std::wstring prefix = UNDO_SEQUENCE_PREFIX;
    for (size_t at = text.find(prefix); at != std::wstring::npos; at = text.find(prefix, at + 1))
        lines.push_back(text.substr(at, text.find(L"\r\n", at) + 2 - at));
    return lines;
}

} // namespace

// The blocks saved into the journal come out of the end of the recording as the writer that
// put each block in front of the file when it was saved made it, byte for byte: every type,
// key creations, a value saved twice, over a file that earlier blocks began, in two rounds.
TEST_F(UndoReg, TheFoldGivesTheBytesOfTheWriterThatPutEachBlockInFront) {
    const uint64_t qword = 0x0102030405060708ull;
    const DWORD dword = 0xA1B2C3D4;
    const BYTE binary[] = {0x00, 0x7F, 0xFF};
    struct Value {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    } values[] = {
        {L"Path\\Quoted", REG_SZ, Text(L"C:\\Program Files\\\"App\"")},
        {L"", REG_SZ, Text(L"default")},
        {L"Expand", REG_EXPAND_SZ, Text(L"%A%")},
        {L"Multi", REG_MULTI_SZ, Bytes(L"a\0b\0", 10)},
        {L"Qword", REG_QWORD, Bytes(&qword, 8)},
        {L"Dword", REG_DWORD, Bytes(&dword, 4)},
        {L"Binary", REG_BINARY, Bytes(binary, 3)},
        {L"Empty", REG_BINARY, {}},
        {L"None", REG_NONE, Bytes(binary, 1)},
        {L"Odd", 0x20, Bytes(binary, 2)},
        {L"Lines", REG_SZ, Text(L"a\r\nb")},
        {L"Unicode \x65E5\x672C", REG_SZ, Text(L"\x30C7\x30FC\x30BF")},
    };
    for (const auto& v : values) Set(v.name, v.type, v.data);
    // Saves in order: a value name, or a new key when it begins with "+".
    const std::vector<std::vector<std::wstring>> rounds = {
        {L"Path\\Quoted", L"", L"Expand", L"+New", L"Multi", L"Qword", L"Missing"},
        {L"Dword", L"Binary", L"Empty", L"None", L"Odd", L"Lines", L"+New\\Deeper", L"Unicode \x65E5\x672C", L"Dword"},
    };
    const std::wstring earlierText = L"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\S\\Old]\r\n\"x\"=-\r\n\r\n";
    const std::wstring oldWriter = dir_ / L"old.reg";
    for (const auto& file : {Undo(), oldWriter})
        ASSERT_TRUE(zqtest::write_file(file, std::string(reinterpret_cast<const char*>(earlierText.data()),
                                                         earlierText.size() * 2)));

    for (const auto& round : rounds) {
        for (const auto& save : round) {
            if (!save.empty() && save.front() == L'+') {
                ASSERT_TRUE(SaveKeyCreation(Undo(), KernelKey() + L"\\" + save.substr(1))) << save;
            } else {
                ASSERT_TRUE(SaveValueState(Undo(), KernelKey(), save)) << save;
            }
        }
        ASSERT_TRUE(UndoReg_EndRecording(Undo()));
        EXPECT_FALSE(File_Exists(Journal()));
        // The writer that put each block in front of the file, given the same numbers.
        std::vector<std::wstring> numbers = SequenceLines(Utf16Of(FileBytes(Undo())));
        ASSERT_GE(numbers.size(), round.size());
        for (size_t i = 0; i < round.size(); ++i) {
            const std::wstring& line = numbers[round.size() - 1 - i];
            const std::wstring& save = round[i];
            if (!save.empty() && save.front() == L'+') {
                ASSERT_TRUE(Backup_AppendRegText(line + L"[-HKEY_USERS\\" + sid_ + L"\\" + key_.path() + L"\\" +
                                                     save.substr(1) + L"]\r\n\r\n",
                                                 oldWriter));
            } else {
                ASSERT_TRUE(Backup_SaveRegistryValue(HKEY_USERS, sid_ + L"\\" + key_.path(), save, oldWriter,
                                                     RegView::Default, line));
            }
        }
        EXPECT_EQ(FileBytes(Undo()), FileBytes(oldWriter)) << Utf16Of(FileBytes(Undo()));
    }
    EXPECT_EQ(SequenceLines(Utf16Of(FileBytes(Undo()))).size(), rounds[0].size() + rounds[1].size());
}

// A save is one append to the journal: the file is not touched until the recording ends.
TEST_F(UndoReg, ASaveAppendsToTheJournalAndLeavesTheFileAlone) {
    Set(L"A", REG_SZ, Text(L"1"));
    ASSERT_TRUE(SaveValueState(Undo(), KernelKey(), L"A"));
    ASSERT_TRUE(UndoReg_EndRecording(Undo()));
    const std::vector<BYTE> before = FileBytes(Undo());
    ASSERT_FALSE(before.empty());
    uint64_t journal = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(SaveValueState(Undo(), KernelKey(), L"N" + std::to_wstring(i)));
        EXPECT_EQ(FileBytes(Undo()), before) << i;
        const uint64_t grown = FileBytes(Journal()).size();
        EXPECT_GT(grown, journal) << i;
        journal = grown;
    }
    const std::wstring ended = Ended();
    EXPECT_EQ(ended.find(L"\"N19\"=-"), HEADER.size() + KeyLine().size()) << "the last saved comes first";
    EXPECT_LT(ended.find(L"\"N0\"=-"), ended.find(L"\"A\"=\"1\""));
    EXPECT_FALSE(File_Exists(Journal()));
}

// Threads saving into one undo file at once lose no block, and the file's blocks stand in
// the order of their numbers, newest first.
TEST_F(UndoReg, ThreadsSavingIntoOneFileLoseNoBlock) {
    constexpr int kThreads = 4, kEach = 40;
    std::atomic<int> failed{0};
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i)
                    if (!SaveValueState(Undo(), KernelKey(), L"T" + std::to_wstring(t) + L"_" + std::to_wstring(i)))
                        ++failed;
            });
        for (auto& thread : threads) thread.join();
    }
    EXPECT_EQ(failed.load(), 0);
    ASSERT_TRUE(UndoReg_EndRecording(Undo()));
    const std::wstring text = Utf16Of(FileBytes(Undo()));
    size_t bad = 0;
    const std::vector<UndoBlock> blocks = UndoReg_ParseBlocks(text, &bad);
    EXPECT_EQ(bad, 0u);
    ASSERT_EQ(blocks.size(), static_cast<size_t>(kThreads * kEach));
    std::set<std::wstring> names;
    for (size_t i = 0; i < blocks.size(); ++i) {
        names.emplace(blocks[i].FirstLine());
        ASSERT_TRUE(blocks[i].HasSequence);
        if (i) {
            EXPECT_GT(blocks[i - 1].Sequence, blocks[i].Sequence) << i;
        }
    }
    EXPECT_EQ(names.size(), blocks.size());
}
