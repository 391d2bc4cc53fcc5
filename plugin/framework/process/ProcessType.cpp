#include "framework/process/ProcessType.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/Extension.h"
#include "base/Broadcast.h"
#include "base/CORBError.h"
#include "base/Outputs.h"
#include "base/ModuleGlobals.h"
#include "framework/process/Process.h"
#include "framework/process/ProcessGroup.h"
#include "base/Unknown.h"

namespace {

// Surface codes in the order in which a new process's page tables are loaded.
constexpr uint32_t kPreloadOrder[] = {FourCC("SfH8"), FourCC("SfF6"), FourCC("SfG7"), FourCC("SfD4"),
                                      FourCC("SfE5"), FourCC("SfI9"), FourCC("SfC3"), FourCC("SfJ0"),
                                      FourCC("SfA1"), FourCC("SfB2")};

bool SamePString(const unsigned char* a, const unsigned char* b) { return std::memcmp(a, b, size_t(a[0]) + 1) == 0; }

// Keeps the current resource file across a scope.
class CCurrentResFileKeeper {
public:
    CCurrentResFileKeeper() : fSaved(CorvCurResFile()) {}
    ~CCurrentResFileKeeper() { CorvUseResFile(fSaved); }

private:
    ResFileRef fSaved;
};

}  // namespace

CProcessType::CProcessType()
    : fSampleRate(gProcessGroup ? gProcessGroup->GetSampleRate() : 44100),
      fTimeCodeFormat(gProcessGroup ? gProcessGroup->GetTimeCodeFormat() : 5),
      fTimeCodeOffset(gProcessGroup ? gProcessGroup->GetTimeCodeOffset() : 0) {
    const uint32_t now = CorvTickCount();
    for (auto& entry : fPageTables) entry.tick = now;
}

CProcessType::~CProcessType() {
    ReleaseProcesses();
    for (auto& entry : fPageTables) delete[] entry.text;
}

CProcess* CProcessType::FindProcess(ProcRef reference) const {
    if (reference <= 0) return nullptr;
    for (CProcess* process : fProcesses)
        if (int32_t(process->GetProcessReference()) == reference) return process;
    return nullptr;
}

void CProcessType::DisposeProcess(CProcess* process) {
    try {
        process->Teardown();
    } catch (...) {
        process->Destroy(true);
        throw;
    }
    IOQMUnknown* unknown = nullptr;
    process->GetComponentInterface(&unknown);
    if (unknown != nullptr) {
        // The query's reference and the creation reference.
        auto* component = reinterpret_cast<DOA::IUnknown*>(unknown);
        component->Release();
        component->Release();
    } else {
        process->Destroy(true);
    }
}

void CProcessType::ReleaseProcesses() {
    std::vector<CProcess*> processes;
    processes.swap(fProcesses);
    for (CProcess* process : processes) {
        try {
            DisposeProcess(process);
        } catch (...) {
            // Releasing all processes goes on; the failed teardown has already disposed of it.
        }
    }
}

void CProcessType::SetTypeIndex(int16_t index) {
    fTypeIndex = index;
    for (CProcess* process : fProcesses) process->SetTypeIndex(index);
}

int32_t CProcessType::DrawView(ProcRef r, Rect* area) {
    return Forward(r, [&](CProcess& p) { return p.DrawView(area); });
}
int32_t CProcessType::MouseDown(ProcRef r, EventRecord* event) {
    return Forward(r, [&](CProcess& p) { return p.MouseDown(event); });
}
int32_t CProcessType::KeyDown(ProcRef r, EventRecord* event, uint8_t* handled) {
    return Forward(r, [&](CProcess& p) { return p.KeyDown(event, handled); });
}
int32_t CProcessType::IdleEvent(ProcRef r, EventRecord* event) {
    return Forward(r, [&](CProcess& p) { return p.IdleEvent(event); });
}
int32_t CProcessType::GetViewRect(ProcRef r, Rect* frame) {
    return Forward(r, [&](CProcess& p) { return p.GetViewRect(frame); });
}
int32_t CProcessType::SetViewPort(ProcRef r, GrafPtr port) {
    return Forward(r, [&](CProcess& p) { return p.SetViewPort(port); });
}
int32_t CProcessType::MoveViewTo(ProcRef r, Point* where) {
    return Forward(r, [&](CProcess& p) { return p.MoveViewTo(where); });
}

