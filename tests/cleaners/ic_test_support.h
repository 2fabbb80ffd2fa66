// Test helpers of the internet cleaner: a scratch user profile filled with the browser
// fixtures (made once from the real browsers, tests/fixtures/browser-traces), SQL on those
// databases through the same binding the engine uses, and a quiet work context.
#pragma once

#include "nogui_IC.h"
#include "sqlite_db.h"
#include "test_support.h"
#include "work_context.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace ictest {

inline std::wstring fixtures_dir() {
    // build/<arch>/tests -> the source tree's fixtures.
    return zqtest::test_dir() + L"\\..\\..\\..\\tests\\fixtures\\browser-traces";
}

inline std::wstring program_folder() { return zqtest::test_dir() + L"\\..\\out"; }

// Copies the tree recursively, overwriting any file already at the target; if the source cannot be
// listed, only the target folder is made.
inline void copy_tree(const std::wstring& from, const std::wstring& to) {
    ::CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((from + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        // A subfolder is copied in full before the listing goes on.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) copy_tree(from + L"\\" + name, to + L"\\" + name);
        else ::CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
}

// <temp>\Users\<user>\AppData\{Roaming,Local}, with the fixtures copied in when asked.
struct ScratchProfile {
    // Declared before users, so the folder exists when users is built from it; this member order
    // must stay.
    zqtest::TempDir dir;
    std::wstring users = dir / L"Users";
    std::wstring user;
    std::wstring roaming, local;

    // Roaming and Local are made even without fixtures, so the engine always finds both folders.
    explicit ScratchProfile(bool withFixtures = true, const std::wstring& name = L"alice") : user(name) {
        roaming = users + L"\\" + user + L"\\AppData\\Roaming";
        local = users + L"\\" + user + L"\\AppData\\Local";
        zqtest::make_dirs(roaming);
        zqtest::make_dirs(local);
        if (withFixtures) {
            copy_tree(fixtures_dir() + L"\\Roaming", roaming);
            copy_tree(fixtures_dir() + L"\\Local", local);
        }
    }
    std::wstring firefox() const { return roaming + L"\\Mozilla\\Firefox\\Profiles\\fixture.default-esr"; }
    std::wstring firefoxLocal() const { return local + L"\\Mozilla\\Firefox\\Profiles\\fixture.default-esr"; }
    std::wstring chrome() const { return local + L"\\Google\\Chrome\\User Data\\Default"; }

    // Both app data folders end in a backslash; WorkFolder lies inside the scratch folder but is
    // not created here.
    TInternetCleanerPlaces places() const {
        TInternetCleanerPlaces p;
        p.AppDataFolder = roaming + L"\\";
        p.LocalAppDataFolder = local + L"\\";
        p.ProgramFolder = program_folder();
        p.WorkFolder = dir / L"copies";
        return p;
    }
};

// ProcessRunning always answers false, so the engine treats every browser as closed whatever runs
// on the host.
inline std::unique_ptr<TInternetCleaner> engine_for(const ScratchProfile& profile) {
    auto e = std::make_unique<TInternetCleaner>(profile.places());
    e->ProcessRunning = [](const std::wstring&) { return false; };
    return e;
}

// Loads the library from the program folder on every call and throws when it fails, so a test
// stops instead of reading empty results; the error text is dropped.
inline const zq::sqlite::Api& api() {
    std::wstring error;
    const auto* a = zq::sqlite::Library_Load(program_folder(), error);
    if (!a) throw std::runtime_error("sqlite3.dll did not load");
    return *a;
}

// The first column of every row of a query, as text; {"<error>"} when it fails.
inline std::vector<std::wstring> query(const std::wstring& db, const char* sql) {
    zq::sqlite::Database d(api());
    if (!d.Open(db)) return {L"<error>"};
    auto st = d.Prepare(sql);
    if (!st) return {L"<error>"};
    std::vector<std::wstring> out;
    zq::sqlite::StepResult r;
    while ((r = st.Step()) == zq::sqlite::StepResult::Row) out.push_back(st.Text(0));
    if (r == zq::sqlite::StepResult::Error) out.push_back(L"<error>");
    return out;
}

inline bool execute(const std::wstring& db, const char* sql) {
    zq::sqlite::Database d(api());
    // False when either the open or the statement fails.
    return d.Open(db) && d.Execute(sql);
}

inline std::wstring integrity(const std::wstring& db) {
    const auto rows = query(db, "PRAGMA integrity_check");
    // A sound database gives one row; three rows give "<3 rows>", and a failed open gives its
    // single "<error>" row as is.
    return rows.size() == 1 ? rows[0] : L"<" + std::to_wstring(rows.size()) + L" rows>";
}

inline WorkContext quiet() { return WorkContext::Unattended(); }

} // namespace ictest
