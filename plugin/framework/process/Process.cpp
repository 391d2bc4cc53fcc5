/*
 * Gives a process its default behaviour: many host operations only clear their out value and
 * answer a fixed code, to be replaced by derived classes, while others store a value or work on
 * the root view or the page tables. Initialize opens the root view and then sets up messaging;
 * Teardown undoes both in reverse order. View operations check for a root view before they reach
 * the hooks, and those for a single control first look its view up by ID. Page queries fetch the
 * type's table through GetPageTable, choose one entry by width and compute pages and positions
 * from it.
 */
#include "framework/process/Process.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/CORBError.h"
#include "base/Outputs.h"
#include "base/ModuleGlobals.h"
#include "framework/process/ProcessGroupInterface.h"
#include "framework/process/ProcessType.h"

namespace {

// One entry of a page table: width, rows, count, then `count` 16-bit control indices.
struct SPageEntry {
    // On the table an entry takes 6 bytes of header plus 2 per index, so a count of 8 makes it 22
    // bytes long. The count need not equal width times rows; IndexAt covers the positions it
    // leaves out.
    int16_t width = 0;
    int16_t rows = 0;
    int16_t count = 0;
    // Points into the table itself, so an entry must not outlive the table it was read from.
    const char* indices = nullptr;

    // The position is flat: row times width plus column. Outside the stored indices the answer is
    // 0, which is no valid control index because those start at 1.
    int32_t IndexAt(int32_t position) const {
        if (position < 0 || position >= count) return 0;
        int16_t index;
        std::memcpy(&index, indices + 2 * position, sizeof index);
        return index;
    }
};

// Copies the two bytes instead of casting the pointer, since nothing guarantees that the address
// is aligned for int16_t. The bytes are taken in the machine's own order.
int16_t ReadInt16(const char* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Walks the entries of a page table of `size` bytes; an entry of width 0 or one that runs past
// the end of the table ends the walk. Stops early when `visit` answers true.
template <class F>
void WalkPageEntries(const char* table, int32_t size, F visit) {
    int32_t pos = 0;
    // A whole 6-byte header must remain. A null or empty table therefore visits nothing, and a
    // shorter tail is ignored.
    while (table != nullptr && pos + 6 <= size) {
        SPageEntry entry;
        entry.width = ReadInt16(table + pos);
        if (entry.width == 0) return;
        entry.rows = ReadInt16(table + pos + 2);
        entry.count = ReadInt16(table + pos + 4);
        // A negative count must end the walk: with -3 the step below would be 6 - 6 = 0 and the
        // loop would never advance. A count of 8 at position 0 needs 22 bytes, so a table of 20
        // ends here too.
        if (entry.count < 0 || pos + 6 + 2 * int32_t(entry.count) > size) return;
        entry.indices = table + pos + 6;
        if (visit(entry)) return;
        pos += 6 + 2 * int32_t(entry.count);
    }
}

// The entry for a key: -1 takes the first entry; otherwise the first of that width, else the
// first of width 1.
bool FindPageEntry(const char* table, int32_t size, int16_t key, SPageEntry* found) {
    // The walk cannot stop at an entry of width 1, because an exact match may still follow. With
    // widths 1 and 8, key 8 finds the second entry and key 4 falls back to the first.
    bool haveExact = false, haveOne = false;
    SPageEntry one;
    WalkPageEntries(table, size, [&](const SPageEntry& entry) {
        if (key == -1 || entry.width == key) {
            *found = entry;
            haveExact = true;
            return true;
        }
        // Keeps the first of several entries of width 1. Key 1 never gets here with such an entry,
        // as the exact test has already taken it.
        if (entry.width == 1 && !haveOne) {
            one = entry;
            haveOne = true;
        }
        return false;
    });
    // An exact match is already in `found` and must not be overwritten by the fallback. When
    // neither exists, `found` is left as the caller had it.
    if (haveExact) return true;
    if (haveOne) *found = one;
    return haveOne;
}

}  // namespace

// Takes the group's current values, so that a process made after the host announced them starts
// out right. Without a group it starts with 44100, 5 and 0; later changes come in through
// SetSampleRate and SetTimeCodeInfo.
CProcess::CProcess()
        : fSampleRate(gProcessGroup ? gProcessGroup->GetSampleRate() : 44100),
          fTimeCodeFormat(gProcessGroup ? gProcessGroup->GetTimeCodeFormat() : 5),
          fTimeCodeOffset(gProcessGroup ? gProcessGroup->GetTimeCodeOffset() : 0) {}

// The root view goes first, while the controls its views may be bound to still exist. After
// Teardown the reset finds nothing to do. Messaging is not ended here; that is Teardown's part.
CProcess::~CProcess() {
    fRootView.reset();
    DeleteControls();
}

// Runs after construction because it calls the virtual CreateRootView, which would not reach a
// derived class from the constructor. Failure to get a view is thrown, not returned.
int32_t CProcess::Initialize() {
    // While views are on the process has a root view, opened here: opening builds the tree from
    // the module's resources. A root view that fails to open is deleted and the failure passed on.
    if (!ViewsOff()) {
        const CViewHooks* views = ViewHooks();
        if (views == nullptr) throw CORBError(err::kMissing);
        // The deleter carries the hooks, so if Open throws, this local owner destroys the view
        // through them and fRootView stays null.
        std::unique_ptr<CPlugInView, SRootViewDelete> root(CreateRootView(), SRootViewDelete{views});
        if (root == nullptr) throw CORBError(err::kMissing);
        views->Open(*root);
        // The view is taken over only once it is open. The deleter moves with it, which is where
        // Views() later finds the hooks.
        fRootView = std::move(root);
    }
    // Comes last, so a root view that fails to open leaves no messaging to undo.
    SetUpMessaging();
    return 0;
}

// Ends messaging before the view goes, the reverse of Initialize. The controls stay until the
// destructor.
void CProcess::Teardown() {
    TearDownMessaging();
    fRootView.reset();
}

// View operations: with views off or without a root view they answer their neutral results.
// A root view exists only with the view hooks installed (they made it).
CPlugInView* CProcess::ActiveRootView() const { return ViewsOff() ? nullptr : fRootView.get(); }

// Callers must have found a root view first; without one there may be no hooks to refer to.
const CViewHooks& CProcess::Views() const { return *fRootView.get_deleter().hooks; }

// Goes from index to ID and from ID to view. The root is tested first, so Views() is not called
// without one; an index for which GetControlID fails gives null.
CControlView* CProcess::BoundControlView(int32_t index) {
    CPlugInView* root = ActiveRootView();
    uint32_t id = kNoControlID;
    if (root == nullptr || GetControlID(index, &id) != 0) return nullptr;
    return Views().FindControlView(*root, id);
}

int32_t CProcess::DrawView(Rect* area) {
    if (CPlugInView* root = ActiveRootView()) Views().RedrawNow(*root, area);
    return 0;
}

int32_t CProcess::MouseDown(EventRecord* event) {
    CPlugInView* root = ActiveRootView();
    if (root != nullptr && event != nullptr) Views().MouseDown(*root, *event);
    return 0;
}

// `handled` is cleared at the start so that the paths without a view or event answer "not
// handled". The view gets the key even when the caller passes no `handled`.
int32_t CProcess::KeyDown(EventRecord* event, uint8_t* handled) {
    ClearOut(handled);
    CPlugInView* root = ActiveRootView();
    if (root != nullptr && event != nullptr) {
        const bool done = Views().KeyDown(*root, *event);
        if (handled) *handled = done ? 1 : 0;
    }
    return 0;
}

// Without a root view the caller's rectangle keeps its old contents and the result is still 0.
int32_t CProcess::GetViewRect(Rect* frame) {
    CPlugInView* root = ActiveRootView();
    if (root != nullptr && frame != nullptr) *frame = Views().GetFrame(*root);
    return 0;
}

// A null port is meaningful: it is passed on to the view and unbinds the controls.
int32_t CProcess::SetViewPort(GrafPtr port) {
    CPlugInView* root = ActiveRootView();
    if (root == nullptr) return 0;
    Views().SetPort(*root, port);
    // Every control with a view of its ID in the tree: bound while there is a port.
    int16_t count = 0;
    // `count` starts at 0, so if the call does not fill it in, the loop binds nothing.
    GetControlCount(&count);
    // The counter is wider than the count, so it can step past a count of 32767 and end the loop.
    for (int32_t i = 1; i <= count; ++i) {
        uint32_t id = kNoControlID;
        if (GetControlID(i, &id) != 0 || id == kNoControlID) continue;
        // Passing null instead of this process releases the view from it.
        Views().BindControl(*root, id, port != nullptr ? this : nullptr, i);
    }
    return 0;
}

// Unlike the other view operations it answers 1 with views off, so it tests the flag itself
// instead of using ActiveRootView.
int32_t CProcess::MoveViewTo(const Point* where) {
    if (ViewsOff()) return 1;
    CPlugInView* root = fRootView.get();
    if (root == nullptr || where == nullptr) return 0;
    const Rect frame = Views().GetFrame(*root);
    // The hook takes a distance, not a position. With the frame at left 10, top 20 and a target of
    // h 50, v 20 the view moves by 40 and 0.
    Views().MoveAndRedraw(*root, int16_t(where->h - frame.left), int16_t(where->v - frame.top));
    return 0;
}

int32_t CProcess::Activate() {
    if (CPlugInView* root = ActiveRootView()) Views().SetActive(*root, true);
    return 0;
}

int32_t CProcess::Deactivate() {
    if (CPlugInView* root = ActiveRootView()) Views().SetActive(*root, false);
    return 0;
}

int32_t CProcess::SetControlHighlight(int32_t index, int16_t on, int16_t colour, int32_t state,
                                      const unsigned char* text) {
    if (CControlView* view = BoundControlView(index)) {
        Views().SetHighlightedByHost(*view, on != 0);
        Views().SetHostHighlight(*view, colour, int16_t(state), text);
    }
    return 0;
}

int32_t CProcess::RefreshControlView(int32_t index) {
    if (CControlView* view = BoundControlView(index)) Views().RefreshEditors(*view);
    return 0;
}

// Both out values are cleared first, so a control without a view reads as not highlighted, colour
// 0. The hook also delivers a state and a text, which are dropped here.
int32_t CProcess::GetControlHighlight(int32_t index, int16_t* on, int16_t* colour) {
    ClearOut(on);
    ClearOut(colour);
    if (CControlView* view = BoundControlView(index)) {
        int16_t hostColour = 0, state = 0;
        unsigned char text[256];
        Views().GetHostHighlight(*view, &hostColour, &state, text);
        if (on) *on = Views().IsHighlightedByHost(*view) ? 1 : 0;
        if (colour) *colour = hostColour;
    }
    return 0;
}

// Reads the current highlight and writes it back with the new colour, because the hook sets
// colour, state and text together and the last two must survive.
int32_t CProcess::SetControlHighlightColour(int32_t index, int16_t on, int16_t colour) {
    if (CControlView* view = BoundControlView(index)) {
        Views().SetHighlightedByHost(*view, on != 0);
        int16_t oldColour = 0, state = 0;
        unsigned char text[256];
        Views().GetHostHighlight(*view, &oldColour, &state, text);
        Views().SetHostHighlight(*view, colour, state, text);
    }
    return 0;
}

int32_t CProcess::GetControlAtPoint(Point* where, int32_t* index) {
    ClearOut(index);
    CPlugInView* root = ActiveRootView();
    if (root == nullptr || where == nullptr) return 0;
    if (index != nullptr) *index = Views().ControlIndexAt(*root, *where);
    return 0;
}

// Null means views are off or no hooks are installed; Initialize turns it into kMissing. The
// caller owns the view that is returned.
CPlugInView* CProcess::CreateRootView() {
    const CViewHooks* views = ViewHooks();
    return ViewsOff() || views == nullptr ? nullptr : views->NewDefaultDialogView();
}

int32_t CProcess::SetSampleRate(int32_t rate) {
    fSampleRate = rate;
    return 0;
}

int32_t CProcess::SetTimeCodeInfo(int32_t format, int32_t offset) {
    fTimeCodeFormat = format;
    fTimeCodeOffset = offset;
    return 0;
}

// A refusal leaves the stored value alone. Support is asked anew at each call through the virtual
// query.
int32_t CProcess::SetOptionA(int16_t value) {
    if (!SupportsOptionA()) return err::kOptionA;
    fOptionA = value;
    return 0;
}

int32_t CProcess::SetOptionB(int16_t value) {
    if (!SupportsOptionB()) return err::kOptionB;
    fOptionB = value;
    return 0;
}

// The port number is ignored: inputs count as connected by default, while the two output queries
// below answer 0.
int32_t CProcess::IsInputConnected(int32_t, uint8_t* connected) {
    if (connected) *connected = 1;
    return 0;
}
int32_t CProcess::IsOutputAvailable(int32_t, uint8_t* available) { return ClearOut(available); }
int32_t CProcess::IsOutputConnected(int32_t, uint8_t* connected) { return ClearOut(connected); }

// 0 stands for "no such control", since control indices start at 1. GetSpecialControl passes on
// whatever an override answers here.
int32_t CProcess::GetMasterBypassControl(int32_t* index) { return ClearOut(index); }

int32_t CProcess::ControlExtensionQuery(int32_t, int32_t, int32_t, int32_t* value) {
    ClearOut(value);
    return err::kControlExtension;
}

int32_t CProcess::GetBusAutomationElements(int32_t, SFicQDLAutoElem** elements) { return ClearOut(elements); }
int32_t CProcess::GetBusAutomationData(int32_t, SFicQDLAutoElem** data) { return ClearOut(data); }

// An exact entry has width equal to `slots`, so one table page fills one surface page. The
// fallback has width 1, so `slots` table pages fit on one. For -1 the rows of the first entry are
// returned unscaled.
int32_t CProcess::GetPageCount(uint32_t surface, int16_t slots) {
    int32_t size = 0;
    const char* table = GetPageTable(surface, &size);
    SPageEntry entry;
    if (!FindPageEntry(table, size, slots, &entry)) return -1;
    if (slots == -1) return entry.rows;
    const int32_t perPage = int32_t(slots) / entry.width;  // table pages per surface page
    if (perPage <= 0) return -1;                           // the surface cannot show one table page
    // Rounds up so that a partly filled last page counts. Width 1, 10 rows and 4 slots give (10 +
    // 3) / 4 = 3 pages.
    return (int32_t(entry.rows) + perPage - 1) / perPage;
}

// Answers -1 when no entry fits and 0 when the slot holds no control. Page and slot count from 0.
int32_t CProcess::GetPageControl(uint32_t surface, int16_t slots, int16_t page, int16_t slot) {
    int32_t size = 0;
    const char* table = GetPageTable(surface, &size);
    SPageEntry entry;
    if (!FindPageEntry(table, size, slots, &entry)) return -1;
    const int32_t w = entry.width;
    // Addresses the first entry directly by table row and column: with width 8, page 1 and slot 3
    // read position 11.
    if (slots == -1) {
        if (page < 0 || slot < 0 || page >= entry.rows || slot >= w) return 0;
        return entry.IndexAt(int32_t(page) * w + slot);
    }
    const int32_t perPage = int32_t(slots) / w;
    // Limits the last page to what is left. With width 1, 10 rows and 4 slots, page 2 has 10 - 8 =
    // 2 rows, so slots 0 and 1 read positions 8 and 9 and slot 2 answers 0.
    const int32_t rowsLeft = int32_t(entry.rows) - int32_t(page) * perPage;
    if (rowsLeft <= 0 || slot >= std::min(perPage, rowsLeft) * w) return 0;
    return entry.IndexAt(int32_t(page) * perPage * w + slot);
}

// There is no fallback to width 1 here, so a key can answer 0 although GetPageCount would still
// serve it. Key -1 asks only whether there is a table.
int32_t CProcess::HasPageTable(uint32_t surface, int16_t key) {
    int32_t size = 0;
    const char* table = GetPageTable(surface, &size);
    if (table == nullptr) return 0;
    if (key == -1) return 1;
    bool found = false;
    // The assignment is also the visitor's answer, so the walk ends at the first match.
    WalkPageEntries(table, size, [&](const SPageEntry& entry) { return found = entry.width == key; });
    return found ? 1 : 0;
}

const char* CProcess::GetPageTable(uint32_t surface, int32_t* size) {
    if (fType == nullptr) {
        ClearOut(size);
        return nullptr;
    }
    return fType->GetPageTable(surface, size);
}

int32_t CProcess::GetBypassState(int32_t, uint8_t* on) { return ClearOut(on); }

// One shared bit is enough: a capability of 6 and a mask of 2 give 2, which counts. The capability
// starts at 0, so if the type leaves it alone the answer stays 0.
int32_t CProcess::GetSpecialControl(uint32_t mask, uint32_t* index) {
    ClearOut(index);
    if (fType == nullptr || index == nullptr) return 0;
    int32_t capability = 0;
    fType->GetCapability(21, &capability);
    if ((uint32_t(capability) & mask) != 0) {
        int32_t master = 0;
        GetMasterBypassControl(&master);
        *index = uint32_t(master);
    }
    return 0;
}

int32_t CProcess::GetMeterCount(int32_t* count) { return ClearOut(count); }
int32_t CProcess::GetMeterName(int32_t, unsigned char* name) {
    if (name) name[0] = 0;
    return 0;
}
int32_t CProcess::GetMeterOrientation(int32_t, EMeterOrientation* orientation) { return ClearOut(orientation); }
int32_t CProcess::GetMeterCountOfType(EMeterType, int32_t* count) { return ClearOut(count); }
int32_t CProcess::GetMeterOfType(EMeterType, int32_t, int32_t* meter) { return ClearOut(meter); }
int32_t CProcess::HasClipped(uint8_t* clipped) { return ClearOut(clipped); }
int32_t CProcess::ReservedC(uint8_t* value) { return ClearOut(value); }
int32_t CProcess::ReservedD(int32_t, void*, uint8_t* value) { return ClearOut(value); }

// The defaults describe a process without chunks: the count is 0 and asking for a particular chunk
// fails. A class that has chunks must replace the whole group together.
int32_t CProcess::GetChunkCount(int32_t* count) { return ClearOut(count); }

int32_t CProcess::GetChunkID(int32_t, uint32_t* chunkID) {
    if (chunkID) *chunkID = FourCC("    ");
    return err::kChunk;
}

int32_t CProcess::GetChunkName(uint32_t, unsigned char* name) {
    if (name) name[0] = 0;
    return err::kChunk;
}

int32_t CProcess::GetChunkSize(uint32_t, int32_t* size) {
    ClearOut(size);
    return err::kChunk;
}

int32_t CProcess::GetChunk(uint32_t, SFicPlugInChunk*) { return err::kChunk; }
int32_t CProcess::SetChunk(uint32_t, SFicPlugInChunk*) { return err::kChunk; }
// Succeeds with "not equal" instead of failing as GetChunk and SetChunk do.
int32_t CProcess::CompareChunk(SFicPlugInChunk*, uint8_t* equal) { return ClearOut(equal); }

// A negative count is withheld: the caller's variable then keeps its old value, though the result
// is 0.
int32_t CProcess::GetChangeCount(int32_t* count) {
    if (count && fChangeCount >= 0) *count = fChangeCount;
    return 0;
}

int32_t CProcess::GetShortStatus(int16_t* status) { return ClearOut(status); }

// Built on the virtual GetShortStatus, so overriding that one changes both. The sign is kept when
// widening: -1 stays -1.
int32_t CProcess::GetLongStatus(int32_t* status) {
    int16_t shortStatus = 0;
    const int32_t result = GetShortStatus(&shortStatus);
    if (status) *status = shortStatus;
    return result;
}

int32_t CProcess::GetParamValue(int16_t, int16_t, int16_t, int16_t* value) { return ClearOut(value); }
int32_t CProcess::GetParamText(int16_t, int16_t, int16_t, int16_t, unsigned char* text) {
    if (text) text[0] = 0;
    return 0;
}
int32_t CProcess::PropagateRegion(int32_t) { return err::kReserved; }
int32_t CProcess::GetInputPosition(int16_t, int32_t, int32_t* position) { return ClearOut(position); }

int32_t CProcess::GetBaseName(char* text) {
    static constexpr char kBaseName[] = "Plug-Ins/Undefined BaseName";
    // The size includes the closing zero, 28 bytes in all; the text is a C string, not one with a
    // length byte.
    if (text) std::memcpy(text, kBaseName, sizeof kBaseName);
    return 0;
}

int32_t CProcess::GetNamedString(int32_t, unsigned char*) { return err::kReserved; }

int32_t CProcess::SetHostValueA(int32_t, int32_t value) {
    fHostValueA = value;
    return 0;
}

int32_t CProcess::SetHostValueB(int32_t value) {
    fHostValueB = value;
    return 0;
}

// A null pointer is an error here, whereas many of the other getters let it pass.
int32_t CProcess::GetPlugInSpec(SFicPlugInSpec* spec) {
    if (spec == nullptr) return err::kNullOut;
    *spec = fPlugInSpec;
    return 0;
}

int32_t CProcess::SetPlugInSpec(const SFicPlugInSpec* spec) {
    if (spec == nullptr) return err::kNullOut;
    fPlugInSpec = *spec;
    return 0;
}

int32_t CProcess::MatchSpecA(SFicPlugInSpec*, int32_t, int32_t* value) { return ClearOut(value); }
int32_t CProcess::MatchSpecB(SFicPlugInSpec*, int32_t, int32_t* value) { return ClearOut(value); }

int32_t CProcess::GetStemInfoCount(int32_t* count) {
    ClearOut(count);
    return err::kReserved;
}
int32_t CProcess::GetStemInfo(int32_t, SFicPlugInStemInfo*) { return err::kReserved; }

int32_t CProcess::GetComponentInterface(IOQMUnknown** unknown) { return ClearOut(unknown); }

int32_t CProcess::OfflineHookB(int32_t, int32_t* value) { return ClearOut(value); }
int32_t CProcess::OfflineHookC(int32_t* value) { return ClearOut(value); }
int32_t CProcess::OfflineHookE(int32_t, int32_t* value) { return ClearOut(value); }

// With `deleteIt` false only the destructor runs and the memory stays with the caller. The
// destructor is virtual, so derived parts are destroyed either way. The object must not be used
// afterwards.
void CProcess::Destroy(bool deleteIt) {
    if (deleteIt)
        delete this;
    else
        this->~CProcess();
}

int32_t CProcess::AddSaturated(int32_t value, int32_t delta) {
    // Added as unsigned because signed overflow is undefined, while unsigned sums wrap.
    const int32_t sum = int32_t(uint32_t(value) + uint32_t(delta));
    // Only operands of the same sign can overflow, and then the sum's sign flips. 2000000000 +
    // 2000000000 wraps to -294967296, so INT32_MAX is returned; two large negative values give
    // INT32_MIN.
    if ((value < 0) == (delta < 0) && (sum < 0) != (value < 0)) return delta < 0 ? INT32_MIN : INT32_MAX;
    return sum;
}
