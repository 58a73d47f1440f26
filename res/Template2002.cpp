// Template 2002: the varying benchmark page (a child dialog of the main dialog).
#include "res/Templates.h"

namespace res {

extern const SDlgTemplate kTemplate2002 = {
    "",
    kWsChild,
    "宋体",
    9,
    0, 0, 100, 100,
    nullptr,
    0,
};

} // namespace res
