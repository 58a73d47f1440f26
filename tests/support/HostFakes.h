// Stand-ins for what a module gives the host: a resource table, an external
// data helper, indicator arguments and a plug-in object that records calls.
#pragma once

#include "host/IFinance.h"
#include "host/IHostRoot.h"
#include "host/IMessageService.h"
#include "host/IPluginInterfaces.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace terminal::testing {

// Supplies the objects a module would give its host, with contents set by the test and counters or
// logs to check afterwards. They follow different lifetime rules: the helper allocates a new block
// for each successful GetData and takes it back in FreeData, the raw argument merely counts
// releases, and the plug-in deletes itself. The ratio argument reads its inputs through a field
// dictionary and writes its results into the series it is given.
class CFakeResources final : public host::IModuleResources {
public:
    std::map<int32_t, std::string> strings; // GBK
    std::map<int32_t, int> templates;       // id -> any payload
    const char* FindString(int32_t id) override
    {
        auto it = strings.find(id);
        return it == strings.end() ? nullptr : it->second.c_str();
    }
    const void* FindDialogTemplate(int32_t id) override
    {
        auto it = templates.find(id);
        // The address of the stored int serves as a non-null token. Map entries do not move, so it
        // stays valid until that entry is erased.
        return it == templates.end() ? nullptr : &it->second;
    }
};

// Day data of an external goods, handed out as owned copies.
class CFakeHelper final : public host::IGoodsInfoExternalDataHelper {
public:
    std::vector<int32_t> dates;
    // Needs at least as many entries as dates, since GetData indexes both by the same position.
    std::vector<float> closes;
    int getDataCalls = 0;
    // Counts calls and not blocks: one "day" and one "week" request followed by one free give 2
    // and 1, although nothing is left allocated.
    int freeDataCalls = 0;

    void* GetInterface(int32_t id) override
    {
        return id == host::kIfaceExternalDataHelper ? this : nullptr;
    }
    int32_t GetData(const char* period, int32_t, int32_t, int32_t,
                    host::SExtKlineData** out) override
    {
        ++getDataCalls;
        // Only "day" has data. On this return *out is untouched and there is nothing to free.
        if (std::strcmp(period, "day") != 0 || dates.empty())
            return 0;
        auto* data = new host::SExtKlineData{};
        data->nCount = static_cast<int32_t>(dates.size());
        data->nFieldCount = 6;
        data->pDates = new int32_t[dates.size()];
        std::memcpy(data->pDates, dates.data(), dates.size() * sizeof(int32_t));
        data->ppFields = new void*[6];
        for (int f = 0; f < 6; ++f) {
            auto* column = new float[dates.size()];
            for (std::size_t i = 0; i < dates.size(); ++i)
                column[i] = f < 4 ? closes[i] : 0.0f;
            data->ppFields[f] = column;
        }
        data->bOwned = 1;
        *out = data;
        return 1;
    }
    int32_t GetDataByRange(const char*, int32_t, int32_t, int32_t, host::SExtKlineData**, int32_t,
                           int32_t) override
    {
        return 0;
    }
    void FreeData(host::SExtKlineData* data) override
    {
        ++freeDataCalls;
        if (data == nullptr)
            return;
        // Mirrors GetData: columns go before the array that holds them, and each is cast back to
        // float* because delete[] on a void* is undefined.
        delete[] data->pDates;
        for (int f = 0; f < data->nFieldCount; ++f)
            delete[] static_cast<float*>(data->ppFields[f]);
        delete[] data->ppFields;
        delete data;
    }
    int32_t Reserved() override { return 0; }
    // The tag reads as text from the low byte up: 0x41 'A', 0x49 'I', 0x44 'D', 0x58 'X'.
    uint32_t GetMarketTag() override { return 0x58444941; } // "AIDX"
    int32_t GetDataLastN(const char*, int32_t, int32_t, int32_t, host::SExtKlineData**, int32_t,
                         int32_t) override
    {
        return 0;
    }
    int32_t GetDataRangeLastN(const char*, int32_t, int32_t, int32_t, host::SExtKlineData**,
                              int32_t, int32_t, int32_t) override
    {
        return 0;
    }
};

// An added indicator: the ratio of two stored indicators per report.
class CFakeRatioArg final : public host::IArg {
public:
    CFakeRatioArg(host::IFieldDictionary& dictionary, std::string nameGbk, std::string numerator,
                  std::string denominator)
        : m_dictionary(dictionary), m_name(std::move(nameGbk)), m_numerator(std::move(numerator)),
          m_denominator(std::move(denominator))
    {
    }
    // Set from outside once the argument has an id; Calculate returns 101 for a different one.
    int32_t id = -1;
    int calculateCalls = 0;

