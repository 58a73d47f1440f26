// Pinyin initials of goods names for the keyboard wizard ("平安银行" gives
// P A Y H/X), as Chinese terminals let users type "payh". The readings come
// from ICU's Han-Latin transliteration (CLDR data, Debian's libicu); a small
// table adds the other readings of characters common in goods names, so
// either reading of a polyphone matches.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace terminal {

class CPinyinInitials {
public:
    CPinyinInitials();
    ~CPinyinInitials();
    CPinyinInitials(const CPinyinInitials&) = delete;
    CPinyinInitials& operator=(const CPinyinInitials&) = delete;

    // One entry per character of the UTF-8 name: the upper-case initials it
    // may stand for (a letter or digit stands for itself; "" for anything
    // else, such as blanks and marks).
    std::vector<std::string> Of(const std::string& utf8Name);

    // The possible initials of one Han character, "" when it has no reading.
    std::string OfCharacter(char32_t c);

private:
    struct STransliterator; // ICU's, kept out of this header
    std::unique_ptr<STransliterator> m_toLatin;
    std::unordered_map<char32_t, std::string> m_cache;
};

// Whether the typed letters (upper-case ASCII) are a prefix of the initials.
bool InitialsStartWith(const std::vector<std::string>& initials, const std::string& upperTyped);

} // namespace terminal
