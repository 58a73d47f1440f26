// Ranking of goods for the keyboard wizard.
#include "terminal/window/GoodsMatcher.h"

#include "terminal/model/Market.h"
#include "terminal/window/PinyinInitials.h"

#include <algorithm>
#include <cctype>

namespace terminal {

namespace {

std::string Upper(std::string s)
{
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x80)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Lower is better; -1 when the entry does not match.
int Rank(const SWizardEntry& e, const std::string& upperText, const std::string& text)
{
    const std::string shortCode = Upper(e.shortCode);
    const std::string fullCode = Upper(e.fullCode);
    if (shortCode == upperText || fullCode == upperText)
        return 0;
    if (StartsWith(shortCode, upperText))
        return 1;
    if (StartsWith(fullCode, upperText))
        return 2;
    if (StartsWith(e.name, text))
        return 3;
    if (InitialsStartWith(e.initials, upperText))
        return 4;
    if (fullCode.find(upperText) != std::string::npos || e.name.find(text) != std::string::npos)
        return 5;
    return -1;
}

} // namespace

std::vector<SWizardEntry> MatchGoods(const std::vector<SWizardEntry>& catalogue,
                                     const std::string& typed, std::size_t limit)
{
    const std::string text = Trim(typed);
    if (text.empty() || limit == 0)
        return {};
    const std::string upperText = Upper(text);
    std::vector<std::pair<int, std::size_t>> hits;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const int r = Rank(catalogue[i], upperText, text);
        if (r >= 0)
            hits.emplace_back(r, i);
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SWizardEntry> out;
    for (std::size_t k = 0; k < hits.size() && out.size() < limit; ++k)
        out.push_back(catalogue[hits[k].second]);
    return out;
}

std::string ResolveCode(const std::vector<SWizardEntry>& catalogue, const std::string& code)
{
    const std::string wanted = Upper(Trim(code));
    if (wanted.empty())
        return {};
    std::string byShort;
    int shortHits = 0;
    for (const SWizardEntry& e : catalogue) {
        if (Upper(e.fullCode) == wanted)
            return e.fullCode;
        if (Upper(e.shortCode) == wanted) {
            byShort = e.fullCode;
            ++shortHits;
        }
    }
    // "000001" is both the Shanghai index and a Shenzhen stock: the user has
    // to say which.
    return shortHits == 1 ? byShort : std::string();
}

void AddInitials(std::vector<SWizardEntry>& catalogue)
{
    CPinyinInitials pinyin;
    for (SWizardEntry& e : catalogue)
        e.initials = pinyin.Of(e.name);
}

std::string MarketOf(const std::string& fullCode)
{
    if (fullCode.rfind("SH", 0) == 0)
        return "SH";
    if (fullCode.rfind("SZ", 0) == 0)
        return "SZ";
    return {};
}

std::vector<SWizardEntry> CatalogueOf(const CMarket& market)
{
    std::vector<SWizardEntry> out;
    out.reserve(market.goods.size());
    for (const auto& g : market.goods)
        out.push_back({g->fullCode(), g->shortCode, g->name});
    return out;
}

} // namespace terminal
