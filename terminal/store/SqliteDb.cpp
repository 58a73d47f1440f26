// RAII wrappers over the SQLite C interface used by the market store.
#include "terminal/store/SqliteDb.h"

namespace terminal {

CSqliteStmt::CSqliteStmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

CSqliteStmt::~CSqliteStmt() { sqlite3_finalize(m_stmt); }

void CSqliteStmt::Bind(int index, int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }

void CSqliteStmt::BindDouble(int index, double value) { sqlite3_bind_double(m_stmt, index, value); }

void CSqliteStmt::Bind(int index, std::string_view text) {
    sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void CSqliteStmt::BindBlob(int index, const void* data, std::size_t size) {
    // A zero-length blob must still be a blob, not NULL.
    static const char empty = 0;
    sqlite3_bind_blob64(m_stmt, index, size ? data : &empty, size, SQLITE_STATIC);
}

int CSqliteStmt::Step() { return sqlite3_step(m_stmt); }

void CSqliteStmt::Reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int64_t CSqliteStmt::Int(int column) const { return sqlite3_column_int64(m_stmt, column); }

double CSqliteStmt::Double(int column) const { return sqlite3_column_double(m_stmt, column); }

std::string CSqliteStmt::Text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!p) return {};
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

const void* CSqliteStmt::Blob(int column) const { return sqlite3_column_blob(m_stmt, column); }

std::size_t CSqliteStmt::BlobSize(int column) const {
    return static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
}

CSqliteDb::~CSqliteDb() { sqlite3_close_v2(m_db); }

bool CSqliteDb::Open(const std::string& path, int flags) {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        m_openError = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        m_openCode = rc & 0xff;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    return true;
}

bool CSqliteDb::Close() {
    if (!m_db) return true;
    int rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK) return false;
    m_db = nullptr;
    return true;
}

bool CSqliteDb::Exec(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string CSqliteDb::Error() const { return m_db ? sqlite3_errmsg(m_db) : m_openError; }

int CSqliteDb::ErrorCode() const { return m_db ? sqlite3_errcode(m_db) & 0xff : m_openCode; }

} // namespace terminal
