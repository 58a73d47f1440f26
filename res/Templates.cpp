// Lookup of the module's dialog templates by resource id.
#include "res/Templates.h"

namespace res {

const SDlgTemplate* FindDialogTemplate(int32_t id)
{
    switch (id) {
    case kIddManage: return &kTemplate2000;
    case kIddSettingFix: return &kTemplate2001;
    case kIddSettingChange: return &kTemplate2002;
    case kIddChange: return &kTemplate2007;
    case kIddFixCalc: return &kTemplate2008;
    case kIddForecast: return &kTemplate2009;
    case kIddOptimalLadder: return &kTemplate2011;
    case kIddMoreConditions: return &kTemplate2010;
    case kIddReplay: return &kTemplate2012;
    case kIddAshareRules: return &kTemplate2014;
    default: return nullptr;
    }
}

} // namespace res
