// Saving and loading a CMarket as an SQLite market store. Series and reports
// are column blobs so that a whole goods loads with one row read.
#include "terminal/store/MarketStore.h"

#include "common/TempFile.h"
#include "terminal/model/CorporateActions.h"
#include "terminal/store/ColumnCache.h"
#include "terminal/store/SqliteDb.h"

#include <bit>
#include <cstring>
#include <set>
#include <span>
#include <system_error>

namespace terminal {
namespace {

namespace fs = std::filesystem;

// One report in its blob: period date, publish date, the indicator values.
constexpr std::size_t kReportBytes = 8 + 4 * kIndicatorCount;

const char* const kSchema = R"SQL(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE goods(id INTEGER PRIMARY KEY, market TEXT NOT NULL, short_code TEXT NOT NULL,
                   name TEXT NOT NULL, kind INTEGER NOT NULL, delist_date INTEGER NOT NULL);
CREATE TABLE name_history(goods_id INTEGER NOT NULL, seq INTEGER NOT NULL,
                          date INTEGER NOT NULL, name TEXT NOT NULL,
                          PRIMARY KEY(goods_id, seq)) WITHOUT ROWID;
CREATE TABLE bars(goods_id INTEGER PRIMARY KEY, count INTEGER NOT NULL, dates BLOB NOT NULL,
                  open BLOB NOT NULL, high BLOB NOT NULL, low BLOB NOT NULL,
                  close BLOB NOT NULL, volume BLOB NOT NULL, amount BLOB NOT NULL);
CREATE TABLE reports(goods_id INTEGER PRIMARY KEY, count INTEGER NOT NULL, data BLOB NOT NULL);
CREATE TABLE boards(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE board_groups(board_id INTEGER NOT NULL, depth INTEGER NOT NULL, name TEXT NOT NULL,
                          PRIMARY KEY(board_id, depth)) WITHOUT ROWID;
CREATE TABLE board_goods(board_id INTEGER NOT NULL, seq INTEGER NOT NULL, code TEXT NOT NULL,
                         PRIMARY KEY(board_id, seq)) WITHOUT ROWID;
CREATE TABLE board_history(board_no INTEGER NOT NULL, seq INTEGER NOT NULL,
                           first_date INTEGER NOT NULL, last_date INTEGER NOT NULL,
                           code TEXT NOT NULL, PRIMARY KEY(board_no, seq)) WITHOUT ROWID;
)SQL";

// Made only in stores that hold corporate actions.
const char* const kActionsSchema = R"SQL(
CREATE TABLE actions(goods_id INTEGER NOT NULL, ex_date INTEGER NOT NULL, pay_date INTEGER NOT NULL,
                     cash REAL NOT NULL, bonus REAL NOT NULL, transfer REAL NOT NULL,
                     rights REAL NOT NULL, rights_price REAL NOT NULL,
                     PRIMARY KEY(goods_id, ex_date)) WITHOUT ROWID;
)SQL";

// 4-byte values as little-endian bytes, whatever the machine's order.
template <typename T>
void AppendLe(std::string& out, T value) {
    static_assert(sizeof(T) == 4);
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    char b[4] = {char(bits & 0xff), char((bits >> 8) & 0xff), char((bits >> 16) & 0xff),
                 char((bits >> 24) & 0xff)};
    out.append(b, 4);
}

template <typename T>
T ReadLe(const unsigned char* p) {
    uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                    uint32_t(p[3]) << 24;
    T value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// A column as a blob; on little-endian machines the vector's bytes as they are.
template <typename T>
struct SColumnBlob {
    const void* data = nullptr;
    std::size_t size = 0;
    std::string swapped;

    explicit SColumnBlob(std::span<const T> v) {
        if constexpr (std::endian::native == std::endian::little) {
            data = v.data();
            size = v.size() * 4;
        } else {
            for (T x : v) AppendLe(swapped, x);
            data = swapped.data();
            size = swapped.size();
        }
    }
};

template <typename T>
void ColumnFromBlob(const void* blob, std::size_t count, std::vector<T>& out) {
    out.resize(count);
    if (count == 0) return;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data(), blob, count * 4);
    } else {
        const auto* p = static_cast<const unsigned char*>(blob);
        for (std::size_t i = 0; i < count; ++i) out[i] = ReadLe<T>(p + 4 * i);
    }
}

