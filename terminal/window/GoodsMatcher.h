// What the keyboard wizard offers for a typed text: goods whose code or
// name match, best matches first.
#pragma once

#include <string>
#include <vector>

namespace terminal {

class CMarket;

struct SWizardEntry {
    std::string fullCode;  // "SHHQ600000", "AIDX900001"
    std::string shortCode; // "600000"
    std::string name;      // UTF-8
    // Pinyin initials of the name, one entry per character (AddInitials);
    // empty when not worked out.
    std::vector<std::string> initials = {};
};

// Works out the pinyin initials of every entry's name (CPinyinInitials).
void AddInitials(std::vector<SWizardEntry>& catalogue);

// "SH", "SZ": the market of a goods from its full code; the custom index
// and other module goods give "".
std::string MarketOf(const std::string& fullCode);

// Entries matching typed (UTF-8, surrounding blanks ignored; codes and
// initials without regard to case), at most limit, ordered: short code
// equal, short code prefix, full code prefix, name prefix, pinyin initials
// prefix ("payh" for 平安银行), code or name containing the text;
// within a kind in catalogue order. Nothing for an empty text.
std::vector<SWizardEntry> MatchGoods(const std::vector<SWizardEntry>& catalogue,
                                     const std::string& typed, std::size_t limit);

// The full code of the goods whose short or full code is code (codes without
// regard to case); empty when none is, or when the short code is shared by
// goods of several markets and no full code was given.
std::string ResolveCode(const std::vector<SWizardEntry>& catalogue, const std::string& code);

// Every goods of the market, in market order.
std::vector<SWizardEntry> CatalogueOf(const CMarket& market);

} // namespace terminal
