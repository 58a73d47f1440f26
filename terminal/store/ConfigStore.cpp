// The configuration store's SQLite persistence and its host-interface
// sections. Keys and section names are always bound, never spliced into SQL.
#include "terminal/store/ConfigStore.h"

#include "terminal/store/SqliteDb.h"

#include <cstring>
#include <system_error>

namespace terminal {
namespace {

constexpr int kConfigVersion = 1;

const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS config_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS config_values(section TEXT NOT NULL, key TEXT NOT NULL,
    kind INTEGER NOT NULL, number INTEGER NOT NULL DEFAULT 0, data BLOB,
    PRIMARY KEY(section, key)) WITHOUT ROWID;
)SQL";

// Why the first reads of the file failed: another program's lock is no
// damage, and neither is a file that is no database at all.
std::string ReadProblem(const CSqliteDb& db)
{
    switch (db.ErrorCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "locked by another program (" + db.Error() + "); close it and try again";
    case SQLITE_NOTADB:
        return "not a configuration store: " + db.Error();
    case SQLITE_CORRUPT:
        return "damaged: " + db.Error();
    default:
        return "cannot read: " + db.Error();
    }
}

} // namespace

CConfigStore::CConfigStore() = default;
CConfigStore::~CConfigStore() = default;

std::filesystem::path CConfigStore::PathFor(const std::filesystem::path& home)
{
    return home / kFileName;
}

bool CConfigStore::Open(const std::filesystem::path& path, std::string& error,
                        std::chrono::milliseconds busyWait)
{
    std::lock_guard guard(m_lock);
    const std::string where = "configuration store " + path.string();
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    auto db = std::make_unique<CSqliteDb>();
    if (!db->Open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX)) {
        error = where + ": cannot open: " + db->Error();
        return false;
    }
    sqlite3_busy_timeout(db->Get(), static_cast<int>(busyWait.count()));
    // A rollback journal with full syncs: a write interrupted at any point
    // leaves the previous committed value.
    if (!db->Exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;") || !db->Exec(kSchema)) {
        error = where + ": " + ReadProblem(*db);
        return false;
    }
    {
        CSqliteStmt read(db->Get(), "SELECT value FROM config_meta WHERE key = 'version'");
        if (!read.Ok()) {
            error = where + ": " + ReadProblem(*db);
            return false;
        }
        if (read.Step() == SQLITE_ROW) {
            const std::string text = read.Text(0);
            if (std::atoi(text.c_str()) > kConfigVersion) {
                error = where + ": written by a newer program (version " + text + ")";
                return false;
            }
        } else {
            CSqliteStmt write(db->Get(),
                              "INSERT OR IGNORE INTO config_meta(key, value) VALUES('version', ?)");
            write.Bind(1, std::to_string(kConfigVersion));
            if (!write.Ok() || write.Step() != SQLITE_DONE) {
                error = where + ": cannot initialise: " + db->Error();
                return false;
            }
        }
    }
    m_db = std::move(db);
    m_path = path;
    return true;
}

host::IConfigSection* CConfigStore::OpenSection(const char* name)
{
    if (name == nullptr)
        return nullptr;
    std::lock_guard guard(m_lock);
    if (!m_db)
        return nullptr;
    auto& slot = m_sections[name];
    if (!slot)
        slot = std::make_unique<CConfigSection>(*this, name);
    return slot.get();
}

bool CConfigStore::Put(const std::string& section, const std::string& key, EKind kind,
                       int64_t number, const void* data, std::size_t size)
{
    std::lock_guard guard(m_lock);
    if (!m_db) {
        m_lastError = "the configuration store is not open";
        return false;
    }
    auto fail = [&] {
        m_lastError = m_path.string() + ": " + m_db->Error();
        m_db->Exec("ROLLBACK");
        return false;
    };
    if (!m_db->Exec("BEGIN IMMEDIATE"))
        return fail();
    {
        CSqliteStmt stmt(m_db->Get(),
                         "INSERT INTO config_values(section, key, kind, number, data) "
                         "VALUES(?, ?, ?, ?, ?) ON CONFLICT(section, key) DO UPDATE SET "
                         "kind = excluded.kind, number = excluded.number, data = excluded.data");
        if (!stmt.Ok())
            return fail();
        stmt.Bind(1, section);
        stmt.Bind(2, key);
        stmt.Bind(3, int64_t(kind));
        stmt.Bind(4, number);
        // An empty text or byte value is stored as an empty blob, not NULL,
        // so it reads back as present.
        static const uint8_t kEmpty = 0;
        stmt.BindBlob(5, size ? data : &kEmpty, size);
        if (stmt.Step() != SQLITE_DONE)
            return fail();
    }
    if (!m_db->Exec("COMMIT"))
        return fail();
    return true;
}