std::string Describe(const fs::path& path) { return "market store " + path.string(); }

class CWriter {
public:
    CWriter(CSqliteDb& db) : m_db(db) {}

    bool Write(const CMarket& market) {
        if (!m_db.Exec(kSchema)) return false;
        CSqliteStmt meta(m_db.Get(), "INSERT INTO meta(key, value) VALUES(?, ?)");
        if (!meta.Ok()) return false;
        for (auto [key, value] : {std::pair<const char*, std::string>{
                                      "schema_version", std::to_string(CMarketStore::kSchemaVersion)},
                                  {"indicator_count", std::to_string(kIndicatorCount)}}) {
            meta.Bind(1, key);
            meta.Bind(2, value);
            if (meta.Step() != SQLITE_DONE) return false;
            meta.Reset();
        }
        return WriteGoods(market) && WriteBoards(market) && WriteHistory(market) &&
               WriteActions(market);
    }

private:
    bool WriteGoods(const CMarket& market) {
        CSqliteStmt goods(m_db.Get(),
                          "INSERT INTO goods(id, market, short_code, name, kind, delist_date) "
                          "VALUES(?, ?, ?, ?, ?, ?)");
        CSqliteStmt names(m_db.Get(),
                          "INSERT INTO name_history(goods_id, seq, date, name) VALUES(?, ?, ?, ?)");
        CSqliteStmt bars(m_db.Get(),
                         "INSERT INTO bars(goods_id, count, dates, open, high, low, close, volume, "
                         "amount) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        CSqliteStmt reports(m_db.Get(),
                            "INSERT INTO reports(goods_id, count, data) VALUES(?, ?, ?)");
        if (!goods.Ok() || !names.Ok() || !bars.Ok() || !reports.Ok()) return false;

        for (std::size_t i = 0; i < market.goods.size(); ++i) {
            const SGoods& g = *market.goods[i];
            const int64_t id = int64_t(i) + 1;
            goods.Bind(1, id);
            goods.Bind(2, g.market);
            goods.Bind(3, g.shortCode);
            goods.Bind(4, g.name);
            goods.Bind(5, int64_t(g.kind));
            goods.Bind(6, int64_t(g.delistDate));
            if (goods.Step() != SQLITE_DONE) return false;
            goods.Reset();

            for (std::size_t k = 0; k < g.nameHistory.size(); ++k) {
                names.Bind(1, id);
                names.Bind(2, int64_t(k));
                names.Bind(3, int64_t(g.nameHistory[k].date));
                names.Bind(4, g.nameHistory[k].name);
                if (names.Step() != SQLITE_DONE) return false;
                names.Reset();
            }

            if (!WriteBars(bars, id, g)) return false;

            // Reports() reads them wherever they are held: a market opened
            // for a run keeps them in its mapped columns, not in the vector.
            const std::span<const SReport> goodsReports = g.Reports();
            if (!goodsReports.empty()) {
                std::string blob;
                blob.reserve(goodsReports.size() * kReportBytes);
                for (const SReport& r : goodsReports) {
                    AppendLe(blob, r.periodDate);
                    AppendLe(blob, r.publishDate);
                    for (float v : r.values) AppendLe(blob, v);
                }
                reports.Bind(1, id);
                reports.Bind(2, int64_t(goodsReports.size()));
                reports.BindBlob(3, blob.data(), blob.size());
                if (reports.Step() != SQLITE_DONE) return false;
                reports.Reset();
            }
        }
        return true;
    }

    // The bars wherever they are held (own vectors or mapped columns).
    static bool WriteBars(CSqliteStmt& stmt, int64_t id, const SGoods& g) {
        if (g.mapped == nullptr) {
            const SDayBars& b = g.bars;
            for (const auto* col : {&b.open, &b.high, &b.low, &b.close, &b.volume, &b.amount})
                if (col->size() != b.dates.size()) return false;
        }
        const SGoodsColumns c = g.Columns();
        const std::size_t n = static_cast<std::size_t>(c.count);
        if (n == 0) return true;
        SColumnBlob<int32_t> dates({c.dates, n});
        SColumnBlob<float> open({c.fields[0], n}), high({c.fields[1], n}), low({c.fields[2], n}),
            close({c.fields[3], n}), volume({c.fields[4], n}), amount({c.fields[5], n});
        stmt.Bind(1, id);
        stmt.Bind(2, int64_t(n));
        stmt.BindBlob(3, dates.data, dates.size);
        int index = 4;
        for (const auto* col : {&open, &high, &low, &close, &volume, &amount})
            stmt.BindBlob(index++, col->data, col->size);
        bool ok = stmt.Step() == SQLITE_DONE;
        stmt.Reset();
        return ok;
    }

