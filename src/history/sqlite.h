// Our own small layer over the SQLite C API: a connection, prepared statements
// that finalize themselves, and transactions that roll back unless committed.
// Texts cross this layer as UTF-8 (std::string_view); callers convert code-page-936
// Texts at their own edge. Nothing throws: failures come back as false or as an
// error code, and the connection keeps the last one for the caller to classify.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace qinghe::sql {

class Statement;

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;

    // Opens (creating when create is set) the file named in UTF-8. vfs: the
    // name of a registered SQLite VFS, null for the default one. False on
    // failure, with the connection closed and the error kept.
    bool Open(const std::string& utf8Path, bool create, const char* vfs = nullptr);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Runs one or more statements without results. False on the first failure.
    bool Execute(std::string_view sql);
    // A statement ready to bind; an invalid one (IsValid false) on failure.
    Statement Prepare(std::string_view sql);
    // The same, kept by the connection: statements run for every verdict are
    // compiled once. The statement is reset when the use ends, so no read stays
    // open between uses. One use of a statement at a time.
    class Reused;
    Reused Cached(std::string_view sql);
    // The single integer of a query such as "PRAGMA user_version"; none on failure.
    std::optional<std::int64_t> QueryInteger(std::string_view sql);
    // The single text of a query such as "PRAGMA integrity_check".
    std::optional<std::string> QueryText(std::string_view sql);

    std::int64_t LastInsertId() const;
    // The extended result code and message of the last failure (0 when none).
    int ErrorCode() const { return m_errorCode; }
    const std::string& ErrorMessage() const { return m_errorMessage; }
    // Whether the connection can write (false for a read-only file).
    bool IsReadOnly() const;
    void SetBusyTimeout(int ms);

    sqlite3* handle() const { return m_db; }

private:
    friend class Statement;
    void KeepError(int code);

    sqlite3* m_db = nullptr;
    int m_errorCode = 0;
    std::string m_errorMessage;
    std::unordered_map<std::string, std::shared_ptr<Statement>> m_cache;
};

// What one step of a statement gave.
enum class Step { Row, Done, Error };

class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;

    bool IsValid() const { return m_stmt != nullptr; }

    // Parameters count from 1. Texts are copied.
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
    Statement& Bind(int index, std::string_view utf8);
    Statement& BindNull(int index);
    // Bytes kept as a blob (not a text: no encoding, compared byte by byte).
    Statement& BindBlob(int index, std::string_view bytes);
    Statement& Bind(int index, std::optional<std::int64_t> value) {
        return value ? Bind(index, *value) : BindNull(index);
    }

    Step Next();
    // Runs a statement without results to its end; false on failure.
    bool Run();
    // Ready to run again with new bindings.
    void Reset();

    // Columns count from 0 (SQLite's own numbering) and are read after Step::Row.
    std::int64_t Integer(int column) const;
    bool IsNull(int column) const;
    std::string_view TextAt(int column) const;
    std::string_view BlobAt(int column) const;

private:
    friend class Database;
    Statement(Database* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}

    Database* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// A use of a kept statement; resets it when it ends. It keeps the statement
// alive even if the connection closes meanwhile (a damaged file replaced).
class Database::Reused {
public:
    explicit Reused(std::shared_ptr<Statement> statement) : m_statement(std::move(statement)) {}
    ~Reused() { m_statement->Reset(); }
    Reused(const Reused&) = delete;
    Reused& operator=(const Reused&) = delete;
    Statement* operator->() const { return m_statement.get(); }

private:
    std::shared_ptr<Statement> m_statement;
};

// BEGIN IMMEDIATE on construction (the write lock is taken at once, so a busy
// database is found before any work); ROLLBACK on destruction unless committed.
// Inside another transaction it is a savepoint, released or rolled back alone.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool IsActive() const { return m_active; }
    bool Commit();

private:
    Database& m_db;
    bool m_nested = false;
    bool m_active = false;
};

}  // namespace qinghe::sql
