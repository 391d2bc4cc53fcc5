// The process group: the type registry and the forwarding of per-type and per-process host
// operations to the types, process counting with the engine server and the module's resource
// file, the plug-in lock, and the calls back to the host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Engine.h"
#include "host/Extension.h"
#include "framework/process/ComponentInterfaces.h"
#include "framework/process/ProcessGroupInterface.h"
#include "framework/process/ProcessType.h"
#include "base/Unknown.h"

class CProcessGroup : public CProcessGroupInterface, public IProcessGroup, public DOA::CUnknown {
public:
    // Thrown by AddProcessType without a type.
    struct AddProcessTypeEx {};

    CProcessGroup* AsProcessGroup() override { return this; }

    CProcessGroup();
    ~CProcessGroup() override;

    // IProcessGroup; release to zero destroys the group.
    int32_t HOSTCALL NonDelegatingQueryInterface(const DOA::SGuid& iid, void** object) override;
    int32_t HOSTCALL QueryInterface(const DOA::SGuid& iid, void** object) override;
    uint32_t HOSTCALL AddRef() override;
    uint32_t HOSTCALL Release() override;
    int32_t HOSTCALL GroupInfoA(int32_t* value, char* text) override { return GetGroupInfoA(value, text); }
    int32_t HOSTCALL GroupInfoB(int16_t selector, uint8_t* flag, int32_t count, int32_t* value) override {
        return GetGroupInfoB(selector, flag, count, value);
    }

    // Group operations, in the order of the group's operation table.
    int32_t Initialize() override;
    int32_t GetReservedValue(TypeID, int32_t* value) override;
    int32_t GetTypeName(TypeID, int32_t maxLength, unsigned char* name) override;
    int32_t SetSampleRate(int32_t rate) override;
    int32_t SetSharedValue(int32_t value) override;
    int32_t SetTimeCodeInfo(SFicTimeCodeInfo* info) override;
    int32_t GetInputChannelCount(TypeID, int32_t, int16_t* count) override;
    int32_t GetStemFormats(TypeID, int32_t, SFicPlugInStemFormats* formats) override;
    int32_t SetHostCallback(HostCallbackProc callback) override;
    int32_t HandleEffectEvent(TypeID, ProcRef, EventRecord*) override;
    int32_t SignalTypesA() override;
    int32_t GetOutputChannelCount(TypeID, int32_t, int16_t* count) override;
    int32_t SignalTypesB() override;
    int32_t CreateProcess(TypeID, ProcRef* process) override;
    int32_t DeleteProcess(TypeID, ProcRef) override;
    int32_t GetTypeCount(int16_t* count) override;
    int32_t GetReservedShort(TypeID, int16_t* value) override;
    int32_t ConnectInput(TypeID, ProcRef, int32_t port, intptr_t value) override;
    int32_t ConnectOutput(TypeID, ProcRef, int32_t port, intptr_t value) override;
    int32_t GetProcessInfo(int32_t* value, intptr_t* key, TypeID, ProcRef, int32_t) override;
    int32_t CallHostA(int32_t* outA, int32_t* outB, int16_t a, int16_t b, int16_t c, int16_t d) override;
    int32_t CallHostB(int32_t a, int32_t b) override;
    int32_t CallHostC(int32_t a, int32_t b, int32_t c, void* pointer) override;
    int32_t CallHostD(int32_t a, int32_t b) override;
    int32_t GetReservedPair(TypeID, int32_t, uint8_t* flag, int32_t* value) override;
    int32_t GetReservedLong(TypeID, int32_t, int32_t* value) override;
    int32_t GetReservedOne(TypeID, int32_t, uint32_t, uint32_t, int32_t* value) override;
    int32_t GetTypeValue(TypeID, int32_t, uint32_t* value) override;
    int32_t GetChunk(TypeID, ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) override;
    int32_t SetChunk(TypeID, ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) override;
    int32_t CompareChunk(TypeID, ProcRef, SFicPlugInChunk* chunk, uint8_t* equal) override;
    int32_t SetTypeFlagA(uint8_t flag) override;
    int32_t SetTypeFlagB(uint8_t flag) override;
    int32_t EnableTypes(int32_t enableCode) override;
    int32_t GetEnableCode(TypeID, int32_t* code) override;
    // Code 28 answers 2 for 'midi' passed in, else 0; any other code is asked of the type.
    int32_t IsCapabilitySupported(TypeID, int32_t code, int32_t* value) override;
    // A stereo type answers key 2 of a process that has no text of its own with "stereo mode".
    int32_t GetNamedString(TypeID, ProcRef, int32_t key, unsigned char* text) override;
    int32_t PropagateRegion(TypeID, ProcRef) override;
    int32_t ReservedTypeQuery(TypeID, int32_t, int32_t, int32_t, int16_t* value) override;
    int32_t NotifyTypes(int32_t a, int32_t b) override;
    int32_t LockPlugIn() override;
    bool TryLockPlugIn() override;
    int32_t UnlockPlugIn() override;
    int32_t YieldUnlocked() override;