    bool WriteBoards(const CMarket& market) {
        CSqliteStmt boards(m_db.Get(), "INSERT INTO boards(id, name) VALUES(?, ?)");
        CSqliteStmt groups(m_db.Get(),
                           "INSERT INTO board_groups(board_id, depth, name) VALUES(?, ?, ?)");
        CSqliteStmt members(m_db.Get(),
                            "INSERT INTO board_goods(board_id, seq, code) VALUES(?, ?, ?)");
        if (!boards.Ok() || !groups.Ok() || !members.Ok()) return false;
        for (std::size_t i = 0; i < market.boards.size(); ++i) {
            const SBoard& b = market.boards[i];
            const int64_t id = int64_t(i) + 1;
            boards.Bind(1, id);
            boards.Bind(2, b.name);
            if (boards.Step() != SQLITE_DONE) return false;
            boards.Reset();
            for (std::size_t d = 0; d < b.groupPath.size(); ++d) {
                groups.Bind(1, id);
                groups.Bind(2, int64_t(d));
                groups.Bind(3, b.groupPath[d]);
                if (groups.Step() != SQLITE_DONE) return false;
                groups.Reset();
            }
            for (std::size_t k = 0; k < b.goodsCodes.size(); ++k) {
                members.Bind(1, id);
                members.Bind(2, int64_t(k));
                members.Bind(3, b.goodsCodes[k]);
                if (members.Step() != SQLITE_DONE) return false;
                members.Reset();
            }
        }
        return true;
    }

    bool WriteHistory(const CMarket& market) {
        CSqliteStmt stmt(m_db.Get(),
                         "INSERT INTO board_history(board_no, seq, first_date, last_date, code) "
                         "VALUES(?, ?, ?, ?, ?)");
        if (!stmt.Ok()) return false;
        for (const auto& [boardNo, periods] : market.boardHistory) {
            for (std::size_t k = 0; k < periods.size(); ++k) {
                stmt.Bind(1, int64_t(boardNo));
                stmt.Bind(2, int64_t(k));
                stmt.Bind(3, int64_t(periods[k].firstDate));
                stmt.Bind(4, int64_t(periods[k].lastDate));
                stmt.Bind(5, periods[k].code);
                if (stmt.Step() != SQLITE_DONE) return false;
                stmt.Reset();
            }
        }
        return true;
    }

    // Corporate actions go to a table of their own, made only when there
    // are any: a market without them is stored as it always was.
    bool WriteActions(const CMarket& market) {
        bool any = false;
        for (const auto& g : market.goods) any = any || !g->actions.empty();
        if (!any) return true;
        if (!m_db.Exec(kActionsSchema)) return false;
        CSqliteStmt stmt(m_db.Get(),
                         "INSERT INTO actions(goods_id, ex_date, pay_date, cash, bonus, transfer, "
                         "rights, rights_price) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        if (!stmt.Ok()) return false;
        for (std::size_t i = 0; i < market.goods.size(); ++i) {
            for (const SCorporateAction& a : market.goods[i]->actions) {
                stmt.Bind(1, int64_t(i) + 1);
                stmt.Bind(2, int64_t(a.exDate));
                stmt.Bind(3, int64_t(a.payDate));
                int index = 4;
                for (double v : {a.cashPerShare, a.bonusPerShare, a.transferPerShare,
                                 a.rightsPerShare, a.rightsPrice})
                    stmt.BindDouble(index++, v);
                if (stmt.Step() != SQLITE_DONE) return false;
                stmt.Reset();
            }
        }
        return true;
    }

    CSqliteDb& m_db;
};

class CReader {
public:
    CReader(CSqliteDb& db, std::string& problem) : m_db(db), m_problem(problem) {}

    // withColumns false leaves out the bars and the reports.
    bool Read(CMarket& market, bool withColumns) {
        return ReadGoods(market) && ReadNames(market) &&
               (!withColumns || (ReadBars(market) && ReadReports(market))) &&
               ReadBoards(market) && ReadHistory(market) && ReadActions(market);
    }

private:
    bool Fail(const std::string& what) {
        m_problem = what;
        return false;
    }
    bool SqlFail() { return Fail(m_db.Error()); }
    bool Finished(int rc) { return rc == SQLITE_DONE || SqlFail(); }

