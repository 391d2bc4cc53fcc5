/*
 * Wraps an effect process in a plug-in whose single worker carries a render callback and custom
 * data. The constructor settles channel counts, callback and block size, makes the ports, then
 * stores the process and its port record arrays in the custom data. At render time the callback
 * gets everything from the context it is passed: it reads that custom data, points the port
 * records at the engine's buffers and runs the process. The hook object at the end builds,
 * publishes and destroys adaptors, and is installed during static initialisation.
 */
#include "framework/adaptor/AdaptorPlugIn.h"

#include <cstring>
#include <memory>
#include <new>

#include "base/CORBError.h"
#include "base/ScopeExit.h"
#include "framework/process/EffectProcess.h"
#include "framework/process/EffectType.h"
#include "framework/process/ProcessType.h"
#include "framework/process/RenderPortHooks.h"
#include "host/Engine.h"
#include "host/Extension.h"

namespace {

constexpr char kUnknownName[] = "<unknown>";

// A missing type and a failed query both count as capability 0, so callers need only test for
// nonzero.
int32_t Capability(CProcessType* type, int32_t code) {
    int32_t value = 0;
    if (type == nullptr || type->GetCapability(code, &value) != 0) return 0;
    return value;
}

// Channels of the stem info entries that the type reports present.
int16_t StemInfoChannels(CProcessType* type, ProcRef reference) {
    int32_t count = 0;
    if (type->GetStemInfoCount(reference, &count) != 0) return 0;
    int16_t channels = 0;
    // Entries that cannot be read or have a count of 0 are skipped. Each remaining entry adds its
    // format's channels once, whatever its count: formats of 2 and 6 channels give 8.
    for (int32_t index = 0; index < count; ++index) {
        SFicPlugInStemInfo info{};
        if (type->GetStemInfo(reference, index, &info) != 0 || info.count == 0) continue;
        try {
            channels = int16_t(channels + StemFormat::ChannelCount(info.format));
        } catch (const CORBError&) {
            // An entry without a known format adds no channels.
        }
    }
    return channels;
}

// The engine's buffer pointer that a context slot holds the address of.
inline float*& SlotBuffer(HostWord slot) WRAPPER_NONBLOCKING { return *reinterpret_cast<float**>(slot); }

template <bool kAlternative>
int32_t Render(void* context, void* blockInfo) WRAPPER_NONBLOCKING {
    const HostWord* words = static_cast<const HostWord*>(context);
    const auto* info = static_cast<const SHostBlockInfo*>(blockInfo);
    const auto* data = reinterpret_cast<const SHostNIMBCustomData*>(words[kHostContextCustomDataWord]);
    const HostWord* slots = words + kHostContextFirstSlotWord;
    auto* const* inputs = reinterpret_cast<SHostPortRecord* const*>(data->inputSlots);
    auto* const* outputs = reinterpret_cast<SHostPortRecord* const*>(data->outputSlots);
    const size_t inputCount = data->inputCount;
    const size_t outputCount = data->outputCount;
    const size_t keyPort = data->keyInputPort;
    // The slots hold the inputs first, then the key input if there is one, then the outputs. With
    // two inputs, a key input and two outputs, the inputs use slots 0 and 1, the key slot 2 and
    // the outputs slots 3 and 4.
    const HostWord* outputSlots = slots + inputCount + (keyPort != 0 ? 1 : 0);
    const int32_t frames = data->variableBlockSize != 0 ? info->sampleCount : CAdaptorPlugIn::kFixedBlock;

    int32_t result = err::kNullOut;  // a port is missing
    bool served = true;
    for (size_t i = 0; served && i < inputCount; ++i) {
        SHostPortRecord* port = inputs[i];
        if (port == nullptr) {
            // In the default variant this ends the loop and keeps the process from running; in the
            // alternative one the port is passed over and the loop goes on.
            served = kAlternative;
            continue;
        }
        port->buffer = SlotBuffer(slots[i]);
        port->sampleCount = frames;
    }
    for (size_t j = 0; served && j < outputCount; ++j) {
        SHostPortRecord* port = outputs[j];
        if (port == nullptr) {
            served = kAlternative;
            continue;
        }
        port->buffer = SlotBuffer(outputSlots[j]);
        port->sampleCount = kAlternative ? frames : 0;
    }
    if (served && kAlternative && outputs[0] == nullptr) served = false;
    if (served) {
        if (keyPort != 0) {
            // The key port's number is one-based and picks the port record, while its buffer comes
            // from the slot after the plain inputs. With two inputs and key port 3, record 2 gets
            // slot 2. A null record is skipped in both variants.
            if (SHostPortRecord* port = inputs[keyPort - 1]) {
                port->buffer = SlotBuffer(slots[inputCount]);
                port->sampleCount = frames;
            }
        }
        auto* process = reinterpret_cast<CProcess*>(data->process);
        int32_t counter = kAlternative ? info->counterStart : 0;
        result = process->RenderAndCount(&counter);
        process->MarkRendered();
        if (result == 0) return 0;
    }
    // Reached when the ports could not be served or the render answered an error. The slots
    // themselves are changed, so the engine reads silence instead of a partly filled buffer.
    for (size_t j = 0; j < outputCount; ++j) SlotBuffer(outputSlots[j]) = info->silence;
    return result;
}

}  // namespace

