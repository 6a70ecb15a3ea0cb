#include "history/sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace qinghe::sql {

// ---- Database -------------------------------------------------------------------

Database::~Database() {
    Close();
}

Database::Database(Database&& other) noexcept {
    *this = std::move(other);
}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        Close();
        other.m_cache.clear();  // its statements point back at the connection object
        m_db = std::exchange(other.m_db, nullptr);
        m_errorCode = other.m_errorCode;
        m_errorMessage = std::move(other.m_errorMessage);
    }
    return *this;
}

bool Database::Open(const std::string& utf8Path, bool create, const char* vfs) {
    Close();
    m_errorCode = 0;
    m_errorMessage.clear();
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(utf8Path.c_str(), &db, flags, vfs);
    if (rc != SQLITE_OK) {
        m_errorCode = rc;
        m_errorMessage = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 1);
    return true;
}

void Database::Close() {
    m_cache.clear();
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Database::KeepError(int code) {
    m_errorCode = code;
    m_errorMessage = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
}

bool Database::Execute(std::string_view sql) {
    if (m_db == nullptr)
        return false;
    const std::string text(sql);
    const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        KeepError(sqlite3_extended_errcode(m_db));
        return false;
    }
    return true;
}

Statement Database::Prepare(std::string_view sql) {
    if (m_db == nullptr)
        return {};
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        KeepError(sqlite3_extended_errcode(m_db));
        sqlite3_finalize(stmt);
        return {};
    }
    return Statement(this, stmt);
}

Database::Reused Database::Cached(std::string_view sql) {
    auto it = m_cache.find(std::string(sql));
    if (it == m_cache.end()) {
        auto statement = std::make_shared<Statement>(Prepare(sql));
        // An invalid one is not kept: every step gives Step::Error, and the
        // next use tries again.
        if (!statement->IsValid())
            return Reused(std::move(statement));
        it = m_cache.emplace(std::string(sql), std::move(statement)).first;
    }
    return Reused(it->second);
}

std::optional<std::int64_t> Database::QueryInteger(std::string_view sql) {
    Statement statement = Prepare(sql);
    if (!statement.IsValid() || statement.Next() != Step::Row)
        return std::nullopt;
    return statement.Integer(0);
}

std::optional<std::string> Database::QueryText(std::string_view sql) {
    Statement statement = Prepare(sql);
    if (!statement.IsValid() || statement.Next() != Step::Row)
        return std::nullopt;
    return std::string(statement.TextAt(0));
}

std::int64_t Database::LastInsertId() const {
    return m_db != nullptr ? sqlite3_last_insert_rowid(m_db) : 0;
}

bool Database::IsReadOnly() const {
    return m_db == nullptr || sqlite3_db_readonly(m_db, "main") == 1;
}

void Database::SetBusyTimeout(int ms) {
    if (m_db != nullptr)
        sqlite3_busy_timeout(m_db, ms);
}

// ---- Statement ------------------------------------------------------------------

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
    if (m_stmt != nullptr)
        sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view utf8) {
    if (m_stmt != nullptr)
        sqlite3_bind_text64(m_stmt, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    if (m_stmt != nullptr)
        sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (m_stmt != nullptr)
        sqlite3_bind_null(m_stmt, index);
    return *this;
}

Step Statement::Next() {
    if (m_stmt == nullptr)
        return Step::Error;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    m_db->KeepError(sqlite3_extended_errcode(m_db->m_db));
    return Step::Error;
}

bool Statement::Run() {
    Step step;
    while ((step = Next()) == Step::Row) {
    }
    const bool ok = step == Step::Done;
    Reset();
    return ok;
}

void Statement::Reset() {
    if (m_stmt != nullptr) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

std::int64_t Statement::Integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::string_view Statement::BlobAt(int column) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    if (p == nullptr)
        return {};
    return {p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))};
}

std::string_view Statement::TextAt(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (p == nullptr)
        return {};
    return {p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))};
}

// ---- Transaction ----------------------------------------------------------------

Transaction::Transaction(Database& db) : m_db(db) {
    // Inside a caller's transaction this one is a savepoint of it.
    m_nested = m_db.handle() != nullptr && sqlite3_get_autocommit(m_db.handle()) == 0;
    m_active = m_db.Execute(m_nested ? "SAVEPOINT nested" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!m_active)
        return;
    sqlite3_exec(m_db.handle(), m_nested ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK",
                 nullptr, nullptr, nullptr);
}

bool Transaction::Commit() {
    if (!m_active)
        return false;
    if (!m_db.Execute(m_nested ? "RELEASE nested" : "COMMIT"))
        return false;  // still active: the destructor rolls back
    m_active = false;
    return true;
}

}  // namespace qinghe::sql
