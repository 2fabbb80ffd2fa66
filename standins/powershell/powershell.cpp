// Test-only stand-in for PowerShell.exe, whose Appx cmdlets the test systems lack. The tests
// put it into the prefix's system folder. It understands only what the product's store-app
// scripts say:
//   PowerShell.exe -NoProfile -ExecutionPolicy Bypass -Command "& 'C:\...\script.ps1'"
// reads that script (ANSI, CR LF) and appends its command line and every line to the record
// file named by ZQ_POWERSHELL_RECORD (UTF-8), then carries out
//   Remove-AppxPackage [-AllUsers] 'FullName'  -> the package's folder, its repository key
//                                                 and its SystemAppData entry go
// Provisioned-package, reinstall and error-display lines are only recorded. Anything else
// is recorded as "unknown: ..." and the exit code is 1, as is a package that is not there.
// Never shipped.
#include <windows.h>

#include "win_handles.h"

#include <string>
#include <vector>

namespace {

// Registry path under HKEY_CURRENT_USER that holds both the Repository\Packages keys and the
// SystemAppData keys that RemovePackage reads and deletes.
constexpr wchar_t kAppModel[] = L"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel";

// Converts in two passes: the first call only measures the UTF-8 length, and the second fills a
// string of exactly that size. Empty input returns early, so neither call is made with a zero
// length.
std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Does nothing when ZQ_POWERSHELL_RECORD is unset or the file cannot be opened, so recording never
// changes the exit code. Each call opens the file, creating it if needed, appends one CR
// LF-terminated UTF-8 line and closes it again.
void Record(const std::wstring& line) {
    wchar_t path[MAX_PATH * 2] = {};
    if (!::GetEnvironmentVariableW(L"ZQ_POWERSHELL_RECORD", path, MAX_PATH * 2)) return;
    zq::unique_file file(::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr));
    if (!file) return;
    const std::string bytes = ToUtf8(line + L"\r\n");
    DWORD written = 0;
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Reads the whole file, decodes it with the active ANSI code page and splits it only on CR LF, so
// a lone LF stays inside a line. A missing file gives no lines. A final CR LF adds no empty line:
// "a\r\nb\r\n" ends with start at 6, the text length, and yields just "a" and "b". "a\r\n\r\nb"
// yields "a", "" and "b".
std::vector<std::wstring> ReadAnsiLines(const std::wstring& path) {
    std::vector<std::wstring> lines;
    zq::unique_file file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    if (!file) return lines;
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
    std::wstring text;
    if (!bytes.empty()) {
        const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        text.resize(static_cast<size_t>(n));
        ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// rfind with position 0 can only match at the very start, so this tests for a prefix without
// searching the rest of the text.
bool StartsWith(const std::wstring& text, const std::wstring& head) { return text.rfind(head, 0) == 0; }

// Deletes depth-first and ignores every failure. A directory that is a reparse point is removed as
// a link and never entered, so its target's contents are left alone.
void DeleteFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW fd{};
    zq::unique_find find(::FindFirstFileW((folder + L"\\*").c_str(), &fd));
    if (find) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                DeleteFolder(path);
            else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                ::RemoveDirectoryW(path.c_str());
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find.get(), &fd));
    }
    // The search handle is closed before RemoveDirectoryW, so the open enumeration does not keep
    // the folder in use.
    find.reset();
    ::RemoveDirectoryW(folder.c_str());
}

std::wstring ReadString(HKEY root, const std::wstring& key, const wchar_t* name) {
    wchar_t buffer[2048] = {};
    // The size leaves room for one wchar_t, so the result is terminated even at full length. Any
    // failure, a missing value or a type other than REG_SZ gives an empty string.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (::RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return {};
    return buffer;
}