    // The goods of a goods_id column, or null after reporting the damage.
    SGoods* GoodsOf(CMarket& market, int64_t id, const char* table) {
        if (id < 1 || id > int64_t(market.goods.size())) {
            Fail(std::string(table) + " refers to goods " + std::to_string(id) +
                 ", which does not exist");
            return nullptr;
        }
        return market.goods[std::size_t(id - 1)].get();
    }

    bool ReadGoods(CMarket& market) {
        CSqliteStmt stmt(m_db.Get(), "SELECT id, market, short_code, name, kind, delist_date "
                                     "FROM goods ORDER BY id");
        if (!stmt.Ok()) return SqlFail();
        int rc;
        while ((rc = stmt.Step()) == SQLITE_ROW) {
            if (stmt.Int(0) != int64_t(market.goods.size()) + 1)
                return Fail("goods ids are not consecutive");
            auto g = std::make_unique<SGoods>();
            g->market = stmt.Text(1);
            g->shortCode = stmt.Text(2);
            g->name = stmt.Text(3);
            int64_t kind = stmt.Int(4);
            if (kind < 0 || kind > int64_t(EGoodsKind::BoardIndex))
                return Fail("goods " + g->fullCode() + " has an unknown kind " + std::to_string(kind));
            g->kind = EGoodsKind(kind);
            g->delistDate = int32_t(stmt.Int(5));
            if (market.Find(g->fullCode())) return Fail("goods " + g->fullCode() + " is stored twice");
            market.AddGoods(std::move(g));
        }
        return Finished(rc);
    }

    bool ReadNames(CMarket& market) {
        CSqliteStmt stmt(m_db.Get(),
                         "SELECT goods_id, date, name FROM name_history ORDER BY goods_id, seq");
        if (!stmt.Ok()) return SqlFail();
        int rc;
        while ((rc = stmt.Step()) == SQLITE_ROW) {
            SGoods* g = GoodsOf(market, stmt.Int(0), "name_history");
            if (!g) return false;
            g->nameHistory.push_back({int32_t(stmt.Int(1)), stmt.Text(2)});
        }
        return Finished(rc);
    }

    bool ReadBars(CMarket& market) {
        CSqliteStmt stmt(m_db.Get(), "SELECT goods_id, count, dates, open, high, low, close, "
                                     "volume, amount FROM bars");
        if (!stmt.Ok()) return SqlFail();
        int rc;
        while ((rc = stmt.Step()) == SQLITE_ROW) {
            SGoods* g = GoodsOf(market, stmt.Int(0), "bars");
            if (!g) return false;
            const int64_t count = stmt.Int(1);
            if (count < 0) return Fail("bars of " + g->fullCode() + " have a negative count");
            const std::size_t n = std::size_t(count);
            for (int col = 2; col <= 8; ++col)
                if (stmt.BlobSize(col) != n * 4)
                    return Fail("bars of " + g->fullCode() + " do not match their count");
            SDayBars& b = g->bars;
            ColumnFromBlob(stmt.Blob(2), n, b.dates);
            int col = 3;
            for (auto* v : {&b.open, &b.high, &b.low, &b.close, &b.volume, &b.amount})
                ColumnFromBlob(stmt.Blob(col++), n, *v);
            for (std::size_t i = 1; i < n; ++i)
                if (b.dates[i] <= b.dates[i - 1])
                    return Fail("bars of " + g->fullCode() + " are not in date order");
        }
        return Finished(rc);
    }

    bool ReadReports(CMarket& market) {
        CSqliteStmt stmt(m_db.Get(), "SELECT goods_id, count, data FROM reports");
        if (!stmt.Ok()) return SqlFail();
        int rc;
        while ((rc = stmt.Step()) == SQLITE_ROW) {
            SGoods* g = GoodsOf(market, stmt.Int(0), "reports");
            if (!g) return false;
            const int64_t count = stmt.Int(1);
            if (count < 0 || stmt.BlobSize(2) != std::size_t(count) * kReportBytes)
                return Fail("reports of " + g->fullCode() + " do not match their count");
            const auto* p = static_cast<const unsigned char*>(stmt.Blob(2));
            g->reports.resize(std::size_t(count));
            for (SReport& r : g->reports) {
                r.periodDate = ReadLe<int32_t>(p);
                r.publishDate = ReadLe<int32_t>(p + 4);
                p += 8;
                for (float& v : r.values) {
                    v = ReadLe<float>(p);
                    p += 4;
                }
            }
        }
        return Finished(rc);
    }

