// A host for the main-dialog tests: a small market (calendar, a default
// board "内地股市\沪深A股" and a second board, stocks with one indicator
// field), message boxes captured in order, the module's templates through
// service 45, an in-memory configuration store that outlives a host so that
// a restart can be tested, the board chooser and the chart request. Installs
// itself in the module-wide host pointers for its lifetime.
#pragma once

#include "tests/engine/FakeHost.h"
#include "tests/fixincome/PageTestHost.h"

#include "plugin/HostPointers.h"
#include "host/IConfigStore.h"
#include "ui/SettingsStore.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace managetest {

// The constructor of CManageHost builds a small market and publishes the same fakes by two routes:
// the service table of the root and the global host pointers, which its destructor sets back to
// null. A board lookup goes from the directory to a CBoard, whose goods belong to the fake market;
// a goods lookup passes through a directory that can put a gated goods in place of the real one.
// Settings go to a store the test owns, which must outlive the host. As the pointers are global,
// only one host may live at a time.
inline constexpr const char* kDefaultBoardKey = "BK0001";

// The null parent makes this group the top of the tree, so a board in it has a path of two parts,
// group and board.
class CBoardGroup : public host::IBoardGroup {
public:
    const char* GetName() override { return m_name.c_str(); }
    host::IBoardGroup* GetParent() override { return nullptr; }
    std::string m_name = common::Utf8ToGbk("内地股市");
};

class CBoard : public host::IBoard {
public:
    CBoard(std::string utf8Name, host::IBoardGroup* group)
        : m_name(common::Utf8ToGbk(utf8Name)), m_pGroup(group) {}
    // The array handed out is the board's own m_copy, which is why releasing it does nothing. It
    // holds until the next call on the same board, which refills it.
    int32_t GetGoodsList(int32_t, host::IGoodsInfo*** out) override
    {
        // Copying first keeps a caller's list unchanged when a test edits m_goods afterwards.
        m_copy = m_goods;
        *out = m_copy.data();
        return static_cast<int32_t>(m_copy.size());
    }
    void ReleaseGoodsList(host::IGoodsInfo**) override {}
    const char* GetName() override { return m_name.c_str(); }
    host::IBoardGroup* GetParentGroup() override { return m_pGroup; }

    std::string m_name; // GBK
    host::IBoardGroup* m_pGroup;
    std::vector<host::IGoodsInfo*> m_goods;
    std::vector<host::IGoodsInfo*> m_copy;
};

// A goods whose day series is handed out only once the gate is opened, so
// that a test can act while a run is surely in progress.
class CGatedGoods : public host::IGoodsInfo {
public:
    // inner is not owned and must outlive the gate, since every call but the waiting ones is
    // forwarded to it.
    explicit CGatedGoods(host::IGoodsInfo* inner) : m_pInner(inner) {}
    const char* GetShortCode() override { return m_pInner->GetShortCode(); }
    const char* GetName() override { return m_pInner->GetName(); }
    host::IKlineChain* GetDayKline(int32_t a, int32_t b) override
    {
        std::unique_lock lock(m_mutex);
        // Set before the wait, so that WaitReached can return while this thread is still held at
        // the gate.
        m_bReached = true;
        m_cv.notify_all();
        // The predicate lets a call through at once if Open came first. The wait has no time
        // limit: a test that never calls Open leaves the calling thread blocked here.
        m_cv.wait(lock, [this] { return m_bOpen; });
        // The inner call runs without the mutex, so a slow series does not hold up Open or
        // WaitReached.
        lock.unlock();
        return m_pInner->GetDayKline(a, b);
    }
    host::IGoodsNameHistory* GetNameHistory() override { return m_pInner->GetNameHistory(); }
    void ReleaseNameHistory(host::IGoodsNameHistory* h) override { m_pInner->ReleaseNameHistory(h); }
    int32_t GetDelistDate() override { return m_pInner->GetDelistDate(); }
    uint32_t GetKey() override { return m_pInner->GetKey(); }
    const char* GetFullCode() override { return m_pInner->GetFullCode(); }
    int32_t GetId() override { return m_pInner->GetId(); }

    // Returns false if no thread has asked for the day series within 10 seconds, so a run that
    // never starts fails the test instead of hanging it.
    bool WaitReached()
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_bReached; });
    }
    // Opening is final: nothing resets m_bOpen, so later calls for the series pass straight
    // through.
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_cv.notify_all();
    }

