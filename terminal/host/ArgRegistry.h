// CArgRegistry: the indicator engine's argument registry: categories by
// name and the container that owns the argument providers plug-ins add.
#pragma once

#include "host/IFinance.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace terminal {

class CArgRegistry final : public host::IArgRegistry, public host::IArgContainer {
public:
    CArgRegistry() = default;
    // Releases the providers still held.
    ~CArgRegistry();
    CArgRegistry(const CArgRegistry&) = delete;
    CArgRegistry& operator=(const CArgRegistry&) = delete;

    // host::IArgRegistry
    void* GetInterface(uint32_t id) override;
    // Categories are created on first ask; ids start at 1.
    int32_t GetCategory(const char* name, int32_t kind) override;
    // host::IArgContainer: refuses a null provider and unknown categories.
    int32_t AddRawArg(host::IRawArg* arg, int32_t category) override;

    // Provider codes (GBK) in the order they came, with their category names.
    std::vector<std::pair<std::string, std::string>> Providers() const;
    // Releases every provider (their code is about to be unloaded).
    void ReleaseAll();

private:
    struct SCategory {
        std::string name;
        int32_t kind;
    };
    struct SProvider {
        host::IRawArg* arg;
        int32_t category;
    };

    mutable std::mutex m_mutex;
    std::map<int32_t, SCategory> m_categories;
    std::vector<SProvider> m_providers;
};

} // namespace terminal
