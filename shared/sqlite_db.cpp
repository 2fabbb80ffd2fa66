// Run-time binding of sqlite3.dll and the owners of its connection and statements.
#include "sqlite_db.h"

#include "debug_output.h"
#include "text_helpers.h"
#include "vurn_disk.h"
#include "win_handles.h"

#include <windows.h>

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

} // namespace zq::sqlite