    bool ReadBoards(CMarket& market) {
        CSqliteStmt boards(m_db.Get(), "SELECT id, name FROM boards ORDER BY id");
        if (!boards.Ok()) return SqlFail();
        int rc;
        while ((rc = boards.Step()) == SQLITE_ROW) {
            if (boards.Int(0) != int64_t(market.boards.size()) + 1)
                return Fail("board ids are not consecutive");
            market.boards.push_back(SBoard{boards.Text(1), {}, {}});
        }
        if (!Finished(rc)) return false;

        auto boardOf = [&](int64_t id, const char* table) -> SBoard* {
            if (id < 1 || id > int64_t(market.boards.size())) {
                Fail(std::string(table) + " refers to board " + std::to_string(id) +
                     ", which does not exist");
                return nullptr;
            }
            return &market.boards[std::size_t(id - 1)];
        };
        CSqliteStmt groups(m_db.Get(),
                           "SELECT board_id, name FROM board_groups ORDER BY board_id, depth");
        if (!groups.Ok()) return SqlFail();
        while ((rc = groups.Step()) == SQLITE_ROW) {
            SBoard* b = boardOf(groups.Int(0), "board_groups");
            if (!b) return false;
            b->groupPath.push_back(groups.Text(1));
        }
        if (!Finished(rc)) return false;

        CSqliteStmt members(m_db.Get(),
                            "SELECT board_id, code FROM board_goods ORDER BY board_id, seq");
        if (!members.Ok()) return SqlFail();
        while ((rc = members.Step()) == SQLITE_ROW) {
            SBoard* b = boardOf(members.Int(0), "board_goods");
            if (!b) return false;
            b->goodsCodes.push_back(members.Text(1));
        }
        return Finished(rc);
    }

    bool ReadHistory(CMarket& market) {
        CSqliteStmt stmt(m_db.Get(), "SELECT board_no, first_date, last_date, code "
                                     "FROM board_history ORDER BY board_no, seq");
        if (!stmt.Ok()) return SqlFail();
        int rc;
        while ((rc = stmt.Step()) == SQLITE_ROW) {
            market.boardHistory[int32_t(stmt.Int(0))].push_back(
                {int32_t(stmt.Int(1)), int32_t(stmt.Int(2)), stmt.Text(3)});
        }
        return Finished(rc);
    }

    // A store written before corporate actions were kept has no such table.
    bool ReadActions(CMarket& market) {
        CSqliteStmt exists(m_db.Get(),
                           "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'actions'");
        if (!exists.Ok()) return SqlFail();
        int rc = exists.Step();
        if (rc == SQLITE_DONE) return true;
        if (rc != SQLITE_ROW) return SqlFail();
        CSqliteStmt stmt(m_db.Get(), "SELECT goods_id, ex_date, pay_date, cash, bonus, transfer, "
                                     "rights, rights_price FROM actions ORDER BY goods_id, ex_date");
        if (!stmt.Ok()) return SqlFail();
        while ((rc = stmt.Step()) == SQLITE_ROW) {
            SGoods* g = GoodsOf(market, stmt.Int(0), "actions");
            if (!g) return false;
            g->actions.push_back({int32_t(stmt.Int(1)), int32_t(stmt.Int(2)), stmt.Double(3),
                                  stmt.Double(4), stmt.Double(5), stmt.Double(6), stmt.Double(7)});
        }
        if (!Finished(rc)) return false;
        for (const auto& g : market.goods) {
            SActionProblem p = CheckActions(g->actions);
            if (!p.ok()) return Fail("corporate actions of " + g->fullCode() + ": " + p.message);
        }
        return true;
    }

    CSqliteDb& m_db;
    std::string& m_problem;
};

} // namespace

