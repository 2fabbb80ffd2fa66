// Command-line and icon-reference parsing for existence tests of registered programs.
#include "vurn_Utils.h"
#include "vurn_disk.h"

#include "vurn_INI.h"
#include "vurn_apptools2.h"
#include "text_helpers.h"

#include <algorithm>

namespace {

constexpr size_t npos = std::wstring::npos;

bool starts_with_quote(const std::wstring& s) { return !s.empty() && s[0] == L'"'; }

// Removes a leading quote and cuts before the next one (when one follows).
void unquote_front(std::wstring& s) {
    // Example: "\"C:\\P F\\a.exe\" /s" becomes "C:\\P F\\a.exe"; when no closing quote follows,
    // only the opening quote is removed.
    if (!starts_with_quote(s)) return;
    s.erase(0, 1);
    if (const size_t q = s.find(L'"'); q != npos) s.resize(q);
}

// Cuts after `token` when the upper-case text holds it at a position after the first.
void cut_after(std::wstring& s, const std::wstring& token, size_t keep) {
    // The search starts at index 1, so a token at the very start never matches; keep 4 keeps the
    // extension and drops the rest, e.g. "C:\\x.exe -u" finds ".EXE -" at 4 and is cut to
    // "C:\\x.exe".
    const size_t at = Text_Upper(s).find(token, 1);
    if (at != npos) s.resize(at + keep);
}

void cut_before_switch(std::wstring& s) {
    // Cuts before the first " /" found past index 0, so "setup.exe /x /q" becomes "setup.exe".
    if (const size_t at = s.find(L" /", 1); at != npos) s.resize(at);
}

std::wstring resolve_bare(const std::wstring& text, const BareNameResolver& resolve) {
    // Text holding ":\\" counts as a full path and is never looked up; an empty resolver or an
    // empty lookup result gives the text back unchanged.
    if (text.find(L":\\") != npos || !resolve) return text;
    std::wstring found = resolve(text);
    return found.empty() ? text : found;
}

bool is_launcher_name(const std::wstring& token) {
    const size_t slash = token.find_last_of(L"\\/");
    // Only the last path segment is compared, upper-cased, so "C:\\Windows\\rundll32.exe" and
    // "RunDll32" both match.
    const std::wstring name = Text_Upper(slash == npos ? token : token.substr(slash + 1));
    return name == L"RUNDLL32.EXE" || name == L"RUNDLL32" || name == L"RUNDLL.EXE" || name == L"RUNDLL";
}

// Drops a leading RUNDLL launcher (bare, with a path, or in quotes) and what separates it
// from the file it runs.
void remove_launcher(std::wstring& s) {
    size_t tokenEnd;
    std::wstring token;
    if (starts_with_quote(s)) {
        const size_t q = s.find(L'"', 1);
        if (q == npos) return;
        token = s.substr(1, q - 1);
        tokenEnd = q + 1;
    } else {
        // Unquoted, the launcher token ends at the first blank; a line without a blank is one
        // token and is left as it is.
        tokenEnd = s.find(L' ');
        if (tokenEnd == npos) return;
        token = s.substr(0, tokenEnd);
    }
    // The token must be followed by a blank, so a quoted launcher glued to its argument stays;
    // e.g. "rundll32.exe shell32.dll,Control_RunDLL" becomes "shell32.dll,Control_RunDLL" after
    // the trim.
    if (tokenEnd >= s.size() || s[tokenEnd] != L' ' || !is_launcher_name(token)) return;
    s = Text_Trim(s.substr(tokenEnd));
}

std::wstring expanded(const std::wstring& text) {
    std::wstring s = text;
    Env_ExpandInPlace(s);
    return s;
}

} // namespace

