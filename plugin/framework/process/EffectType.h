// The process types of an effect plug-in: identity, name, stem formats, capabilities and the
// factory of its processes; a real-time variant and an offline variant.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "framework/process/DSPProcessType.h"

class CEffectProcess;

// Stem format codes; each gives a channel count.
namespace StemFormat {
constexpr int32_t kMono = 0;
constexpr int32_t kStereo = 1;
constexpr int32_t kUnchanged = -1;
// Channel count of a stem format code; any code outside 0 ... 10 throws CORBError -7401.
int16_t ChannelCount(int32_t format);
}  // namespace StemFormat

class CEffectType : public CDSPProcessType {
public:
    using Factory = CEffectProcess* (*)();

    CEffectType(uint32_t typeID, uint32_t productID, int32_t enableCode, int32_t typeValue);
    ~CEffectType() override;

    // Set-up while the group builds its types.
    void SetName(std::string name) { fName = std::move(name); }
    // Adding 41 also adds 30.
    virtual void AddCapability(int32_t code);
    // Adds capability 29 first; a format of -1 leaves that side's channel count unchanged. An
    // unknown format code throws CORBError -7401 and changes nothing else.
    void SetStemFormats(int32_t input, int32_t output, int32_t third);
    void SetFactory(Factory factory) { fFactory = factory; }
    // Family -1 is the generic value; 18 and 21 keep bit 0, 26 and 29 keep bits 0-2.
    void SetCardValue(int32_t value, int32_t family);
    void SetResourceName(std::string name) { fResourceName = std::move(name); }

    uint32_t TypeID() const { return fTypeID; }
    uint32_t ProductID() const { return fProductID; }
    int32_t TypeValue() const { return fTypeValue; }
    int32_t InputStemFormat() const { return fInputStem; }
    int32_t OutputStemFormat() const { return fOutputStem; }
    int32_t ThirdStemFormat() const { return fThirdStem; }
    int16_t InputChannels() const { return fInputChannels; }
    int16_t OutputChannels() const { return fOutputChannels; }
    int32_t CardValue(int32_t family) const;

    // Type operations.
    int32_t HandleEffectEvent(ProcRef, EventRecord* event) override;
    int32_t GetTypeName(int32_t maxLength, unsigned char* name) override;
    int32_t GetTypeID(uint32_t* typeID) override;
    int32_t GetStemFormats(SFicPlugInStemFormats* formats) override;
    int32_t GetInputChannelCount(ProcRef, int16_t* count) override;
    int32_t GetOutputChannelCount(ProcRef, int16_t* count) override;
    int32_t GetChunk(ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) override;
    int32_t SetChunk(ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) override;
    int32_t CompareChunk(ProcRef, SFicPlugInChunk* chunk, uint8_t* equal) override;
    int32_t GetCapability(int32_t code, int32_t* value) override;
    int32_t GetTypeIDString(unsigned char* text) override;
    int32_t NewProcess(ProcRef* reference) override;

protected:
    bool HasCapability(int32_t code) const { return fCapabilities.count(code) != 0; }

    uint32_t fTypeID;
    uint32_t fProductID;
    int32_t fTypeValue;
    std::string fName;
    std::string fResourceName;
    std::set<int32_t> fCapabilities;
    int32_t fInputStem = 0;
    int32_t fOutputStem = 0;
    int32_t fThirdStem = 0;
    int16_t fInputChannels = 0;
    int16_t fOutputChannels = 0;
    Factory fFactory = nullptr;
    int32_t fCardValues[5] = {1, 1, 1, 1, 1};  // generic, then families 18, 21, 26, 29
};

// Real-time type: enable code 3. Each process it creates is wrapped in a component adaptor.
class CEffectTypeNIMB : public CEffectType {
public:
    CEffectTypeNIMB(uint32_t typeID, uint32_t productID, int32_t typeValue);

    // Adding 41 also adds 30 and 38.
    void AddCapability(int32_t code) override;
    // The base creation, then the adaptor over the new process; a process that cannot be
    // wrapped is deleted again and its code answered (-77 when it is not port-driven).
    int32_t CreateProcess(ProcRef* reference) override;

    // Where the group keeps its host context; the value found there goes to each new adaptor.
    void SetHostContextAddress(void** address) { fHostContext = address; }

private:
    void** fHostContext = nullptr;
};

// Offline type: enable code 1.
class CEffectTypeBW : public CEffectType {
public:
    CEffectTypeBW(uint32_t typeID, uint32_t productID, int32_t typeValue);
};