int32_t CProcessType::GetReservedValue(int32_t* value) { return ClearOut(value); }

int32_t CProcessType::GetTypeName(int32_t maxLength, unsigned char* name) {
    static constexpr char kUnnamed[] = "Unnamed";
    if (name == nullptr || maxLength < 0) return 0;
    const size_t length = std::min(sizeof kUnnamed - 1, size_t(maxLength));
    std::memcpy(name, kUnnamed, length);
    name[length] = 0;
    return 0;
}

int32_t CProcessType::SetSampleRate(int32_t rate) {
    fSampleRate = rate;
    return FirstErrorOfAll(fProcesses, [&](CProcess& process) { return process.SetSampleRate(rate); });
}

int32_t CProcessType::SetSharedValue(int32_t value) {
    fSharedValue = value;
    return FirstErrorOfAll(fProcesses, [&](CProcess& process) { return process.SetSharedValue(value); });
}

int32_t CProcessType::SetTimeCodeInfo(int32_t format, int32_t offset) {
    fTimeCodeFormat = format;
    fTimeCodeOffset = offset;
    return FirstErrorOfAll(fProcesses, [&](CProcess& process) { return process.SetTimeCodeInfo(format, offset); });
}

int32_t CProcessType::GetTypeID(uint32_t* typeID) {
    if (typeID) *typeID = FourCC("    ");
    return 0;
}

int32_t CProcessType::Activate(ProcRef r) {
    return Forward(r, [&](CProcess& p) { return p.Activate(); });
}
int32_t CProcessType::Deactivate(ProcRef r) {
    return Forward(r, [&](CProcess& p) { return p.Deactivate(); });
}

int32_t CProcessType::GetStemFormats(SFicPlugInStemFormats* formats) {
    if (formats) {
        formats->input = -100;
        formats->output = -100;
        formats->third = -100;
    }
    int32_t stems = 0;
    GetCapability(29, &stems);
    return stems != 0 ? err::kStemInfo : 0;
}

int32_t CProcessType::GetInputChannelCount(ProcRef, int16_t* count) { return ClearOut(count); }
int32_t CProcessType::GetOutputChannelCount(ProcRef, int16_t* count) { return ClearOut(count); }

int32_t CProcessType::SetBypassState(ProcRef r, int32_t value, uint8_t on) {
    return Forward(r, [&](CProcess& p) { return p.SetBypassState(value, on); });
}

int32_t CProcessType::CreateProcess(ProcRef* reference) {
    if (!IsWinPlugInOpen()) PreloadPageTables();
    return NewProcess(reference);
}

int32_t CProcessType::GetProcessStatus(ProcRef r) {
    return Forward(r, [&](CProcess& p) { return p.GetProcessStatus(); });
}

int32_t CProcessType::DeleteProcess(ProcRef reference) {
    CProcess* process = FindProcess(reference);
    if (process == nullptr) return err::kNoSuchProcess;
    fProcesses.erase(std::find(fProcesses.begin(), fProcesses.end(), process));
    DisposeProcess(process);
    return 0;
}

int32_t CProcessType::SetOptionA(ProcRef r, int16_t value) {
    return Forward(r, [&](CProcess& p) { return p.SetOptionA(value); });
}
int32_t CProcessType::SetOptionB(ProcRef r, int16_t value) {
    return Forward(r, [&](CProcess& p) { return p.SetOptionB(value); });
}

int32_t CProcessType::GetReservedShort(int16_t* value) { return ClearOut(value); }

