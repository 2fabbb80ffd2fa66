// Run-time binding of sqlite3.dll and the owners of its connection and statements.
#include "sqlite_db.h"

#include "debug_output.h"
#include "text_helpers.h"
#include "vurn_apptools2.h"
#include "vurn_disk.h"
#include "win_handles.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace zq::sqlite {

namespace {
// The library's own constants (sqlite3.h), for the calls made here.
constexpr int SQLITE_OK = 0;
constexpr int SQLITE_ROW = 100;
constexpr int SQLITE_DONE = 101;
constexpr int SQLITE_OPEN_READWRITE = 0x00000002;
constexpr int SQLITE_OPEN_EXRESCODE = 0x02000000;
constexpr int SQLITE_OPEN_NOFOLLOW = 0x01000000;
constexpr int SQLITE_CANTOPEN_SYMLINK = 14 | (6 << 8);
constexpr int SQLITE_DBCONFIG_DEFENSIVE = 1010;
constexpr int SQLITE_DBCONFIG_TRUSTED_SCHEMA = 1017;
using destructor_type = void (*)(void*);
const destructor_type SQLITE_TRANSIENT = reinterpret_cast<destructor_type>(-1);
} // namespace

struct Api {
    int (*open_v2)(const char*, sqlite3**, int, const char*) = nullptr;
    int (*close_v2)(sqlite3*) = nullptr;
    int (*prepare_v2)(sqlite3*, const char*, int, sqlite3_stmt**, const char**) = nullptr;
    int (*step)(sqlite3_stmt*) = nullptr;
    int (*reset)(sqlite3_stmt*) = nullptr;
    int (*finalize)(sqlite3_stmt*) = nullptr;
    int (*bind_int64)(sqlite3_stmt*, int, long long) = nullptr;
    int (*bind_text)(sqlite3_stmt*, int, const char*, int, destructor_type) = nullptr;
    int (*column_count)(sqlite3_stmt*) = nullptr;
    int (*column_type)(sqlite3_stmt*, int) = nullptr;
    long long (*column_int64)(sqlite3_stmt*, int) = nullptr;
    const unsigned char* (*column_text)(sqlite3_stmt*, int) = nullptr;
    int (*column_bytes)(sqlite3_stmt*, int) = nullptr;
    const char* (*errmsg)(sqlite3*) = nullptr;
    int (*extended_errcode)(sqlite3*) = nullptr;
    int (*busy_timeout)(sqlite3*, int) = nullptr;
    int (*exec)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**) = nullptr;
    int (*get_autocommit)(sqlite3*) = nullptr;
    int (*changes)(sqlite3*) = nullptr;
    int (*db_config)(sqlite3*, int, ...) = nullptr;
};

namespace {

template <typename Fn>
bool bind(HMODULE module, const char* name, Fn& fn, std::wstring& missing) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    if (!fn) missing = std::wstring(name, name + std::char_traits<char>::length(name));
    return fn != nullptr;
}

std::mutex g_loadLock;
Api g_api;
bool g_loaded = false;
zq::unique_hmodule g_module;