bool Env_ExpandInPlace(std::wstring& text) {
    // The zero-size call returns the size needed including the terminating zero; 0 there means
    // failure, the loop is skipped and the text stays unchanged.
    DWORD n = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    while (n > 0) {
        std::wstring out(n, L'\0');
        const DWORD got = ::ExpandEnvironmentStringsW(text.c_str(), out.data(), n);
        if (got == 0) return false;
        // A result within the buffer counts the zero, hence got - 1; a larger result means the
        // expansion grew between the calls, and the loop retries with that size.
        if (got <= n) {
            out.resize(got - 1);
            text = std::move(out);
            return true;
        }
        n = got;
    }
    return false;
}

bool Env_GetVariable(const std::wstring& name, std::wstring& value, bool expand) {
    value.clear();
    if (name.empty()) return false;
    ::SetLastError(ERROR_SUCCESS);
    // The last error is cleared first so a 0 result can be told apart: 0 with no error set is an
    // existing empty variable, 0 with an error set is a missing one.
    DWORD n = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (n == 0) return ::GetLastError() == ERROR_SUCCESS; // exists but empty
    for (;;) {
        std::wstring out(n, L'\0');
        ::SetLastError(ERROR_SUCCESS);
        const DWORD got = ::GetEnvironmentVariableW(name.c_str(), out.data(), n);
        if (got == 0) {
            if (::GetLastError() != ERROR_SUCCESS) return false;
            return true;
        }
        // A result below the buffer size is the length without the zero; otherwise it is the size
        // needed, zero included, and the loop retries.
        if (got < n) {
            out.resize(got);
            value = std::move(out);
            break;
        }
        n = got; // the variable grew in between
    }
    // A failed expansion leaves the value unexpanded and still returns true.
    if (expand) Env_ExpandInPlace(value);
    return true;
}

std::vector<std::wstring> Env_SplitPathList(const std::wstring& pathValue) {
    std::vector<std::wstring> folders;
    const std::wstring s = Text_Trim(pathValue);
    size_t start = 0;
    // The <= also reads the part after the last ';'; e.g. "C:\\A\\;;\"D:\\B\"" gives "C:\\A" and
    // "D:\\B", with the empty middle part dropped.
    while (start <= s.size()) {
        size_t end = s.find(L';', start);
        if (end == npos) end = s.size();
        std::wstring part = Text_Trim(s.substr(start, end - start));
        if (part.size() >= 2 && part.front() == L'"' && part.back() == L'"') part = Text_Trim(part.substr(1, part.size() - 2));
        while (part.size() > 1 && part.back() == L'\\') part.pop_back();
        // The trailing-backslash loop leaves a lone "\\" as it is, so it is dropped here.
        if (!part.empty() && part != L"\\") folders.push_back(part);
        start = end + 1;
    }
    return folders;
}

std::vector<std::wstring> Env_ReadPathFolders() {
    std::wstring path;
    if (!Env_GetVariable(L"PATH", path, true)) return {};
    return Env_SplitPathList(path);
}

const std::vector<std::wstring>& Env_PathFolders() {
    // A function-local static: PATH is read on the first call only, and later changes to it are
    // not seen.
    static const std::vector<std::wstring> folders = Env_ReadPathFolders();
    return folders;
}

std::wstring Path_FindBareName(const std::wstring& name, const std::vector<std::wstring>& pathFolders) {
    if (Text_Trim(name).empty()) return {};
    const AppSystemInfo& sys = App_System();
    auto existing = [](const std::wstring& path) { return File_Exists(path) ? path : std::wstring{}; };
    // Redirection is off only while the one existence test runs, as long as the
    // ScopedFsRedirectionOff object lives.
    auto native = [&](const std::wstring& path) {
        ScopedFsRedirectionOff off;
        return existing(path);
    };
    // With redirection as the process has it, a 32-bit process on 64-bit Windows sees the 32-bit
    // System folder here; the native one is tried next.
    for (const auto& folder : {sys.SystemFolder, sys.WindowsFolder}) {
        if (folder.empty()) continue;
        if (auto f = existing(folder + L"\\" + name); !f.empty()) return f;
    }
    if (sys.Is64BitWindows && !sys.SystemFolder.empty())
        if (auto f = native(sys.SystemFolder + L"\\" + name); !f.empty()) return f;
    for (const auto& folder : pathFolders) {
        const std::wstring candidate = folder + L"\\" + name;
        // Each PATH folder is tested natively before it is tested redirected, so a native file
        // wins over a redirected one of the same name.
        if (sys.Is64BitWindows)
            if (auto f = native(candidate); !f.empty()) return f;
        if (auto f = existing(candidate); !f.empty()) return f;
    }
    return {};
}

