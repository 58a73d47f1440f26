// Writing, checking and mapping the column cache of a market store.
#include "terminal/store/ColumnCache.h"

#include "common/TempFile.h"
#include "terminal/store/ColumnCacheGuard.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace terminal {
namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'V', 'L', 'T', 'C', 'O', 'L', 'S', '\n'};
constexpr uint32_t kVersion = 2; // 2: a checksum per section
constexpr const char* kSavingTag = "saving";
// Sections start on page boundaries, so each maps on its own pages.
constexpr uint64_t kAlign = 4096;
// The order of the field sections after the dates: what a run reads first.
constexpr int kFieldOrder[6] = {3, 0, 1, 2, 4, 5};

// The file begins with this record.
struct SCacheHeader {
    char magic[8];
    uint32_t version;
    uint32_t indicatorCount;
    uint64_t goodsCount;
    uint64_t barCount; // of all goods together
    uint64_t reportCount;
    uint64_t startCount;
    SStoreIdentity store;
    uint64_t goodsTable; // offsets of the sections
    uint64_t dates;
    uint64_t fields[6]; // open, high, low, close, volume, amount
    uint64_t reports;
    uint64_t starts;
    uint64_t fileSize;
    // CRC-32 of each section's bytes (padding left out), in the order
    // goods table, dates, fields[0..5], reports, starts; then of the header
    // before headerSum.
    uint32_t sums[10];
    uint32_t headerSum;
    uint32_t reserved;
};
static_assert(sizeof(SCacheHeader) == 216);
static_assert(offsetof(SCacheHeader, sums) == 168 && offsetof(SCacheHeader, headerSum) == 208);
static_assert(offsetof(SCacheHeader, store) == 48 && offsetof(SCacheHeader, goodsTable) == 80);
static_assert(offsetof(SCacheHeader, fields) == 96 && offsetof(SCacheHeader, fileSize) == 160);

// One goods: where its rows start in each section, and how many it has.
struct SCacheGoods {
    uint64_t firstBar;
    uint64_t firstReport;
    uint64_t firstStart;
    uint32_t barCount;
    uint32_t reportCount;
    uint32_t startCount;
    uint32_t reserved;
};
static_assert(sizeof(SCacheGoods) == 40);
static_assert(offsetof(SCacheGoods, barCount) == 24 && offsetof(SCacheGoods, startCount) == 32);

uint64_t Aligned(uint64_t offset)
{
    return (offset + kAlign - 1) / kAlign * kAlign;
}

// Section indexes in SCacheHeader::sums.
constexpr int kSumTable = 0, kSumDates = 1, kSumFields = 2, kSumReports = 8, kSumStarts = 9;

uint32_t Crc(uint32_t crc, const void* data, std::size_t bytes)
{
    return static_cast<uint32_t>(
        crc32_z(crc, static_cast<const unsigned char*>(data), bytes));
}

uint32_t HeaderSum(const SCacheHeader& h)
{
    return Crc(0, &h, offsetof(SCacheHeader, headerSum));
}

// Appends sections to a file, padding each to its aligned start, and sums
// each section's bytes.
class CSectionWriter {
public:
    explicit CSectionWriter(std::FILE* file) : m_file(file) {}
    // Starts the section whose sum goes to *sum (null: the header's space).
    uint64_t Begin(uint32_t* sum)
    {
        static const char zeros[kAlign] = {};
        const uint64_t start = Aligned(m_offset);
        m_sum = nullptr;
        Put(zeros, start - m_offset);
        m_sum = sum;
        if (m_sum)
            *m_sum = Crc(0, nullptr, 0);
        return start;
    }
    void Put(const void* data, std::size_t bytes)
    {
        if (bytes != 0 && std::fwrite(data, 1, bytes, m_file) != bytes)
            m_ok = false;
        if (m_sum && bytes != 0)
            *m_sum = Crc(*m_sum, data, bytes);
        m_offset += bytes;
    }
    uint64_t Offset() const { return m_offset; }
    bool Ok() const { return m_ok; }

private:
    std::FILE* m_file;
    uint64_t m_offset = 0;
    uint32_t* m_sum = nullptr;
    bool m_ok = true;
};

// One section to check: where it lies and the sum it must have.
struct SSection {
    uint64_t offset;
    uint64_t bytes;
    uint32_t sum;
};