int32_t CProcessType::IsInputConnected(ProcRef r, int32_t port, uint8_t* connected) {
    return Forward(r, [&](CProcess& p) { return p.IsInputConnected(port, connected); });
}
int32_t CProcessType::IsOutputAvailable(ProcRef r, int32_t port, uint8_t* available) {
    return Forward(r, [&](CProcess& p) { return p.IsOutputAvailable(port, available); });
}
int32_t CProcessType::IsOutputConnected(ProcRef r, int32_t port, uint8_t* connected) {
    return Forward(r, [&](CProcess& p) { return p.IsOutputConnected(port, connected); });
}
int32_t CProcessType::ConnectInput(ProcRef r, int32_t port, void* record) {
    return Forward(r, [&](CProcess& p) { return p.ConnectInput(port, record); });
}
int32_t CProcessType::ConnectOutput(ProcRef r, int32_t port, void* record) {
    return Forward(r, [&](CProcess& p) { return p.ConnectOutput(port, record); });
}
int32_t CProcessType::DisconnectInput(ProcRef r, int32_t port) {
    return Forward(r, [&](CProcess& p) { return p.DisconnectInput(port); });
}
int32_t CProcessType::DisconnectOutput(ProcRef r, int32_t port) {
    return Forward(r, [&](CProcess& p) { return p.DisconnectOutput(port); });
}

int32_t CProcessType::GetSpareA(ProcRef r, int32_t* value) {
    return Forward(r, [&](CProcess& p) {
        if (value) *value = p.GetSpareA();
        return 0;
    });
}
int32_t CProcessType::GetSpareB(ProcRef r, int32_t* value) {
    return Forward(r, [&](CProcess& p) {
        if (value) *value = p.GetSpareB();
        return 0;
    });
}

int32_t CProcessType::GetControlCount(ProcRef r, int16_t* count) {
    return Forward(r, [&](CProcess& p) { return p.GetControlCount(count); });
}
int32_t CProcessType::GetMasterBypassControl(ProcRef r, int32_t* index) {
    return Forward(r, [&](CProcess& p) { return p.GetMasterBypassControl(index); });
}
int32_t CProcessType::GetControlFlag(ProcRef r, int32_t index, int16_t* flag) {
    return Forward(r, [&](CProcess& p) { return p.GetControlFlag(index, flag); });
}
int32_t CProcessType::GetControlStepCount(ProcRef r, int32_t index, int32_t* steps) {
    return Forward(r, [&](CProcess& p) { return p.GetControlStepCount(index, steps); });
}
int32_t CProcessType::GetControlName(ProcRef r, int32_t index, unsigned char* name) {
    return Forward(r, [&](CProcess& p) { return p.GetControlName(index, name); });
}
int32_t CProcessType::GetControlNameSized(ProcRef r, int32_t index, unsigned char* name, int32_t maxLength,
                                          uint32_t surface, int16_t* result) {
    return Forward(r, [&](CProcess& p) { return p.GetControlNameSized(index, name, maxLength, surface, result); });
}
int32_t CProcessType::GetControlValue(ProcRef r, int32_t index, int32_t* value) {
    return Forward(r, [&](CProcess& p) { return p.GetControlValue(index, value); });
}
int32_t CProcessType::SetControlValue(ProcRef r, int32_t index, int32_t value) {
    return Forward(r, [&](CProcess& p) { return p.SetControlValue(index, value); });
}
int32_t CProcessType::SetAutomationRamp(ProcRef r, int32_t index, SFicAutoTimeRampData* ramp) {
    return Forward(r, [&](CProcess& p) { return p.SetAutomationRamp(index, ramp); });
}

int32_t CProcessType::GetBusAutomationElements(ProcRef r, int32_t index, SFicQDLAutoElem** elements) {
    return Forward(r, [&](CProcess& p) { return p.GetBusAutomationElements(index, elements); }, 0);
}
int32_t CProcessType::GetBusAutomationData(ProcRef r, int32_t index, SFicQDLAutoElem** data) {
    return Forward(r, [&](CProcess& p) { return p.GetBusAutomationData(index, data); }, 0);
}
int32_t CProcessType::GetPageCount(ProcRef r, uint32_t surface, int16_t slots) {
    return Forward(r, [&](CProcess& p) { return p.GetPageCount(surface, slots); }, 0);
}
int32_t CProcessType::GetPageControl(ProcRef r, uint32_t surface, int16_t slots, int16_t page, int16_t slot) {
    return Forward(r, [&](CProcess& p) { return p.GetPageControl(surface, slots, page, slot); }, 0);
}
int32_t CProcessType::HasPageTable(ProcRef r, uint32_t surface, int16_t key) {
    return Forward(r, [&](CProcess& p) { return p.HasPageTable(surface, key); }, 0);
}

