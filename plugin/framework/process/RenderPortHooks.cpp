/*
 * Keeps one module-wide pointer to the render hooks, null until installed; it does not own them.
 */
#include "framework/process/RenderPortHooks.h"

namespace {
const CRenderPortHooks* sRenderPortHooks = nullptr;
}  // namespace

const CRenderPortHooks* RenderPortHooks() { return sRenderPortHooks; }

const CRenderPortHooks* SetRenderPortHooks(const CRenderPortHooks* hooks) {
    const CRenderPortHooks* previous = sRenderPortHooks;
    sRenderPortHooks = hooks;
    return previous;
}
