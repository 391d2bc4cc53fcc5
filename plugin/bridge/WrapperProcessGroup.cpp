/*
 * Gives the group its identity on construction, registers its process types in DefineProcessTypes
 * and hands out one cached knowledge object. Each type is built with its own type ID, passed
 * through Configure for its settings and process factory, then added to the group.
 */
#include "bridge/WrapperProcessGroup.h"

#include <memory>
#include <utility>

#include "bridge/WrapperBWPProcess.h"
#include "bridge/WrapperNIMBProcess.h"
#include "framework/process/EffectProcess.h"
#include "framework/process/EffectType.h"
#include "identity/ModuleIdentity.h"

namespace {

constexpr uint32_t kManufacturerID = identity::kManufacturerID;
constexpr uint32_t kProductID = identity::kProductID;
constexpr int32_t kTypeValue = 2;
constexpr int32_t kGroupCapability = 14;
constexpr int32_t kGenericCardValue = 6;
constexpr const char* kTypeName = identity::kProductName;

template <class Type>
void Configure(Type& type, int32_t capabilityA, int32_t capabilityB, int32_t stem, CEffectType::Factory factory) {
    type.SetName(kTypeName);
    type.AddCapability(capabilityA);
    type.AddCapability(capabilityB);
    type.SetCardValue(kGenericCardValue, -1);
    type.SetStemFormats(stem, stem, 0);
    type.SetFactory(factory);
}

}  // namespace

CWrapperProcessGroup::CWrapperProcessGroup() {
    SetManufacturerName(identity::kManufacturerNames);
    SetManufacturerID(kManufacturerID);
    SetProductName(identity::kProductName);
    SetProductVersion(1);
    AddGroupCapability(kGroupCapability);
}

void CWrapperProcessGroup::DefineProcessTypes() {
    auto mono = std::make_unique<CEffectTypeNIMB>(identity::kMonoType, kProductID, kTypeValue);
    Configure(*mono, 8, 48, StemFormat::kMono, &NewWrapperNIMBProcess);
    // Until release() the unique_ptr owns the type, so a throw inside Configure still deletes it.
    AddEffectType(mono.release());

    auto stereo = std::make_unique<CEffectTypeNIMB>(identity::kStereoType, kProductID, kTypeValue);
    Configure(*stereo, 8, 48, StemFormat::kStereo, &NewWrapperNIMBProcess);
    AddEffectType(stereo.release());

    auto offline = std::make_unique<CEffectTypeBW>(identity::kOfflineType, kProductID, kTypeValue);
    // Differs from the real-time types in its second capability, 2 instead of 48, and in a factory
    // that must match the BW type class.
    Configure(*offline, 8, 2, StemFormat::kMono, &NewWrapperBWPProcess);
    AddEffectType(offline.release());
}

std::shared_ptr<bridge::CEffectKnowledge> CWrapperProcessGroup::EffectKnowledge(const std::string& key,
                                                                                bridge::CEffectKnowledge::Opener open) {
    // There is one slot, so asking for keys A, B, A builds three objects. Replacing the slot
    // leaves earlier holders' shared pointers valid, and on a match open goes unused.
    if (fKnowledge == nullptr || fKnowledge->Key() != key)
        fKnowledge.reset(new bridge::CEffectKnowledge(key, std::move(open)));  // see CWrapperProcess
    return fKnowledge;
}
