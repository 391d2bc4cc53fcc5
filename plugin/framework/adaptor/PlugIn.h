// Component objects that the host's real-time engine runs: a plug-in with numbered input and
// output ports, its workers (each with the render callback the engine calls per block) and the
// custom data blocks the workers carry. Every object registers itself with the host's object
// service while it lives and describes itself when it is published.
//
// The engine may call any virtual operation of a published plug-in or port, so the declaration
// order (the slot order) and the default answers are part of the interface: the engine calls
// these objects through their virtual tables, by slot number (the plug-in's slots 0 to 68, the
// ports' 0 to 16), so reordering the virtual operations, or inserting one among them, breaks the
// host. Every slot carries its number. Destruction goes through slot 0; the virtual destructor
// comes after the slots so that it moves none of them. New operations that the host does not
// call are not virtual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/CORBError.h"
#include "host/HostCall.h"
#include "host/HostTypes.h"
#include "host/ObjectService.h"

class CPlugIn;
class CPlugInData;

// ---------------------------------------------------------------------------------------------
// Ports.

class CPlugInPort {
public:
    CPlugInPort(const CPlugInPort&) = delete;
    CPlugInPort& operator=(const CPlugInPort&) = delete;

    virtual void HOSTCALL Destroy();                               // 0
    virtual int32_t HOSTCALL IsConnected() { return fConnected; }  // 1
    virtual uint8_t HOSTCALL IsAvailable() { return 1; }           // 2
    virtual int32_t HOSTCALL Connect();                            // 3
    virtual int32_t HOSTCALL Disconnect();                         // 4
    // Both outputs 0; not supported.
    virtual int32_t HOSTCALL GetFormat(int32_t* format, int32_t* channels);             // 5
    virtual int32_t HOSTCALL GetLatency() { return 0; }                                 // 6
    virtual int32_t HOSTCALL GetFlags() { return 0; }                                   // 7
    virtual int32_t HOSTCALL GetGroup() { return 0; }                                   // 8
    virtual int32_t HOSTCALL GetPosition() { return 0; }                                // 9
    virtual int32_t HOSTCALL GetReservedValue() { return 0; }                           // 10
    virtual int32_t HOSTCALL GetName(char*) { return err::kUnsupported; }               // 11
    virtual int32_t HOSTCALL SetName(const char*) { return err::kUnsupported; }         // 12
    virtual int32_t HOSTCALL SetFormat(int32_t, int32_t) { return err::kUnsupported; }  // 13
    virtual int32_t HOSTCALL SetLatency(int32_t) { return err::kUnsupported; }          // 14
    virtual void HOSTCALL Changed() {}                                                  // 15
    // Sends {1, owner, port number}.
    virtual int32_t HOSTCALL Publish();  // 16
    // Unregisters; the owner's lists are the owner's business.
    virtual ~CPlugInPort();

    CPlugIn* Owner() const { return fOwner; }
    int32_t Number() const { return fNumber; }

protected:
    CPlugInPort(CPlugIn* owner, int32_t number) : fOwner(owner), fNumber(number) {}
    void RegisterAs(int32_t kind);

    int32_t fConnected = 0;
    CPlugIn* fOwner;
    int32_t fNumber;
    bool fRegistered = false;
};

// An input port: number 0 takes the owner's input count + 1. Joins the owner's input list and
// registers (kind 4).
class CPlugInInput : public CPlugInPort {
public:
    CPlugInInput(CPlugIn* owner, int32_t number = 0);
};

// An output port: as an input, in the owner's output list (kind 5).
class CPlugInOutput : public CPlugInPort {
public:
    CPlugInOutput(CPlugIn* owner, int32_t number = 0);
};

// ---------------------------------------------------------------------------------------------
// Workers.

// Joins the owner's worker list and registers (kind 7); leaves and unregisters when destroyed.
// Its input and output lists hold the owner's ports, which it does not own.
class CPlugInWorker {
public:
    CPlugInWorker(CPlugIn* owner, HostRenderCallback callback, const char* name);
    ~CPlugInWorker();
    CPlugInWorker(const CPlugInWorker&) = delete;
    CPlugInWorker& operator=(const CPlugInWorker&) = delete;

