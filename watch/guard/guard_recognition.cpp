// The guard's setup rules and the two look-ups they need from the system.
#include "guard_recognition.h"
#include "watch_paths.h"

#include "text_helpers.h"
#include "vurn_VersionInfo.h"
#include "win_handles.h"

#include <vector>

namespace {

// The size test comes first, so a text shorter than the head is never a match.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& head) {
    return text.size() >= head.size() && ::_wcsnicmp(text.c_str(), head.c_str(), head.size()) == 0;
}

// Empty patterns are skipped. Each pattern is upper-cased on every call, while upperName must
// already be upper case.
bool MatchesOneOf(const std::wstring& upperName, const std::vector<std::wstring>& patterns) {
    for (const std::wstring& p : patterns)
        if (!p.empty() && Text_MatchWildcard(upperName, Text_Upper(p))) return true;
    return false;
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

} // namespace

std::wstring Guard_DevicePathToDosPath(const std::wstring& path) {
    if (StartsWithNoCase(path, L"\\??\\") || StartsWithNoCase(path, L"\\\\?\\")) return path.substr(4);
    const std::wstring dos = DevicePathToDosPath(path);
    // When the conversion finds no drive it returns empty, and the input is handed back instead.
    return dos.empty() ? path : dos;
}

std::wstring Guard_ProcessImageName(DWORD processId) {
    // Id 0 is refused before any process is opened.
    if (processId == 0) return {};
    zq::unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    // If the limited right is refused, the wider query right is tried before giving up.
    if (!process) process.reset(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
    if (!process) return {};
    std::vector<wchar_t> buffer(MAX_PATH);
    // The buffer grows fourfold after each too-small answer: 260, 1040, 4160, then 16640
    // characters, and a path longer than that gives empty. On success size holds the characters
    // written, without the terminating null.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(buffer.size());
        if (::QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &size)) return std::wstring(buffer.data(), size);
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        buffer.resize(buffer.size() * 4);
    }
    return {};
}

TSetupRecognition::TSetupRecognition()
    : VersionText([](const std::wstring& file, const std::wstring& key, std::wstring& value) {
          return File_GetVersionInfoString(file, key, value);
      }) {}

bool IsSetupProcess(const TSetupRecognition& r, DWORD processId, DWORD parentId, const std::wstring& imagePath) {
    (void)processId;
    if (imagePath.empty() || imagePath.find(L'"') != std::wstring::npos) return false;
    const std::wstring dosPath = r.ToDosPath ? r.ToDosPath(imagePath) : imagePath;
    const std::wstring fileName = Text_Upper(Path_FileNameOf(dosPath));
    if (fileName.empty()) return false;
    // That launcher is started by every one of its games' updates; it is never a setup.
    if (Contains(fileName, L"BATTLE.NET LAUNCHER")) return false;
    const TGuardOptions& o = r.Options;
    if (MatchesOneOf(fileName, o.IgnoreThisSetupFileNames)) return false;

    // The parent check runs only with the flag set and a non-empty list. A parent whose name
    // cannot be read, or an empty ProcessImageName function, rejects the process.
    if (o.Flag_Guard_CheckParent && !o.ParentNames.empty()) {
        const std::wstring parent = r.ProcessImageName ? Text_Upper(Path_FileNameOf(r.ProcessImageName(parentId))) : L"";
        bool accepted = false;
        for (const std::wstring& name : o.ParentNames)
            if (!parent.empty() && parent == Text_Upper(name)) accepted = true;
        if (!accepted) return false;
    }

    // A name pattern decides before any version text is read.
    if (MatchesOneOf(fileName, o.SetupFileNames)) return true;

    // Without words to look for, or without a way to read version texts, a name that matched no
    // pattern is not a setup.
    if (o.Ressources.empty() || !r.VersionText) return false;
    const std::pair<bool, const wchar_t*> fields[] = {
        {o.Flag_Guard_Ressources_Description, L"FileDescription"},
        {o.Flag_Guard_Ressources_ProductName, L"ProductName"},
        {o.Flag_Guard_Ressources_Comments, L"Comments"},
    };
    // Fields are tried in this order and the first hit decides. A description containing a word
    // returns true before a product name containing "UNINSTALL" is ever read.
    for (const auto& [enabled, key] : fields) {
        if (!enabled) continue;
        std::wstring value;
        if (!r.VersionText(dosPath, key, value)) continue;
        const std::wstring upper = Text_Upper(value);
        // An uninstaller describes itself with the same words as a setup.
        if (Contains(upper, L"UNINSTALL")) return false;
        for (const std::wstring& entry : o.Ressources) {
            if (entry.empty()) continue;
            const std::wstring word = Text_Upper(entry);
            // A word counts only with a space before it, or a space or period after it. With
            // "SETUP", the value "SETUP WIZARD" matches, while "SETUP" alone or "XSETUPX" does
            // not.
            if (Contains(upper, L" " + word) || Contains(upper, word + L" ") || Contains(upper, word + L"."))
                return true;
        }
    }
    return false;
}
