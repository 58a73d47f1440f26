// Filling a page template's {{name}} slots.
#include "analytics/PageTemplate.h"

#include <set>
#include <stdexcept>

namespace analytics {

std::string FillTemplate(std::string_view page, const TemplateSlots& slots)
{
    std::size_t size = page.size();
    for (const auto& [name, text] : slots)
        size += text.size();
    std::string out;
    out.reserve(size);
    std::set<std::string_view> used;
    for (std::size_t at = 0;;) {
        const std::size_t open = page.find("{{", at);
        out.append(page.substr(at, open == std::string_view::npos ? open : open - at));
        if (open == std::string_view::npos)
            break;
        const std::size_t close = page.find("}}", open + 2);
        if (close == std::string_view::npos)
            throw std::logic_error("page template: \"{{\" without \"}}\"");
        const std::string_view name = page.substr(open + 2, close - open - 2);
        const auto slot = slots.find(name);
        if (slot == slots.end())
            throw std::logic_error("page template: no slot {{" + std::string(name) + "}}");
        out += slot->second;
        used.insert(slot->first);
        at = close + 2;
    }
    for (const auto& [name, text] : slots)
        if (!used.count(name))
            throw std::logic_error("page template: the slot " + name + " is not in the page");
    return out;
}

} // namespace analytics
