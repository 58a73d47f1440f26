// Service 59: the host's configuration store, in named sections of integer,
// text and binary values. Buffers handed out on reading belong to the store
// and are given back with the matching Free operation.
#pragma once

#include <cstdint>

namespace host {

struct IConfigSection {
    // Non-zero when the key was found.
    virtual int32_t ReadInt(const char* key, int32_t* out) = 0;
    virtual int32_t WriteInt(const char* key, int32_t value) = 0;
    virtual int32_t ReadString(const char* key, const char** out) = 0;
    virtual void FreeString(const char* text) = 0;
    virtual int32_t WriteString(const char* key, const char* text) = 0;
    virtual int32_t ReadBinary(const char* key, int32_t* size,
                               const void** data) = 0;
    virtual void FreeBinary(const void* data) = 0;
    virtual int32_t WriteBinary(const char* key, int32_t size,
                                const void* data) = 0;

protected:
    ~IConfigSection() = default;
};

struct IConfigStore {
    // The section with the name (created when missing), or null.
    virtual IConfigSection* OpenSection(const char* name) = 0;

protected:
    ~IConfigStore() = default;
};

} // namespace host