private:
    host::IGoodsInfo* m_pInner;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bReached = false;
    bool m_bOpen = false;
};

// Integers, strings and blobs live in separate maps, so one key can hold a value of each kind
// without a clash. A read returns 1 when the key exists; otherwise it returns 0 and leaves the
// output arguments untouched.
class CConfigSection : public host::IConfigSection {
public:
    int32_t ReadInt(const char* key, int32_t* out) override
    {
        auto it = m_ints.find(key);
        if (it == m_ints.end())
            return 0;
        *out = it->second;
        return 1;
    }
    int32_t WriteInt(const char* key, int32_t value) override
    {
        m_ints[key] = value;
        return 1;
    }
    int32_t ReadString(const char* key, const char** out) override
    {
        auto it = m_strings.find(key);
        if (it == m_strings.end())
            return 0;
        // The caller gets its own copy, terminator included, so a later WriteString cannot change
        // it. It must come back through FreeString, which matches this new[] and lowers the count.
        char* copy = new char[it->second.size() + 1];
        std::memcpy(copy, it->second.c_str(), it->second.size() + 1);
        *out = copy;
        ++m_nOutstanding;
        return 1;
    }
    void FreeString(const char* text) override
    {
        delete[] text;
        --m_nOutstanding;
    }
    int32_t WriteString(const char* key, const char* text) override
    {
        m_strings[key] = text;
        return 1;
    }
    int32_t ReadBinary(const char* key, int32_t* size, const void** data) override
    {
        auto it = m_blobs.find(key);
        if (it == m_blobs.end())
            return 0;
        // The extra byte is not part of the reported size; it only makes the allocation at least
        // one byte long for an empty blob.
        auto* copy = new uint8_t[it->second.size() + 1];
        std::memcpy(copy, it->second.data(), it->second.size());
        *size = static_cast<int32_t>(it->second.size());
        *data = copy;
        ++m_nOutstanding;
        return 1;
    }
    void FreeBinary(const void* data) override
    {
        // The cast restores the element type used in ReadBinary, as delete[] needs it.
        delete[] static_cast<const uint8_t*>(data);
        --m_nOutstanding;
    }
    int32_t WriteBinary(const char* key, int32_t size, const void* data) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Replaces the whole blob: writing 3 bytes over 8 leaves 3, with no old tail.
        m_blobs[key].assign(bytes, bytes + size);
        return 1;
    }

    std::map<std::string, int32_t> m_ints;
    std::map<std::string, std::string> m_strings;
    std::map<std::string, std::vector<uint8_t>> m_blobs;
    int m_nOutstanding = 0; // buffers handed out and not given back
};

class CConfigStore : public host::IConfigStore {
public:
    // Creates the section on first use, so the result is never null. The store keeps ownership,
    // and the pointer stays valid while other sections are added.
    host::IConfigSection* OpenSection(const char* name) override
    {
        auto& section = m_sections[name];
        if (!section)
            section = std::make_unique<CConfigSection>();
        return section.get();
    }
    // Gives tests the section the dialog's settings use, creating it if needed, so they can fill
    // it beforehand or inspect it later. The downcast holds because OpenSection creates nothing
    // but CConfigSection.
    CConfigSection& Section() { return static_cast<CConfigSection&>(*OpenSection(CSettingsStore::kSection)); }
    std::map<std::string, std::unique_ptr<CConfigSection>> m_sections;
};

class CMessages : public pagetest::CMessages {
public:
    int32_t GetBoardKey(int32_t, const char* path, char* buffer) override
    {
        // The path arrives in GBK and is converted to match the UTF-8 literal. On a match the key
        // needs 7 bytes in the buffer, 6 characters and the terminator; any other path gives an
        // empty string and 0.
        if (m_bKnowsDefault && common::GbkToUtf8(path) == "内地股市\\沪深A股") {
            std::strcpy(buffer, kDefaultBoardKey);
            return 1;
        }
        buffer[0] = '\0';
        return 0;
    }
    // Set to false to play a host that cannot resolve the default board's path.
    bool m_bKnowsDefault = true;
};