    void* GetInterface(int32_t i) override { return i == host::kIfaceArg ? this : nullptr; }
    void Reserved1(int32_t, int32_t) override {}
    int32_t GetId(int32_t index) override { return index == 0 ? id : -1; }
    int32_t Reserved3() override { return 1; }
    int32_t Calculate(host::ICalcSeries* series, int32_t, int32_t position, int32_t argId) override
    {
        ++calculateCalls;
        // The position is only checked against the range. Whichever valid one is passed, the loop
        // below fills the whole output, so with 3 reports position 0 and position 2 give the same
        // result.
        if (series == nullptr || argId != id || position < 0 || position >= series->GetCount())
            return 101;
        float* out = series->GetOutput(argId);
        if (out == nullptr)
            return 101;
        int32_t num = 0, den = 0;
        // Looked up by name on each call, so the dictionary must outlive this object and may gain
        // the two names after construction.
        m_dictionary.IdOfName(m_numerator.c_str(), &num);
        m_dictionary.IdOfName(m_denominator.c_str(), &den);
        for (int32_t i = 0; i < series->GetCount(); ++i) {
            const double d = series->GetValue(i, den);
            // A stored 30 over 120 gives 0.25; a zero denominator gives 0 instead of an infinity
            // or NaN.
            out[i] = d != 0.0 ? static_cast<float>(series->GetValue(i, num) / d) : 0.0f;
        }
        return 0;
    }
    void GetName(int32_t argId, char* buffer512) override
    {
        if (argId == id)
            std::strncpy(buffer512, m_name.c_str(), 511);
    }
    int32_t Reserved6(int32_t) override { return 0; }
    int32_t Reserved7() override { return 0; }
    void Reserved8(int32_t) override {}
    int32_t Reserved9(int32_t) override { return 0; }

private:
    host::IFieldDictionary& m_dictionary;
    std::string m_name, m_numerator, m_denominator;
};

// A provider that counts its releases (it is not deleted on release).
class CFakeRawArg final : public host::IRawArg {
public:
    int releases = 0;
    void* GetInterface(int32_t id) override { return id == host::kIfaceRawArg ? this : nullptr; }
    int32_t Reserved1() override { return 0; }
    void Reserved2(int32_t* out) override { *out = 0; }
    int32_t FindName(const char*) override { return -1; }
    // The object stays readable afterwards, so it can live on the stack, but it must outlive
    // whoever will release it.
    void Release() override { ++releases; }
    const char* GetCode() override { return "FAKE"; }
    int32_t GetArgId(int32_t, int32_t, int32_t*, const char*) override { return 101; }
    host::IArg* GetArg(int32_t, int32_t) override { return nullptr; }
    void GetNameList(const void** out) override { *out = nullptr; }
};

// A plug-in object that records what the host does with it.
class CFakePlugin final : public host::IPlugin, public host::IPluginQueryClose {
public:
    std::vector<std::string>* log; // shared with the test; survives Release
    // GetNotifications passes on a bare pointer without a length, so even the empty list holds a
    // closing 0. Change the list before the host asks for it: growing the vector can move its
    // storage.
    std::vector<int32_t> notifications{0};
    int32_t initialiseResult = 1;
    host::IHostRoot* root = nullptr;

    explicit CFakePlugin(std::vector<std::string>* sharedLog) : log(sharedLog) {}

    void* GetInterface(int32_t id) override
    {
        // The casts matter: the two bases sit at different addresses, and a void* loses the type
        // needed to adjust between them.
        if (id == host::kIfacePlugin || id == host::kIfacePluginAlias)
            return static_cast<host::IPlugin*>(this);
        if (id == host::kIfacePluginQueryClose)
            return static_cast<host::IPluginQueryClose*>(this);
        return nullptr;
    }
    const char* const* GetDependencies() override
    {
        static const char* const kNone[] = {nullptr};
        return kNone;
    }
    const int32_t* GetNotifications() override { return notifications.data(); }
    int32_t Initialise(host::IHostRoot* hostRoot) override
    {
        root = hostRoot;
        log->push_back("Initialise");
        return initialiseResult;
    }
    void OnNotify(int32_t id) override { log->push_back("OnNotify " + std::to_string(id)); }
    void Release() override
    {
        // Logged before the delete, while the log pointer can still be read; the log itself
        // belongs to the test.
        log->push_back("Release");
        delete this;
    }
    int32_t QueryClose() override
    {
        log->push_back("QueryClose");
        return 1;
    }

private:
    // Private, so the object can't be a local variable or be deleted from outside: create it with
    // new and end it through Release.
    ~CFakePlugin() = default;
};

} // namespace terminal::testing
