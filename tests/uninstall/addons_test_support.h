// Browser profiles for the add-on tests: the files the real browsers wrote (kept in
// tests/fixtures/browser-addons) copied into the local and roaming application data
// folders of a temp folder, where the inventory is pointed; and scratch machine keys for
// the Internet Explorer add-ons, in both registry views.
#pragma once

#include "nogui_Toolbars.h"
#include "nogui_apps.h"
#include "test_support.h"
#include "vurn_disk.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace zqtest {

inline std::wstring AddonFixtureFolder() {
    const char* v = std::getenv("ZQ_SOURCE_DIR");
    std::wstring w;
    for (const char* p = v ? v : ""; *p; ++p) w.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
    if (!w.empty() && w[0] == L'\\') w = L"Z:" + w;
    return w + L"\\tests\\fixtures\\browser-addons";
}

inline std::string ReadText(const std::wstring& path) {
    std::vector<BYTE> bytes;
    if (!File_ReadAllBytes(path, bytes)) return {};
    return std::string(bytes.begin(), bytes.end());
}

inline bool WriteText(const std::wstring& path, const std::string& text) {
    return File_WriteReplacing(path, text.data(), text.size());
}

inline void MakeFolders(const std::wstring& path) {
    for (size_t p = path.find(L'\\', 3); p != std::wstring::npos; p = path.find(L'\\', p + 1))
        ::CreateDirectoryW(path.substr(0, p).c_str(), nullptr);
    ::CreateDirectoryW(path.c_str(), nullptr);
}

inline std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A Chrome "Default" profile and a Firefox profile made from the real browsers' files.
struct BrowserProfiles {
    TempDir dir;
    std::wstring Local = dir / L"Local\\";
    std::wstring Roaming = dir / L"Roaming\\";
    std::wstring ChromeProfile = Local + L"Google\\Chrome\\User Data\\Default\\";
    std::wstring ChromeId;
    std::wstring ChromeFolder;  // Extensions\<id>\ (final "\")
    std::wstring FireFoxProfile = Roaming + L"Mozilla\\Firefox\\Profiles\\k3x9w2ab.default-esr\\";
    std::wstring FireFoxId = L"tidewell-fixture@example.org";
    std::wstring FireFoxXpi;

    BrowserProfiles() {
        const std::wstring src = AddonFixtureFolder();
        const std::string id = ReadText(src + L"\\chrome\\extension-id.txt");
        ChromeId = Widen(id.substr(0, id.find_first_of("\r\n")));
        ChromeFolder = ChromeProfile + L"Extensions\\" + ChromeId + L"\\";
        const std::wstring version = ChromeFolder + L"1.2.3_0";
        MakeFolders(version + L"\\_locales\\en");
        MakeFolders(version + L"\\_locales\\de");
        const std::wstring from = src + L"\\chrome\\Extensions\\" + ChromeId + L"\\1.2.3_0";
        for (const wchar_t* f : {L"\\manifest.json", L"\\_locales\\en\\messages.json", L"\\_locales\\de\\messages.json"})
            WriteText(version + f, ReadText(from + f));
        WriteText(ChromeProfile + L"Preferences", ReadText(src + L"\\chrome\\Preferences"));
        WriteText(ChromeProfile + L"Secure Preferences", ReadText(src + L"\\chrome\\Secure Preferences"));

        // The add-on's packed file in the profile, and extensions.json pointing at it.
        MakeFolders(FireFoxProfile + L"extensions");
        FireFoxXpi = FireFoxProfile + L"extensions\\" + FireFoxId + L".xpi";
        WriteText(FireFoxXpi, std::string(4096, 'x'));
        nlohmann::ordered_json doc = nlohmann::ordered_json::parse(ReadText(src + L"\\firefox\\extensions.json"));
        for (auto& addon : doc["addons"])
            if (addon["id"] == "tidewell-fixture@example.org") addon["path"] = Narrow(FireFoxXpi);
        WriteText(FireFoxProfile + L"extensions.json", doc.dump());
    }

    static std::string Narrow(const std::wstring& w) {
        std::string s;
        for (wchar_t c : w) s.push_back(static_cast<char>(c));
        return s;
    }

    void PointAt(TToolBars& engine) const {
        engine.Where.LocalAppData = Local;
        engine.Where.RoamingAppData = Roaming;
        engine.Where.DataFolder = dir / L"data";
        ::CreateDirectoryW(engine.Where.DataFolder.c_str(), nullptr);
    }
};

// The engine's machine and user keys below scratch keys; the class ids below the machine
// scratch key's "Classes" (read in the view of each search, as HKEY_CLASSES_ROOT is).
struct AddonKeys {
    ScratchKey machine{HKEY_LOCAL_MACHINE};
    ScratchKey user{HKEY_CURRENT_USER};

    void PointAt(TToolBars& engine) const {
        engine.Where.MachineRoot = HKEY_LOCAL_MACHINE;
        engine.Where.MachineSoftware = machine.path();
        engine.Where.UserRoot = HKEY_CURRENT_USER;
        engine.Where.UserSoftware = user.path();
        engine.Where.ClassesRoot = HKEY_LOCAL_MACHINE;
        engine.Where.ClassesKey = machine.sub(L"Classes");
        engine.Where.Is64BitWindows = true;
        engine.Where.EdgeApps = [this](TApps& apps) {
            apps.Places.UserRoot = HKEY_CURRENT_USER;
            apps.Places.RedirectCurrentUser = false;
            apps.Places.SystemAppDataKey = user.sub(L"SystemAppData");
            apps.Places.RepositoryKey = user.sub(L"Repository\\Packages");
            apps.Places.CacheRoot = HKEY_CURRENT_USER;
            apps.Places.CacheKey = user.sub(L"Cache\\Apps");
            apps.Places.ManifestCheckDelayMs = 0;
        };
    }
    std::wstring ToolbarKey() const { return machine.sub(L"Microsoft\\Internet Explorer\\Toolbar"); }
    std::wstring BhoKey() const {
        return machine.sub(L"Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects");
    }
    std::wstring StatsKey() const { return user.sub(L"Microsoft\\Windows\\CurrentVersion\\Ext\\Stats"); }
    // A class with its display name and server, in one view.
    void Class(const std::wstring& clsid, const std::wstring& name, const std::wstring& server, RegView view) const {
        const std::wstring key = machine.sub(L"Classes\\CLSID\\" + clsid);
        Reg_WriteString(HKEY_LOCAL_MACHINE, key, L"", name, view);
        Reg_WriteString(HKEY_LOCAL_MACHINE, key + L"\\InprocServer32", L"", server, view);
    }
};

} // namespace zqtest