std::vector<std::wstring> Path_SystemFoldersOf(RegView view) {
    const AppSystemInfo& sys = App_System();
    std::vector<std::wstring> folders;
    if (sys.Is64BitWindows) {
        // A 32-bit process reaches the native folder through the Sysnative alias while
        // redirection is on; with it off (as while the inventory reads the 64-bit view) its
        // own System folder is the native one.
        std::vector<std::wstring> native;
        // For a WOW64 process, Sysnative leads the native list, and its own System folder follows
        // for the case where redirection is off.
        if (Wow64_IsWow64Process() && !sys.WindowsFolder.empty()) native.push_back(sys.WindowsFolder + L"\\Sysnative");
        native.push_back(sys.SystemFolder);
        std::vector<std::wstring> wow;
        wchar_t buf[MAX_PATH];
        // The call gives the length without the zero, 0 when there is no such folder or it fails,
        // and n >= MAX_PATH when the buffer is too small; only a fitting result is used.
        const UINT n = ::GetSystemWow64DirectoryW(buf, MAX_PATH);
        if (n > 0 && n < MAX_PATH) wow.push_back(std::wstring(buf, n));
        const bool view32 = view == RegView::View32;
        // For View32 the order is the 32-bit folder and then the native ones; for Default it is
        // native first and then 32-bit.
        for (const auto* list : {view32 ? &wow : &native, view32 ? &native : &wow})
            folders.insert(folders.end(), list->begin(), list->end());
    } else {
        folders.push_back(sys.SystemFolder);
    }
    folders.push_back(sys.WindowsFolder);
    // Empty entries, e.g. from a folder that could not be read, are removed after the Windows
    // folder is appended.
    folders.erase(std::remove_if(folders.begin(), folders.end(), [](const std::wstring& f) { return f.empty(); }),
                  folders.end());
    return folders;
}

std::wstring Path_FindInFolders(const std::wstring& name, const std::vector<std::wstring>& folders) {
    // Names with a separator or a colon are refused, so only a bare file name is looked up in the
    // folders.
    if (Text_Trim(name).empty() || name.find_first_of(L"\\/:") != npos) return {};
    for (const std::wstring& folder : folders) {
        std::wstring candidate = folder;
        // A backslash is added only when the folder does not already end in one.
        if (!candidate.empty() && candidate.back() != L'\\') candidate += L'\\';
        candidate += name;
        if (File_Exists(candidate)) return candidate;
    }
    return {};
}

std::wstring Path_FindBareName(const std::wstring& name) {
    return Path_FindBareName(name, Env_PathFolders());
}

std::wstring Path_ExeFromCommandLine(const std::wstring& commandLine) {
    return Path_ExeFromCommandLine(commandLine, [](const std::wstring& name) { return Path_FindBareName(name); });
}

std::wstring Path_ExeFromCommandLine(const std::wstring& commandLine, const BareNameResolver& resolve) {
    if (Text_Trim(commandLine).empty()) return {};
    // Expansion runs only when the line holds a '%'.
    std::wstring s = commandLine.find(L'%') != npos ? expanded(commandLine) : commandLine;
    s = Text_Trim(s);
    // Cuts at the first quote after index 0, so "\"C:\\P F\\a.exe\" /x" becomes "\"C:\\P
    // F\\a.exe"; unquote_front drops the leading quote later.
    if (const size_t q = s.find(L'"', 1); q != npos) s.resize(q);
    cut_after(s, L".EXE -", 4);
    cut_after(s, L".MSI -", 4);
    cut_before_switch(s);
    unquote_front(s);
    // Arguments go before a bare name is looked up: "notepad.exe file.txt" names notepad.exe.
    if (const size_t at = Text_Upper(s).find(L".EXE "); at != npos) s.resize(at + 4);
    s = Text_Trim(s);
    return resolve_bare(s, resolve);
}

