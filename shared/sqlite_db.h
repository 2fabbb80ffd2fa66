// The few SQLite calls the internet cleaner needs, bound at run time from the sqlite3.dll
// that ships in the program folder (loaded by its full path, never through the search
// order), with owners for the connection and its statements. Databases of other programs
// are opened for reading and writing but never created, their schema is not trusted, a
// lock held by another program is waited for a short while, and every error is reported
// with the database's path. SQL text is fixed; values are always bound.
// SQLite opens the files beside a database ("-journal", "-wal", "-shm") by name and writes
// them as it pleases: a database whose own file or an existing side file is a link or has
// a second name is refused before SQLite sees it, as the write would land elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace zq::sqlite {

struct Api;

// Loads "<folder>\sqlite3.dll" once per process (later calls return the same library,
// whatever folder they name: the library stays loaded for the program run). Null with the
// reason in error when the file is missing or lacks a function this binding uses.
const Api* Library_Load(const std::wstring& folder, std::wstring& error);

// Column types as SQLite reports them.
enum class ColumnType { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };
enum class StepResult { Row, Done, Error };

class Database;

class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    explicit operator bool() const { return stmt_ != nullptr; }
    bool BindInt64(int index, int64_t value);
    bool BindText(int index, const std::wstring& value);
    StepResult Step();
    // Ready for the next binding and step; bindings are kept.
    void Reset();
    int ColumnCount() const;
    ColumnType TypeOf(int column) const;
    int64_t Int64(int column) const;
    std::wstring Text(int column) const;

private:
    friend class Database;
    Statement(Database* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Database* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
public:
    explicit Database(const Api& api) : api_(&api) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    // An open transaction is rolled back before the connection closes.
    ~Database();

    // Opens an existing database for reading and writing (never creates one), waits up to
    // busyTimeoutMs for another program's lock and switches the trust in its schema off.
    // A database with a link problem (Database_LinkProblem) is refused without being
    // opened: LastError then reads "<path>: refused: <why>".
    bool Open(const std::wstring& path, int busyTimeoutMs = 2000);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    const std::wstring& Path() const { return path_; }

    // False as well when the question itself fails (a damaged file): see LastError.
    bool TableExists(const char* table);
    Statement Prepare(const char* sql);
    // Statements without rows or parameters (transactions, pragmas).
    bool Execute(const char* sql);
    // Rows changed by the last statement.
    int Changes() const;

    bool Begin();
    // A COMMIT that fails is rolled back: false then, and nothing of the transaction stays.
    bool Commit();
    void Rollback();
    bool InTransaction() const;

    // "<path>: <message> (<code>)" of the last failure; empty when none.
    const std::wstring& LastError() const { return lastError_; }
    // Code of the last failure (SQLite's extended code); 0 when none.
    int LastErrorCode() const { return lastCode_; }
    // The last Open refused the file, or a side file beside it, as a link.
    bool RefusedAsLink() const;

private:
    friend class Statement;
    void record_error(const char* what);
    const Api* api_;
    sqlite3* db_ = nullptr;
    std::wstring path_;
    std::wstring lastError_;
    int lastCode_ = 0;
};

// The endings of the files SQLite keeps beside a database: rollback journal, write-ahead
// log and its index.
inline constexpr const wchar_t* SIDE_FILE_SUFFIXES[] = {L"-journal", L"-wal", L"-shm"};

// Why the database at path may not be opened: a folder on its path, the file itself or a
// side file that exists now is a link (reparse point) or has more than one name (hard
// link), or is not a plain file. Empty when none is. What exists only from SQLite's own
// opening on is not covered.
std::wstring Database_LinkProblem(const std::wstring& path);
// True when the file is named as a side file and the database it belongs to lies beside
// it (or its presence cannot be ruled out): deleting such a file alone corrupts the
// database or loses its last transactions.
bool SideFile_HasDatabase(const std::wstring& path);

std::string Utf8_FromWide(const std::wstring& text);
std::wstring Wide_FromUtf8(const char* text, int bytes);

} // namespace zq::sqlite