int32_t HOSTCALL CAdaptorPlugIn::DefaultRender(void* context, void* blockInfo) WRAPPER_NONBLOCKING {
    return Render<false>(context, blockInfo);
}

int32_t HOSTCALL CAdaptorPlugIn::AlternativeRender(void* context, void* blockInfo) WRAPPER_NONBLOCKING {
    return Render<true>(context, blockInfo);
}

// The worker is built before fName is filled. That works because its constructor only stores the
// pointer; the text is in place before the first publishing.
CAdaptorPlugIn::CAdaptorPlugIn(const HostWord (&identity)[kIdentityWords], CEffectProcessBW* process,
                               SHostPortRecord** inputSlots, SHostPortRecord** outputSlots, HostRenderCallback callback)
        : CPlugIn(identity), fWorker(this, &DefaultRender, fName) {
    CProcessType* type = process->GetProcessType();
    const ProcRef reference = process->GetProcessReference();

    // The name, as zero-terminated text.
    if (type != nullptr && type->GetTypeName(kNameLength - 1, reinterpret_cast<unsigned char*>(fName)) == 0) {
        // The name arrives with its length in the first byte. Limiting that to 63 leaves room for
        // the terminating zero in the 64 bytes once the text is converted in place.
        if (uint8_t(fName[0]) > kNameLength - 1) fName[0] = char(kNameLength - 1);
        CorvPToCStr(reinterpret_cast<unsigned char*>(fName));
    } else {
        std::memcpy(fName, kUnknownName, sizeof kUnknownName);
    }

    // A callback passed in wins over capability 38; with neither, the worker keeps DefaultRender
    // from its construction.
    if (callback != nullptr)
        fWorker.SetRenderCallback(callback);
    else if (Capability(type, 38) != 0)
        fWorker.SetRenderCallback(&AlternativeRender);

    int16_t inputs = 0, outputs = 0;
    process->GetInputChannelCount(&inputs);
    process->GetOutputChannelCount(&outputs);
    const bool stemInfos = Capability(type, 41) != 0;
    if (stemInfos) {
        const int16_t extra = StemInfoChannels(type, reference);
        inputs = int16_t(inputs + extra);
        outputs = int16_t(outputs + extra);
    }
    const int32_t keyPort = Capability(type, 5);
    intptr_t blockSizeQuery = 0;
    // The engine is asked only if the type has capability 48, and must both succeed and answer
    // nonzero. Otherwise renders use the fixed block of 32 samples.
    const bool variableBlockSize =
        Capability(type, 48) != 0 && FicGestalt(Gestalt::kBlockSizeQuery, &blockSizeQuery) == 0 && blockSizeQuery != 0;
    // With stem infos there are at least as many inputs as outputs. For example, 1 input and 2
    // outputs with 4 extra channels become 5 and 6, and the inputs are then raised to 6.
    if (stemInfos && inputs < outputs) inputs = outputs;
    fInputCount = inputs;
    fOutputCount = outputs;

    // The destructor does not run for a constructor that throws: until this one is through, the
    // ports made so far are this owner's to delete.
    const base::CScopeFail deletePortsOnFailure([this] { DeletePorts(); });
    MakePorts(inputs, outputs, keyPort);
    fWorker.DataList().push_back(&fCustomData);
    // The cast to CProcess comes first because Render turns this word straight back into a
    // CProcess pointer; the address of another base or of the derived object could differ.
    fCustomData.process.Set(reinterpret_cast<HostWord>(static_cast<CProcess*>(process)));
    fCustomData.inputSlots.Set(reinterpret_cast<HostWord>(inputSlots));
    fCustomData.outputSlots.Set(reinterpret_cast<HostWord>(outputSlots));
    fCustomData.inputCount.Set(HostWord(inputs));
    fCustomData.outputCount.Set(HostWord(outputs));
    fCustomData.keyInputPort.Set(HostWord(keyPort));
    fCustomData.variableBlockSize.Set(variableBlockSize ? 1 : 0);
}