std::wstring Path_FileFromRundllCommandLine(const std::wstring& commandLine) {
    return Path_FileFromRundllCommandLine(commandLine,
                                          [](const std::wstring& name) { return Path_FindBareName(name); });
}

std::wstring Path_FileFromRundllCommandLine(const std::wstring& commandLine, const BareNameResolver& resolve) {
    // Unlike Path_ExeFromCommandLine, the line is always expanded, and an empty result returns
    // empty before any lookup.
    std::wstring s = Text_Trim(expanded(commandLine));
    if (s.empty()) return {};
    // The launcher is removed first, so the quote, switch and extension steps then work on the
    // library's own text.
    remove_launcher(s);
    unquote_front(s);
    cut_after(s, L".EXE -", 4);
    cut_before_switch(s);
    unquote_front(s);
    // "~1" marks a short 8.3 name; the text is cut at its first blank and replaced by its long
    // form, or kept when Path_LongForm gives empty.
    if (s.find(L"~1") != npos) {
        if (const size_t blank = s.find(L' '); blank != npos) s.resize(blank);
        if (std::wstring longer = Path_LongForm(s); !longer.empty()) s = longer;
    }
    // Extensions inside folder names (".EXE\") do not end the file name.
    std::wstring upper = Text_Upper(s);
    for (const wchar_t* ext : {L".EXE\\", L".DLL\\", L".COM\\"})
        for (size_t at = upper.find(ext); at != npos; at = upper.find(ext, at + 1)) upper.replace(at, 5, L".XXX\\");
    size_t end = npos;
    // The earliest extension ends the name: in "C:\\A.EXE\\b.dll,Entry" the ".EXE\\" is masked,
    // ".DLL" sits at 10, and s is cut to "C:\\A.EXE\\b.dll".
    for (const wchar_t* ext : {L".EXE", L".DLL", L".COM"})
        if (const size_t at = upper.find(ext); at != npos) end = std::min(end, at + 4);
    if (end != npos) s.resize(end);
    s = Text_Trim(s);
    return resolve_bare(s, resolve);
}

void Path_SplitIconLocation(const std::wstring& iconLocation, std::wstring& file, int32_t& index) {
    file.clear();
    index = 0;
    std::wstring s = Text_Trim(iconLocation);
    if (s.empty()) return;
    if (starts_with_quote(s)) {
        s.erase(0, 1);
        // Only the first closing quote is erased, so "\"C:\\a.dll\",3" becomes "C:\\a.dll,3".
        if (const size_t q = s.find(L'"'); q != npos) s.erase(q, 1);
    }
    file = s;
    // The last comma splits the text, so commas inside the file name stay in the file part.
    const size_t comma = s.rfind(L',');
    if (comma == npos) return;
    int32_t value = 0;
    // When Text_ToInt32 rejects the text after the comma, the index is -1; the file is still the
    // trimmed part before the comma.
    index = Text_ToInt32(Text_Trim(s.substr(comma + 1)), value) ? value : -1;
    file = Text_Trim(s.substr(0, comma));
}

std::wstring Path_LongForm(const std::wstring& path) {
    // Uses the same size probing as Env_ExpandInPlace, but a success result here excludes the
    // zero; 0 from any call, e.g. for a missing path, gives empty.
    DWORD n = ::GetLongPathNameW(path.c_str(), nullptr, 0);
    while (n > 0) {
        std::wstring out(n, L'\0');
        const DWORD got = ::GetLongPathNameW(path.c_str(), out.data(), n);
        if (got == 0) break;
        if (got < n) {
            out.resize(got);
            return out;
        }
        n = got;
    }
    return {};
}
