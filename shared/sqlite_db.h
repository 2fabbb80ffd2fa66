// The few SQLite calls the internet cleaner needs, bound at run time from the sqlite3.dll
// that ships in the program folder (loaded by its full path, never through the search
// order), with owners for the connection and its statements. Databases of other programs
// are opened for reading and writing but never created, their schema is not trusted, a
// lock held by another program is waited for a short while, and every error is reported
// with the database's path. SQL text is fixed; values are always bound.
// SQLite opens the files beside a database ("-journal", "-wal", "-shm") by name and writes
// them as it pleases, later, at its first write: a database in a folder that others can
// write is never opened there (DatabaseCopy works on a copy in a folder of our own).
#pragma once

#include "file_security.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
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

// A database in a folder that others can write (a browser profile), worked on as a copy so
// that SQLite never creates, writes or deletes a file there by name. The database and its
// side files are read through handles opened one name at a time below the profile folder,
// following no link, into a folder of its own below `workFolder` that only administrators
// can write (or read); SQLite replays a journal or log there. PutBack checks the result
// (integrity_check), folds its log in, and puts it in place of the database through the
// profile folder's handle: a new file under a temporary name, renamed over the database's
// name. The side files beside it leave as names, replaced by an empty file of ours that is
// then deleted: a link itself goes, never what it leads to. A side file that is a link, has
// a second name or leads elsewhere is never read as the database's.
// Every state a kill leaves the profile in is the old database or the new one: where a log
// or journal with content was beside the database, the copy with it folded in (the same
// rows, onto which that log replays to the same pages) is put back first, then the side
// files go, then the changed copy is put back.
class DatabaseCopy {
public:
    DatabaseCopy(const Api& api, std::wstring workFolder) : api_(&api), workFolder_(std::move(workFolder)), db_(api) {}
    DatabaseCopy(const DatabaseCopy&) = delete;
    DatabaseCopy& operator=(const DatabaseCopy&) = delete;
    // Drops the copy; the database stays as it is unless PutBack succeeded.
    ~DatabaseCopy();

    // Copies the database at `path`, which lies below the folder `root` (reached from there
    // one name at a time), and opens the copy. The database and the side files that are
    // read stay open, shared for reading only, until PutBack or Close: no one writes them
    // meanwhile. False (LastError, RefusedAsLink) when the database is a link, has a second
    // name or leads elsewhere, is in use, or cannot be read or copied.
    bool Open(const std::wstring& path, const std::wstring& root, int busyTimeoutMs = 2000);
    bool IsOpen() const { return db_.IsOpen(); }
    // The connection to the copy.
    Database& Db() { return db_; }
    // The database's own path (not the copy's).
    const std::wstring& Path() const { return path_; }

    // After the caller's last commit: the copy must pass integrity_check; then it replaces
    // the database as described above. False, with the database and its side files as they
    // were or with the same rows (see above), when any step fails. The copy is closed
    // either way.
    bool PutBack();
    // Drops the copy; nothing beside the database changes.
    void Close();

    // "<path>: <what>" of the last failure, the copy's own errors named by the database's
    // path; empty when none.
    std::wstring LastError() const;
    int LastErrorCode() const { return lastCode_ ? lastCode_ : db_.LastErrorCode(); }
    // The database itself, or a folder on its way below the root, is a link, has a second
    // name or leads elsewhere.
    bool RefusedAsLink() const;

private:
    enum class SideState { Absent, Copied, Untrusted };
    struct Side {
        SideState State = SideState::Absent;
        zq::unique_file Held;   // what was copied, kept from writers until the end
        uint64_t Size = 0;
    };
    bool fail(const std::wstring& what, int code = -1);
    bool copy_in(HANDLE from, const std::wstring& to);
    bool classify_side(size_t index);
    bool fold_and_check();
    void release_originals();
    void remove_copy();

    const Api* api_;
    std::wstring workFolder_;
    Database db_;
    std::wstring path_, name_;
    std::optional<ConfinedFolder> folder_;
    zq::unique_file original_;
    BY_HANDLE_FILE_INFORMATION copied_{};   // the database file as it was copied
    std::array<Side, 3> sides_;
    std::wstring copyFolder_, copy_, folded_;
    bool foldFirst_ = false;    // a log or journal with content was copied: its folded copy goes back first
    std::wstring lastError_;
    int lastCode_ = 0;
};

// The endings of the files SQLite keeps beside a database: rollback journal, write-ahead
// log and its index.
inline constexpr const wchar_t* SIDE_FILE_SUFFIXES[] = {L"-journal", L"-wal", L"-shm"};
// Where the internet cleaner's copies live: a folder of the program folder, which only
// administrators can change all the way from the drive's root (unlike the common data
// folder in Public Documents or the user's temp).
std::wstring DatabaseCopy_DefaultWorkFolder(const std::wstring& programFolder);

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
