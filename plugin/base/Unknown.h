// Reference-counted component objects: interface identifiers, the non-delegating unknown and its
// standard implementation. Interfaces that the host calls use the host's calling convention.
//
// The host calls these objects through their virtual tables, by slot number: query, add
// reference and release are slots 0, 1 and 2 of every component interface, in this order, and
// the interfaces built on them continue from slot 3. Reordering these operations, or inserting a
// virtual one before them, breaks the host.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/HostCall.h"

namespace DOA {

// A 128-bit interface identifier in its usual grouping.
struct SGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    friend bool operator==(const SGuid& a, const SGuid& b) {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.data4[i] != b.data4[i]) return false;
        return true;
    }
};

// {00000000-0000-0000-C000-000000000046}
constexpr SGuid IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The first three slots of every component interface.
class IUnknown {
public:
    virtual int32_t HOSTCALL QueryInterface(const SGuid& iid, void** object) = 0;
    virtual uint32_t HOSTCALL AddRef() = 0;
    virtual uint32_t HOSTCALL Release() = 0;
};

class INondelegatingUnknown {
public:
    virtual int32_t HOSTCALL NonDelegatingQueryInterface(const SGuid& iid, void** object) = 0;
    virtual uint32_t HOSTCALL NonDelegatingAddRef() = 0;
    virtual uint32_t HOSTCALL NonDelegatingRelease() = 0;
};

// Reference count starting at 1; the outer unknown is the object itself unless one is given.
// Every construction and destruction is counted in gLiveObjects. The count may change on any
// host thread that holds a reference, so it is changed atomically.
class CUnknown : public INondelegatingUnknown {
public:
    explicit CUnknown(INondelegatingUnknown* outer = nullptr);
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;
    virtual ~CUnknown();

    // IID_IUnknown answers this object (after AddRef) and 0; anything else null and E_NOINTERFACE.
    int32_t HOSTCALL NonDelegatingQueryInterface(const SGuid& iid, void** object) override;
    uint32_t HOSTCALL NonDelegatingAddRef() override;
    // At zero the object is destroyed through its virtual destructor.
    uint32_t HOSTCALL NonDelegatingRelease() override;

    INondelegatingUnknown* OuterUnknown() const { return fOuter; }
    int32_t ReferenceCount() const { return fRefCount.load(); }

protected:
    std::atomic<int32_t> fRefCount{1};
    INondelegatingUnknown* fOuter;
};

}  // namespace DOA