int32_t CProcessType::GetReservedPair(uint8_t* flag, int32_t* value) {
    if (flag == nullptr || value == nullptr) return err::kNullOut;
    *flag = 0;
    *value = 0;
    return 0;
}

int32_t CProcessType::GetReservedLong(int32_t* value) {
    if (value == nullptr) return err::kNullOut;
    *value = 0;
    return 0;
}

int32_t CProcessType::GetBypassState(ProcRef r, int32_t value, uint8_t* on) {
    return Forward(r, [&](CProcess& p) { return p.GetBypassState(value, on); });
}
int32_t CProcessType::SetControlHostFlag(ProcRef r, int32_t index, uint8_t flag) {
    return Forward(r, [&](CProcess& p) { return p.SetControlHostFlag(index, flag); });
}
int32_t CProcessType::GetControlHostFlag(ProcRef r, int32_t index, uint8_t* flag) {
    return Forward(r, [&](CProcess& p) { return p.GetControlHostFlag(index, flag); });
}

int32_t CProcessType::GetTypeValue(int32_t, uint32_t* value) {
    int32_t capability = 0;
    const int32_t result = GetCapability(21, &capability);
    if (value) *value = uint32_t(capability);
    return result;
}

int32_t CProcessType::GetSpecialControl(ProcRef r, uint32_t mask, uint32_t* index) {
    return Forward(r, [&](CProcess& p) { return p.GetSpecialControl(mask, index); });
}

int32_t CProcessType::GetReservedOne(int32_t, uint32_t, uint32_t, int32_t* value) {
    if (value) *value = 1;
    return 0;
}

int32_t CProcessType::GetMeterCount(ProcRef r, int32_t* count) {
    return Forward(r, [&](CProcess& p) { return p.GetMeterCount(count); });
}
int32_t CProcessType::GetMeterValues(ProcRef r, int32_t count, int32_t* values) {
    return Forward(r, [&](CProcess& p) { return p.GetMeterValues(count, values); });
}
int32_t CProcessType::GetMeterName(ProcRef r, int32_t meter, unsigned char* name) {
    return Forward(r, [&](CProcess& p) { return p.GetMeterName(meter, name); });
}
int32_t CProcessType::GetMeterOrientation(ProcRef r, int32_t meter, EMeterOrientation* orientation) {
    return Forward(r, [&](CProcess& p) { return p.GetMeterOrientation(meter, orientation); });
}
int32_t CProcessType::GetMeterCountOfType(ProcRef r, EMeterType type, int32_t* count) {
    return Forward(r, [&](CProcess& p) { return p.GetMeterCountOfType(type, count); });
}
int32_t CProcessType::GetMeterOfType(ProcRef r, EMeterType type, int32_t occurrence, int32_t* meter) {
    return Forward(r, [&](CProcess& p) { return p.GetMeterOfType(type, occurrence, meter); });
}
int32_t CProcessType::HasClipped(ProcRef r, uint8_t* clipped) {
    return Forward(r, [&](CProcess& p) { return p.HasClipped(clipped); });
}
int32_t CProcessType::ClearClip(ProcRef r) {
    return Forward(r, [&](CProcess& p) { return p.ClearClip(); });
}
int32_t CProcessType::ReservedB(ProcRef r, int32_t a, int32_t b, uint8_t c) {
    return Forward(r, [&](CProcess& p) { return p.ReservedB(a, b, c); });
}
int32_t CProcessType::ReservedC(ProcRef r, uint8_t* value) {
    return Forward(r, [&](CProcess& p) { return p.ReservedC(value); });
}
int32_t CProcessType::ReservedD(ProcRef r, int32_t a, void* pointer, uint8_t* value) {
    return Forward(r, [&](CProcess& p) { return p.ReservedD(a, pointer, value); });
}
int32_t CProcessType::ReservedE(ProcRef r) {
    return Forward(r, [&](CProcess& p) { return p.ReservedE(); });
}
int32_t CProcessType::ReservedF(ProcRef r, int32_t a, int32_t b) {
    return Forward(r, [&](CProcess& p) { return p.ReservedF(a, b); });
}

