// The fixture setups of the tests (tests/fixtures/setups): a real NSIS setup, a Windows
// Installer package and an Inno-style setup, built from our own sources. Tests install
// them into the prefix, read their Uninstall entries, run their uninstallers silently and
// check what the uninstallers leave behind. Everything here lives in the 64-bit views.
#pragma once

#include "test_support.h"
#include "win_handles.h"

#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zqtest::setups {

enum class Kind { Nsis, Msi, Inno };

inline constexpr wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr wchar_t kMsiProductCode[] = L"{953BE00C-4BC2-429E-B273-27109D3885D5}";

struct Fixture {
    Kind kind;
    const wchar_t* name;           // DisplayName starts with it
    const wchar_t* setupFile;      // in the "setups" folder beside the test programs
    const wchar_t* uninstallKey;   // its key below kUninstallRoot
    const wchar_t* folderName;     // its folder in the 64-bit program folder
    const wchar_t* appKey;         // HKLM key of the program's own values
    const wchar_t* silentSwitches; // what makes the UninstallString run without a window
    std::vector<std::wstring> removedFiles;   // relative to the program folder
    std::vector<std::wstring> leftoverFiles;  // what the uninstaller leaves behind
    std::vector<std::wstring> removedValues;  // below appKey
    std::vector<std::wstring> leftoverValues;
};

inline const Fixture& Get(Kind kind) {
    static const Fixture fixtures[] = {
        {Kind::Nsis, L"ZQ Fixture NSIS", L"zq_fixture_nsis.exe", L"ZQFixtureNSIS", L"ZQ Fixture NSIS",
         L"SOFTWARE\\ZQFixture\\NSIS", L" /S", {L"program.txt", L"readme.txt", L"uninst.exe"},
         {L"install.log", L"data\\settings.ini"}, {L"InstallPath", L"Version"}, {L"Leftover"}},
        {Kind::Msi, L"ZQ Fixture MSI", L"zq_fixture_msi.msi", kMsiProductCode, L"ZQ Fixture MSI",
         L"SOFTWARE\\ZQFixture\\MSI", L" /qn", {L"program.txt", L"readme.txt"},
         {L"user data.txt"}, {L"Version"}, {}},
        {Kind::Inno, L"ZQ Fixture Inno", L"zq_fixture_inno_setup.exe", L"ZQ Fixture Inno_is1", L"ZQ Fixture Inno",
         L"SOFTWARE\\ZQFixture\\Inno", L" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART",
         {L"program.txt", L"readme.txt", L"unins000.exe", L"unins000.dat"},
         {L"program.log", L"data\\user.cfg"}, {L"InstallPath", L"Version"}, {L"Leftover"}},
    };
    return fixtures[static_cast<int>(kind)];
}

inline const wchar_t* KindName(Kind kind) {
    return kind == Kind::Nsis ? L"Nsis" : kind == Kind::Msi ? L"Msi" : L"Inno";
}

inline std::wstring SetupPath(Kind kind) { return test_dir() + L"\\setups\\" + Get(kind).setupFile; }

// The 64-bit program folder of the prefix ("C:\Program Files").
inline std::wstring ProgramFiles64() {
    wchar_t buf[MAX_PATH];
    DWORD n = ::GetEnvironmentVariableW(L"ProgramW6432", buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return std::wstring(buf, n);
    return SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, buf)) ? buf : L"C:\\Program Files";
}
inline std::wstring ProgramFolder(Kind kind) { return ProgramFiles64() + L"\\" + Get(kind).folderName; }
inline std::wstring UninstallKeyPath(Kind kind) {
    return std::wstring(kUninstallRoot) + L"\\" + Get(kind).uninstallKey;
}

inline zq::unique_hkey OpenKey(const std::wstring& path, REGSAM access = KEY_READ) {
    zq::unique_hkey key;
    ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access | KEY_WOW64_64KEY, key.put());
    return key;
}
inline bool KeyExists(const std::wstring& path) { return static_cast<bool>(OpenKey(path)); }
inline bool ValueExists(const std::wstring& keyPath, const std::wstring& name) {
    zq::unique_hkey key = OpenKey(keyPath);
    return key && ::RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}
