// The seam between a process and the views of its editor. The process knows its root view only
// as a CPlugInView pointer: what it does with the tree goes through the view hooks, which the
// views layer installs when it is linked. Without them no process has a root view; with views on
// its initialisation then fails with -7053, as for a root view that cannot be made.
//
// The other way, the views reach the module (its resource file, time for the host) through the
// view host, not through the process group.
//
// Both are used on the host's user-interface thread only.
#pragma once

#include <cstdint>

#include "host/Extension.h"
#include "host/HostTypes.h"

class CPlugInView;
class CControlView;
class CProcess;

// The control ID of a view bound to no control.
constexpr uint32_t kNoControlID = FourCC("NONE");

class CViewHooks {
public:
    // Root views, unopened; null when out of memory. The dialog view names the dialog resource of
    // its own default, or the given one.
    virtual CPlugInView* NewDefaultDialogView() const = 0;
    virtual CPlugInView* NewDialogView(int16_t dialogID) const = 0;
    // Deletes a root view and its tree.
    virtual void Delete(CPlugInView* root) const = 0;
    // Builds the tree from the module's resources, with the module's resource file current.
    virtual void Open(CPlugInView& root) const = 0;

    // The root's share of the process's view operations.
    virtual void RedrawNow(CPlugInView& root, const Rect* area) const = 0;
    virtual void MouseDown(CPlugInView& root, const EventRecord& event) const = 0;
    virtual bool KeyDown(CPlugInView& root, const EventRecord& event) const = 0;
    virtual Rect GetFrame(CPlugInView& root) const = 0;
    virtual void SetPort(CPlugInView& root, GrafPtr port) const = 0;
    virtual void MoveAndRedraw(CPlugInView& root, int16_t dh, int16_t dv) const = 0;
    virtual void SetActive(CPlugInView& root, bool on) const = 0;
    // The control index of the innermost enabled view at the point; 0 outside every view.
    virtual int32_t ControlIndexAt(CPlugInView& root, Point where) const = 0;

    // Control views: bound to (process, index) by control ID, or unbound with a null process.
    virtual void BindControl(CPlugInView& root, uint32_t id, CProcess* process, int32_t index) const = 0;
    virtual CControlView* FindControlView(CPlugInView& root, uint32_t id) const = 0;
    // The ID of a process control view among the root's children bound to (process, index).
    virtual bool FindBoundChildID(CPlugInView& root, const CProcess& process, int32_t index, uint32_t* id) const = 0;
    virtual void RefreshEditors(CControlView& view) const = 0;
    virtual void SetHighlightedByHost(CControlView& view, bool on) const = 0;
    virtual bool IsHighlightedByHost(CControlView& view) const = 0;
    virtual void SetHostHighlight(CControlView& view, int16_t colour, int16_t state,
                                  const unsigned char* text) const = 0;
    // Colour code, state and text (length-prefixed, 256 bytes) of the host's highlight.
    virtual void GetHostHighlight(CControlView& view, int16_t* colour, int16_t* state, unsigned char* text) const = 0;

protected:
    ~CViewHooks() = default;
};

// The installed view hooks (null when the views are not linked). Installing answers the previous.
const CViewHooks* ViewHooks();
const CViewHooks* SetViewHooks(const CViewHooks* hooks);

// Deletes a root view through the hooks that made it.
struct SRootViewDelete {
    const CViewHooks* hooks = nullptr;
    void operator()(CPlugInView* root) const {
        if (root != nullptr && hooks != nullptr) hooks->Delete(root);
    }
};

// What the views ask of the module.
class CViewHost {
public:
    // The module's resource file (kNoResFile while none is open).
    virtual ResFileRef ModuleResFile() const = 0;
    // Gives the host time, in the loops that follow the mouse.
    virtual void YieldToHost() const = 0;

protected:
    ~CViewHost() = default;
};

// The module's process group as the view host: the resource file it keeps open, its
// YieldUnlocked; without a framework group no file and no yield.
const CViewHost& ViewHost();