bool CConfigStore::Get(const std::string& section, const std::string& key, EKind kind,
                       int64_t& number, std::vector<uint8_t>& data)
{
    std::lock_guard guard(m_lock);
    if (!m_db)
        return false;
    CSqliteStmt stmt(m_db->Get(), "SELECT number, data FROM config_values "
                                  "WHERE section = ? AND key = ? AND kind = ?");
    if (!stmt.Ok())
        return false;
    stmt.Bind(1, section);
    stmt.Bind(2, key);
    stmt.Bind(3, int64_t(kind));
    if (stmt.Step() != SQLITE_ROW)
        return false;
    number = stmt.Int(0);
    const auto* p = static_cast<const uint8_t*>(stmt.Blob(1));
    const std::size_t n = stmt.BlobSize(1);
    data.assign(p, p + (p ? n : 0));
    return true;
}

std::optional<int32_t> CConfigStore::GetInt(const std::string& section, const std::string& key)
{
    int64_t number = 0;
    std::vector<uint8_t> data;
    if (!Get(section, key, EKind::Int, number, data))
        return std::nullopt;
    return int32_t(number);
}

std::optional<std::string> CConfigStore::GetText(const std::string& section,
                                                 const std::string& key)
{
    int64_t number = 0;
    std::vector<uint8_t> data;
    if (!Get(section, key, EKind::Text, number, data))
        return std::nullopt;
    return std::string(data.begin(), data.end());
}

std::optional<std::vector<uint8_t>> CConfigStore::GetBytes(const std::string& section,
                                                           const std::string& key)
{
    int64_t number = 0;
    std::vector<uint8_t> data;
    if (!Get(section, key, EKind::Bytes, number, data))
        return std::nullopt;
    return data;
}

bool CConfigStore::SetInt(const std::string& section, const std::string& key, int32_t value)
{
    return Put(section, key, EKind::Int, value, nullptr, 0);
}

bool CConfigStore::SetText(const std::string& section, const std::string& key,
                           const std::string& value)
{
    return Put(section, key, EKind::Text, 0, value.data(), value.size());
}

bool CConfigStore::SetBytes(const std::string& section, const std::string& key, const void* data,
                            std::size_t size)
{
    return Put(section, key, EKind::Bytes, 0, data, size);
}

std::string CConfigStore::LastError() const
{
    std::lock_guard guard(m_lock);
    return m_lastError;
}

CConfigSection::CConfigSection(CConfigStore& store, std::string name)
    : m_store(store), m_name(std::move(name))
{
}

CConfigSection::~CConfigSection() = default;

int32_t CConfigSection::ReadInt(const char* key, int32_t* out)
{
    if (key == nullptr || out == nullptr)
        return 0;
    auto value = m_store.GetInt(m_name, key);
    if (!value)
        return 0;
    *out = *value;
    return 1;
}

int32_t CConfigSection::WriteInt(const char* key, int32_t value)
{
    return key != nullptr && m_store.SetInt(m_name, key, value) ? 1 : 0;
}

int32_t CConfigSection::ReadString(const char* key, const char** out)
{
    if (key == nullptr || out == nullptr)
        return 0;
    auto value = m_store.GetText(m_name, key);
    if (!value)
        return 0;
    std::vector<uint8_t> bytes(value->begin(), value->end());
    bytes.push_back(0); // handed out as a NUL-terminated text
    *out = static_cast<const char*>(Lend(std::move(bytes)));
    return 1;
}

void CConfigSection::FreeString(const char* text)
{
    GiveBack(text);
}

int32_t CConfigSection::WriteString(const char* key, const char* text)
{
    if (key == nullptr || text == nullptr)
        return 0;
    return m_store.SetText(m_name, key, text) ? 1 : 0;
}

int32_t CConfigSection::ReadBinary(const char* key, int32_t* size, const void** data)
{
    if (key == nullptr || size == nullptr || data == nullptr)
        return 0;
    auto value = m_store.GetBytes(m_name, key);
    if (!value)
        return 0;
    *size = int32_t(value->size());
    // A zero-size value still gets a distinct buffer, so every successful
    // read can be given back the same way.
    if (value->empty())
        value->push_back(0);
    *data = Lend(std::move(*value));
    return 1;
}

void CConfigSection::FreeBinary(const void* data)
{
    GiveBack(data);
}

int32_t CConfigSection::WriteBinary(const char* key, int32_t size, const void* data)
{
    if (key == nullptr || size < 0 || (size > 0 && data == nullptr))
        return 0;
    return m_store.SetBytes(m_name, key, data, std::size_t(size)) ? 1 : 0;
}

std::size_t CConfigSection::OutstandingBuffers() const
{
    std::lock_guard guard(m_lock);
    return m_lent.size();
}

const void* CConfigSection::Lend(std::vector<uint8_t> bytes)
{
    auto buffer = std::make_unique<std::vector<uint8_t>>(std::move(bytes));
    const void* p = buffer->data();
    std::lock_guard guard(m_lock);
    m_lent.emplace(p, std::move(buffer));
    return p;
}

void CConfigSection::GiveBack(const void* p)
{
    if (p == nullptr)
        return;
    std::lock_guard guard(m_lock);
    m_lent.erase(p);
}

} // namespace terminal