// What Remove-AppxPackage does for the package of a test: false when it is not registered.
bool RemovePackage(const std::wstring& fullName) {
    const std::wstring repository = std::wstring(kAppModel) + L"\\Repository\\Packages\\" + fullName;
    // Read before any deletion, because the repository key that holds this value is removed below.
    const std::wstring root = ReadString(HKEY_CURRENT_USER, repository, L"PackageRootFolder");
    // Only matching SystemAppData entries set this. A package that has just a repository key and
    // folder still loses both, yet the function reports false.
    bool found = false;
    const std::wstring appData = std::wstring(kAppModel) + L"\\SystemAppData";
    HKEY raw = nullptr;
    // Matches are collected first and deleted after enumeration ends, because deleting subkeys
    // during enumeration would shift the indices.
    std::vector<std::wstring> entries;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, appData.c_str(), 0, KEY_READ, &raw) == ERROR_SUCCESS) {
        zq::unique_hkey key(raw);
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            // The length is in/out, so it has to be reset before every call.
            DWORD length = 256;
            if (::RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            // The final TRUE makes the comparison ordinal but case-insensitive.
            if (::CompareStringOrdinal(ReadString(HKEY_CURRENT_USER, appData + L"\\" + name + L"\\Schemas",
                                                  L"PackageFullName").c_str(),
                                       -1, fullName.c_str(), -1, TRUE) == CSTR_EQUAL)
                entries.push_back(name);
        }
    }
    for (const std::wstring& entry : entries) {
        found = true;
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (appData + L"\\" + entry).c_str());
    }
    if (!root.empty()) DeleteFolder(root);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, repository.c_str());
    return found;
}

// The script path of `& 'path'` ('' inside stands for one quote).
std::wstring ScriptOf(const std::wstring& command) {
    const size_t open = command.find(L"& '");
    const size_t close = command.rfind(L'\'');
    // Takes the first "& '" and the last quote. close <= open + 3 rejects an empty path and a
    // missing closing quote. For "& 'C:\a.ps1'", open is 0 and close is 11, so quoted is the 8
    // characters "C:\a.ps1".
    if (open == std::wstring::npos || close == std::wstring::npos || close <= open + 3) return {};
    std::wstring path;
    const std::wstring quoted = command.substr(open + 3, close - open - 3);
    // Each doubled quote is copied once and its twin skipped, so "it''s" becomes "it's".
    for (size_t i = 0; i < quoted.size(); ++i) {
        path += quoted[i];
        if (quoted[i] == L'\'' && i + 1 < quoted.size() && quoted[i + 1] == L'\'') ++i;
    }
    return path;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring command;
    std::wstring all;
    // Arguments are rejoined with single spaces for the record, so their original quoting is lost.
    // -Command matches in any case, and the last one followed by an argument wins.
    for (int i = 1; i < argc; ++i) {
        all += (i > 1 ? L" " : L"") + std::wstring(argv[i]);
        if (::lstrcmpiW(argv[i], L"-Command") == 0 && i + 1 < argc) command = argv[i + 1];
    }
    Record(L"args: " + all);
    const std::wstring script = ScriptOf(command);
    if (script.empty()) {
        Record(L"unknown: no script");
        return 1;
    }
    // Once set, the failure code stays, and the remaining lines are still recorded and run.
    int exitCode = 0;
    for (const std::wstring& line : ReadAnsiLines(script)) {
        Record(L"line: " + line);
        std::wstring rest;
        // 30 and 20 are the lengths of the two prefixes, so rest begins just after the opening
        // quote.
        if (StartsWith(line, L"Remove-AppxPackage -AllUsers '")) rest = line.substr(30);
        else if (StartsWith(line, L"Remove-AppxPackage '")) rest = line.substr(20);
        if (!rest.empty()) {
            // The name must end with the only quote in rest. "Pkg_1.0'" passes, while "a'b'" and
            // trailing arguments after the name are reported as unknown. Doubled quotes are not
            // unescaped here.
            if (rest.back() != L'\'' || rest.find(L'\'') != rest.size() - 1) {
                Record(L"unknown: " + line);
                exitCode = 1;
            } else if (!RemovePackage(rest.substr(0, rest.size() - 1))) {
                Record(L"error: not registered");
                exitCode = 1;
            }
            continue;
        }
        // These lines are only recorded. Indented lines, lone braces and blank lines are also
        // accepted, so the body of an if block passes.
        if (StartsWith(line, L"Get-AppxProvisionedPackage -Online | Where-Object {$_.PackageName -like '") ||
            StartsWith(line, L"Get-AppXPackage -AllUsers | Foreach {Add-AppxPackage") || StartsWith(line, L"$error[0]") ||
            StartsWith(line, L"if ($Host.Name") || line == L"{" || line == L"}" || StartsWith(line, L"    ") || line.empty())
            continue;
        Record(L"unknown: " + line);
        exitCode = 1;
    }
    return exitCode;
}