int32_t CProcessType::GetChunkCount(ProcRef r, int32_t* count) {
    return Forward(r, [&](CProcess& p) { return p.GetChunkCount(count); });
}
int32_t CProcessType::GetChunkID(ProcRef r, int32_t index, uint32_t* chunkID) {
    return Forward(r, [&](CProcess& p) { return p.GetChunkID(index, chunkID); });
}
int32_t CProcessType::GetChunkName(ProcRef r, uint32_t chunkID, unsigned char* name) {
    return Forward(r, [&](CProcess& p) { return p.GetChunkName(chunkID, name); });
}
int32_t CProcessType::GetChunkSize(ProcRef r, uint32_t chunkID, int32_t* size) {
    return Forward(r, [&](CProcess& p) { return p.GetChunkSize(chunkID, size); });
}
int32_t CProcessType::GetChunk(ProcRef r, uint32_t chunkID, SFicPlugInChunk* chunk) {
    return Forward(r, [&](CProcess& p) { return p.GetChunk(chunkID, chunk); });
}
int32_t CProcessType::SetChunk(ProcRef r, uint32_t chunkID, SFicPlugInChunk* chunk) {
    return Forward(r, [&](CProcess& p) { return p.SetChunk(chunkID, chunk); });
}
int32_t CProcessType::CompareChunk(ProcRef r, SFicPlugInChunk* chunk, uint8_t* equal) {
    return Forward(r, [&](CProcess& p) { return p.CompareChunk(chunk, equal); });
}

int32_t CProcessType::TakeHostText(ProcRef r, const char* text) {
    return Forward(r, [&](CProcess& p) { return p.TakeHostText(text); });
}
int32_t CProcessType::TakeHostPointer(ProcRef r, void* pointer) {
    return Forward(r, [&](CProcess& p) { return p.TakeHostPointer(pointer); });
}
int32_t CProcessType::GetChangeCount(ProcRef r, int32_t* count) {
    return Forward(r, [&](CProcess& p) { return p.GetChangeCount(count); });
}

int32_t CProcessType::SetTypeFlagA(uint8_t flag) {
    return FirstErrorOfAll(fProcesses, [&](CProcess& process) { return process.SetTypeFlagA(flag); });
}

int32_t CProcessType::SetProcessFlag(ProcRef r, int32_t index, uint8_t flag) {
    return Forward(r, [&](CProcess& p) { return p.SetProcessFlag(index, flag); });
}

int32_t CProcessType::SetTypeFlagB(uint8_t flag) {
    return FirstErrorOfAll(fProcesses, [&](CProcess& process) { return process.SetTypeFlagB(flag); });
}

int32_t CProcessType::GetShortStatus(ProcRef r, int16_t* status) {
    return Forward(r, [&](CProcess& p) { return p.GetShortStatus(status); });
}
int32_t CProcessType::GetLongStatus(ProcRef r, int32_t* status) {
    return Forward(r, [&](CProcess& p) { return p.GetLongStatus(status); });
}

int32_t CProcessType::GetEnableCode(int32_t* code) {
    if (code) *code = fEnableCode;
    return 0;
}

int32_t CProcessType::GetCapability(int32_t, int32_t* value) { return ClearOut(value); }

