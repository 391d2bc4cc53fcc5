/*
 * Keeps the installed view hooks and answers the views' requests to the module through the process
 * group.
 */
#include "framework/process/ViewHooks.h"

#include "base/ModuleGlobals.h"
#include "framework/process/ProcessGroup.h"

namespace {

const CViewHooks* sViewHooks = nullptr;

class CGroupViewHost final : public CViewHost {
public:
    ResFileRef ModuleResFile() const override {
        // Looked up on each call, because the group may be absent or may not be a framework group.
        CProcessGroup* group = gProcessGroup != nullptr ? gProcessGroup->AsProcessGroup() : nullptr;
        return group != nullptr ? group->ModuleResFile() : kNoResFile;
    }
    void YieldToHost() const override {
        if (gProcessGroup != nullptr) gProcessGroup->YieldUnlocked();
    }
};

// Holds no state, so one constant object serves all callers.
const CGroupViewHost sGroupViewHost;

}  // namespace

const CViewHooks* ViewHooks() { return sViewHooks; }

const CViewHooks* SetViewHooks(const CViewHooks* hooks) {
    const CViewHooks* previous = sViewHooks;
    sViewHooks = hooks;
    return previous;
}

const CViewHost& ViewHost() { return sGroupViewHost; }