    void SetRenderCallback(HostRenderCallback callback) { fCallback = callback; }
    HostRenderCallback RenderCallback() const { return fCallback; }
    std::vector<CPlugInData*>& DataList() { return fData; }
    std::vector<CPlugInPort*>& Inputs() { return fInputs; }
    std::vector<CPlugInPort*>& Outputs() { return fOutputs; }

    // Sends {1, callback, 4, data list, input list, output list, empty list, name, flags}.
    void Publish();

private:
    std::vector<CPlugInData*> fData;
    std::vector<CPlugInPort*> fInputs;
    std::vector<CPlugInPort*> fOutputs;
    std::vector<void*> fFourth;  // stays empty
    CPlugIn* fOwner;
    HostRenderCallback fCallback;
    const char* fName;
    HostWord fFlags = 0;
    bool fRegistered = false;
};

// ---------------------------------------------------------------------------------------------
// Custom data.

// A structure whose fields register themselves, in declaration order, with the structure
// constructed last: each field gets its byte offset and grows the length by its size.
class CSmartStructure {
public:
    CSmartStructure();
    virtual ~CSmartStructure();
    CSmartStructure(const CSmartStructure&) = delete;
    CSmartStructure& operator=(const CSmartStructure&) = delete;

    int32_t Length() const { return fLength; }
    // A field of 1, 4 or 8 bytes joins; answers its offset.
    int32_t AddField(int32_t size);
    // The structure that fields constructed now join (null when there is none).
    static CSmartStructure* Current();

    virtual void ReadField(int32_t offset, void* value, int32_t size) = 0;
    virtual void WriteField(int32_t offset, const void* value, int32_t size) = 0;

protected:
    int32_t fLength = 0;
};

template <class T>
class TSmartField {
    static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8, "fields are 1, 4 or 8 bytes");

public:
    TSmartField() : fStructure(Joined()), fOffset(fStructure->AddField(int32_t(sizeof(T)))) {}
    TSmartField(const TSmartField&) = delete;
    TSmartField& operator=(const TSmartField&) = delete;

    void Set(T value) { fStructure->WriteField(fOffset, &value, int32_t(sizeof(T))); }
    T Get() const {
        T value{};
        fStructure->ReadField(fOffset, &value, int32_t(sizeof(T)));
        return value;
    }
    int32_t Offset() const { return fOffset; }

private:
    static CSmartStructure* Joined();

    CSmartStructure* fStructure;
    int32_t fOffset;
};

// A custom data block: a local copy of the structure (made on first access) and the shared copy
// that the host hands over when the block is published. Writes go to both, reads come from the
// shared copy when there is one (refreshing the local one). Accesses are not locked. Registers
// itself (kind 8).
class CPlugInData : public CSmartStructure {
public:
    CPlugInData();
    ~CPlugInData() override;

    void ReadField(int32_t offset, void* value, int32_t size) override;
    void WriteField(int32_t offset, const void* value, int32_t size) override;

    // Sends {1, 0, length, address of the shared-copy pointer}; when the host set the shared copy
    // during that call, the local copy goes into it.
    void Publish();

    void* SharedCopy() const { return fShared; }
    // The local copy; a block of length 0 throws CORBError -9060, a failed allocation -9006.
    const uint8_t* LocalCopy() { return Local(); }

private:
    uint8_t* Local();

    uint8_t* fLocal = nullptr;
    void* fShared = nullptr;  // written by the host
    bool fRegistered = false;
};

// The custom data of a real-time process: where the render callback finds the process and its
// ports (the layout of SHostNIMBCustomData).
class S_NIMBP_CustomDataAdmin : public CPlugInData {
public:
    TSmartField<HostWord> process;
    TSmartField<HostWord> inputSlots;
    TSmartField<HostWord> outputSlots;
    TSmartField<HostWord> inputCount;
    TSmartField<HostWord> outputCount;
    TSmartField<HostWord> keyInputPort;
    TSmartField<HostWord> variableBlockSize;
};

