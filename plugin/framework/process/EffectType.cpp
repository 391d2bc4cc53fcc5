/*
 * Holds what is fixed for a kind of effect (identity, channel counts, capabilities, card values)
 * and answers queries from it, while event calls are passed to the process a reference names.
 * Set-up calls fill this state first, since processes and queries read it later. NewProcess builds
 * a process through the factory, registers it and initialises it, undoing the registration on
 * failure. The real-time type adds a second stage that wraps the finished process in an adaptor
 * and deletes it again if that fails.
 */
#include "framework/process/EffectType.h"

#include <algorithm>
#include <iterator>

#include "base/CORBError.h"
#include "framework/process/EffectProcess.h"
#include "base/NameAlternatives.h"
#include "base/ScopeExit.h"
#include "framework/process/ProcessGroup.h"

namespace {

// Indexed by stem format code. Different codes can share a count: 3 and 4 both give 4 channels, 6
// and 7 both give 6.
constexpr int16_t kStemChannels[] = {1, 2, 3, 4, 4, 5, 6, 6, 7, 7, 8};

// Slot of a card family in the card value table, or -1.
int CardSlot(int32_t family) {
    switch (family) {
        case -1: return 0;
        case 18: return 1;
        case 21: return 2;
        case 26: return 3;
        case 29: return 4;
        default: return -1;
    }
}

}  // namespace

int16_t StemFormat::ChannelCount(int32_t format) {
    if (format < 0 || format >= int32_t(std::size(kStemChannels))) throw CORBError(err::kUnexpected);
    return kStemChannels[format];
}

CEffectType::CEffectType(uint32_t typeID, uint32_t productID, int32_t enableCode, int32_t typeValue)
        : fTypeID(typeID), fProductID(productID), fTypeValue(typeValue) {
    fEnableCode = enableCode;
    // During construction this virtual call runs the CEffectType version, even for a derived type.
    AddCapability(7);
}

// Processes still alive go while the whole type is there for their teardown.
CEffectType::~CEffectType() { ReleaseProcesses(); }

void CEffectType::AddCapability(int32_t code) {
    fCapabilities.insert(code);
    if (code == 41) fCapabilities.insert(30);
}

void CEffectType::SetStemFormats(int32_t input, int32_t output, int32_t third) {
    AddCapability(29);
    // Both counts are looked up before any format field is written, so a throw on the output code
    // cannot leave the input side half changed. Capability 29 is already in the set by then. The
    // third code is stored without a lookup.
    const int16_t inputChannels = input == StemFormat::kUnchanged ? fInputChannels : StemFormat::ChannelCount(input);
    const int16_t outputChannels =
        output == StemFormat::kUnchanged ? fOutputChannels : StemFormat::ChannelCount(output);
    fInputStem = input;
    fOutputStem = output;
    fThirdStem = third;
    fInputChannels = inputChannels;
    fOutputChannels = outputChannels;
}

void CEffectType::SetCardValue(int32_t value, int32_t family) {
    const int slot = CardSlot(family);
    if (slot < 0) return;
    // The masks drop higher bits instead of rejecting the value: 9 for family 26 is stored as 1,
    // and 2 for family 18 as 0. The generic value is kept whole.
    if (family == 18 || family == 21) value &= 1;
    if (family == 26 || family == 29) value &= 7;
    fCardValues[slot] = value;
}

int32_t CEffectType::CardValue(int32_t family) const {
    const int slot = CardSlot(family);
    return slot < 0 ? 0 : fCardValues[slot];
}

int32_t CEffectType::HandleEffectEvent(ProcRef reference, EventRecord* event) {
    // An unknown reference and a process that is not an effect process get the same error, because
    // the cast gives null for both.
    auto* process = dynamic_cast<CEffectProcess*>(FindProcess(reference));
    if (process == nullptr) return err::kNoSuchProcess;
    return process->HandleEffectEvent(event);
}

int32_t CEffectType::GetTypeName(int32_t maxLength, unsigned char* name) {
    WriteNameAlternative(fName, maxLength, name);
    return 0;
}

int32_t CEffectType::GetTypeID(uint32_t* typeID) {
    if (typeID) *typeID = fTypeID;
    return 0;
}

int32_t CEffectType::GetStemFormats(SFicPlugInStemFormats* formats) {
    if (formats) {
        formats->input = fInputStem;
        formats->output = fOutputStem;
        formats->third = fThirdStem;
    }
    return 0;
}

int32_t CEffectType::GetInputChannelCount(ProcRef, int16_t* count) {
    if (count) *count = fInputChannels;
    return 0;
}

int32_t CEffectType::GetOutputChannelCount(ProcRef, int16_t* count) {
    if (count) *count = fOutputChannels;
    return 0;
}

int32_t CEffectType::GetChunk(ProcRef reference, uint32_t chunkID, SFicPlugInChunk* chunk) {
    if (chunk == nullptr) return err::kNullOut;
    // The header is stamped before the base call, so the identity SetChunk later checks is already
    // in place.
    chunk->productID = fProductID;
    chunk->typeID = fTypeID;
    chunk->chunkID = chunkID;
    chunk->name[0] = 0;
    return CDSPProcessType::GetChunk(reference, chunkID, chunk);
}

