// A small in-test host: a root object that answers or refuses service
// queries, the market-objects sub-objects, command sites that record what
// they are given, and a financial-indicator interface with a field
// dictionary and an argument container that can refuse.
#pragma once

#include "host/IConfigStore.h"
#include "host/IFinance.h"
#include "host/IHostRoot.h"
#include "host/IMarketObjects.h"
#include "host/IMessageService.h"
#include "host/IPluginInterfaces.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

// Plays the host for a module under test, answering its lookups from tables a test can change and
// recording much of what the module passes in. CRoot holds the service objects by value and wires
// them together in its constructor. Control goes from QueryService to the market objects, from
// GetSubObject to the interface factory and from CreateInterface to the financial indicators,
// whose registry leads to the argument container. Erasing a table entry or clearing a flag or
// pointer breaks that path at one chosen step.
class CCommandSite : public host::ICommandSite {
public:
    int32_t AddItem(host::SCommandRecord record, host::ICommandItemProvider* handler) override
    {
        m_records.push_back(record);
        m_handlers.push_back(handler);
        return 1;
    }
    // Parallel to m_handlers: entry i of both comes from the same AddItem call. The handlers are
    // borrowed and are not released here.
    std::vector<host::SCommandRecord> m_records;
    std::vector<host::ICommandItemProvider*> m_handlers;
};

class CMessages : public host::IMessageService {
public:
    int32_t GetBoardKey(int32_t, const char*, char* buffer) override
    {
        buffer[0] = '\0';
        return 0;
    }
    int32_t MessageBox(int32_t, const char* text, int32_t, int32_t) override
    {
        m_boxes.emplace_back(text);
        return 1;
    }
    int32_t LoadString(host::HModuleInstance instance, int32_t id, char* buffer,
                       int32_t size) override
    {
        // Logged before the lookup, so requests for unknown ids or with a null instance are
        // recorded too.
        m_stringRequests.emplace_back(instance, id);
        const char* text = instance ? instance->FindString(id) : nullptr;
        if (!text || size <= 0) {
            if (size > 0)
                buffer[0] = '\0';
            return 0;
        }
        // Cuts by bytes and keeps one for the terminator: a 7-byte text with size 5 copies 4 bytes
        // and returns 4. The early return for size <= 0 matters here, since size - 1 would
        // otherwise turn into a huge unsigned count.
        const std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
        return static_cast<int32_t>(n);
    }
    const host::SDialogTemplateRef* GetDialogTemplate(host::HModuleInstance, int32_t,
                                                      int32_t) override
    {
        return nullptr;
    }
    std::vector<std::string> m_boxes;
    std::vector<std::pair<host::HModuleInstance, int32_t>> m_stringRequests;
};

class CDictionary : public host::IFieldDictionary {
public:
    int32_t AddArg(host::IArg* arg) override
    {
        // Ids count up from 9001 and are not reused after a removal, so an argument added again
        // gets a new id.
        const int32_t id = m_nextId++;
        m_added[id] = arg;
        return id;
    }
    void RemoveArg(int32_t id) override
    {
        // Recorded even when the id was not in m_added, so a double removal shows up as two
        // entries.
        m_removed.push_back(id);
        m_added.erase(id);
    }
    int32_t IdOfName(const char* name, int32_t* id) override
    {
        // Searches the names a test put into m_names; AddArg does not add to them. An unknown name
        // returns 0 and leaves *id as the caller set it.
        auto it = m_names.find(name);
        if (it == m_names.end())
            return 0;
        *id = it->second;
        return 1;
    }
    int32_t m_nextId = 9001;
    std::map<int32_t, host::IArg*> m_added;
    std::vector<int32_t> m_removed;
    std::map<std::string, int32_t> m_names; // GBK name -> id
};

class CArgContainer : public host::IArgContainer {
public:
    ~CArgContainer()
    {
        // Releases what was accepted, once per acceptance. Refused arguments stay with the caller,
        // and accepted ones must still be alive when the container is destroyed.
        for (host::IRawArg* arg : m_taken)
            arg->Release();
    }
    int32_t AddRawArg(host::IRawArg* arg, int32_t category) override
    {
        // Every offer is kept, also a refused one, so a test can tell "never offered" from
        // "offered and turned down".
        m_offered.emplace_back(arg, category);
        if (!m_accept)
            return 0;
        m_taken.push_back(arg);
        return 1;
    }
    bool m_accept = true;
    std::vector<std::pair<host::IRawArg*, int32_t>> m_offered;
    std::vector<host::IRawArg*> m_taken;
};

class CArgRegistry : public host::IArgRegistry {
public:
    void* GetInterface(uint32_t id) override
    {
        return id == host::kIfaceArgContainer ? &m_container : nullptr;
    }
    int32_t GetCategory(const char* name, int32_t kind) override
    {
        m_categoryRequests.emplace_back(name, kind);
        return 42;
    }
    CArgContainer m_container;
    std::vector<std::pair<std::string, int32_t>> m_categoryRequests;
};

// Holds its own copies of both texts, which therefore outlive the caller's buffers; the helper is
// a borrowed pointer.
struct SRegistration {
    std::string code;
    std::string name;
    host::IGoodsInfoExternalDataHelper* helper;
};

