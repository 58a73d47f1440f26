// CColumnCache: the day bars and reports of a market store in one file beside
// it (<store>.columns), laid out to be mapped into memory and read in place.
// Opening a market for a run then reads only the store's small tables; the
// pages of a column are read from disk when something first touches them, so
// a run that reads dates, closes and reports never loads the other columns.
//
// The store stays the source of truth: the cache names the store file it was
// made from (size, modification time, inode, device) and is made again when
// that no longer matches; each section has a checksum, checked on opening,
// and a cache that fails it is made again too. A passed check is noted in
// <store>.columns.checked with the file's identity, so later openings of the
// unchanged file skip reading it all. Each kind of column is one section for all goods
// (all dates, then all closes, ...), so touching one column brings in no
// pages of another.
#pragma once

#include "terminal/model/Market.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace terminal {

// Which store file a cache was made from.
struct SStoreIdentity {
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    bool operator==(const SStoreIdentity&) const = default;
};
static_assert(sizeof(SStoreIdentity) == 32);

class CColumnCache {
public:
    CColumnCache(const CColumnCache&) = delete;
    CColumnCache& operator=(const CColumnCache&) = delete;
    ~CColumnCache();

    // <store>.columns
    static std::filesystem::path PathFor(const std::filesystem::path& store);
    // The identity of the file at path; false when it cannot be read.
    static bool IdentityOf(const std::filesystem::path& path, SStoreIdentity& out);

    // Writes the bars and reports of market as the cache of the store that
    // had identity store, through a temporary file renamed into place.
    static bool Write(const CMarket& market, const std::filesystem::path& storePath,
                      const SStoreIdentity& store, std::string& error);

    // Maps the cache of the store at storePath when it was made from the
    // store as it is (identity store) and holds goodsCount goods, with every
    // offset inside the file; null otherwise.
    static std::shared_ptr<const CColumnCache> Map(const std::filesystem::path& storePath,
                                                   const SStoreIdentity& store,
                                                   std::size_t goodsCount);

    std::size_t GoodsCount() const { return m_goods.size(); }
    // The columns of goods i (0-based, store order), pointing into the map.
    const SGoodsColumns& Goods(std::size_t i) const { return m_goods[i]; }

    // False, with why, when the cache file was changed in place (cut short,
    // written over) since it was mapped: what was read from it since is not
    // to be trusted. Reads of a cut file find zeros rather than end the
    // process (terminal/store/ColumnCacheGuard.h).
    bool Intact(std::string& why) const;
    // The same for the cache market reads, true when it reads none.
    static bool MarketIntact(const CMarket& market, std::string& why);

    // Points every goods of market at its mapped columns and drops its own
    // bars and reports; market keeps the cache alive.
    static void Attach(std::shared_ptr<const CColumnCache> cache, CMarket& market);

private:
    CColumnCache() = default;

    void* m_map = nullptr;
    std::size_t m_size = 0;
    int m_fd = -1;            // kept open to see whether the file changes
    int m_guard = -1;         // the map's slot in the SIGBUS guard
    SStoreIdentity m_file;    // the cache file as it was mapped
    std::filesystem::path m_path;
    std::vector<SGoodsColumns> m_goods;
};

} // namespace terminal