void CAdaptorPlugIn::MakePorts(int32_t inputs, int32_t outputs, int32_t keyPort) {
    const int32_t inputPorts = inputs + (keyPort != 0 ? 1 : 0);
    for (int32_t number = 1; number <= inputPorts; ++number) {
        const bool isKey = keyPort != 0 && number == inputPorts;
        // The key input is made last but carries the number the type gave it, which need not
        // follow on from the other inputs.
        CPlugInPort* port = NewInputPort(isKey ? keyPort : number);
        if (port == nullptr) throw CORBError(err::kOutOfMemory);
        // The port's constructor has already put it in the plug-in's own list, so only the
        // worker's list is filled here.
        fWorker.Inputs().push_back(port);
    }
    for (int32_t number = 1; number <= outputs; ++number) {
        CPlugInPort* port = NewOutputPort(number);
        if (port == nullptr) throw CORBError(err::kOutOfMemory);
        fWorker.Outputs().push_back(port);
    }
}

void CAdaptorPlugIn::DeletePorts() {
    // Destroying a port removes it from no list, so the loop is not disturbed, and both lists must
    // be cleared afterwards.
    for (CPlugInPort* port : fInputs) port->Destroy();
    fInputs.clear();
    fWorker.Inputs().clear();
    for (CPlugInPort* port : fOutputs) port->Destroy();
    fOutputs.clear();
    fWorker.Outputs().clear();
}

CAdaptorPlugIn::~CAdaptorPlugIn() {
    DeletePorts();
    // Publishing allocates memory and can throw, and an exception leaving a destructor would end
    // the program.
    try {
        Publish();
    } catch (...) {
        // The host keeps its last picture; the objects still unregister below.
    }
    // Members go in reverse order: the custom data, then the worker; the plug-in last.
}

// ---- The process's render-port hooks ----------------------------------------------------------

namespace {

class CAdaptorPorts final : public CRenderPortHooks {
public:
    CAdaptorPlugIn* Attach(const SRenderPortIdentity& id, CEffectProcessBW& process, SHostPortRecord** inputSlots,
                           SHostPortRecord** outputSlots) const override {
        const HostWord identity[CPlugIn::kIdentityWords] = {id.manufacturerID, id.productID, id.typeID,
                                                            reinterpret_cast<HostWord>(id.hostContext),
                                                            HostWord(id.reference)};
        // The owner destroys the adaptor if publishing throws. A failed allocation gives null,
        // which skips publishing and is returned; an exception from the constructor passes on to
        // the caller.
        std::unique_ptr<CAdaptorPlugIn, SDestroy> adaptor(
            new (std::nothrow) CAdaptorPlugIn(identity, &process, inputSlots, outputSlots));
        if (adaptor != nullptr) adaptor->Publish();
        return adaptor.release();
    }
    void Destroy(CAdaptorPlugIn* adaptor) const override {
        if (adaptor != nullptr) adaptor->Destroy();
    }

private:
    struct SDestroy {
        void operator()(CAdaptorPlugIn* adaptor) const { adaptor->Destroy(); }
    };
};

const CAdaptorPorts sAdaptorPorts{};
// The hook object is defined first, so it is ready when its address is handed over here.
[[maybe_unused]] const CRenderPortHooks* const sPrevious = SetRenderPortHooks(&sAdaptorPorts);

}  // namespace

// Referenced by the link of every program of the framework (wrapper_framework), so that the hooks
// above are installed wherever processes run.
extern "C" void wrapper_link_adaptor() {}