    // The live process of a type; throws CORBError -7125 for a type the group does not have.
    CProcess* ResolveProcess(TypeID type, ProcRef process) override;

    // Operations the group adds, in declaration order.
    virtual int32_t CreateLock();
    virtual void DisposeLock();
    virtual void DisposeTypes();
    virtual void OpenEngineServer();
    virtual void CloseEngineServer();
    virtual void DefineTypesHook() {}
    virtual void OrderTypes();
    virtual void NumberTypes();
    virtual void DeleteAllTypes();
    virtual CProcessType* GetTypeByID(TypeID type);   // throws CORBError -7125 when absent
    virtual CProcessType* FindTypeByID(TypeID type);  // null when absent
    virtual int32_t GetProductName(unsigned char* name, int32_t maxLength) = 0;

    // Takes ownership of the type: its InitializeType runs and it joins the registry.
    void AddProcessType(CProcessType* type);

    // Inspection.
    int32_t TypeCount() const { return int32_t(fTypes.size()); }
    CProcessType* TypeAt(int32_t position) const { return fTypes[size_t(position)].get(); }
    int32_t LiveProcessCount() const { return fLiveProcesses; }
    int32_t ProcessesCreated() const { return fProcessesCreated; }
    int32_t LockDepth() const { return fLockDepth; }
    PILock PlugInLock() const { return fLock; }
    bool EngineServerOpen() const { return fEngineServer != 0; }
    // The engine server and the engine object through which processes use the message service
    // (0 while closed, or when the engine gave no object).
    FicHandle EngineServer() const { return fEngineServer; }
    FicHandle EngineObject() const { return fEngineObject; }
    int16_t ResourceNesting() const { return fResNesting; }
    // The module's resource file that the group keeps open while processes live (-1 when none).
    ResFileRef ModuleResFile() const { return fResFile.Get(); }

protected:
    // The module file whose resources a live process reads; taken from the module's own path on
    // first use unless set before.
    void SetModuleFilePath(std::string path) { fModuleFilePath = std::move(path); }

    std::vector<std::unique_ptr<CProcessType>> fTypes;  // the group owns its types
    int32_t fLiveProcesses = 0;
    PILock fLock = nullptr;
    int32_t fLockDepth = 0;

private:
    SPILockService* LockService();
    void BeginResourceNesting();
    void EndResourceNesting();
    // One live process fewer; the last one closes the engine server and the resource file.
    void CountProcessOut();
    int32_t CallHost(int16_t selector, ComponentRecord* component, const void* block, int32_t size);

    FicHandle fEngineServer = 0;
    FicHandle fEngineObject = 0;
    int32_t fProcessesCreated = 0;
    ResFileRef fSavedResFile = kNoResFile;
    // The module's resource file while open: closed by its owner at the latest when the group goes.
    class CResFile {
    public:
        CResFile() = default;
        CResFile(const CResFile&) = delete;
        CResFile& operator=(const CResFile&) = delete;
        ~CResFile() { Close(); }
        void Take(ResFileRef file) {
            Close();
            fFile = file;
        }
        void Close() {
            if (fFile != kNoResFile) CorvCloseResFile(fFile);
            fFile = kNoResFile;
        }
        ResFileRef Get() const { return fFile; }

    private:
        ResFileRef fFile = kNoResFile;
    };
    CResFile fResFile;
    int16_t fResNesting = 0;
    std::string fModuleFilePath;
    bool fLockServiceFetched = false;
    SPILockService* fLockService = nullptr;
    int32_t fLockVersion = 0;
};
