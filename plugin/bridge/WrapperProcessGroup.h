// The module's process group: the plug-in's identity and its three process types, a mono and a
// stereo real-time type and a mono offline type.
#pragma once

#include "framework/process/EffectGroup.h"

class CWrapperProcessGroup : public CEffectGroup {
public:
    CWrapperProcessGroup();

    void DefineProcessTypes() override;
};
