// The process group of an effect plug-in: who makes it, what it is called, its version and the
// capabilities it answers yes to. The concrete group sets the identity in its constructor and
// builds its types in DefineProcessTypes.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "framework/process/DSPProcessGroup.h"

class CEffectType;

class CEffectGroup : public CDSPProcessGroup {
public:
    CEffectGroup();
    ~CEffectGroup() override;

    int32_t GetProductVersion() override { return fProductVersion; }
    int32_t GetManufacturerName(int32_t maxLength, unsigned char* name) override;
    // The effect type at that index: its product and type IDs and the group's manufacturer ID.
    // A type that is not an effect type answers -77.
    int32_t GetTypeIdentity(int32_t typeIndex, uint32_t* manufacturerID, uint32_t* productID,
                            uint32_t* typeID) override;
    int32_t GetInterfaceMode() override { return 3; }
    // Stamp the record with the group's version and manufacturer ID, or refuse a record of
    // another manufacturer with -7157.
    int32_t GetChunk(TypeID, ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) override;
    int32_t SetChunk(TypeID, ProcRef, uint32_t chunkID, SFicPlugInChunk* chunk) override;
    int32_t CompareChunk(TypeID, ProcRef, SFicPlugInChunk* chunk, uint8_t* equal) override;
    int32_t FindTypeForSpec(SFicPlugInSpec* spec, int32_t x, int32_t y) override;
    int32_t MatchPlugInSpec(SFicPlugInSpec* spec, int32_t enableCode, SStemSpecifier input,
                            SStemSpecifier output) override;
    // A code in the group's capability set answers 1.
    int32_t IsCapabilitySupported(TypeID, int32_t code, int32_t* value) override;
    void DefineTypesHook() override { DefineProcessTypes(); }
    int32_t GetProductName(unsigned char* name, int32_t maxLength) override;

    virtual void DefineProcessTypes() = 0;

    // The type with that assigned index; throws CORBError -7125 when there is none.
    CProcessType* GetTypeByIndex(int32_t index);
    // Gives a real-time type the address of the host context, then adds the type.
    void AddEffectType(CEffectType* type);

    uint32_t ManufacturerID() const { return fManufacturerID; }
    // "Plug-Ins/<manufacturer>/<product>/<version>", names chosen for at most 127 characters.
    const std::string& MessageBaseName();

protected:
    void SetManufacturerName(std::string names) { fManufacturerNames = std::move(names); }
    void SetManufacturerID(uint32_t id) { fManufacturerID = id; }
    void SetProductName(std::string names) { fProductNames = std::move(names); }
    void SetProductVersion(int32_t version) { fProductVersion = version; }
    void AddGroupCapability(int32_t code) { fCapabilities.insert(code); }

private:
    std::string fManufacturerNames;
    uint32_t fManufacturerID = 0;
    std::string fProductNames;
    int32_t fProductVersion = 1;
    std::set<int32_t> fCapabilities;
    std::string fMessageBaseName;
};