// The CRC-32 of the bytes [offset, offset + bytes) of the file, read with
// plain reads (checking brings no page of the map into memory); false when
// the file ends first.
bool CrcOf(int fd, uint64_t offset, uint64_t bytes, uint32_t& crc)
{
    std::vector<unsigned char> buffer(std::min<uint64_t>(bytes, 1 << 20));
    crc = Crc(0, nullptr, 0);
    while (bytes > 0) {
        const ssize_t n = ::pread(fd, buffer.data(), std::min<uint64_t>(bytes, buffer.size()),
                                  static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        crc = Crc(crc, buffer.data(), static_cast<std::size_t>(n));
        offset += static_cast<uint64_t>(n);
        bytes -= static_cast<uint64_t>(n);
    }
    return true;
}

// Whether every section has its sum. A full market's cache is hundreds of
// MB: the sections go in pieces to a few threads, and each section's sum
// is put together from its pieces' in order.
bool SectionsMatch(int fd, const std::vector<SSection>& sections)
{
    constexpr uint64_t kPiece = 8 << 20;
    struct SPiece {
        std::size_t section;
        uint64_t offset, bytes;
        uint32_t crc = 0;
        bool read = false;
    };
    std::vector<SPiece> pieces;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        uint64_t at = 0;
        do {
            const uint64_t bytes = std::min(kPiece, sections[i].bytes - at);
            pieces.push_back({i, sections[i].offset + at, bytes});
            at += bytes;
        } while (at < sections[i].bytes);
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < pieces.size();)
            pieces[k].read = CrcOf(fd, pieces[k].offset, pieces[k].bytes, pieces[k].crc);
    };
    const std::size_t helpers =
        std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, pieces.size()}) - 1;
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    std::vector<uint32_t> crc(sections.size(), Crc(0, nullptr, 0));
    for (const SPiece& piece : pieces) {
        if (!piece.read)
            return false;
        crc[piece.section] = static_cast<uint32_t>(
            crc32_combine(crc[piece.section], piece.crc, static_cast<z_off_t>(piece.bytes)));
    }
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (crc[i] != sections[i].sum)
            return false;
    return true;
}

// A full check reads every byte of the cache, most of an end-to-end run's
// time on a large market. After one has passed, a stamp beside the cache
// records the file as it was then (device, inode, size, modification and
// status-change times, header sum): any write, copy, cut or rename since
// changes one of them, and the next opening checks in full again. The
// status-change time cannot be set back from user space.
fs::path StampPath(const fs::path& cache)
{
    fs::path path = cache;
    path += ".checked";
    return path;
}

std::string StampText(const struct stat& st, uint64_t headerSum)
{
    return "veltrum column cache checked\n" + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) +
           " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec) + " " + std::to_string(headerSum) + "\n";
}

bool StampMatches(const fs::path& cache, const struct stat& st, uint64_t headerSum)
{
    const std::string want = StampText(st, headerSum);
    std::string have(want.size() + 1, '\0');
    std::FILE* file = std::fopen(StampPath(cache).c_str(), "rb");
    if (file == nullptr)
        return false;
    const std::size_t n = std::fread(have.data(), 1, have.size(), file);
    std::fclose(file);
    return n == want.size() && have.compare(0, n, want) == 0;
}

// Best effort: a folder the user may not write keeps checking in full. A
// file changed in the last two seconds is not stamped: a write within the
// same clock tick as its last change would leave both times as they are.
void WriteStamp(const fs::path& cache, const struct stat& st, uint64_t headerSum)
{
    struct timespec now {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec - st.st_ctim.tv_sec < 2)
        return;
    std::string ignored;
    common::ReplaceFile(StampPath(cache), StampText(st, headerSum), ignored);
}

} // namespace

CColumnCache::~CColumnCache()
{
    cacheguard::Unregister(m_guard);
    if (m_map != nullptr)
        ::munmap(m_map, m_size);
    if (m_fd >= 0)
        ::close(m_fd);
}

fs::path CColumnCache::PathFor(const fs::path& store)
{
    fs::path path = store;
    path += ".columns";
    return path;
}

bool CColumnCache::IdentityOf(const fs::path& path, SStoreIdentity& out)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    out.size = static_cast<uint64_t>(st.st_size);
    out.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.inode = static_cast<uint64_t>(st.st_ino);
    out.device = static_cast<uint64_t>(st.st_dev);
    return true;
}

