// CModuleStateGuard: switches to the module's own framework state for the
// length of one host call and restores the caller's on return. The dialog
// framework here keeps no per-module state (windows, templates and strings
// are found through the module instance passed explicitly), so the guard has
// nothing to switch; it marks every entry from the host all the same.
#pragma once

namespace platform {

class CModuleStateGuard {
public:
    CModuleStateGuard() {}
    ~CModuleStateGuard() {}
    CModuleStateGuard(const CModuleStateGuard&) = delete;
    CModuleStateGuard& operator=(const CModuleStateGuard&) = delete;
};

} // namespace platform
