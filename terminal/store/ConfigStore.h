// CConfigStore: the terminal's configuration store, one SQLite database
// ("config.db" under the home folder) of named sections holding integer,
// text and binary values. It implements the host's configuration-store
// interface itself, so the terminal hands a CConfigStore out as service 59
// as it is. Every write is one transaction: a crash keeps the old value.
#pragma once

#include "host/IConfigStore.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace terminal {

class CSqliteDb;
class CConfigSection;

class CConfigStore final : public host::IConfigStore {
public:
    static constexpr const char* kFileName = "config.db";

    CConfigStore();
    ~CConfigStore();
    CConfigStore(const CConfigStore&) = delete;
    CConfigStore& operator=(const CConfigStore&) = delete;

    // Opens (creating when missing) the database at path. False with error
    // naming the file and why: it cannot be opened, another program holds
    // it locked for longer than busyWait, or it is not a configuration store.
    bool Open(const std::filesystem::path& path, std::string& error,
              std::chrono::milliseconds busyWait = std::chrono::seconds(5));
    // <home>/config.db
    static std::filesystem::path PathFor(const std::filesystem::path& home);

    // host::IConfigStore: the section with the name, created on first use;
    // null when the store is not open or the name is null. Sections live as
    // long as the store.
    host::IConfigSection* OpenSection(const char* name) override;

    // Typed access used by the section objects and by the terminal itself.
    std::optional<int32_t> GetInt(const std::string& section, const std::string& key);
    std::optional<std::string> GetText(const std::string& section, const std::string& key);
    std::optional<std::vector<uint8_t>> GetBytes(const std::string& section,
                                                 const std::string& key);
    bool SetInt(const std::string& section, const std::string& key, int32_t value);
    bool SetText(const std::string& section, const std::string& key, const std::string& value);
    bool SetBytes(const std::string& section, const std::string& key, const void* data,
                  std::size_t size);

    // The last failure of a write, for diagnostics.
    std::string LastError() const;

private:
    enum class EKind : int { Int = 1, Text = 2, Bytes = 3 };
    bool Put(const std::string& section, const std::string& key, EKind kind, int64_t number,
             const void* data, std::size_t size);
    bool Get(const std::string& section, const std::string& key, EKind kind, int64_t& number,
             std::vector<uint8_t>& data);

    mutable std::mutex m_lock;
    std::unique_ptr<CSqliteDb> m_db;
    std::filesystem::path m_path;
    std::string m_lastError;
    std::map<std::string, std::unique_ptr<CConfigSection>> m_sections;
};

// One section handed out through the host interface. Text and bytes read
// through it stay valid until given back with FreeString / FreeBinary.
class CConfigSection final : public host::IConfigSection {
public:
    CConfigSection(CConfigStore& store, std::string name);
    ~CConfigSection();

    int32_t ReadInt(const char* key, int32_t* out) override;
    int32_t WriteInt(const char* key, int32_t value) override;
    int32_t ReadString(const char* key, const char** out) override;
    void FreeString(const char* text) override;
    int32_t WriteString(const char* key, const char* text) override;
    int32_t ReadBinary(const char* key, int32_t* size, const void** data) override;
    void FreeBinary(const void* data) override;
    int32_t WriteBinary(const char* key, int32_t size, const void* data) override;

    // Buffers handed out and not yet given back.
    std::size_t OutstandingBuffers() const;

private:
    const void* Lend(std::vector<uint8_t> bytes);
    void GiveBack(const void* p);

    CConfigStore& m_store;
    std::string m_name;
    mutable std::mutex m_lock;
    std::map<const void*, std::unique_ptr<std::vector<uint8_t>>> m_lent;
};

} // namespace terminal
