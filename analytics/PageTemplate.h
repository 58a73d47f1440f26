// FillTemplate: a page written once as a template, with {{name}} where the
// data of a report goes, filled from named slots. The template is scanned
// once, so a slot's text (a script, a JSON block) is never read for names.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace analytics {

using TemplateSlots = std::map<std::string, std::string, std::less<>>;

// The template with every {{name}} replaced by its slot. A name without a
// slot, a slot that no name uses or an unclosed "{{" is a fault of the
// code that pairs them: std::logic_error.
std::string FillTemplate(std::string_view page, const TemplateSlots& slots);

} // namespace analytics