int32_t CProcessType::GetNamedString(ProcRef r, int32_t key, unsigned char* text) {
    return Forward(r, [&](CProcess& p) { return p.GetNamedString(key, text); });
}
int32_t CProcessType::GetDefaultFormat(ProcRef r, int16_t a, int16_t b, SFicAudioFormat* format) {
    return Forward(r, [&](CProcess& p) { return p.GetDefaultFormat(a, b, format); });
}
int32_t CProcessType::CheckFormat(ProcRef r, int16_t a, int16_t b, SFicAudioFormat* format) {
    return Forward(r, [&](CProcess& p) { return p.CheckFormat(a, b, format); });
}
int32_t CProcessType::GetParamValue(ProcRef r, int16_t a, int16_t b, int16_t c, int16_t* value) {
    return Forward(r, [&](CProcess& p) { return p.GetParamValue(a, b, c, value); });
}
int32_t CProcessType::GetParamText(ProcRef r, int16_t a, int16_t b, int16_t c, int16_t d, unsigned char* text) {
    return Forward(r, [&](CProcess& p) { return p.GetParamText(a, b, c, d, text); });
}
int32_t CProcessType::PropagateRegion(ProcRef r) {
    return Forward(r, [&](CProcess& p) { return p.PropagateRegion(0); });
}
int32_t CProcessType::OfflineStepB(ProcRef r, int32_t a, int32_t b) {
    return Forward(r, [&](CProcess& p) { return p.OfflineStepB(a, b); });
}
int32_t CProcessType::GetInputPosition(ProcRef r, int16_t input, int32_t outputPosition, int32_t* position) {
    return Forward(r, [&](CProcess& p) { return p.GetInputPosition(input, outputPosition, position); });
}
int32_t CProcessType::RenderAltAndCount(ProcRef r, int32_t* count) {
    return Forward(r, [&](CProcess& p) { return p.RenderAltAndCount(count); });
}
int32_t CProcessType::RenderAndCount(ProcRef r, int32_t* count) {
    return Forward(r, [&](CProcess& p) { return p.RenderAndCount(count); });
}
int32_t CProcessType::AddControlDelta(ProcRef r, int32_t index, int32_t delta) {
    return Forward(r, [&](CProcess& p) { return p.AddControlDelta(index, delta); });
}
int32_t CProcessType::GetControlAttributeA(ProcRef r, int32_t index, int32_t* value) {
    return Forward(r, [&](CProcess& p) { return p.GetControlAttributeA(index, value); });
}
int32_t CProcessType::GetInstanceNameID(ProcRef r, int32_t* id) {
    return Forward(r, [&](CProcess& p) { return p.GetInstanceNameID(id); });
}
int32_t CProcessType::GetControlNameID(ProcRef r, int32_t index, int32_t* id) {
    return Forward(r, [&](CProcess& p) { return p.GetControlNameID(index, id); });
}
int32_t CProcessType::GetControlAttributeB(ProcRef r, int32_t index, int32_t* value) {
    return Forward(r, [&](CProcess& p) { return p.GetControlAttributeB(index, value); });
}
int32_t CProcessType::GetControlAttributeC(ProcRef r, int32_t index, int32_t* value) {
    return Forward(r, [&](CProcess& p) { return p.GetControlAttributeC(index, value); });
}
int32_t CProcessType::GetControlValueTextSized(ProcRef r, int32_t index, int32_t value, unsigned char* text,
                                               int32_t maxLength) {
    return Forward(r, [&](CProcess& p) { return p.GetControlValueTextSized(index, value, text, maxLength); });
}
int32_t CProcessType::GetControlHighlight(ProcRef r, int32_t index, int16_t* on, int16_t* colour) {
    return Forward(r, [&](CProcess& p) { return p.GetControlHighlight(index, on, colour); });
}
int32_t CProcessType::SetControlHighlightColour(ProcRef r, int32_t index, int16_t on, int16_t colour) {
    return Forward(r, [&](CProcess& p) { return p.SetControlHighlightColour(index, on, colour); });
}
int32_t CProcessType::SetControlValueInternal(ProcRef r, int32_t index, int32_t value) {
    return Forward(r, [&](CProcess& p) { return p.SetControlValueInternal(index, value); });
}
int32_t CProcessType::AddControlDeltaInternal(ProcRef r, int32_t index, int32_t delta) {
    return Forward(r, [&](CProcess& p) { return p.AddControlDeltaInternal(index, delta); });
}
int32_t CProcessType::GetControlAtPoint(ProcRef r, Point* where, int32_t* index) {
    return Forward(r, [&](CProcess& p) { return p.GetControlAtPoint(where, index); });
}
int32_t CProcessType::GetControlValueLive(ProcRef r, int32_t index, int32_t* value) {
    return Forward(r, [&](CProcess& p) { return p.GetControlValueLive(index, value); });
}
int32_t CProcessType::ControlExtensionQuery(ProcRef r, int32_t a, int32_t b, int32_t c, int32_t* value) {
    return Forward(r, [&](CProcess& p) { return p.ControlExtensionQuery(a, b, c, value); });
}