std::wstring system_file(const wchar_t* name) {
    wchar_t dir[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::wstring(dir, n) + L"\\" + name;
}

bool missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Why the file may not be written through its name; empty when it is missing or a plain
// file with one name. The attributes are read by name as well as through a handle opened
// on the name itself: Wine shows a host's link only in the former, Windows shows the
// link count only in the latter.
std::wstring file_problem(const std::wstring& file) {
    const DWORD attrs = ::GetFileAttributesW(file.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return missing(error) ? std::wstring() : L"cannot be examined (error " + std::to_wstring(error) + L")";
    }
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return L"is a link";
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return L"is a folder";
    // Reading attributes is not hindered by another program's sharing mode.
    zq::unique_file h(::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || !::GetFileInformationByHandle(h.get(), &info)) {
        const DWORD error = ::GetLastError();
        return !h && missing(error) ? std::wstring() : L"cannot be examined (error " + std::to_wstring(error) + L")";
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return L"is a link";
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return L"is a folder";
    if (info.nNumberOfLinks > 1) return L"has " + std::to_wstring(info.nNumberOfLinks) + L" names (hard links)";
    return {};
}

bool ends_with_no_case(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && Text_CompareOrdinalNoCase(text.substr(text.size() - end.size()), end) == 0;
}

} // namespace

std::wstring Database_LinkProblem(const std::wstring& path) {
    if (!Path_IsFreeOfReparsePoints(path)) return L"its path is not a full one free of links";
    if (std::wstring why = file_problem(path); !why.empty()) return why;
    for (const wchar_t* suffix : SIDE_FILE_SUFFIXES) {
        const std::wstring side = path + suffix;
        if (std::wstring why = file_problem(side); !why.empty()) return side + L" " + why;
    }
    return {};
}

bool SideFile_HasDatabase(const std::wstring& path) {
    for (const wchar_t* suffix : SIDE_FILE_SUFFIXES) {
        const std::wstring end = suffix;
        if (!ends_with_no_case(path, end)) continue;
        const std::wstring database = path.substr(0, path.size() - end.size());
        if (database.empty() || database.back() == L'\\' || database.back() == L'/') continue;
        if (::GetFileAttributesW(database.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        if (!missing(::GetLastError())) return true;
    }
    return false;
}

const Api* Library_Load(const std::wstring& folder, std::wstring& error) {
    std::lock_guard<std::mutex> lock(g_loadLock);
    if (g_loaded) return &g_api;
    // The library is built against the C run-time of the system; it is loaded first, from
    // the system folder, so that nothing of that name beside the program stands in for it.
    static zq::unique_hmodule runtime(::LoadLibraryExW(system_file(L"MSVCRT.DLL").c_str(), nullptr, 0));
    if (!runtime) {
        error = L"***ERROR InternetCleaner: Cant load MSVCRT.DLL";
        DebugLine(error);
        return nullptr;
    }
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    path += L"sqlite3.dll";
    // A full path only: the library must be the one shipped beside the program, and its
    // own dependencies are looked for there as well.
    if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') {
        if (path.rfind(L"\\\\", 0) != 0) {
            error = L"sqlite3.dll: no full path (" + path + L")";
            return nullptr;
        }
    }
    zq::unique_hmodule module(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module) {
        error = path + L": cannot be loaded (error " + std::to_wstring(::GetLastError()) + L")";
        DebugLine(error);
        return nullptr;
    }
    Api api;
    std::wstring missing;
    HMODULE m = module.get();
    const bool all = bind(m, "sqlite3_open_v2", api.open_v2, missing) &&
                     bind(m, "sqlite3_close_v2", api.close_v2, missing) &&
                     bind(m, "sqlite3_prepare_v2", api.prepare_v2, missing) &&
                     bind(m, "sqlite3_step", api.step, missing) && bind(m, "sqlite3_reset", api.reset, missing) &&
                     bind(m, "sqlite3_finalize", api.finalize, missing) &&
                     bind(m, "sqlite3_bind_int64", api.bind_int64, missing) &&
                     bind(m, "sqlite3_bind_text", api.bind_text, missing) &&
                     bind(m, "sqlite3_column_count", api.column_count, missing) &&
                     bind(m, "sqlite3_column_type", api.column_type, missing) &&
                     bind(m, "sqlite3_column_int64", api.column_int64, missing) &&
                     bind(m, "sqlite3_column_text", api.column_text, missing) &&
                     bind(m, "sqlite3_column_bytes", api.column_bytes, missing) &&
                     bind(m, "sqlite3_errmsg", api.errmsg, missing) &&
                     bind(m, "sqlite3_extended_errcode", api.extended_errcode, missing) &&
                     bind(m, "sqlite3_busy_timeout", api.busy_timeout, missing) &&
                     bind(m, "sqlite3_exec", api.exec, missing) &&
                     bind(m, "sqlite3_get_autocommit", api.get_autocommit, missing) &&
                     bind(m, "sqlite3_changes", api.changes, missing) &&
                     bind(m, "sqlite3_db_config", api.db_config, missing);
    if (!all) {
        error = path + L": the function " + missing + L" is missing";
        DebugLine(error);
        return nullptr;
    }
    g_api = api;
    g_module = std::move(module);
    g_loaded = true;
    return &g_api;
}

std::string Utf8_FromWide(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Wide_FromUtf8(const char* text, int bytes) {
    if (!text || bytes <= 0) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text, bytes, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text, bytes, out.data(), n);
    return out;
}

// ---------------------------------------------------------------- statement

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_) db_->api_->finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_) db_->api_->finalize(stmt_);
}

