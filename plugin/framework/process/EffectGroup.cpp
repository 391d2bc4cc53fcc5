/*
 * Gives an effect plug-in's group its identity and finds its types. The names, IDs, version and
 * capabilities set on the group answer the host's questions, and the manufacturer ID also marks
 * outgoing settings chunks and filters incoming ones. Type lookup runs in two stages:
 * FindTypeForSpec turns channel counts into stem formats, then MatchPlugInSpec searches the family
 * of the type named in the spec. Types must have been added before a lookup; GetTypeByIndex throws
 * when an index is missing, and its callers here let that pass.
 */
#include "framework/process/EffectGroup.h"

#include "base/CORBError.h"
#include "framework/process/EffectType.h"
#include "base/NameAlternatives.h"

CEffectGroup::CEffectGroup() = default;

CEffectGroup::~CEffectGroup() = default;

int32_t CEffectGroup::GetManufacturerName(int32_t maxLength, unsigned char* name) {
    WriteNameAlternative(fManufacturerNames, maxLength, name);
    return 0;
}

int32_t CEffectGroup::GetProductName(unsigned char* name, int32_t maxLength) {
    WriteNameAlternative(fProductNames, maxLength, name);
    return 0;
}

CProcessType* CEffectGroup::GetTypeByIndex(int32_t index) {
    for (const auto& t : fTypes)
        if (int32_t(t->GetTypeIndex()) == index) return t.get();
    throw CORBError(err::kNoSuchType);
}

int32_t CEffectGroup::GetTypeIdentity(int32_t typeIndex, uint32_t* manufacturerID, uint32_t* productID,
                                      uint32_t* typeID) {
    // An unknown index throws out of GetTypeByIndex; kNotEffectType is for a type that exists but
    // is of another class.
    auto* type = dynamic_cast<CEffectType*>(GetTypeByIndex(typeIndex));
    if (type == nullptr) return err::kNotEffectType;
    if (manufacturerID) *manufacturerID = fManufacturerID;
    if (productID) *productID = type->ProductID();
    if (typeID) *typeID = type->TypeID();
    return 0;
}

void CEffectGroup::AddEffectType(CEffectType* type) {
    if (type != nullptr) {
        int32_t code = 0;
        type->GetEnableCode(&code);
        // Only a type that has code 3 and is a CEffectTypeNIMB receives the address, and it has it
        // before it joins the group.
        if (code == 3)
            if (auto* realTime = dynamic_cast<CEffectTypeNIMB*>(type))
                realTime->SetHostContextAddress(HostContextAddress());
    }
    AddProcessType(type);
}

int32_t CEffectGroup::GetChunk(TypeID type, ProcRef process, uint32_t chunkID, SFicPlugInChunk* chunk) {
    GetTypeByID(type);
    if (chunk == nullptr) return err::kNullOut;
    chunk->version = fProductVersion;
    chunk->manufacturerID = fManufacturerID;
    return CDSPProcessGroup::GetChunk(type, process, chunkID, chunk);
}

// A record that the host hands in is read only as far as its size field says it reaches: one
// that says it is shorter than its header is refused with -7157, as a foreign one is, before any
// field behind the size is read.
int32_t CEffectGroup::SetChunk(TypeID type, ProcRef process, uint32_t chunkID, SFicPlugInChunk* chunk) {
    if (chunk == nullptr) return err::kNullOut;
    if (chunk->size < kChunkHeaderSize) return err::kChunk;
    if (chunk->manufacturerID != fManufacturerID) return err::kChunk;
    return CDSPProcessGroup::SetChunk(type, process, chunkID, chunk);
}

int32_t CEffectGroup::CompareChunk(TypeID type, ProcRef process, SFicPlugInChunk* chunk, uint8_t* equal) {
    if (chunk == nullptr) return err::kNullOut;
    // On a refusal equal is left unwritten, so it means something only when the result is 0.
    if (chunk->size < kChunkHeaderSize) return err::kChunk;
    if (chunk->manufacturerID != fManufacturerID) return err::kChunk;
    return CDSPProcessGroup::CompareChunk(type, process, chunk, equal);
}

int32_t CEffectGroup::IsCapabilitySupported(TypeID type, int32_t code, int32_t* value) {
    // Code 28 is left to the base class even when it is in the set.
    if (code != 28 && fCapabilities.count(code) != 0) {
        if (value) *value = 1;
        return 0;
    }
    return CDSPProcessGroup::IsCapabilitySupported(type, code, value);
}

int32_t CEffectGroup::FindTypeForSpec(SFicPlugInSpec* spec, int32_t x, int32_t y) {
    if (spec == nullptr) return err::kNullOut;
    auto* named = dynamic_cast<CEffectType*>(FindTypeByID(spec->typeID));
    if (named == nullptr) return err::kNoSpecMatch;
    int32_t code, inputs, outputs;
    // With x at -3, y carries the enable code and the channel counts come from the named type;
    // otherwise x and y are the counts. For example x = 1, y = 2 gives the specifiers {0, 1} and
    // {1, 2}.
    if (x == -3) {
        code = y;
        inputs = named->InputChannels();
        outputs = named->OutputChannels();
    } else {
        code = named->EnableCode();
        inputs = x;
        outputs = y;
    }
    auto usable = [](int32_t channels) { return channels == 1 || channels == 2; };
    if (!usable(inputs) || !usable(outputs)) return 0;
    // One channel is the mono stem format, two the stereo one.
    return MatchPlugInSpec(spec, code, SStemSpecifier{inputs - 1, inputs}, SStemSpecifier{outputs - 1, outputs});
}

int32_t CEffectGroup::MatchPlugInSpec(SFicPlugInSpec* spec, int32_t enableCode, SStemSpecifier input,
                                      SStemSpecifier output) {
    if (spec == nullptr) return err::kNullOut;
    if (spec->manufacturerID != fManufacturerID) return err::kNoSpecMatch;
    auto* named = dynamic_cast<CEffectType*>(FindTypeByID(spec->typeID));
    if (named == nullptr) return err::kNoSpecMatch;
    // Types of one family share their type value.
    const int32_t family = named->TypeValue();
    int16_t count = 0;
    GetTypeCount(&count);
    // Relies on the type indexes running from 1 to count without a gap, since GetTypeByIndex
    // throws on a hole.
    for (int32_t index = 1; index <= count; ++index) {
        auto* type = dynamic_cast<CEffectType*>(GetTypeByIndex(index));
        if (type == nullptr) continue;
        // The spec doubles as the working copy: on 0 it names the match, but after a failed search
        // it holds the last effect type tried.
        spec->typeID = type->TypeID();
        spec->productID = type->ProductID();
        bool match = type->TypeValue() == family && type->EnableCode() == enableCode &&
                     type->InputStemFormat() == input.format && type->OutputStemFormat() == output.format;
        // A format of -1 does not fix the number of channels, so the counts must agree too.
        if (match && (input.format == -1 || output.format == -1))
            match = type->InputChannels() == input.channels && type->OutputChannels() == output.channels;
        if (match) return 0;
    }
    return err::kNoSpecMatch;
}

const std::string& CEffectGroup::MessageBaseName() {
    // Built on the first call and kept, so names or a version set later do not show in it.
    if (fMessageBaseName.empty()) {
        fMessageBaseName = "Plug-Ins/";
        fMessageBaseName += ChooseNameAlternative(fManufacturerNames, 127);
        fMessageBaseName += "/";
        fMessageBaseName += ChooseNameAlternative(fProductNames, 127);
        fMessageBaseName += "/";
        fMessageBaseName += std::to_string(fProductVersion);
    }
    return fMessageBaseName;
}
