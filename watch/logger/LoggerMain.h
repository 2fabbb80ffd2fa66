// ZQ7Log's start: its command line, the single-instance rule with the hand-over of the
// setup to a running logger, the checks every watching program makes, then the message
// loop of the never-shown logger form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr wchar_t LOGGER_TITLE[] = L"ZQ7 Logger";

struct TLoggerCommandLine {
    enum class Kind {
        None,     // no argument: the program ends at once
        Setup,    // a path holding "\": the setup to start and record
        Pid,      // "-PID" id [path]: an already started setup process
        Reboot,   // "-REBOOT" id ms ["-NOWAIT"]: evaluate a recording cut by a reboot
        Save,     // "-SAVE"
        Nothing,  // anything else, or a switch with a bad number: nothing to record
    };
    Kind kind = Kind::None;
    std::wstring First;      // the first argument as given (handed to a running logger)
    std::wstring SetupPath;  // Setup, and Pid's optional path
    uint32_t Pid = 0;        // Pid and Reboot
    uint32_t ElapsedMs = 0;  // Reboot: how long the recording ran before the reboot
    bool NoWait = false;     // Reboot: no pauses
};

// The arguments without the program name. Ids and milliseconds are plain decimals (digits
// only, within 32 bits); anything else makes the start one with nothing to record.
TLoggerCommandLine Logger_ParseCommandLine(const std::vector<std::wstring>& arguments);
// Digits only, at least one, within 32 bits.
bool Logger_ParseDecimal(const std::wstring& text, uint32_t& value);

// The RunOnce value that lets the logger evaluate a recording after a reboot.
inline constexpr wchar_t LOGGER_RUNONCE_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr wchar_t LOGGER_RUNONCE_VALUE[] = L"Quorvane Tidewell Reboot";
// "\"<program>\" -REBOOT <root id> <ms>".
std::wstring Logger_RunOnceCommand(const std::wstring& programPath, uint32_t rootPid, uint32_t elapsedMs);

// The result is the exit code.
int Logger_Main(const std::vector<std::wstring>& arguments);