bool CColumnCache::Write(const CMarket& market, const fs::path& storePath,
                         const SStoreIdentity& store, std::string& error)
{
    if constexpr (std::endian::native != std::endian::little) {
        error = "column caches are kept on little-endian machines only";
        return false;
    }
    const fs::path target = PathFor(storePath);
    // A cache is as large as the market's columns: what a killed writer
    // left behind goes first.
    common::RemoveStaleTemps(target.has_parent_path() ? target.parent_path() : fs::path("."),
                             kSavingTag, target.filename().string());
    const fs::path temp = common::UniqueTempPath(target, kSavingTag);
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create " + temp.string() + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());

    // Every goods' columns and its report starts, with its place in each section.
    std::vector<SGoodsColumns> columns;
    std::vector<std::vector<SReportStart>> starts(market.goods.size());
    std::vector<SCacheGoods> table(market.goods.size());
    SCacheHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.indicatorCount = kIndicatorCount;
    header.goodsCount = market.goods.size();
    header.store = store;
    for (std::size_t i = 0; i < market.goods.size(); ++i) {
        columns.push_back(market.goods[i]->Columns());
        FindReportStarts(columns[i], starts[i]);
        table[i] = {header.barCount, header.reportCount, header.startCount,
                    static_cast<uint32_t>(columns[i].count),
                    static_cast<uint32_t>(columns[i].reportCount),
                    static_cast<uint32_t>(starts[i].size()), 0};
        header.barCount += table[i].barCount;
        header.reportCount += table[i].reportCount;
        header.startCount += table[i].startCount;
    }

    // The header goes last, once every offset is known: a file cut short
    // never has a valid one.
    CSectionWriter out(file);
    SCacheHeader blank{};
    out.Put(&blank, sizeof blank);
    header.goodsTable = out.Begin(&header.sums[kSumTable]);
    out.Put(table.data(), table.size() * sizeof(SCacheGoods));
    header.dates = out.Begin(&header.sums[kSumDates]);
    for (const SGoodsColumns& c : columns)
        out.Put(c.dates, static_cast<std::size_t>(c.count) * sizeof(int32_t));
    auto putField = [&](int f) {
        header.fields[f] = out.Begin(&header.sums[kSumFields + f]);
        for (const SGoodsColumns& c : columns)
            out.Put(c.fields[static_cast<std::size_t>(f)],
                    static_cast<std::size_t>(c.count) * sizeof(float));
    };
    putField(kFieldOrder[0]);
    header.reports = out.Begin(&header.sums[kSumReports]);
    for (const SGoodsColumns& c : columns)
        out.Put(c.reports, static_cast<std::size_t>(c.reportCount) * sizeof(SReport));
    header.starts = out.Begin(&header.sums[kSumStarts]);
    for (const auto& s : starts)
        out.Put(s.data(), s.size() * sizeof(SReportStart));
    for (int k = 1; k < 6; ++k)
        putField(kFieldOrder[k]);
    header.fileSize = out.Offset();
    header.headerSum = HeaderSum(header);

    bool ok = out.Ok() && std::fflush(file) == 0;
    ok = ok && std::fseek(file, 0, SEEK_SET) == 0 &&
         std::fwrite(&header, sizeof header, 1, file) == 1 && std::fflush(file) == 0;
    // On disk before it is renamed into place, so a crash leaves either
    // no cache or a whole one.
    ok = ok && ::fdatasync(fileno(file)) == 0;
    ok = std::fclose(file) == 0 && ok;
    std::error_code ec;
    if (ok)
        fs::rename(temp, target, ec);
    if (!ok || ec) {
        error = "cannot write " + target.string() + (ec ? ": " + ec.message() : "");
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

std::shared_ptr<const CColumnCache> CColumnCache::Map(const fs::path& storePath,
                                                      const SStoreIdentity& store,
                                                      std::size_t goodsCount)
{
    if constexpr (std::endian::native != std::endian::little)
        return nullptr;
    const int fd = ::open(PathFor(storePath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::shared_ptr<CColumnCache> cache(new CColumnCache);
    cache->m_fd = fd; // closed with the cache
    cache->m_path = PathFor(storePath);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) < sizeof(SCacheHeader))
        return nullptr;
    cache->m_file = {static_cast<uint64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_dev)};
    const uint64_t size = cache->m_file.size;

    // Every offset and count is checked against the file before use, and
    // every section against its sum, so a cache damaged or cut short is made
    // again, never read out of bounds or trusted.
    SCacheHeader h;
    if (::pread(fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h))
        return nullptr;
    auto fits = [size](uint64_t offset, uint64_t count, uint64_t width) {
        return offset % 4 == 0 && offset <= size && count <= (size - offset) / width;
    };
    bool ok = std::memcmp(h.magic, kMagic, sizeof kMagic) == 0 && h.version == kVersion &&
              h.headerSum == HeaderSum(h) && h.indicatorCount == kIndicatorCount &&
              h.goodsCount == goodsCount && h.store == store && h.fileSize == size &&
              fits(h.goodsTable, h.goodsCount, sizeof(SCacheGoods)) &&
              fits(h.dates, h.barCount, 4) && fits(h.reports, h.reportCount, sizeof(SReport)) &&
              fits(h.starts, h.startCount, sizeof(SReportStart));
    for (int f = 0; ok && f < 6; ++f)
        ok = fits(h.fields[f], h.barCount, 4);
    if (!ok)
        return nullptr;
    std::vector<SSection> sections = {
        {h.goodsTable, h.goodsCount * sizeof(SCacheGoods), h.sums[kSumTable]},
        {h.dates, h.barCount * 4, h.sums[kSumDates]},
        {h.reports, h.reportCount * sizeof(SReport), h.sums[kSumReports]},
        {h.starts, h.startCount * sizeof(SReportStart), h.sums[kSumStarts]}};
    for (int f = 0; f < 6; ++f)
        sections.push_back({h.fields[f], h.barCount * 4, h.sums[kSumFields + f]});
    const bool stamped = StampMatches(cache->m_path, st, h.headerSum);
    if (!stamped && !SectionsMatch(fd, sections))
        return nullptr;

    void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return nullptr;
    cache->m_map = map;
    cache->m_size = static_cast<std::size_t>(size);
    // A writer replaces the cache by a rename and never changes this file;
    // one that does anyway (cut, copied over) is survived and reported.
    cache->m_guard = cacheguard::Register(map, cache->m_size);
    const auto* base = static_cast<const unsigned char*>(map);

    const auto* table = reinterpret_cast<const SCacheGoods*>(base + h.goodsTable);
    const auto* dates = reinterpret_cast<const int32_t*>(base + h.dates);
    const auto* reports = reinterpret_cast<const SReport*>(base + h.reports);
    const auto* starts = reinterpret_cast<const SReportStart*>(base + h.starts);
    cache->m_goods.resize(goodsCount);
    for (std::size_t i = 0; i < goodsCount; ++i) {
        const SCacheGoods& g = table[i];
        if (g.firstBar > h.barCount || g.barCount > h.barCount - g.firstBar ||
            g.firstReport > h.reportCount || g.reportCount > h.reportCount - g.firstReport ||
            g.firstStart > h.startCount || g.startCount > h.startCount - g.firstStart ||
            g.barCount > INT32_MAX || g.reportCount > INT32_MAX)
            return nullptr;
        SGoodsColumns& c = cache->m_goods[i];
        c.count = static_cast<int32_t>(g.barCount);
        c.dates = dates + g.firstBar;
        for (std::size_t f = 0; f < 6; ++f)
            c.fields[f] = reinterpret_cast<const float*>(base + h.fields[f]) + g.firstBar;
        c.reportCount = static_cast<int32_t>(g.reportCount);
        c.reports = reports + g.firstReport;
        c.starts = starts + g.firstStart;
        c.startCount = static_cast<int32_t>(g.startCount);
        // The series index reports through the starts: each must name a bar
        // and a report of its goods, in bar order.
        for (int32_t k = 0; k < c.startCount; ++k) {
            const SReportStart& s = c.starts[k];
            if (s.bar < 0 || s.bar >= c.count || s.report < 0 || s.report >= c.reportCount ||
                (k > 0 && s.bar <= c.starts[k - 1].bar))
                return nullptr;
        }
    }
    if (!stamped)
        WriteStamp(cache->m_path, st, h.headerSum);
    return cache;
}

bool CColumnCache::Intact(std::string& why) const
{
    struct stat st {};
    const bool same =
        ::fstat(m_fd, &st) == 0 && static_cast<uint64_t>(st.st_size) == m_file.size &&
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == m_file.mtimeNs;
    if (same && !cacheguard::Damaged(m_guard))
        return true;
    why = "the column cache " + m_path.string() +
          " was changed while it was read (a cache is only ever replaced whole); what was "
          "read from it is not trusted";
    return false;
}

bool CColumnCache::MarketIntact(const CMarket& market, std::string& why)
{
    if (!market.mappedColumns)
        return true;
    return static_cast<const CColumnCache*>(market.mappedColumns.get())->Intact(why);
}

void CColumnCache::Attach(std::shared_ptr<const CColumnCache> cache, CMarket& market)
{
    for (std::size_t i = 0; i < market.goods.size() && i < cache->GoodsCount(); ++i) {
        SGoods& g = *market.goods[i];
        g.mapped = &cache->Goods(i);
        g.bars = SDayBars{};
        g.reports = {};
    }
    market.mappedColumns = std::move(cache);
}

} // namespace terminal
