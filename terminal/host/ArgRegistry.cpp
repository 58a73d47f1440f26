// Argument categories and the providers the container owns.
#include "terminal/host/ArgRegistry.h"

#include "host/HostTypes.h"

namespace terminal {

// Hands out category ids and holds the providers registered under them, with one mutex guarding
// both lists. A provider is accepted only for an id that GetCategory has issued, and it stays held
// until ReleaseAll, which the destructor also runs.
CArgRegistry::~CArgRegistry()
{
    ReleaseAll();
}

void* CArgRegistry::GetInterface(uint32_t id)
{
    // The cast to the exact base matters: with two base classes, a plain this turned into void*
    // could point at the wrong one.
    return id == host::kIfaceArgContainer ? static_cast<host::IArgContainer*>(this) : nullptr;
}

int32_t CArgRegistry::GetCategory(const char* name, int32_t kind)
{
    if (name == nullptr)
        return 0;
    std::lock_guard lock(m_mutex);
    for (const auto& [id, category] : m_categories)
        if (category.name == name && category.kind == kind)
            return id;
    // Categories are not erased, so size plus one is an unused id.
    const int32_t id = static_cast<int32_t>(m_categories.size()) + 1;
    m_categories.emplace(id, SCategory{name, kind});
    return id;
}

int32_t CArgRegistry::AddRawArg(host::IRawArg* arg, int32_t category)
{
    if (arg == nullptr)
        return 0;
    std::lock_guard lock(m_mutex);
    if (m_categories.count(category) == 0)
        return 0;
    // Ownership passes only here; after a return of 0 the registry will not release the provider.
    m_providers.push_back({arg, category});
    return 1;
}

std::vector<std::pair<std::string, std::string>> CArgRegistry::Providers() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<std::string, std::string>> out;
    for (const SProvider& p : m_providers) {
        const char* code = p.arg->GetCode();
        out.emplace_back(code != nullptr ? code : "", m_categories.at(p.category).name);
    }
    return out;
}

void CArgRegistry::ReleaseAll()
{
    std::vector<SProvider> providers;
    {
        std::lock_guard lock(m_mutex);
        // The swap empties the list first, so a later call, such as the destructor's, releases
        // nothing twice.
        providers.swap(m_providers);
    }
    // Released outside the lock: a provider removes its arguments from the
    // field dictionary while it goes.
    for (auto it = providers.rbegin(); it != providers.rend(); ++it)
        it->arg->Release();
}

} // namespace terminal