class CFinance : public host::IFinanceIndicators {
public:
    host::IFieldDictionary* GetFieldDictionary() override { return &m_dictionary; }
    host::IArgRegistry* GetArgRegistry() override { return m_hasRegistry ? &m_registry : nullptr; }
    int32_t RegisterDataSource(const char* code, const char* name,
                               host::IGoodsInfoExternalDataHelper* helper) override
    {
        m_registrations.push_back({code, name, helper});
        return 1;
    }
    bool m_hasRegistry = true;
    CDictionary m_dictionary;
    // Declared after the dictionary and so destroyed before it: the container's releases run while
    // the dictionary still exists, and a provider that calls RemoveArg from Release reaches a live
    // object.
    CArgRegistry m_registry;
    std::vector<SRegistration> m_registrations;
};

class CFactory : public host::IInterfaceFactory {
public:
    void* CreateInterface(const host::SHostGuid& iid) override
    {
        return iid == host::kIidFinanceIndicators ? m_pFinance : nullptr;
    }
    host::IFinanceIndicators* m_pFinance = nullptr;
};

class CMarket : public host::IMarketObjects {
public:
    void* GetSubObject(int32_t kind, int32_t id) override
    {
        // Kind and id must both match; an object stored under {1, 2} is not found as {2, 1}.
        auto it = m_subObjects.find({kind, id});
        return it == m_subObjects.end() ? nullptr : it->second;
    }
    int32_t ShowGoods(host::IGoodsInfo*, const host::SShowGoodsRequest*) override { return 0; }
    host::IBoard* ChooseBoard(host::HostWnd) override { return nullptr; }
    std::map<std::pair<int32_t, int32_t>, void*> m_subObjects;
};

// Services the module only has to find.
class CGoodsById : public host::IGoodsById {
public:
    host::IGoodsInfo* GetGoods(int32_t) override { return nullptr; }
};
class CBoardDirectory : public host::IBoardDirectory {
public:
    host::IBoard* FindBoard(const char*) override { return nullptr; }
};
class CGoodsDirectory : public host::IGoodsDirectory {
public:
    host::IGoodsInfo* FindGoods(const char*) override { return nullptr; }
};
class CConfigStore : public host::IConfigStore {
public:
    host::IConfigSection* OpenSection(const char*) override { return nullptr; }
};
class CBoardHistory : public host::IBoardHistoryService {
public:
    const host::SBoardHistoryRecord* GetRecords(int32_t, int32_t* count) override
    {
        *count = 0;
        return nullptr;
    }
    void ReleaseRecords(const host::SBoardHistoryRecord*) override {}
};
struct SService2015 : host::IRequiredService2015 {};

class CRoot : public host::IHostRoot {
public:
    explicit CRoot(std::string hostDir = std::string()) : m_dir(std::move(hostDir))
    {
        // The tables hold addresses of this object's own members, so a CRoot must be used in
        // place: a copy would keep answering with the original's services.
        m_services[host::kServiceMessages] = &m_messages;
        m_services[host::kServiceMarketObjects] = &m_market;
        m_services[host::kServiceGoodsById] = &m_goodsById;
        m_services[host::kServiceConfigStore] = &m_config;
        m_services[host::kServiceBoardHistory] = &m_boardHistory;
        m_services[host::kServiceRequired2015] = &m_service2015;
        m_market.m_subObjects[{host::kSubBoardDirectoryKind, host::kSubBoardDirectoryId}] =
            &m_boardDirectory;
        m_market.m_subObjects[{host::kSubGoodsDirectoryKind, host::kSubGoodsDirectoryId}] =
            &m_goodsDirectory;
        m_market.m_subObjects[{host::kSubInterfaceFactoryKind, host::kSubInterfaceFactoryId}] =
            &m_factory;
        // Set to null by a test, this gives a host whose factory is found but has no financial
        // indicators to offer.
        m_factory.m_pFinance = &m_finance;
        m_sites[host::kCommandSiteMenu] = &m_menu;
        m_sites[host::kCommandSiteToolbar] = &m_toolbar;
    }

    void GetHostDirectory(char* buffer) override
    {
        // The buffer must hold at least 256 bytes, because strncpy pads a short path with zeros up
        // to 255. A 300-byte path is cut to its first 255.
        std::strncpy(buffer, m_dir.c_str(), 255);
        buffer[255] = '\0';
    }
    int32_t QueryService(int32_t id, void** out) override
    {
        // Keeps the order of all queries, including those that find nothing and return 0 with *out
        // set to null.
        m_queries.push_back(id);
        auto it = m_services.find(id);
        *out = it == m_services.end() ? nullptr : it->second;
        return *out ? 1 : 0;
    }
    host::ICommandSite* GetCommandSite(int32_t id) override
    {
        auto it = m_sites.find(id);
        return it == m_sites.end() ? nullptr : it->second;
    }
    host::IHostTooltip* CreateTooltip(host::HostWnd, int32_t) override { return nullptr; }
    host::HostWnd GetMainWindow() override { return nullptr; }
    int32_t GetScreenDpi() override { return 96; }

    std::string m_dir;
    std::vector<int32_t> m_queries;
    std::map<int32_t, void*> m_services;
    std::map<int32_t, host::ICommandSite*> m_sites;
    CMessages m_messages;
    CMarket m_market;
    CGoodsById m_goodsById;
    CConfigStore m_config;
    CBoardHistory m_boardHistory;
    SService2015 m_service2015;
    CBoardDirectory m_boardDirectory;
    CGoodsDirectory m_goodsDirectory;
    CFactory m_factory;
    CFinance m_finance;
    CCommandSite m_menu;
    CCommandSite m_toolbar;
};

} // namespace fixture