bool CMarketStore::Save(const CMarket& market, const fs::path& path, std::string& error) {
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            error = Describe(path) + ": cannot create its folder: " + ec.message();
            return false;
        }
    }
    // Saves a killed process left behind can be hundreds of MB.
    common::RemoveStaleTemps(path.has_parent_path() ? path.parent_path() : fs::path("."),
                             kSavingTag);
    const fs::path temp = common::UniqueTempPath(path, kSavingTag);

    auto fail = [&](const std::string& why) {
        fs::remove(temp, ec);
        error = Describe(path) + ": cannot save: " + why;
        return false;
    };

    {
        CSqliteDb db;
        if (!db.Open(temp.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX))
            return fail(db.Error());
        // The temporary file is thrown away on any failure, so it needs no
        // journal; durability comes from the fsync before the rename.
        if (!db.Exec("PRAGMA page_size=65536; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"))
            return fail(db.Error());
        if (!db.Exec("BEGIN")) return fail(db.Error());
        CWriter writer(db);
        if (!writer.Write(market)) {
            std::string why = db.Error();
            return fail(why.empty() || why == "not an error" ? "inconsistent bar columns" : why);
        }
        if (!db.Exec("COMMIT")) return fail(db.Error());
        if (!db.Close()) return fail(db.Error());
    }
    if (!common::SyncToDisk(temp)) return fail("cannot flush the new file to disk");
    fs::rename(temp, path, ec);
    if (ec) return fail(ec.message());
    common::SyncToDisk(path.has_parent_path() ? path.parent_path() : fs::path("."), true);
    return true;
}

bool CMarketStore::Load(const fs::path& path, CMarket& out, std::string& error) {
    return Read(path, out, true, error);
}

bool CMarketStore::Open(const fs::path& path, CMarket& out, std::string& error) {
    SStoreIdentity before, after;
    const bool known = CColumnCache::IdentityOf(path, before);
    CMarket market;
    if (!Read(path, market, false, error)) return false;
    if (known && CColumnCache::IdentityOf(path, after) && after == before) {
        if (auto cache = CColumnCache::Map(path, before, market.goods.size())) {
            CColumnCache::Attach(std::move(cache), market);
            out = std::move(market);
            return true;
        }
    }
    // No cache that fits the store: the whole store, and a cache for the
    // next opening when the store stayed the same meanwhile. A cache that
    // cannot be written (a read-only folder) only costs that speed.
    if (!Read(path, market, true, error)) return false;
    std::string why;
    if (known && CColumnCache::IdentityOf(path, after) && after == before &&
        CColumnCache::Write(market, path, before, why)) {
        if (auto cache = CColumnCache::Map(path, before, market.goods.size()))
            CColumnCache::Attach(std::move(cache), market);
    }
    out = std::move(market);
    return true;
}

bool CMarketStore::Read(const fs::path& path, CMarket& out, bool withColumns,
                        std::string& error) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        error = Describe(path) + ": no such file";
        return false;
    }
    if (!fs::is_regular_file(path, ec)) {
        error = Describe(path) + ": not a regular file";
        return false;
    }
    CSqliteDb db;
    if (!db.Open(path.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX)) {
        error = Describe(path) + ": cannot open: " + db.Error();
        return false;
    }
    // No memory map: mapped pages would count twice in the resident memory,
    // once in the file and once in the copied columns; plain reads are as fast.
    db.Exec("PRAGMA mmap_size=0");

    int64_t version = 0;
    {
        CSqliteStmt meta(db.Get(), "SELECT value FROM meta WHERE key = 'schema_version'");
        if (!meta.Ok()) {
            error = Describe(path) + ": not a market store (" + db.Error() + ")";
            return false;
        }
        if (meta.Step() == SQLITE_ROW) {
            std::string text = meta.Text(0);
            char* end = nullptr;
            version = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0') version = 0;
        }
    }
    if (version < 1) {
        error = Describe(path) + ": not a market store (no valid schema version)";
        return false;
    }
    if (version > kSchemaVersion) {
        error = Describe(path) + ": written by a newer program (schema version " +
                std::to_string(version) + ", this program reads up to " +
                std::to_string(kSchemaVersion) + ")";
        return false;
    }

    CMarket market;
    std::string problem;
    CReader reader(db, problem);
    if (!reader.Read(market, withColumns)) {
        error = Describe(path) + ": damaged: " + problem;
        return false;
    }
    out = std::move(market);
    return true;
}

bool CMarketStore::IsValidMarketName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.' || name.back() == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

fs::path CMarketStore::PathFor(const fs::path& home, std::string_view name) {
    return home / "markets" / (std::string(name) + ".db");
}

} // namespace terminal