bool Statement::BindInt64(int index, int64_t value) {
    if (!stmt_) return false;
    if (db_->api_->bind_int64(stmt_, index, value) == SQLITE_OK) return true;
    db_->record_error("bind");
    return false;
}

bool Statement::BindText(int index, const std::wstring& value) {
    if (!stmt_) return false;
    const std::string utf8 = Utf8_FromWide(value);
    if (db_->api_->bind_text(stmt_, index, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK)
        return true;
    db_->record_error("bind");
    return false;
}

StepResult Statement::Step() {
    if (!stmt_) return StepResult::Error;
    const int rc = db_->api_->step(stmt_);
    if (rc == SQLITE_ROW) return StepResult::Row;
    if (rc == SQLITE_DONE) return StepResult::Done;
    db_->record_error("step");
    return StepResult::Error;
}

void Statement::Reset() {
    if (stmt_) db_->api_->reset(stmt_);
}

int Statement::ColumnCount() const {
    return stmt_ ? db_->api_->column_count(stmt_) : 0;
}

ColumnType Statement::TypeOf(int column) const {
    return stmt_ ? static_cast<ColumnType>(db_->api_->column_type(stmt_, column)) : ColumnType::Null;
}

int64_t Statement::Int64(int column) const {
    return stmt_ ? db_->api_->column_int64(stmt_, column) : 0;
}

std::wstring Statement::Text(int column) const {
    if (!stmt_) return {};
    const auto* text = reinterpret_cast<const char*>(db_->api_->column_text(stmt_, column));
    return Wide_FromUtf8(text, db_->api_->column_bytes(stmt_, column));
}

// ---------------------------------------------------------------- database

bool Database::RefusedAsLink() const { return lastCode_ == SQLITE_CANTOPEN_SYMLINK; }

Database::~Database() {
    Close();
}

bool Database::Open(const std::wstring& path, int busyTimeoutMs) {
    Close();
    path_ = path;
    lastError_.clear();
    lastCode_ = 0;
    if (const std::wstring why = Database_LinkProblem(path); !why.empty()) {
        lastCode_ = SQLITE_CANTOPEN_SYMLINK;
        lastError_ = path_ + L": refused: " + why;
        DebugLine(L"SQLite " + lastError_);
        return false;
    }
    sqlite3* db = nullptr;
    // SQLite itself refuses a symbolic link only where the system's path functions report
    // one (not on Windows): the test above does the work there.
    const int rc = api_->open_v2(Utf8_FromWide(path).c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW, nullptr);
    db_ = db;
    if (rc != SQLITE_OK) {
        record_error("open");
        if (lastCode_ == 0) lastCode_ = rc;
        Close();
        return false;
    }
    api_->busy_timeout(db_, busyTimeoutMs);
    // The browsers' schemas are data from another program: nothing in them may call our
    // functions or run with our trust.
    int off = 0;
    api_->db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &off);
    int on = 0;
    api_->db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, &on);
    return true;
}

void Database::Close() {
    if (!db_) return;
    if (!api_->get_autocommit(db_)) api_->exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    api_->close_v2(db_);
    db_ = nullptr;
}

void Database::record_error(const char* what) {
    lastCode_ = db_ ? api_->extended_errcode(db_) : -1;
    const char* message = db_ ? api_->errmsg(db_) : "out of memory";
    lastError_ = path_ + L": " + std::wstring(what, what + std::char_traits<char>::length(what)) + L": " +
                 Wide_FromUtf8(message, static_cast<int>(std::char_traits<char>::length(message))) + L" (" +
                 std::to_wstring(lastCode_) + L")";
    DebugLine(L"SQLite " + lastError_);
}

bool Database::TableExists(const char* table) {
    Statement st = Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!st) return false;
    st.BindText(1, Wide_FromUtf8(table, static_cast<int>(std::char_traits<char>::length(table))));
    return st.Step() == StepResult::Row;
}

Statement Database::Prepare(const char* sql) {
    if (!db_) return {};
    sqlite3_stmt* stmt = nullptr;
    if (api_->prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        record_error("prepare");
        if (stmt) api_->finalize(stmt);
        return {};
    }
    return Statement(this, stmt);
}

