// A registry-cleaner engine whose every root lies below one scratch key (machine, user and
// classes each under their own sub-key) and whose files live in a temp folder, with helpers
// to plant values and keys and to take an exact picture of a registry tree.
#pragma once

#include "nogui_RC.h"
#include "test_support.h"
#include "vurn_REG.h"
#include "work_context.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

inline constexpr wchar_t kSharedDlls[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS";
inline constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

namespace zqtest {

inline std::vector<BYTE> sz_bytes(const std::wstring& s, bool terminator = true) {
    const auto* p = reinterpret_cast<const BYTE*>(s.c_str());
    return std::vector<BYTE>(p, p + (s.size() + (terminator ? 1 : 0)) * sizeof(wchar_t));
}

// Every value below a key, by "key path|value name", with type and data: a picture that a
// restore must give back byte for byte.
using RegPicture = std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>>;
inline void picture_tree(HKEY root, const std::wstring& key, RegPicture& out) {
    std::vector<std::wstring> names;
    Reg_GetValueNames(root, key, names);
    out[key + L"|<key>"] = {0, {}};
    for (const std::wstring& n : names) {
        DWORD type = 0;
        std::vector<BYTE> data;
        Reg_ReadRaw(root, key, n, type, data);
        out[key + L"|" + n] = {type, data};
    }
    std::vector<std::wstring> subs;
    Reg_GetKeyNames(root, key, subs);
    for (const std::wstring& s : subs) picture_tree(root, key + L"\\" + s, out);
}

// The engine on scratch places. Machine keys lie below "<scratch>\M", the user's below
// "<scratch>\U", the classes below "<scratch>\C"; only drive C: (the temp folder's) is fixed;
// no other drive is there.
struct RcWorld {
    ScratchKey key;
    TempDir dir;
    TRegistryCleaner rc;
    WorkContext work = WorkContext::Unattended();

    RcWorld() {
        TRC_Places& p = rc.Places;
        p.MachineRoot = p.UserRoot = p.ClassesRoot = key.root();
        p.MachinePrefix = key.sub(L"M\\");
        p.UserPrefix = key.sub(L"U\\");
        p.ClassesPrefix = key.sub(L"C\\");
        p.FontsFolder = dir / L"Fonts";
        p.StartMenuFolders = {dir / L"Menu\\UserPrograms", dir / L"Menu\\CommonPrograms", dir / L"Menu\\UserStart",
                              dir / L"Menu\\CommonStart"};
        for (const std::wstring& f : p.StartMenuFolders) zqtest::make_dirs(f);
        zqtest::make_dirs(p.FontsFolder);
        zqtest::make_dirs(dir / L"here");
        rc.FixedDrives = std::wstring(1, wchar_t(::towupper(dir.path()[0])));
        rc.ProgramFiles64.clear();
        rc.Is64 = false;
        rc.VistaOrLater = true;
        rc.UserVariables.clear();
        rc.DrivePresent = [](wchar_t) { return false; };
    }

    // A file that exists (with content unless told otherwise) and one that does not.
    std::wstring here(const std::wstring& name, const std::string& content = "x") {
        const std::wstring p = dir / (L"here\\" + name);
        write_file(p, content);
        return p;
    }
    std::wstring gone(const std::wstring& name) const { return dir / (L"gone\\" + name); }

    std::wstring M(const std::wstring& path) const { return rc.MachineKey(path); }
    std::wstring U(const std::wstring& path) const { return rc.UserKey(path); }
    std::wstring C(const std::wstring& path) const { return rc.ClassesKey(path); }
    HKEY root() const { return key.root(); }

    void put(const std::wstring& k, const std::wstring& name, const std::wstring& text) {
        ASSERT_TRUE(Reg_WriteString(root(), k, name, text)) << testing::PrintToString(k);
    }
    void put_raw(const std::wstring& k, const std::wstring& name, DWORD type, const std::vector<BYTE>& data) {
        ASSERT_TRUE(Reg_WriteValue(root(), k, name, data.data(), DWORD(data.size()), type));
    }
    void put_key(const std::wstring& k) {
        HKEY h = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(root(), k.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        ::RegCloseKey(h);
    }

    std::array<bool, RC_CATEGORY_COUNT + 1> all() const {
        std::array<bool, RC_CATEGORY_COUNT + 1> a{};
        a.fill(true);
        return a;
    }
    void search() {
        rc.Findings.clear();
        rc.Search(all(), work);
    }
};

} // namespace zqtest
