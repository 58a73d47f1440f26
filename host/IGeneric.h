// The root of every host and plug-in interface: lookup of another interface
// of the same object by numeric id.
#pragma once

#include <cstdint>

namespace host {

struct IGeneric {
    // Returns the interface with the given id of the same object (a pointer
    // to that interface, to be cast to its type), or null.
    virtual void* GetInterface(int32_t id) = 0;

protected:
    ~IGeneric() = default;
};

} // namespace host
