// The logger's command line and the starts that end at once, before any window.
#include "LoggerMain.h"

#include "controls/controls_test_support.h"
#include "support/running_process.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using Kind = TLoggerCommandLine::Kind;

// One expected parse: the arguments and the kind, setup path, process id, elapsed milliseconds and
// no-wait flag the parser must give for them; fields a kind does not carry are expected as zero,
// empty or false.
struct LineCase {
    std::vector<std::wstring> arguments;
    Kind kind;
    std::wstring setupPath;
    uint32_t pid;
    uint32_t elapsedMs;
    bool noWait;
};

} // namespace

TEST(LoggerCommandLine, EveryFormAndItsNumbers) {
    // A bare file name gives Nothing while a full path gives Setup, option words match in any
    // case, a reboot needs both numbers, and an unknown word after them leaves NoWait false.
    const LineCase cases[] = {
        {{}, Kind::None, L"", 0, 0, false},
        {{L"C:\\Downloads\\setup.exe"}, Kind::Setup, L"C:\\Downloads\\setup.exe", 0, 0, false},
        {{L"setup.exe"}, Kind::Nothing, L"", 0, 0, false},
        {{L"-pid", L"1234", L"C:\\Downloads\\setup.exe"}, Kind::Pid, L"C:\\Downloads\\setup.exe", 1234, 0, false},
        {{L"-PID", L"1234"}, Kind::Pid, L"", 1234, 0, false},
        {{L"-PID"}, Kind::Nothing, L"", 0, 0, false},
        // Ids are plain decimals: no sign, blank, hex, letters or overflow.
        {{L"-PID", L"+12"}, Kind::Nothing, L"", 0, 0, false},
        {{L"-PID", L" 12"}, Kind::Nothing, L"", 0, 0, false},
        {{L"-PID", L"0x10"}, Kind::Nothing, L"", 0, 0, false},
        {{L"-PID", L"12abc"}, Kind::Nothing, L"", 0, 0, false},
        {{L"-PID", L"4294967296"}, Kind::Nothing, L"", 0, 0, false},
        {{L"-PID", L"0"}, Kind::Nothing, L"", 0, 0, false},
        {{L"-REBOOT", L"1234", L"60000"}, Kind::Reboot, L"", 1234, 60000, false},
        {{L"-reboot", L"1234", L"60000", L"-nowait"}, Kind::Reboot, L"", 1234, 60000, true},
        {{L"-REBOOT", L"1234", L"60000", L"-LATER"}, Kind::Reboot, L"", 1234, 60000, false},
        {{L"-REBOOT", L"1234"}, Kind::Nothing, L"", 0, 0, false},
        {{L"-REBOOT", L"1234", L"-5"}, Kind::Nothing, L"", 0, 0, false},
        {{L"-save"}, Kind::Save, L"", 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto line = Logger_ParseCommandLine(c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : testing::PrintToString(c.arguments);
        EXPECT_EQ(line.kind, c.kind) << label;
        // Once the kind is wrong the field checks say nothing more, so they are skipped to keep
        // one failure per case.
        if (line.kind != c.kind) continue;
        EXPECT_EQ(line.SetupPath, c.setupPath) << label;
        // Pid is compared only for the two kinds that carry one; SetupPath, ElapsedMs and NoWait
        // are compared for every case.
        if (c.kind == Kind::Pid || c.kind == Kind::Reboot) {
            EXPECT_EQ(line.Pid, c.pid) << label;
        }
        EXPECT_EQ(line.ElapsedMs, c.elapsedMs) << label;
        EXPECT_EQ(line.NoWait, c.noWait) << label;
    }
}

TEST(LoggerCommandLine, TheRebootValueRestartsTheEvaluation) {
    // The path is quoted because it holds a space, and what follows it is the reboot form that the
    // first test parses back with id 1234 and 61500 ms.
    const std::wstring value = Logger_RunOnceCommand(L"C:\\Program Files\\Quorvane\\ZQ7Log.exe", 1234, 61500);
    EXPECT_EQ(value, L"\"C:\\Program Files\\Quorvane\\ZQ7Log.exe\" -REBOOT 1234 61500");
}

// Without an argument, or with nothing to record, the program ends at once and shows nothing.
TEST(LoggerProgram, EndsAtOnceWithNothingToRecord) {
    const std::wstring program = zqtest::OutDir() + L"\\ZQ7Log.exe";
    // Each argument text begins with a space because it is appended after the quoted program path;
    // "x12" fails the plain-decimal rule for ids.
    for (const std::wstring& arguments : {std::wstring(), std::wstring(L" setup.exe"), std::wstring(L" -PID x12")}) {
        zqtest::Running logger(L"\"" + program + L"\"" + arguments);
        ASSERT_TRUE(logger);
        EXPECT_TRUE(logger.Ended(10000)) << testing::PrintToString(arguments);
        EXPECT_EQ(logger.ExitCode(), 0);
    }
}
