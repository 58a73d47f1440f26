// The page template's slots: filled in one pass (a slot's own "{{" stays
// text), and a template and slots that do not pair are refused.
#include "analytics/PageTemplate.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace analytics {
namespace {

TEST(PageTemplateTest, FillsEachNameWithItsSlot)
{
    struct SCase {
        const char* page;
        TemplateSlots slots;
        const char* filled;
    };
    const SCase cases[] = {
        {"no names", {}, "no names"},
        {"<title>{{t}}</title><h1>{{t}}</h1>", {{"t", "A & B"}}, "<title>A & B</title><h1>A & B</h1>"},
        {"{{a}}{{b}}", {{"a", ""}, {"b", "x"}}, "x"},
        // A script that holds "{{" is not read for names.
        {"<script>{{js}}</script>", {{"js", "f({{x}})"}}, "<script>f({{x}})</script>"},
        {"a } b }}", {}, "a } b }}"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(FillTemplate(c.page, c.slots), c.filled) << c.page;
}

TEST(PageTemplateTest, RefusesATemplateAndSlotsThatDoNotPair)
{
    struct SCase {
        const char* page;
        TemplateSlots slots;
        const char* says;
    };
    const SCase cases[] = {
        {"{{title}}", {}, "no slot {{title}}"},
        {"{{title}}", {{"title", "x"}, {"titel", "y"}}, "the slot titel is not in the page"},
        {"{{title", {{"title", "x"}}, "\"{{\" without \"}}\""},
    };
    for (const SCase& c : cases) {
        try {
            FillTemplate(c.page, c.slots);
            ADD_FAILURE() << c.page << ": no error";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace analytics