int32_t CProcessType::ReservedTypeQuery(int32_t, int32_t, int32_t, int16_t* value) { return ClearOut(value); }

int32_t CProcessType::NotifyTypes(int32_t a, int32_t b) {
    fHostValue = b;
    return FirstErrorOfAll(fProcesses, [&](CProcess& process) { return process.SetHostValueA(a, b); });
}

void CProcessType::PreloadPageTables() {
    for (uint32_t surface : kPreloadOrder) GetPageTable(surface, nullptr);
}

char* CProcessType::LoadPageTable(uint32_t surface, int32_t* size) {
    ClearOut(size);
    Str255 wanted = {};
    GetTypeIDString(wanted);

    // The tables are the module's own: while the group keeps the module's resource file open they
    // are looked for there, not in the file the host has current (which stays current for it).
    CCurrentResFileKeeper keeper;
    const ResFileRef moduleFile = fOwner != nullptr ? fOwner->ModuleResFile() : kNoResFile;
    if (moduleFile != kNoResFile) CorvUseResFile(moduleFile);
    Handle resource = CorvGet1NamedResource(surface, wanted);
    if (resource != nullptr) {
        int16_t id = 0;
        ResType type = 0;
        Str255 name = {};
        CorvGetResInfo(resource, &id, &type, name);
        if (!SamePString(name, wanted)) {
            CorvReleaseResource(resource);
            resource = nullptr;
        }
    }
    for (int16_t index = CorvCount1Resources(surface); resource == nullptr && index >= 1; --index) {
        Handle candidate = CorvGet1IndResource(surface, index);
        if (candidate == nullptr) continue;
        int16_t id = 0;
        ResType type = 0;
        Str255 name = {};
        CorvGetResInfo(candidate, &id, &type, name);
        if (SamePString(name, wanted))
            resource = candidate;
        else
            CorvReleaseResource(candidate);
    }
    if (resource == nullptr) return nullptr;

    CorvLoadResource(resource);
    const int32_t length = *resource != nullptr ? CorvGetHandleSize(resource) : -1;
    char* text = nullptr;
    if (length >= 0) {
        text = new (std::nothrow) char[size_t(length) + 2];
        if (text != nullptr) {
            std::memcpy(text, *resource, size_t(length));
            text[length] = 0;
            text[length + 1] = 0;
            if (size) *size = length;
        }
    }
    CorvReleaseResource(resource);
    return text;
}

const char* CProcessType::GetPageTable(uint32_t surface, int32_t* size) {
    const uint32_t now = CorvTickCount();
    SPageTableEntry* oldest = &fPageTables[0];
    for (auto& entry : fPageTables) {
        if (entry.code == surface) {
            entry.tick = now;
            if (size) *size = entry.size;
            return entry.text;
        }
        // The least recently used entry, the first on ties; among entries of one tick an unused
        // one goes first, so that tables loaded within one tick do not replace each other.
        if (entry.tick < oldest->tick ||
            (entry.tick == oldest->tick && entry.code == kNoPageTable && oldest->code != kNoPageTable))
            oldest = &entry;
    }
    delete[] oldest->text;
    oldest->text = nullptr;
    oldest->size = 0;
    oldest->code = surface;
    oldest->tick = now;
    oldest->text = LoadPageTable(surface, &oldest->size);
    if (size) *size = oldest->size;
    return oldest->text;
}

