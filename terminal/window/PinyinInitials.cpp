// Pinyin initials through ICU, with a table of second readings.
#include "terminal/window/PinyinInitials.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cctype>

namespace terminal {

namespace {

// Characters of goods names read two ways; ICU gives one reading (银行's 行
// as "xing", 长江's 长 as "zhang"), users type either.
struct SSecondReading {
    char32_t character;
    char initial;
};
// Both initials of a character are listed, the one ICU gives included, so the result holds the
// pair whichever reading ICU picks, or when ICU gives none. AddInitial drops the repeat.
constexpr SSecondReading kSecondReadings[] = {
    {U'行', 'H'}, {U'行', 'X'}, {U'长', 'C'}, {U'长', 'Z'}, {U'重', 'C'}, {U'重', 'Z'},
    {U'乐', 'L'}, {U'乐', 'Y'}, {U'藏', 'Z'}, {U'藏', 'C'}, {U'厦', 'X'}, {U'厦', 'S'},
    {U'朝', 'C'}, {U'朝', 'Z'}, {U'调', 'T'}, {U'调', 'D'}, {U'传', 'C'}, {U'传', 'Z'},
    {U'曾', 'Z'}, {U'曾', 'C'}, {U'盛', 'S'}, {U'盛', 'C'}, {U'解', 'J'}, {U'解', 'X'},
    {U'降', 'J'}, {U'降', 'X'}, {U'单', 'D'}, {U'单', 'S'}, {U'奇', 'Q'}, {U'奇', 'J'},
    {U'参', 'C'}, {U'参', 'S'}, {U'柏', 'B'}, {U'柏', 'P'}, {U'强', 'Q'}, {U'强', 'J'},
    {U'系', 'X'}, {U'系', 'J'}, {U'宿', 'S'}, {U'宿', 'X'}, {U'会', 'H'}, {U'会', 'K'},
    {U'给', 'G'}, {U'给', 'J'}, {U'石', 'S'}, {U'石', 'D'},
};

void AddInitial(std::string& set, char initial)
{
    if (set.find(initial) == std::string::npos)
        set += initial;
}

} // namespace

// The header's unique_ptr sees this type as incomplete, so the constructor and destructor must be
// defined below this point.
struct CPinyinInitials::STransliterator {
    std::unique_ptr<icu::Transliterator> toLatin;
};

CPinyinInitials::CPinyinInitials() : m_toLatin(std::make_unique<STransliterator>())
{
    UErrorCode status = U_ZERO_ERROR;
    m_toLatin->toLatin.reset(
        icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    // Without a transliterator the object still works: OfCharacter then answers from the
    // second-reading table alone.
    if (U_FAILURE(status))
        m_toLatin->toLatin.reset();
}

CPinyinInitials::~CPinyinInitials() = default;

std::string CPinyinInitials::OfCharacter(char32_t c)
{
    const auto cached = m_cache.find(c);
    if (cached != m_cache.end())
        return cached->second;
    std::string set;
    if (m_toLatin->toLatin) {
        icu::UnicodeString text(static_cast<UChar32>(c));
        m_toLatin->toLatin->transliterate(text);
        std::string latin;
        text.toUTF8String(latin);
        // Only the first letter of the Latin text counts: "yin" gives Y. If the text holds no
        // letter, the set stays empty here.
        for (char ch : latin) {
            if (std::isalpha(static_cast<unsigned char>(ch))) {
                AddInitial(set, static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
                break;
            }
        }
    }
    // For 行 the set is "X" from ICU's "xing"; the table then adds H and skips X, giving "XH".
    for (const SSecondReading& r : kSecondReadings)
        if (r.character == c)
            AddInitial(set, r.initial);
    // Empty sets are cached too, so a character without a reading is looked up only once.
    m_cache.emplace(c, set);
    return set;
}

std::vector<std::string> CPinyinInitials::Of(const std::string& utf8Name)
{
    std::vector<std::string> out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8Name.data());
    const int32_t length = static_cast<int32_t>(utf8Name.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        // U8_NEXT moves i past what it read, even for ill-formed bytes, where it makes c negative;
        // the loop therefore always ends.
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            continue; // not UTF-8: skipped
        if (c < 0x80) {
            // A blank or mark still pushes an empty entry, which keeps the entries in step with
            // the decoded characters.
            if (std::isalnum(c))
                out.push_back(std::string(1, static_cast<char>(std::toupper(c))));
            else
                out.emplace_back();
            continue;
        }
        out.push_back(OfCharacter(static_cast<char32_t>(c)));
    }
    return out;
}

bool InitialsStartWith(const std::vector<std::string>& initials, const std::string& upperTyped)
{
    // Typing nothing matches no name, and the size check keeps the index below within the entries.
    if (upperTyped.empty() || upperTyped.size() > initials.size())
        return false;
    // "PAYH" matches P, A, Y, XH because each letter need only occur in its entry. An empty entry
    // contains no letter, so a match cannot run across a blank in the name.
    for (std::size_t i = 0; i < upperTyped.size(); ++i)
        if (initials[i].find(upperTyped[i]) == std::string::npos)
            return false;
    return true;
}

} // namespace terminal
