// A thin owner of an SQLite connection and its prepared statements, so the
// market store never leaks a handle on an early return.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

class CSqliteStmt {
public:
    CSqliteStmt() = default;
    CSqliteStmt(sqlite3* db, const char* sql);
    ~CSqliteStmt();
    CSqliteStmt(const CSqliteStmt&) = delete;
    CSqliteStmt& operator=(const CSqliteStmt&) = delete;

    bool Ok() const { return m_stmt != nullptr; }
    sqlite3_stmt* Get() const { return m_stmt; }

    void Bind(int index, int64_t value);
    void Bind(int index, std::string_view text);
    void BindBlob(int index, const void* data, std::size_t size);
    void BindDouble(int index, double value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    void Reset();

    int64_t Int(int column) const;
    double Double(int column) const;
    std::string Text(int column) const;
    const void* Blob(int column) const;
    std::size_t BlobSize(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
};

class CSqliteDb {
public:
    CSqliteDb() = default;
    ~CSqliteDb();
    CSqliteDb(const CSqliteDb&) = delete;
    CSqliteDb& operator=(const CSqliteDb&) = delete;

    // flags as for sqlite3_open_v2; false with Error() set on failure.
    bool Open(const std::string& path, int flags);
    // Closes the connection; false when SQLite refuses.
    bool Close();
    bool Exec(const char* sql);
    sqlite3* Get() const { return m_db; }
    std::string Error() const;
    // The primary result code of the last failure (SQLITE_BUSY, ...).
    int ErrorCode() const;

private:
    sqlite3* m_db = nullptr;
    std::string m_openError;
    int m_openCode = SQLITE_OK;
};

} // namespace terminal
