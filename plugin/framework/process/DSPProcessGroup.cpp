/*
 * Empties the card lists before the base group initialises, and keeps exceptions of the two group
 * information calls from reaching the engine by answering kUnexpected instead.
 */
#include "framework/process/DSPProcessGroup.h"

#include "base/CORBError.h"

CDSPProcessGroup::CDSPProcessGroup() = default;

CDSPProcessGroup::~CDSPProcessGroup() = default;

int32_t CDSPProcessGroup::Initialize() {
    // Cleared rather than assumed empty, so that a repeated Initialize starts afresh.
    fCardPrograms.clear();
    fCardAllocations.clear();
    fCardSlots.clear();
    return CProcessGroup::Initialize();
}

int32_t CDSPProcessGroup::GetGroupInfoA(int32_t* value, char* text) {
    try {
        return CProcessGroup::GetGroupInfoA(value, text);
    } catch (...) {
        return err::kUnexpected;
    }
}

int32_t CDSPProcessGroup::GetGroupInfoB(int16_t selector, uint8_t* flag, int32_t count, int32_t* value) {
    try {
        return CProcessGroup::GetGroupInfoB(selector, flag, count, value);
    } catch (...) {
        return err::kUnexpected;
    }
}