int32_t CEffectType::SetChunk(ProcRef reference, uint32_t chunkID, SFicPlugInChunk* chunk) {
    if (chunk == nullptr) return err::kNullOut;
    // The size is tested first, so the product ID is compared only when the chunk claims at least
    // a full header. The type ID is not compared here.
    if (chunk->size < kChunkHeaderSize || chunk->productID != fProductID) return err::kChunk;
    return CDSPProcessType::SetChunk(reference, chunkID, chunk);
}

int32_t CEffectType::CompareChunk(ProcRef reference, SFicPlugInChunk* chunk, uint8_t* equal) {
    if (chunk == nullptr) return err::kNullOut;
    if (chunk->size < kChunkHeaderSize || chunk->productID != fProductID) return err::kChunk;
    return CDSPProcessType::CompareChunk(reference, chunk, equal);
}

int32_t CEffectType::GetCapability(int32_t code, int32_t* value) {
    int32_t answer = 0;
    if (code == 21) {
        answer = fTypeValue;
    } else if (code == 32) {
        answer = 0;  // no DSP card runs these types
    } else {
        answer = HasCapability(code) ? 1 : 0;
        // Code 5 answers a channel count plus one when present, so a stereo input gives 3 and 0
        // still means absent.
        if (code == 5 && answer == 1) answer = fInputChannels + 1;
    }
    if (value) *value = answer;
    return 0;
}

int32_t CEffectType::GetTypeIDString(unsigned char* text) {
    if (fResourceName.empty()) return CDSPProcessType::GetTypeIDString(text);
    WritePString(fResourceName, text);
    return 0;
}

int32_t CEffectType::NewProcess(ProcRef* reference) {
    if (reference) *reference = 0;
    CEffectProcess* process = fFactory ? fFactory() : nullptr;
    if (process == nullptr) return err::kMissing;

    // The smallest positive reference that no live process of this type uses.
    ProcRef ref = 1;
    // Each hit restarts the scan, because the list need not be in reference order. With live
    // references 2, 1 and 4, the search moves from 1 to 2 to 3 and stops there.
    for (bool taken = true; taken;) {
        taken = false;
        for (CProcess* other : fProcesses)
            if (int32_t(other->GetProcessReference()) == ref) {
                ++ref;
                taken = true;
                break;
            }
    }

    {
        OwnedProcess owned(process);  // destroyed if it cannot join the registry
        fProcesses.push_back(process);
        owned.release();
    }
    if (reference) *reference = ref;

    // Until the process is set up, a failure (an answer or an exception) takes it out again.
    base::CScopeExit releaseUnlessReady([&] {
        // Taken out of the registry before disposal, so the list never holds a pointer to a
        // destroyed process.
        fProcesses.erase(std::find(fProcesses.begin(), fProcesses.end(), static_cast<CProcess*>(process)));
        if (reference) *reference = 0;
        // This runs from a destructor, possibly during unwinding, where an escaping exception
        // would end the program.
        try {
            DisposeProcess(process);
        } catch (...) {
            // The original failure is the one reported.
        }
    });
    // The process gets its type, index and reference before Initialize, so they are available to
    // it there.
    process->SetProcessType(this);
    process->SetRecordedType(ComponentInterface());
    process->SetTypeIndex(fTypeIndex);
    process->SetProcessReference(int16_t(ref));
    const int32_t result = process->Initialize();
    // Only success dismisses the guard; a non-zero answer leaves it armed, and the process is
    // removed on return.
    if (result == 0) {
        process->SetSampleRate(fSampleRate);
        process->SetSharedValue(fSharedValue);
        releaseUnlessReady.Dismiss();
    }
    return result;
}

CEffectTypeNIMB::CEffectTypeNIMB(uint32_t typeID, uint32_t productID, int32_t typeValue)
        : CEffectType(typeID, productID, 3, typeValue) {}

void CEffectTypeNIMB::AddCapability(int32_t code) {
    CEffectType::AddCapability(code);
    if (code == 41) fCapabilities.insert(38);
}

int32_t CEffectTypeNIMB::CreateProcess(ProcRef* reference) {
    // A local reference is used so that the caller's is written only once the outcome is known.
    ProcRef ref = 0;
    int32_t result = CEffectType::CreateProcess(&ref);
    if (result != 0) {
        if (reference) *reference = 0;
        return result;
    }
    // The deletion of a process that could not be wrapped may itself throw (its teardown), so it
    // runs here and not from an owner's destructor.
    try {
        uint32_t manufacturerID = 0, productID = 0, typeID = 0;
        result =
            fOwner ? fOwner->GetTypeIdentity(fTypeIndex, &manufacturerID, &productID, &typeID) : err::kNoProcessGroup;
        if (result == 0) {
            auto* process = dynamic_cast<CEffectProcessBW*>(FindProcess(ref));
            // The host context is read through its address at each creation, so a value the group
            // stores later still reaches new adaptors.
            result = process ? process->AttachAdaptor(manufacturerID, productID, typeID,
                                                      fHostContext ? *fHostContext : nullptr, ref)
                             : err::kNotEffectType;
        }
    } catch (...) {
        DeleteProcess(ref);
        if (reference) *reference = 0;
        throw;
    }
    if (result != 0) {
        DeleteProcess(ref);
        ref = 0;
    }
    if (reference) *reference = ref;
    return result;
}

CEffectTypeBW::CEffectTypeBW(uint32_t typeID, uint32_t productID, int32_t typeValue)
        : CEffectType(typeID, productID, 1, typeValue) {}
