// The process group with its DSP-card resource lists. This module offers no DSP-card type, so
// the lists stay empty and no DSP-card library is loaded.
#pragma once

#include <vector>

#include "framework/process/ProcessGroup.h"

class CDSPProcessGroup : public CProcessGroup {
public:
    CDSPProcessGroup();
    ~CDSPProcessGroup() override;

    // Builds the (empty) resource lists, then the group's initialisation.
    int32_t Initialize() override;
    // Anything thrown answers -7401.
    int32_t GetGroupInfoA(int32_t* value, char* text) override;
    int32_t GetGroupInfoB(int16_t selector, uint8_t* flag, int32_t count, int32_t* value) override;

protected:
    std::vector<void*> fCardPrograms;
    std::vector<void*> fCardAllocations;
    std::vector<void*> fCardSlots;
};