bool Database::Execute(const char* sql) {
    if (!db_) return false;
    if (api_->exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    record_error(sql);
    return false;
}

int Database::Changes() const {
    return db_ ? api_->changes(db_) : 0;
}

bool Database::Begin() {
    return Execute("BEGIN IMMEDIATE");
}

bool Database::Commit() {
    if (Execute("COMMIT")) return true;
    // A COMMIT that fails with a busy lock leaves the transaction open: it is rolled back,
    // so the rows the caller counted as deleted are all still there.
    const std::wstring error = lastError_;
    const int code = lastCode_;
    Rollback();
    lastError_ = error;
    lastCode_ = code;
    return false;
}

void Database::Rollback() {
    if (db_ && !api_->get_autocommit(db_)) api_->exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Database::InTransaction() const {
    return db_ && !api_->get_autocommit(db_);
}

// ---------------------------------------------------------------- copies

namespace {

// ERROR_STOPPED_ON_SYMLINK, as ConfinedFolder reports a link it did not follow.
constexpr DWORD kStoppedOnLink = 681;
// SYSTEM and administrators alone: the copies hold other users' cookies and history.
constexpr wchar_t kCopyFolderSddl[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
constexpr size_t kWalSide = 1;   // SIDE_FILE_SUFFIXES: -journal, -wal, -shm
constexpr size_t kShmSide = 2;

bool same_path(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && Text_CompareOrdinalNoCase(a, b) == 0;
}

std::wstring error_text(DWORD error) { return L"(error " + std::to_wstring(error) + L")"; }

// Why a file opened below the folder (the walker has already found it to be that folder's
// entry of the name, not a link) is not a plain file of its own: a folder, or a second name
// (its content is another file's as well).
std::wstring opened_file_problem(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return L"cannot be examined " + error_text(::GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return L"is a folder";
    if (info.nNumberOfLinks > 1) return L"has " + std::to_wstring(info.nNumberOfLinks) + L" names (hard links)";
    return {};
}

uint64_t size_of(HANDLE file) {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(file, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

// A file of ours in the folder under a name no one uses, deleted with its handle until told
// otherwise: a kill leaves nothing behind.
zq::unique_file new_own_file(const ConfinedFolder& folder, const std::wstring& base, DWORD access) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::wstring name =
            base + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L".tmp";
        zq::unique_file file = folder.NewFile(name, access | DELETE, 0);
        if (file) {
            if (File_DeleteOpen(file.get())) return file;
            const DWORD error = ::GetLastError();
            File_DeleteOpen(file.get());
            ::SetLastError(error);
            return {};
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return {};
    }
    return {};
}

// Gives our file `name` in the folder, replacing what had it: a rename through the folder's
// handle, which replaces a link's name and never writes what it leads to.
bool give_name(const ConfinedFolder& folder, HANDLE own, const std::wstring& name, std::wstring& error) {
    if (!File_DeleteOpen(own, false)) {
        error = L"cannot be kept " + error_text(::GetLastError());
        return false;
    }
    if (folder.MoveInto(own, name, true)) return true;
    error = L"cannot take the name " + name + L" " + error_text(::GetLastError());
    File_DeleteOpen(own);
    return false;
}

// The file `source` (in the copy's folder) as `name` in the folder, whole or not at all.
bool put_file(const ConfinedFolder& folder, const std::wstring& name, const std::wstring& source, std::wstring& error) {
    zq::unique_file in(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) {
        error = L"the copy cannot be read " + error_text(::GetLastError());
        return false;
    }
    zq::unique_file out = new_own_file(folder, name, GENERIC_WRITE);
    if (!out) {
        error = L"no new file can be made beside it " + error_text(::GetLastError());
        return false;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD got = 0, put = 0;
        if (!::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            error = L"the copy cannot be read " + error_text(::GetLastError());
            return false;
        }
        if (got == 0) break;
        if (!::WriteFile(out.get(), buffer.data(), got, &put, nullptr) || put != got) {
            error = L"cannot be written " + error_text(::GetLastError());
            return false;
        }
    }
    if (!::FlushFileBuffers(out.get())) {
        error = L"cannot be written " + error_text(::GetLastError());
        return false;
    }
    return give_name(folder, out.get(), name, error);
}

// Takes `name` out of the folder as a name: an empty file of ours replaces it and is deleted.
// What a link led to is never opened.
bool remove_name(const ConfinedFolder& folder, const std::wstring& name, std::wstring& error) {
    // Should the name stay as an empty file of ours, SQLite takes it for no journal or log.
    if (folder.RemoveName(name)) return true;
    error = name + L" cannot be taken away as a name " + error_text(::GetLastError());
    return false;
}

// Copy folders of processes that ended without removing theirs.
void remove_leftovers(const std::wstring& workFolder) {
    WIN32_FIND_DATAW found{};
    zq::unique_find list(::FindFirstFileW((workFolder + L"\\*").c_str(), &found));
    if (!list) return;
    do {
        const std::wstring name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..") continue;
        const DWORD pid = static_cast<DWORD>(std::wcstoul(name.c_str(), nullptr, 10));
        if (pid == ::GetCurrentProcessId() || Proc_MayRun(pid)) continue;
        const std::wstring folder = workFolder + L"\\" + name;
        WIN32_FIND_DATAW file{};
        zq::unique_find files(::FindFirstFileW((folder + L"\\*").c_str(), &file));
        if (files) {
            do {
                if (!(file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    ::DeleteFileW((folder + L"\\" + file.cFileName).c_str());
            } while (::FindNextFileW(files.get(), &file));
        }
        files.reset();
        ::RemoveDirectoryW(folder.c_str());
    } while (::FindNextFileW(list.get(), &found));
}

} // namespace

std::wstring DatabaseCopy_DefaultWorkFolder(const std::wstring& programFolder) {
    return programFolder + L"\\Temp\\Browser databases";
}

DatabaseCopy::~DatabaseCopy() { Close(); }

bool DatabaseCopy::RefusedAsLink() const { return lastCode_ == SQLITE_CANTOPEN_SYMLINK; }

std::wstring DatabaseCopy::LastError() const {
    if (!lastError_.empty()) return lastError_;
    // The connection knows the copy's path; the user knows the database.
    std::wstring error = db_.LastError();
    if (!copy_.empty() && error.compare(0, copy_.size(), copy_) == 0) error.replace(0, copy_.size(), path_);
    return error;
}

bool DatabaseCopy::fail(const std::wstring& what, int code) {
    lastError_ = path_ + L": " + what;
    lastCode_ = code;
    DebugLine(L"SQLite " + lastError_);
    return false;
}

bool DatabaseCopy::copy_in(HANDLE from, const std::wstring& to) {
    zq::unique_file out(::CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return fail(L"no copy can be made in " + copyFolder_ + L" " + error_text(::GetLastError()));
    std::vector<char> buffer(1 << 20);
    for (;;) {
        DWORD got = 0, put = 0;
        if (!::ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return fail(L"cannot be read " + error_text(::GetLastError()));
        if (got == 0) return true;
        if (!::WriteFile(out.get(), buffer.data(), got, &put, nullptr) || put != got)
            return fail(L"no copy can be made in " + copyFolder_ + L" " + error_text(::GetLastError()));
    }
}

bool DatabaseCopy::classify_side(size_t index) {
    const std::wstring suffix = SIDE_FILE_SUFFIXES[index];
    const std::wstring name = name_ + suffix;
    Side& side = sides_[index];
    side = {};
    zq::unique_file file = folder_->ExistingFile(name, GENERIC_READ, FILE_SHARE_READ);
    if (!file) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            return fail(name + L" is in use by another program");
        // A folder's name cannot be taken away as a file's, and what a folder link leads to is
        // not ours to touch: the database stays as it is. (The name is only looked at here.)
        const DWORD attributes = ::GetFileAttributesW((folder_->Path() + L"\\" + name).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return fail(L"refused: " + name + L" beside it is a folder or a link to one", SQLITE_CANTOPEN_SYMLINK);
        // A link, or a name that leads outside the folder: never read.
        side.State = SideState::Untrusted;
        return true;
    }
    if (!opened_file_problem(file.get()).empty()) {
        side.State = SideState::Untrusted;
        return true;
    }
    side.Size = size_of(file.get());
    // The log's index is rebuilt from the log; only the journal and the log are content.
    if (index != kShmSide && !copy_in(file.get(), copy_ + suffix)) return false;
    if (index != kShmSide && side.Size > 0) foldFirst_ = true;
    side.State = SideState::Copied;
    side.Held = std::move(file);
    return true;
}

bool DatabaseCopy::Open(const std::wstring& path, const std::wstring& root, int busyTimeoutMs) {
    Close();
    path_ = path;
    lastError_.clear();
    lastCode_ = 0;
    std::wstring base = root;
    while (base.size() > 3 && base.back() == L'\\') base.pop_back();
    const std::wstring prefix = !base.empty() && base.back() == L'\\' ? base : base + L"\\";
    if (base.empty() || path.size() <= prefix.size() || !same_path(path.substr(0, prefix.size()), prefix))
        return fail(L"does not lie below " + base);
    const std::wstring rest = path.substr(prefix.size());
    const size_t slash = rest.rfind(L'\\');
    name_ = slash == std::wstring::npos ? rest : rest.substr(slash + 1);
    if (!Path_IsFreeOfReparsePoints(path))
        return fail(L"refused: its path is not a full one free of links", SQLITE_CANTOPEN_SYMLINK);
    // The folder is reached from the drive's root, one name at a time: no folder above the
    // root the caller named is taken on trust either.
    folder_ = ConfinedFolder::FromDriveRoot(slash == std::wstring::npos ? base : prefix + rest.substr(0, slash));
    if (!folder_) {
        const DWORD error = ::GetLastError();
        const bool link = error == kStoppedOnLink || error == ERROR_ACCESS_DENIED;
        return fail(std::wstring(link ? L"refused: " : L"") + L"its folder cannot be reached from " + base +
                        L" without a link " + error_text(error),
                    link ? SQLITE_CANTOPEN_SYMLINK : -1);
    }
    // Shared for reading only while the copy is worked on: no one writes the database meanwhile.
    original_ = folder_->ExistingFile(name_, GENERIC_READ, FILE_SHARE_READ);
    if (!original_) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            return fail(L"is in use by another program");
        if (error == kStoppedOnLink || error == ERROR_ACCESS_DENIED)
            return fail(L"refused: is a link or leads outside its folder " + error_text(error), SQLITE_CANTOPEN_SYMLINK);
        return fail(L"cannot be opened " + error_text(error));
    }
    if (const std::wstring why = opened_file_problem(original_.get()); !why.empty())
        return fail(L"refused: " + why, SQLITE_CANTOPEN_SYMLINK);
    if (!::GetFileInformationByHandle(original_.get(), &copied_))
        return fail(L"cannot be examined " + error_text(::GetLastError()));

    if (!Folder_CreateTight(workFolder_, false)) return fail(L"the folder for its copy cannot be made: " + workFolder_);
    remove_leftovers(workFolder_);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kCopyFolderSddl, SDDL_REVISION_1, &descriptor, nullptr))
        return fail(L"the folder for its copy cannot be made " + error_text(::GetLastError()));
    zq::unique_hlocal descriptorOwner(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; copyFolder_.empty(); ++attempt) {
        const std::wstring folder = workFolder_ + L"\\" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(counter++);
        if (::CreateDirectoryW(folder.c_str(), &attributes)) copyFolder_ = folder;
        else if (::GetLastError() != ERROR_ALREADY_EXISTS || attempt > 64)
            return fail(L"the folder for its copy cannot be made " + error_text(::GetLastError()));
    }
    copy_ = copyFolder_ + L"\\db";
    folded_ = copyFolder_ + L"\\folded";
    if (!copy_in(original_.get(), copy_)) return false;
    for (size_t i = 0; i < sides_.size(); ++i)
        if (!classify_side(i)) return false;

    // SQLite rolls a journal back, or reads a log, at the first reading.
    if (!db_.Open(copy_, busyTimeoutMs) || !db_.Execute("SELECT COUNT(*) FROM sqlite_master")) return false;
    if (foldFirst_) {
        // The database with its journal or log folded in: the same rows as the database and
        // its side files, and what goes back first when those are to leave.
        if (!db_.Execute("PRAGMA wal_checkpoint(TRUNCATE)")) return false;
        db_.Close();
        if (!::CopyFileW(copy_.c_str(), folded_.c_str(), TRUE))
            return fail(L"no copy can be made in " + copyFolder_ + L" " + error_text(::GetLastError()));
        if (!db_.Open(copy_, busyTimeoutMs)) return false;
    }
    return true;
}

bool DatabaseCopy::fold_and_check() {
    if (!db_.IsOpen()) return fail(L"its copy is not open");
    if (db_.InTransaction()) return fail(L"a transaction of its copy is still open");
    if (!db_.Execute("PRAGMA wal_checkpoint(TRUNCATE)")) return false;
    db_.Close();
    // The copy alone must be the database now: its log folded in and gone.
    WIN32_FILE_ATTRIBUTE_DATA log{};
    if (::GetFileAttributesExW((copy_ + SIDE_FILE_SUFFIXES[kWalSide]).c_str(), GetFileExInfoStandard, &log) &&
        (log.nFileSizeHigh || log.nFileSizeLow))
        return fail(L"the log of its copy could not be folded in");
    if (!db_.Open(copy_)) return false;
    std::vector<std::wstring> rows;
    {
        Statement check = db_.Prepare("PRAGMA integrity_check");
        if (!check) return false;
        StepResult r;
        while ((r = check.Step()) == StepResult::Row) rows.push_back(check.Text(0));
        if (r == StepResult::Error) return false;
    }
    db_.Close();
    if (rows.size() != 1 || rows[0] != L"ok")
        return fail(L"its cleaned copy fails the integrity check: " + (rows.empty() ? std::wstring() : rows[0]));
    return true;
}

bool DatabaseCopy::PutBack() {
    const bool done = [this] {
        if (!folder_) return fail(L"its copy is not open");
        if (!fold_and_check()) return false;
        // From here on the database and its side files are written as names only.
        release_originals();
        {
            // No other program may have it open (a replaced file would change under its
            // reader), and it must be the file that was copied.
            zq::unique_file now = folder_->ExistingFile(name_, GENERIC_READ, 0);
            if (!now) {
                const DWORD error = ::GetLastError();
                return fail(error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
                                ? std::wstring(L"is in use by another program")
                                : L"cannot be opened again " + error_text(error));
            }
            BY_HANDLE_FILE_INFORMATION info{};
            if (!::GetFileInformationByHandle(now.get(), &info) ||
                info.dwVolumeSerialNumber != copied_.dwVolumeSerialNumber ||
                info.nFileIndexHigh != copied_.nFileIndexHigh || info.nFileIndexLow != copied_.nFileIndexLow ||
                info.nFileSizeHigh != copied_.nFileSizeHigh || info.nFileSizeLow != copied_.nFileSizeLow ||
                CompareFileTime(&info.ftLastWriteTime, &copied_.ftLastWriteTime) != 0)
                return fail(L"changed since it was copied");
        }
        std::wstring error;
        const bool sides = std::any_of(sides_.begin(), sides_.end(), [](const Side& s) { return s.State != SideState::Absent; });
        if (sides) {
            if (foldFirst_ && !put_file(*folder_, name_, folded_, error)) return fail(error);
            for (size_t i = 0; i < sides_.size(); ++i)
                if (sides_[i].State != SideState::Absent && !remove_name(*folder_, name_ + SIDE_FILE_SUFFIXES[i], error))
                    return fail(error);
        }
        if (!put_file(*folder_, name_, copy_, error)) return fail(error);
        return true;
    }();
    if (!done && lastError_.empty()) lastError_ = LastError();
    Close();
    return done;
}

void DatabaseCopy::release_originals() {
    original_.reset();
    for (Side& side : sides_) side.Held.reset();
}

void DatabaseCopy::remove_copy() {
    if (copyFolder_.empty()) return;
    // Our own folder, which no one else may change: its files go by name.
    WIN32_FIND_DATAW found{};
    zq::unique_find list(::FindFirstFileW((copyFolder_ + L"\\*").c_str(), &found));
    if (list) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ::DeleteFileW((copyFolder_ + L"\\" + found.cFileName).c_str());
        } while (::FindNextFileW(list.get(), &found));
    }
    list.reset();
    ::RemoveDirectoryW(copyFolder_.c_str());
    copyFolder_.clear();
}

void DatabaseCopy::Close() {
    db_.Close();
    release_originals();
    sides_ = {};
    folder_.reset();
    remove_copy();
    foldFirst_ = false;
}

} // namespace zq::sqlite