class CBoardDirectory : public host::IBoardDirectory {
public:
    host::IBoard* FindBoard(const char* keyOrPath) override
    {
        const std::string text = keyOrPath != nullptr ? keyOrPath : "";
        for (CBoard* board : m_boards) {
            // Each board answers to its full path, but the key "BK0001" finds the first board
            // only. Null was turned into empty text above, so it is compared like any other
            // string.
            if (text == CSettingsStore::BoardPath(board) ||
                (board == m_boards.front() && text == kDefaultBoardKey))
                return board;
        }
        return nullptr;
    }
    std::vector<CBoard*> m_boards; // the first is the default board
};

class CMarket : public host::IMarketObjects {
public:
    // Both kind and id must match; any other pair gives null.
    void* GetSubObject(int32_t kind, int32_t id) override
    {
        if (kind == host::kSubBoardDirectoryKind && id == host::kSubBoardDirectoryId)
            return m_pBoards;
        if (kind == host::kSubGoodsDirectoryKind && id == host::kSubGoodsDirectoryId)
            return m_pGoods;
        return nullptr;
    }
    int32_t ShowGoods(host::IGoodsInfo* goods, const host::SShowGoodsRequest* request) override
    {
        m_shown.push_back(goods);
        // -1 marks a call without a request, distinct from the initial 0 that means nothing was
        // shown yet.
        m_lastKind = request != nullptr ? request->nKind : -1;
        return 1;
    }
    host::IBoard* ChooseBoard(host::HostWnd) override { return m_pChoice; }

    host::IBoardDirectory* m_pBoards = nullptr;
    host::IGoodsDirectory* m_pGoods = nullptr;
    host::IBoard* m_pChoice = nullptr;
    std::vector<host::IGoodsInfo*> m_shown;
    int32_t m_lastKind = 0;
};

// The market's goods, with a gate in front of one of them when asked.
class CGoodsDirectory : public host::IGoodsDirectory {
public:
    host::IGoodsInfo* FindGoods(const char* fullCode) override
    {
        // Compares codes, not pointers, so a lookup of the gated code yields the gate while all
        // other codes go to the market.
        if (m_pGated != nullptr && std::strcmp(fullCode, m_pGated->GetFullCode()) == 0)
            return m_pGated;
        return m_pInner->FindGoods(fullCode);
    }
    host::IGoodsDirectory* m_pInner = nullptr;
    host::IGoodsInfo* m_pGated = nullptr;
};

class CRoot : public host::IHostRoot {
public:
    void GetHostDirectory(char* buffer) override
    {
        // strncpy adds no terminator when the text has 255 characters or more, hence the next
        // line. The caller's buffer must hold 256 bytes.
        std::strncpy(buffer, m_dir.c_str(), 255);
        buffer[255] = '\0';
    }
    // The count check keeps operator[] from inserting an entry for an unknown id; such an id gives
    // null and 0.
    int32_t QueryService(int32_t id, void** out) override
    {
        *out = m_services.count(id) ? m_services[id] : nullptr;
        return *out ? 1 : 0;
    }
    host::ICommandSite* GetCommandSite(int32_t) override { return nullptr; }
    host::IHostTooltip* CreateTooltip(host::HostWnd, int32_t) override
    {
        // The root owns the tooltips until it is destroyed. Holding them by pointer keeps earlier
        // ones in place when the vector grows.
        m_tooltips.push_back(std::make_unique<pagetest::CTooltip>());
        return m_tooltips.back().get();
    }
    host::HostWnd GetMainWindow() override { return nullptr; }
    int32_t GetScreenDpi() override { return m_dpi; }

    std::string m_dir; // GBK, ending in a separator
    int32_t m_dpi = 96;
    std::map<int32_t, void*> m_services;
    std::vector<std::unique_ptr<pagetest::CTooltip>> m_tooltips;
};

// Indicator the test stocks carry values for.
inline const char* const kValueName = "净资产收益率";
// The constructor numbers the indicator names upwards from here, so kValueName gets this id only
// if it is the first name in AllIndicatorNames().
inline constexpr int32_t kValueId = 100;

