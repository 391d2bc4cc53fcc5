// A process that the engine can connect: the component interface IProcess2 over the process
// base, and the connection to its type.
#pragma once

#include <cstdint>

#include "framework/process/ComponentInterfaces.h"
#include "framework/process/Process.h"
#include "base/Unknown.h"

class CDSPProcess : public DOA::CUnknown, public IProcess2, public virtual CProcess {
public:
    CDSPProcess();
    ~CDSPProcess() override;

    // The IProcess2 identifiers answer the IProcess2 sub-object; anything else as the unknown.
    int32_t HOSTCALL NonDelegatingQueryInterface(const DOA::SGuid& iid, void** object) override;

    // IProcess2. The unknown slots delegate to the outer unknown.
    int32_t HOSTCALL QueryInterface(const DOA::SGuid& iid, void** object) override;
    uint32_t HOSTCALL AddRef() override;
    uint32_t HOSTCALL Release() override;
    IProcessType2* HOSTCALL GetRecordedType() override { return fRecordedType; }
    IProcessType2* HOSTCALL GetTypeConnection() override { return fTypeConnection; }
    int32_t HOSTCALL Disconnect() override;
    int32_t HOSTCALL Connect(IProcessType2* type) override;  // -7401 when anything is thrown
    uint8_t HOSTCALL IsConnected() override { return fConnected; }
    int32_t HOSTCALL Reserved() override { return 0; }
    int32_t HOSTCALL PassValueToType(int32_t value) override;
    int32_t HOSTCALL ReadValueFromType() override;
    void HOSTCALL ClearInterfaceValue() override { fInterfaceValue = 0; }
    void HOSTCALL SetInterfaceValue(int32_t value) override { fInterfaceValue = value; }
    int32_t HOSTCALL GetConnectionValue() override { return fConnectionValue; }
    int32_t HOSTCALL GetInterfaceValue() override { return fInterfaceValue; }
    int32_t HOSTCALL GetPrecision() override;

    // Own operations.
    virtual int32_t GetCardLoad() { return 100; }
    virtual double GetCardLoadValue() { return 100.0; }
    // Records the type connection and registers the process's channels with the engine.
    virtual int32_t ConnectType(IProcessType2* type);
    virtual void SetCardSlot(int16_t slot) { fCardSlot = slot; }
    virtual int16_t GetCardSlot() { return fCardSlot; }
    // Retains the new type; null releases the one held.
    virtual void SetTypeConnection(int32_t value, IProcessType2* type);
    virtual int32_t DeactivateTalkers();
    virtual int32_t DeactivateListeners();
    virtual int32_t ReactivateTalkers();
    virtual int32_t ReactivateListeners();
    virtual int32_t GetFirstOutputStem() { return 1; }
    virtual int32_t GetFirstInputStem() { return 1; }

    // Process operations.
    void Teardown() override;
    int32_t ConnectInput(int32_t port, void* record) override { return 0; }
    int32_t ConnectOutput(int32_t port, void* record) override { return 0; }
    int32_t DisconnectInput(int32_t port) override { return 0; }
    int32_t DisconnectOutput(int32_t port) override { return 0; }

    // The creating type records its component interface here.
    void SetRecordedType(IProcessType2* type) { fRecordedType = type; }

protected:
    // What the engine's connection service is told about the process.
    struct SConnection {
        SFicPlugInSpec spec{};
        int16_t inputs = 0;
        int16_t outputs = 0;
        int32_t firstInput = 1;
        int32_t firstOutput = 1;
        int32_t keyStem = 0;  // 0: no key input
    };
    SConnection DescribeConnection();
    // Reactivates or deactivates the talkers (output stems) or listeners (input and key stems).
    int32_t WalkStems(bool talkers, bool activate);
    // Unregisters the channels and forgets the type connection; failures are thrown.
    void DisconnectType();

    IProcessType2* fTypeConnection = nullptr;
    int32_t fConnectionValue = 0;
    IProcessType2* fRecordedType = nullptr;
    int32_t fInterfaceValue = 0;
    int32_t fInterfaceValueB = 0;
    int16_t fCardSlot = -1;
    uint8_t fConnected = 0;
};