inline std::wstring ReadString(const std::wstring& keyPath, const wchar_t* name) {
    zq::unique_hkey key = OpenKey(keyPath);
    const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    DWORD bytes = 0;
    if (!key || ::RegGetValueW(key.get(), nullptr, name, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return {};
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (::RegGetValueW(key.get(), nullptr, name, flags, nullptr, text.data(), &bytes) != ERROR_SUCCESS) return {};
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}
inline bool FileExists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct UninstallEntry {
    bool exists = false;
    std::wstring DisplayName, UninstallString, QuietUninstallString, DisplayVersion, Publisher, InstallLocation;
    bool hasEstimatedSize = false;
    DWORD EstimatedSize = 0;
};

inline UninstallEntry ReadUninstallEntry(Kind kind) {
    UninstallEntry e;
    const std::wstring key = UninstallKeyPath(kind);
    e.exists = KeyExists(key);
    if (!e.exists) return e;
    e.DisplayName = ReadString(key, L"DisplayName");
    e.UninstallString = ReadString(key, L"UninstallString");
    e.QuietUninstallString = ReadString(key, L"QuietUninstallString");
    e.DisplayVersion = ReadString(key, L"DisplayVersion");
    e.Publisher = ReadString(key, L"Publisher");
    e.InstallLocation = ReadString(key, L"InstallLocation");
    DWORD size = sizeof e.EstimatedSize;
    zq::unique_hkey open = OpenKey(key);
    e.hasEstimatedSize = ::RegGetValueW(open.get(), nullptr, L"EstimatedSize", RRF_RT_REG_DWORD, nullptr,
                                        &e.EstimatedSize, &size) == ERROR_SUCCESS;
    return e;
}

// Runs a command line and waits for it; its exit code, or -1 when it did not start or
// did not end in time (it is then ended).
inline long RunAndWait(const std::wstring& commandLine, DWORD timeoutMs = 120000) {
    std::wstring line = commandLine;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    ::CloseHandle(pi.hThread);
    DWORD code = static_cast<DWORD>(-1);
    if (::WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) ::GetExitCodeProcess(pi.hProcess, &code);
    else ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hProcess);
    return static_cast<long>(code);
}

// The command line that installs the fixture without a window.
inline std::wstring SilentInstallCommand(Kind kind) {
    const std::wstring setup = L"\"" + SetupPath(kind) + L"\"";
    switch (kind) {
    case Kind::Nsis: return setup + L" /S";
    case Kind::Msi: return L"msiexec.exe /i " + setup + L" /qn";
    case Kind::Inno: return setup + L" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART";
    }
    return {};
}

// Installs the fixture into the prefix and waits for the setup; true when its Uninstall
// entry exists afterwards. The Windows Installer package gets a file of "user data" in
// its folder, standing for what the program writes while it runs.
inline bool Install(Kind kind) {
    if (RunAndWait(SilentInstallCommand(kind)) != 0) return false;
    if (kind == Kind::Msi && !write_file(ProgramFolder(kind) + L"\\user data.txt", "written by the program\r\n"))
        return false;
    return ReadUninstallEntry(kind).exists;
}

inline std::vector<std::wstring> InFolder(Kind kind, const std::vector<std::wstring>& names) {
    std::vector<std::wstring> paths;
    for (const auto& name : names) paths.push_back(ProgramFolder(kind) + L"\\" + name);
    return paths;
}
inline std::vector<std::wstring> RemovedFiles(Kind kind) { return InFolder(kind, Get(kind).removedFiles); }
inline std::vector<std::wstring> LeftoverFiles(Kind kind) { return InFolder(kind, Get(kind).leftoverFiles); }

// The entry's UninstallString with the fixture's silent switches.
inline std::wstring SilentUninstallCommand(Kind kind) {
    const std::wstring command = ReadUninstallEntry(kind).UninstallString;
    return command.empty() ? command : command + Get(kind).silentSwitches;
}

// Everything the uninstaller is to remove is gone.
inline bool UninstallFinished(Kind kind) {
    if (KeyExists(UninstallKeyPath(kind))) return false;
    for (const auto& file : RemovedFiles(kind))
        if (FileExists(file)) return false;
    for (const auto& value : Get(kind).removedValues)
        if (ValueExists(Get(kind).appKey, value)) return false;
    return true;
}

// Runs the uninstaller silently as its entry names it. The NSIS and Inno uninstallers
// hand the work to a copy of themselves and end at once, as the real ones do: this waits
// for the work itself (up to the time-out). True when all the uninstaller is to remove
// is gone.
inline bool Uninstall(Kind kind, std::chrono::milliseconds patience = std::chrono::seconds(60)) {
    const std::wstring command = SilentUninstallCommand(kind);
    if (command.empty() || RunAndWait(command) != 0) return false;
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!UninstallFinished(kind)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Removes every trace of the fixture (before and after a test): the package through
// Windows Installer when it is still registered, then folder, keys and entry.
inline void Scrub(Kind kind) {
    if (kind == Kind::Msi && KeyExists(UninstallKeyPath(kind)))
        RunAndWait(std::wstring(L"msiexec.exe /x ") + kMsiProductCode + L" /qn");
    TempDir::remove_tree(ProgramFolder(kind));
    for (const std::wstring& key : {std::wstring(Get(kind).appKey), UninstallKeyPath(kind)}) {
        if (zq::unique_hkey open = OpenKey(key, KEY_ALL_ACCESS)) ::RegDeleteTreeW(open.get(), nullptr);
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_64KEY, 0);
    }
    // The shared parent goes when the last fixture's key went.
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ZQFixture", KEY_WOW64_64KEY, 0);
}

// Scrubs the fixture when made and when it goes, so a test starts and ends without it.
class CleanSlate {
public:
    explicit CleanSlate(Kind kind) : kind_(kind) { Scrub(kind_); }
    ~CleanSlate() { Scrub(kind_); }
    CleanSlate(const CleanSlate&) = delete;
    CleanSlate& operator=(const CleanSlate&) = delete;

private:
    Kind kind_;
};

} // namespace zqtest::setups