class CManageHost {
public:
    // store outlives the host: a new host over the same store is a restart.
    CManageHost(std::string hostDir, CConfigStore& store, int dpi = 96, int days = 40)
        : m_store(store)
    {
        m_root.m_dir = std::move(hostDir);
        m_root.m_dpi = dpi;
        int32_t id = kValueId;
        for (const std::string& name : pagetest::AllIndicatorNames())
            m_finance.m_dictionary.m_names[name] = id++;

        const std::vector<int32_t> dates = fake::Weekdays(20240102, days);
        m_market.Calendar(dates);
        for (int i = 0; i < 3; ++i) {
            // Prices climb by 0.05 a day and fall back every seventh date. For stock 1 at d = 8
            // the close is 10 + 1 + 0.05 * (8 % 7) = 11.05.
            std::vector<float> closes(dates.size());
            for (size_t d = 0; d < dates.size(); ++d)
                closes[d] = 10.0f + static_cast<float>(i) + 0.05f * static_cast<float>(d % 7);
            fake::CGoods& g = m_market.AddAligned("SHHQ60000" + std::to_string(i),
                                                  "股票" + std::to_string(i), closes);
            // The field is constant over time and differs by stock: 5, 6 and 7, which gives a
            // ranking a known order.
            m_market.SetField(g, kValueId, std::vector<float>(dates.size(), 5.0f + i));
            // The boards keep plain addresses, so the market must not move its goods when more are
            // added.
            m_defaultBoard.m_goods.push_back(&g);
        }
        m_market.Add("AIDX900001", "新Veltrum系统");
        // Copied after the loop, so both boards hold the same three stocks but can be changed
        // separately.
        m_otherBoard.m_goods = m_defaultBoard.m_goods;
        // The order matters: the directory gives the default key to the first entry.
        m_boards.m_boards = {&m_defaultBoard, &m_otherBoard};
        m_objects.m_pBoards = &m_boards;
        m_goods.m_pInner = &m_market;
        m_objects.m_pGoods = &m_goods;

        // Each object is cast to its interface before it becomes void*, because the receiver casts
        // back to that interface and would get a wrong address if the base did not start the
        // object.
        m_root.m_services[host::kServiceMessages] = static_cast<host::IMessageService*>(&m_messages);
        m_root.m_services[host::kServiceConfigStore] = static_cast<host::IConfigStore*>(&m_store);
        m_root.m_services[host::kServiceMarketObjects] = static_cast<host::IMarketObjects*>(&m_objects);
        g_pHostRoot = &m_root;
        g_pMsgService = &m_messages;
        g_pMarketObjects = &m_objects;
        g_pGoodsById = &m_market;
        g_pConfigStore = &m_store;
        g_pBoardHistory = &m_market;
        g_pBoardDirectory = &m_boards;
        g_pGoodsDirectory = &m_goods;
        g_pFinance = &m_finance;
    }
    // Runs before the members are destroyed, so the globals never point at dead fakes. The store
    // is only a reference and keeps its contents for the next host.
    ~CManageHost()
    {
        g_pHostRoot = nullptr;
        g_pMsgService = nullptr;
        g_pMarketObjects = nullptr;
        g_pGoodsById = nullptr;
        g_pConfigStore = nullptr;
        g_pBoardHistory = nullptr;
        g_pBoardDirectory = nullptr;
        g_pGoodsDirectory = nullptr;
        g_pFinance = nullptr;
    }
    // The boards, directories and service table hold addresses of members of this very object; a
    // copy would still point into the old one.
    CManageHost(const CManageHost&) = delete;
    CManageHost& operator=(const CManageHost&) = delete;

    // Puts a gate in front of the market calendar's day series, which a
    // run reads first.
    CGatedGoods& GateCalendar()
    {
        // Call this before the run starts, as m_pGated is read without a lock. A second call
        // destroys the earlier gate, so no thread may still be waiting in it. Lookups through
        // g_pGoodsById go straight to the market and bypass the gate.
        m_gate = std::make_unique<CGatedGoods>(m_market.Find("SHHQ000001"));
        m_goods.m_pGated = m_gate.get();
        return *m_gate;
    }

    host::HModuleInstance Instance() { return &m_resources; }
    std::vector<std::string>& Boxes() { return m_messages.m_boxes; }

    CConfigStore& m_store;
    CRoot m_root;
    CMessages m_messages;
    pagetest::CFinance m_finance;
    fake::CFakeHost m_market;
    CBoardGroup m_group;
    CBoard m_defaultBoard{"沪深A股", &m_group};
    CBoard m_otherBoard{"中小板", &m_group};
    CBoardDirectory m_boards;
    CGoodsDirectory m_goods;
    CMarket m_objects;
    pagetest::CResources m_resources;
    std::unique_ptr<CGatedGoods> m_gate;
};

} // namespace managetest
