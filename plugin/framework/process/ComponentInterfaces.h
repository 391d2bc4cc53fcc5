// The component interfaces of the group, the process types and the processes, as the engine
// reaches them. Each begins with the three unknown slots; the destructor follows them.
//
// The engine calls these objects through their virtual tables, by slot number: the declaration
// order of each interface is its slot order, so reordering its virtual operations, or inserting
// one among them, breaks the host. Keep every order as it is.
#pragma once

#include <cstdint>

#include "base/Unknown.h"

class IProcessType2;

// {E01FF6A0-3865-11D2-B4BE-B87E918E1B5A}
constexpr DOA::SGuid IID_IProcessGroup = {0xE01FF6A0, 0x3865, 0x11D2, {0xB4, 0xBE, 0xB8, 0x7E, 0x91, 0x8E, 0x1B, 0x5A}};
// {297F5760-2366-11D2-817A-0060089A8916} and {297F5761-2366-11D2-817A-0060089A8916}
constexpr DOA::SGuid IID_IProcess2 = {0x297F5760, 0x2366, 0x11D2, {0x81, 0x7A, 0x00, 0x60, 0x08, 0x9A, 0x89, 0x16}};
constexpr DOA::SGuid IID_IProcess2B = {0x297F5761, 0x2366, 0x11D2, {0x81, 0x7A, 0x00, 0x60, 0x08, 0x9A, 0x89, 0x16}};

class IProcessGroup {
public:
    virtual int32_t HOSTCALL QueryInterface(const DOA::SGuid& iid, void** object) = 0;
    virtual uint32_t HOSTCALL AddRef() = 0;
    virtual uint32_t HOSTCALL Release() = 0;
    virtual ~IProcessGroup() = default;
    // The group's GetGroupInfoA and GetGroupInfoB.
    virtual int32_t HOSTCALL GroupInfoA(int32_t* value, char* text) = 0;
    virtual int32_t HOSTCALL GroupInfoB(int16_t selector, uint8_t* flag, int32_t count, int32_t* value) = 0;
};

// A process as the engine connects it.
class IProcess2 {
public:
    virtual int32_t HOSTCALL QueryInterface(const DOA::SGuid& iid, void** object) = 0;
    virtual uint32_t HOSTCALL AddRef() = 0;
    virtual uint32_t HOSTCALL Release() = 0;
    virtual ~IProcess2() = default;
    virtual IProcessType2* HOSTCALL GetRecordedType() = 0;
    virtual IProcessType2* HOSTCALL GetTypeConnection() = 0;
    virtual int32_t HOSTCALL Disconnect() = 0;
    virtual int32_t HOSTCALL Connect(IProcessType2* type) = 0;
    virtual uint8_t HOSTCALL IsConnected() = 0;
    virtual int32_t HOSTCALL Reserved() = 0;
    virtual int32_t HOSTCALL PassValueToType(int32_t value) = 0;
    virtual int32_t HOSTCALL ReadValueFromType() = 0;
    virtual void HOSTCALL ClearInterfaceValue() = 0;
    virtual void HOSTCALL SetInterfaceValue(int32_t value) = 0;
    virtual int32_t HOSTCALL GetConnectionValue() = 0;
    virtual int32_t HOSTCALL GetInterfaceValue() = 0;
    virtual int32_t HOSTCALL GetPrecision() = 0;
};

// A process type as the engine sees it. Its operations serve the DSP-card path, which this
// module does not offer; they answer err::kReserved.
class IProcessType2 {
public:
    virtual int32_t HOSTCALL QueryInterface(const DOA::SGuid& iid, void** object) = 0;
    virtual uint32_t HOSTCALL AddRef() = 0;
    virtual uint32_t HOSTCALL Release() = 0;
    virtual ~IProcessType2() = default;
    virtual int32_t HOSTCALL SetCardResourceValue(int32_t value) = 0;
    virtual int32_t HOSTCALL GetCardResourceValue(int32_t* value) = 0;
};