// ---------------------------------------------------------------------------------------------
// The plug-in.

class CPlugIn {
public:
    // Manufacturer ID, product ID, type ID, host context, process reference.
    static constexpr size_t kIdentityWords = 5;

    explicit CPlugIn(const HostWord (&identity)[kIdentityWords]);
    CPlugIn(const CPlugIn&) = delete;
    CPlugIn& operator=(const CPlugIn&) = delete;

    virtual void HOSTCALL Destroy();                              // 0
    virtual int32_t HOSTCALL GetIdentity(HostWord* identity);     // 1
    virtual int32_t HOSTCALL CountInputPorts();                   // 2
    virtual int32_t HOSTCALL SetInputPortCount(int32_t count);    // 3
    virtual CPlugInPort* HOSTCALL GetInputPort(int32_t number);   // 4
    virtual int32_t HOSTCALL CountOutputPorts();                  // 5
    virtual int32_t HOSTCALL SetOutputPortCount(int32_t count);   // 6
    virtual CPlugInPort* HOSTCALL GetOutputPort(int32_t number);  // 7
    virtual int32_t HOSTCALL CountControls();                     // 8
    virtual void* HOSTCALL GetControl(int32_t number);            // 9
    virtual void* HOSTCALL GetUserInterface();                    // 10
    // Slots 11 to 54 are the engine's optional queries and notifications; an adaptor answers
    // each with its fixed default.
    virtual int32_t HOSTCALL Reserved11() { return 0; }                            // 11
    virtual int32_t HOSTCALL Reserved12() { return 0; }                            // 12
    virtual void HOSTCALL GetName(char* text);                                     // 13: empty
    virtual void HOSTCALL GetLatency(int32_t* out);                                // 14: 0
    virtual int32_t HOSTCALL Reserved15() { return 0; }                            // 15
    virtual int32_t HOSTCALL Reserved16() { return 0; }                            // 16
    virtual uint8_t HOSTCALL Reserved17() { return 0; }                            // 17
    virtual void HOSTCALL Reserved18() {}                                          // 18
    virtual void HOSTCALL Reserved19() {}                                          // 19
    virtual void HOSTCALL Reserved20() {}                                          // 20
    virtual void HOSTCALL Reserved21() {}                                          // 21
    virtual void HOSTCALL Reserved22() {}                                          // 22
    virtual void HOSTCALL Reserved23() {}                                          // 23
    virtual int32_t HOSTCALL Reserved24() { return 0; }                            // 24
    virtual int32_t HOSTCALL Reserved25(void*) { return err::kUnsupported; }       // 25
    virtual uint8_t HOSTCALL Reserved26() { return 0; }                            // 26
    virtual int32_t HOSTCALL Reserved27(void*) { return err::kUnsupported; }       // 27
    virtual uint8_t HOSTCALL Reserved28() { return 0; }                            // 28
    virtual int32_t HOSTCALL Reserved29(void*) { return err::kUnsupported; }       // 29
    virtual int32_t HOSTCALL Reserved30(void*) { return err::kUnsupported; }       // 30
    virtual int32_t HOSTCALL Reserved31(int32_t, int32_t value) { return value; }  // 31
    virtual int32_t HOSTCALL Reserved32(void*) { return err::kUnsupported; }       // 32
    virtual int32_t HOSTCALL Reserved33(void*) { return err::kUnsupported; }       // 33
    virtual int32_t HOSTCALL Reserved34(void*) { return err::kUnsupported; }       // 34
    virtual void HOSTCALL GetManufacturerName(char* text);                         // 35: empty
    virtual int32_t HOSTCALL Reserved36() { return 0; }                            // 36
    virtual int32_t HOSTCALL Reserved37() { return 0; }                            // 37
    virtual int32_t HOSTCALL Reserved38() { return 0; }                            // 38
    virtual int32_t HOSTCALL Reserved39() { return 0; }                            // 39
    virtual void HOSTCALL Reserved40() {}                                          // 40
    virtual int32_t HOSTCALL Reserved41() { return 0; }                            // 41
    virtual uint32_t HOSTCALL GetClassCode();                                      // 42: four spaces
    virtual void HOSTCALL GetProductName(char* text);                              // 43: empty
    virtual int32_t HOSTCALL Reserved44() { return 0; }                            // 44
    virtual int32_t HOSTCALL GetChunk(uint32_t, void*) { return err::kChunk; }     // 45
    virtual int32_t HOSTCALL SetChunk(uint32_t, void*) { return err::kChunk; }     // 46
    virtual uint8_t HOSTCALL Reserved47() { return 0; }                            // 47
    virtual int32_t HOSTCALL Reserved48() { return 0; }                            // 48
    virtual int32_t HOSTCALL Reserved49() { return 0; }                            // 49
    virtual int32_t HOSTCALL Reserved50() { return 0; }                            // 50
    virtual int32_t HOSTCALL Reserved51() { return 0; }                            // 51
    virtual int32_t HOSTCALL Reserved52() { return 0; }                            // 52
    virtual int32_t HOSTCALL Reserved53() { return 0; }                            // 53
    virtual int32_t HOSTCALL Reserved54() { return 0; }                            // 54
    // Begin update; every input port, then every output port; every worker; every custom data
    // block of every worker; the description; end update.
    virtual int32_t HOSTCALL Publish();  // 55
    // Sends begin update (true) or end update (false).
    virtual void HOSTCALL Update(uint8_t begin);         // 56
    virtual int32_t HOSTCALL GetInfoA(int32_t* out);     // 57
    virtual int32_t HOSTCALL GetInfoB(int32_t* out);     // 58
    virtual int32_t HOSTCALL Reserved59() { return 0; }  // 59
    // Clears the 20 bytes at offset 32 of the record.
    virtual int32_t HOSTCALL ClearRecord(void* record);  // 60
    virtual int32_t HOSTCALL GetInfoC(int32_t* out);     // 61: -7026
    // The type's defaults; without a plug-in type these throw CORBError -9060.
    virtual CPlugInPort* HOSTCALL DefaultPort();                  // 62
    virtual void* HOSTCALL DefaultControl();                      // 63
    virtual void* HOSTCALL DefaultUserInterface();                // 64
    virtual uint8_t HOSTCALL CanChangeInputCount() { return 0; }  // 65
    // Null when the port cannot be made.
    virtual CPlugInPort* HOSTCALL NewInputPort(int32_t number);    // 66
    virtual uint8_t HOSTCALL CanChangeOutputCount() { return 0; }  // 67
    virtual CPlugInPort* HOSTCALL NewOutputPort(int32_t number);   // 68
    // Unregisters.
    virtual ~CPlugIn();

    std::vector<CPlugInPort*>& InputPorts() { return fInputs; }
    std::vector<CPlugInPort*>& OutputPorts() { return fOutputs; }
    std::vector<CPlugInWorker*>& Workers() { return fWorkers; }
    const HostWord* Identity() const { return fIdentity; }

protected:
    // The description: {1, identity, input-port list, output-port list, worker list}.
    void Describe();
    // Grows or shrinks a port list to `count` (after the refusal checks), then republishes.
    int32_t ChangePortCount(bool inputs, int32_t count);

    HostWord fIdentity[kIdentityWords];
    void* fType = nullptr;  // the plug-in type: none for an adaptor
    std::vector<CPlugInPort*> fInputs;
    std::vector<CPlugInPort*> fOutputs;
    std::vector<void*> fControls;
    void* fUserInterface = nullptr;
    std::vector<CPlugInWorker*> fWorkers;
    bool fRegistered = false;
};

template <class T>
CSmartStructure* TSmartField<T>::Joined() {
    CSmartStructure* structure = CSmartStructure::Current();
    if (structure == nullptr) throw CORBError(err::kNoPlugInType);
    return structure;
}