int32_t CProcessType::GetTypeIDString(unsigned char* text) {
    if (text == nullptr) return 0;
    uint32_t id = 0;
    GetTypeID(&id);
    text[0] = 4;
    for (int i = 0; i < 4; ++i) text[1 + i] = uint8_t(id >> (24 - 8 * i));
    return 0;
}

int32_t CProcessType::SetHostValueB(ProcRef r, int32_t value) {
    return Forward(r, [&](CProcess& p) { return p.SetHostValueB(value); });
}
int32_t CProcessType::GetPlugInSpec(ProcRef r, SFicPlugInSpec* spec) {
    return Forward(r, [&](CProcess& p) { return p.GetPlugInSpec(spec); });
}
int32_t CProcessType::SetPlugInSpec(ProcRef r, SFicPlugInSpec* spec) {
    return Forward(r, [&](CProcess& p) { return p.SetPlugInSpec(spec); });
}
int32_t CProcessType::MatchSpecA(ProcRef r, SFicPlugInSpec* spec, int32_t x, int32_t* value) {
    return Forward(r, [&](CProcess& p) { return p.MatchSpecA(spec, x, value); });
}
int32_t CProcessType::MatchSpecB(ProcRef r, SFicPlugInSpec* spec, int32_t x, int32_t* value) {
    return Forward(r, [&](CProcess& p) { return p.MatchSpecB(spec, x, value); });
}
int32_t CProcessType::ReservedG(ProcRef r, int32_t a, uint8_t b) {
    return Forward(r, [&](CProcess& p) { return p.ReservedG(a, b); });
}
int32_t CProcessType::OfflineHookA(ProcRef r, int32_t a, int32_t b) {
    return Forward(r, [&](CProcess& p) { return p.OfflineHookA(a, b); });
}
int32_t CProcessType::OfflineHookB(ProcRef r, int32_t a, int32_t* value) {
    return Forward(r, [&](CProcess& p) { return p.OfflineHookB(a, value); });
}
int32_t CProcessType::OfflineHookC(ProcRef r, int32_t* value) {
    return Forward(r, [&](CProcess& p) { return p.OfflineHookC(value); });
}
int32_t CProcessType::OfflineHookD(ProcRef r, int32_t a, int32_t b) {
    return Forward(r, [&](CProcess& p) { return p.OfflineHookD(a, b); });
}
int32_t CProcessType::OfflineHookE(ProcRef r, int32_t a, int32_t* value) {
    return Forward(r, [&](CProcess& p) { return p.OfflineHookE(a, value); });
}
int32_t CProcessType::OfflineHookF(ProcRef r, int32_t a, uint8_t b) {
    return Forward(r, [&](CProcess& p) { return p.OfflineHookF(a, b); });
}
int32_t CProcessType::GetStemInfoCount(ProcRef r, int32_t* count) {
    return Forward(r, [&](CProcess& p) { return p.GetStemInfoCount(count); });
}
int32_t CProcessType::GetStemInfo(ProcRef r, int32_t index, SFicPlugInStemInfo* info) {
    return Forward(r, [&](CProcess& p) { return p.GetStemInfo(index, info); });
}
int32_t CProcessType::OfflineHookG(ProcRef r, void* pointer) {
    return Forward(r, [&](CProcess& p) { return p.OfflineHookG(pointer); });
}
int32_t CProcessType::ProcessFileList(ProcRef r, SFileList* a, SFileList* b) {
    return Forward(r, [&](CProcess& p) { return p.ProcessFileList(a, b); });
}
int32_t CProcessType::ProcessFileListEx(ProcRef r, SFileList* a, SFileList* b, uint8_t c) {
    return Forward(r, [&](CProcess& p) { return p.ProcessFileListEx(a, b, c); });
}
int32_t CProcessType::OfflineHookH(ProcRef r) {
    return Forward(r, [&](CProcess& p) { return p.OfflineHookH(); });
}
int32_t CProcessType::GetComponentInterface(ProcRef r, IOQMUnknown** unknown) {
    return Forward(r, [&](CProcess& p) { return p.GetComponentInterface(unknown); });
}
