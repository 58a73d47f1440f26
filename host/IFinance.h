// The host's financial-indicator interface: field dictionary, argument
// registry and container, indicator argument objects, the calculation series
// they compute over, and the registration of external data sources.
#pragma once

#include "host/IGeneric.h"

#include <cstdint>

namespace host {

struct IGoodsInfoExternalDataHelper;

// The reports of one goods as an indicator argument computes over them.
struct ICalcSeries {
    virtual int32_t IsValid() = 0;
    virtual int32_t GetCount() = 0;
    // The output array (GetCount() values) of indicator id, or null.
    virtual float* GetOutput(int32_t id) = 0;
    virtual double GetValue(int32_t index, int32_t fieldId) = 0;

protected:
    ~ICalcSeries() = default;
};

// IArg (id 117): one indicator computed by an argument provider.
struct IArg : virtual IGeneric {
    virtual void Reserved1(int32_t a, int32_t b) = 0;
    // The id of argument index (0 for the first), -1 for any other.
    virtual int32_t GetId(int32_t index) = 0;
    virtual int32_t Reserved3() = 0;
    // 0 on success, 101 on refusal.
    virtual int32_t Calculate(ICalcSeries* series, int32_t reserved,
                              int32_t position, int32_t id) = 0;
    // Writes the name of id into a 512-byte buffer.
    virtual void GetName(int32_t id, char* buffer512) = 0;
    virtual int32_t Reserved6(int32_t a) = 0;
    virtual int32_t Reserved7() = 0;
    virtual void Reserved8(int32_t a) = 0;
    virtual int32_t Reserved9(int32_t a) = 0;

protected:
    ~IArg() = default;
};

// IRawArg (id 120): a provider of indicator arguments.
struct IRawArg : virtual IGeneric {
    virtual int32_t Reserved1() = 0;
    virtual void Reserved2(int32_t* out) = 0;
    // Position of the name among the provider's names, -1 when absent.
    virtual int32_t FindName(const char* name) = 0;
    // Destroys the provider.
    virtual void Release() = 0;
    virtual const char* GetCode() = 0;
    // 0 and the id in out, or 101 on refusal.
    virtual int32_t GetArgId(int32_t reserved, int32_t flag, int32_t* out,
                             const char* name) = 0;
    // The provider's argument for flag 0, else null.
    virtual IArg* GetArg(int32_t reserved, int32_t flag) = 0;
    // Writes the address of the provider's name list (opaque to the host).
    virtual void GetNameList(const void** out) = 0;

protected:
    ~IRawArg() = default;
};

struct IFieldDictionary {
    // Adds the argument's indicator; returns its new id.
    virtual int32_t AddArg(IArg* arg) = 0;
    virtual void RemoveArg(int32_t id) = 0;
    // Writes the id of name into id; leaves id untouched when absent.
    // Non-zero when found.
    virtual int32_t IdOfName(const char* name, int32_t* id) = 0;

protected:
    ~IFieldDictionary() = default;
};

// Reached through IArgRegistry::GetInterface(kIfaceArgContainer).
struct IArgContainer {
    // Non-zero when taken; the container then owns the provider.
    virtual int32_t AddRawArg(IRawArg* arg, int32_t category) = 0;

protected:
    ~IArgContainer() = default;
};

struct IArgRegistry {
    // kIfaceArgContainer gives the IArgContainer; anything else null.
    virtual void* GetInterface(uint32_t id) = 0;
    // The category with the name (kind 2 for financial indicators).
    virtual int32_t GetCategory(const char* name, int32_t kind) = 0;

protected:
    ~IArgRegistry() = default;
};

struct IFinanceIndicators {
    // The indicator table; null when the host has none.
    virtual IFieldDictionary* GetFieldDictionary() = 0;
    virtual IArgRegistry* GetArgRegistry() = 0;
    // Makes goods with the code (e.g. "900001") and name exist, with day
    // series served by the helper. Non-zero when registered.
    virtual int32_t RegisterDataSource(const char* code, const char* name,
                                       IGoodsInfoExternalDataHelper* helper) = 0;

protected:
    ~IFinanceIndicators() = default;
};

} // namespace host
