// The module's process group: the plug-in's identity and its three process types, a mono and a
// stereo real-time type and a mono offline type.
#pragma once

#include <memory>
#include <string>

#include "bridge/ControlCatalogue.h"
#include "framework/process/EffectGroup.h"

class CWrapperProcessGroup : public CEffectGroup {
public:
    CWrapperProcessGroup();

    void DefineProcessTypes() override;

    // What the control catalogue learned of the effect named key, shared by every process of the
    // module: the one kept when its key matches, else a new one that learns through open (and
    // replaces it).
    std::shared_ptr<bridge::CEffectKnowledge> EffectKnowledge(const std::string& key,
                                                              bridge::CEffectKnowledge::Opener open);

private:
    std::shared_ptr<bridge::CEffectKnowledge> fKnowledge;
};
