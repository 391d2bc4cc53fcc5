// The process base: one live instance of a process type. It holds the instance's identity, the
// host-wide values its type passes on, its controls, its root view and the page-table queries,
// and a default for every per-process host operation.
//
// Operations answer a 32-bit error code (0 = success) unless a result is named. A control index
// is 1-based; a control counts as missing when HasControl is false.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/Engine.h"
#include "host/HostTypes.h"
#include "framework/process/ViewHooks.h"

// Only pointers to these two classes appear below, so their headers are not needed here.
class CProcessType;
class CPluginControl;

// Expected life: construct, set the type, Initialize, host operations, Teardown, then Destroy. A
// derived class must supply the two channel counts and overrides what it supports; the remaining
// defaults mostly report success without acting. The numbers beside the virtuals are their places
// in the table, so inserting, removing or reordering one shifts those after it.
class CProcess {
public:
    CProcess();
    // Not copyable: a copy would hold the same raw control pointers, and both objects would delete
    // them. Listener records also point back at one particular process.
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    // Declaration order follows the process operation table.
    virtual int32_t Initialize();                                                         // 0
    // The object stays usable for its stored values afterwards; type, controls and settings are
    // kept.
    virtual void Teardown();                                                              // 1
    // The type is borrowed, not owned: the destructor does not delete it. Until it is set,
    // page-table queries behave as if there were no table.
    virtual void SetProcessType(CProcessType* type) { fType = type; }                     // 2
    // The event is ignored, so a class that overrides Idle covers both entries.
    virtual int32_t IdleEvent(EventRecord* event) { return Idle(); }                      // 3
    virtual int32_t Idle();                                                               // 4
    virtual int32_t DrawView(Rect* area);                                                 // 5
    virtual int32_t MouseDown(EventRecord* event);                                        // 6
    // `handled` may be null; the key is still offered to the view.
    virtual int32_t KeyDown(EventRecord* event, uint8_t* handled);                        // 7
    virtual int32_t GetViewRect(Rect* frame);                                             // 8
    virtual int32_t SetViewPort(GrafPtr port);                                            // 9
    // The point is the new top left corner in the coordinates of the view's frame, not a distance.
    // Answers 1 with views off.
    virtual int32_t MoveViewTo(const Point* where);                                       // 10
    // Only stores the rate. A class that computes something from it, such as coefficients, must
    // override this and should still call the base so that SampleRate stays right.
    virtual int32_t SetSampleRate(int32_t rate);                                          // 11
    // Accepted and dropped, as is the bypass state below. A class that needs either value has to
    // keep it itself.
    virtual int32_t SetSharedValue(int32_t value) { return 0; }                           // 12
    virtual int32_t SetBypassState(int32_t value, uint8_t on) { return 0; }               // 13
    virtual int32_t SetTimeCodeInfo(int32_t format, int32_t offset);                      // 14
    // The return value is the format itself, not an error code; the same holds for the offset
    // below.
    virtual int32_t GetTimeCodeFormat() { return fTimeCodeFormat; }                       // 15
    virtual int32_t GetTimeCodeOffset() { return fTimeCodeOffset; }                       // 16
    // This index and the reference below are labels given from outside. Both read -1 until they
    // are set.
    virtual void SetTypeIndex(int16_t index) { fTypeIndex = index; }                      // 17
    virtual int16_t GetTypeIndex() { return fTypeIndex; }                                 // 18
    virtual void SetProcessReference(int16_t reference) { fReference = reference; }       // 19
    virtual int16_t GetProcessReference() { return fReference; }                          // 20
    // The base stores and returns the two spare values without acting on them.
    virtual void SetSpareA(int32_t value) { fSpareA = value; }                            // 21
    virtual int32_t GetSpareA() { return fSpareA; }                                       // 22
    virtual void SetSpareB(int32_t value) { fSpareB = value; }                            // 23
    virtual int32_t GetSpareB() { return fSpareB; }                                       // 24
    // Pure, like the output count: the base has no channel layout to answer from.
    virtual int32_t GetInputChannelCount(int16_t* count) = 0;                             // 25
    virtual int32_t GetOutputChannelCount(int16_t* count) = 0;                            // 26
    // To accept the option, override SupportsOptionA instead of this; the check and the storing
    // then work as they are.
    virtual int32_t SetOptionA(int16_t value);                                            // 27: -7152 unless supported
    virtual int32_t SetOptionB(int16_t value);                                            // 28: -7153 unless supported
    virtual int32_t IsInputConnected(int32_t port, uint8_t* connected);                   // 29: 1
    virtual int32_t IsOutputAvailable(int32_t port, uint8_t* available);                  // 30: 0
    virtual int32_t IsOutputConnected(int32_t port, uint8_t* connected);                  // 31: 0
    // The default keeps nothing of the record and changes no answer: IsInputConnected still says 1
    // and IsOutputConnected 0. A class that processes audio through these records overrides
    // connecting and disconnecting together.
    virtual int32_t ConnectInput(int32_t port, void* record) { return 0; }                // 32
    virtual int32_t ConnectOutput(int32_t port, void* record) { return 0; }               // 33
    virtual int32_t DisconnectInput(int32_t port) { return 0; }                           // 34
    virtual int32_t DisconnectOutput(int32_t port) { return 0; }                          // 35
    // The count is 16 bits wide although the indices elsewhere are 32, so loops over it should use
    // the wider type.
    virtual int32_t GetControlCount(int16_t* count);                                      // 36
    virtual int32_t GetMasterBypassControl(int32_t* index);                               // 37: 0
    virtual int32_t GetControlFlag(int32_t index, int16_t* flag);                         // 38
    virtual int32_t GetControlStepCount(int32_t index, int32_t* steps);                   // 39
    // The text is a plain `char` string here, while names and value texts elsewhere use `unsigned
    // char` buffers.
    virtual int32_t ControlTextToValue(int32_t index, int32_t* value, const char* text);  // 40
    virtual int32_t IsControlCharValid(int32_t index, char character, uint8_t* valid);    // 41
    virtual int32_t GetControlValueText(int32_t index, int32_t value, unsigned char* text,
                                        int32_t maxLength);              // 42
    virtual int32_t GetControlName(int32_t index, unsigned char* name);  // 43
    virtual int32_t GetControlNameSized(int32_t index, unsigned char* name, int32_t maxLength, uint32_t surface,
                                        int16_t* result);                                           // 44
    virtual int32_t GetControlNameForMessaging(int32_t index, unsigned char* name);                 // 45
    virtual int32_t GetControlValue(int32_t index, int32_t* value);                                 // 46
    virtual int32_t SetControlValue(int32_t index, int32_t value);                                  // 47
    virtual int32_t AddControlDelta(int32_t index, int32_t delta);                                  // 48
    virtual int32_t GetControlValueLive(int32_t index, int32_t* value);                             // 49
    virtual int32_t SetControlStoredValue(int32_t index, int32_t value);                            // 50
    virtual int32_t ControlExtensionQuery(int32_t a, int32_t b, int32_t c, int32_t* value);         // 51: -7304
    // Reports success without applying the ramp, so the control does not follow automation ramps
    // unless a class overrides this.
    virtual int32_t SetAutomationRamp(int32_t index, SFicAutoTimeRampData* ramp) { return 0; }      // 52
    virtual int32_t GetBusAutomationElements(int32_t index, SFicQDLAutoElem** elements);            // 53
    virtual int32_t GetBusAutomationData(int32_t index, SFicQDLAutoElem** data);                    // 54
    // The result is a number of pages or -1, not an error code. `slots` is what the surface shows
    // at once; -1 selects the first entry of the table.
    virtual int32_t GetPageCount(uint32_t surface, int16_t slots);                                  // 55
    // The result is a control index, 0 for an empty slot or -1 when no entry suits the surface.
    virtual int32_t GetPageControl(uint32_t surface, int16_t slots, int16_t page, int16_t slot);    // 56
    // Answers 1 or 0. The key is an entry width and must match exactly; -1 accepts a table with
    // any contents.
    virtual int32_t HasPageTable(uint32_t surface, int16_t key);                                    // 57
    virtual int32_t GetBypassState(int32_t value, uint8_t* on);                                     // 58
    // The flag is not kept by the default.
    virtual int32_t SetControlHostFlag(int32_t index, uint8_t flag) { return 0; }                   // 59
    virtual int32_t GetControlHostFlag(int32_t index, uint8_t* flag);                               // 60
    // The mask is tested against a capability of the type; on a match the index is that of the
    // master bypass control. Without a type the answer is 0.
    virtual int32_t GetSpecialControl(uint32_t mask, uint32_t* index);                              // 61
    virtual int32_t GetMeterCount(int32_t* count);                                                  // 62
    // Leaves the array untouched, which fits a meter count of 0. A class with meters must replace
    // this along with GetMeterCount, or its callers read values nobody wrote.
    virtual int32_t GetMeterValues(int32_t count, int32_t* values) { return 0; }                    // 63
    virtual int32_t GetMeterName(int32_t meter, unsigned char* name);                               // 64
    virtual int32_t GetMeterOrientation(int32_t meter, EMeterOrientation* orientation);             // 65
    virtual int32_t GetMeterCountOfType(EMeterType type, int32_t* count);                           // 66
    virtual int32_t GetMeterOfType(EMeterType type, int32_t occurrence, int32_t* meter);            // 67
    virtual int32_t HasClipped(uint8_t* clipped);                                                   // 68
    // Does nothing because HasClipped answers 0 by default; a class that reports clipping needs
    // both.
    virtual int32_t ClearClip() { return 0; }                                                       // 69
    // The reserved entries keep their places in the table even though they do nothing. Removing
    // one would renumber the operations behind it.
    virtual int32_t ReservedA(int32_t, int32_t) { return 0; }                                       // 70
    virtual int32_t ReservedB(int32_t, int32_t, uint8_t) { return 0; }                              // 71
    virtual int32_t ReservedC(uint8_t* value);                                                      // 72
    virtual int32_t ReservedD(int32_t, void*, uint8_t* value);                                      // 73
    virtual int32_t ReservedE() { return 0; }                                                       // 74
    virtual int32_t ReservedF(int32_t, int32_t) { return 0; }                                       // 75
    virtual int32_t GetChunkCount(int32_t* count);                                                  // 76
    virtual int32_t GetChunkID(int32_t index, uint32_t* chunkID);                                   // 77
    virtual int32_t GetChunkName(uint32_t chunkID, unsigned char* name);                            // 78
    virtual int32_t GetChunkSize(uint32_t chunkID, int32_t* size);                                  // 79
    // The default fails without touching the record, so the caller must look at the result before
    // using it.
    virtual int32_t GetChunk(uint32_t chunkID, SFicPlugInChunk* chunk);                             // 80
    virtual int32_t SetChunk(uint32_t chunkID, SFicPlugInChunk* chunk);                             // 81
    virtual int32_t CompareChunk(SFicPlugInChunk* chunk, uint8_t* equal);                           // 82
    // Reports fChangeCount unless it is negative. A class that keeps count of its changes can
    // update the field and leave this as it is.
    virtual int32_t GetChangeCount(int32_t* count);                                                 // 83
    // The text is not copied, nor is the pointer below kept. An override that needs the text later
    // must make its own copy.
    virtual int32_t TakeHostText(const char* text) { return 0; }                                    // 84
    virtual int32_t TakeHostPointer(void* pointer) { return 0; }                                    // 85
    virtual int32_t SetTypeFlagA(uint8_t flag) { return 0; }                                        // 86
    virtual int32_t SetProcessFlag(int32_t index, uint8_t flag) { return 0; }                       // 87
    virtual int32_t SetTypeFlagB(uint8_t flag) { return 0; }                                        // 88
    // The place to report a status: the 32-bit form below calls this one and widens its answer.
    virtual int32_t GetShortStatus(int16_t* status);                                                // 89
    virtual int32_t GetLongStatus(int32_t* status);                                                 // 90
    virtual int32_t Activate();                                                                     // 91
    virtual int32_t Deactivate();                                                                   // 92
    // Answers 0 but writes nothing to the format, so callers must fill it with something sensible
    // beforehand. CheckFormat likewise accepts any format without looking.
    virtual int32_t GetDefaultFormat(int16_t a, int16_t b, SFicAudioFormat* format) { return 0; }   // 93
    virtual int32_t CheckFormat(int16_t a, int16_t b, SFicAudioFormat* format) { return 0; }        // 94
    virtual int32_t GetParamValue(int16_t a, int16_t b, int16_t c, int16_t* value);                 // 95
    virtual int32_t GetParamText(int16_t a, int16_t b, int16_t c, int16_t d, unsigned char* text);  // 96
    virtual int32_t PropagateRegion(int32_t value);                                                 // 97: -7000
    virtual int32_t OfflineStepB(int32_t, int32_t) { return 0; }                                    // 98
    virtual int32_t GetInputPosition(int16_t input, int32_t outputPosition, int32_t* position);     // 99
    // Neither of the two render entries writes the count or marks a render by default. A caller
    // has to preset the count, and an override has to set it.
    virtual int32_t RenderAltAndCount(int32_t* count) { return 0; }                                 // 100
    virtual int32_t RenderAndCount(int32_t* count) { return 0; }                                    // 101
    virtual int32_t ReserveInstanceName(int32_t parent);                                            // 102
    virtual int32_t ReserveControlNames();                                                          // 103
    virtual int32_t CreateControlListeners();                                                       // 104
    virtual int32_t FreeInstanceName();                                                             // 105
    virtual int32_t FreeControlNames();                                                             // 106
    virtual int32_t DeleteControlListeners();                                                       // 107
    virtual int32_t SetControlHighlight(int32_t index, int16_t on, int16_t colour, int32_t state,
                                        const unsigned char* text);         // 108
    virtual int32_t RefreshControlView(int32_t index);                      // 109
    virtual int32_t SetControlValueInternal(int32_t index, int32_t value);  // 110
    // An empty hook, so an override has no base work to call.
    virtual void ControlValueChanged(int32_t index) {}                      // 111
    virtual int32_t AddControlDeltaInternal(int32_t index, int32_t delta);  // 112
    virtual int32_t GetControlAttributeA(int32_t index, int32_t* value);    // 113
    virtual int32_t GetControlAttributeB(int32_t index, int32_t* value);    // 114
    virtual int32_t GetControlAttributeC(int32_t index, int32_t* value);    // 115
    virtual int32_t GetInstanceNameID(int32_t* id);                         // 116
    virtual int32_t GetControlNameID(int32_t index, int32_t* id);           // 117
    virtual int32_t GetControlValueTextSized(int32_t index, int32_t value, unsigned char* text,
                                             int32_t maxLength);                           // 118
    virtual int32_t GetControlHighlight(int32_t index, int16_t* on, int16_t* colour);      // 119
    virtual int32_t SetControlHighlightColour(int32_t index, int16_t on, int16_t colour);  // 120
    virtual int32_t TouchControl(int32_t index);                                           // 121
    virtual int32_t ReleaseControl(int32_t index);                                         // 122
    virtual int32_t GetControlAtPoint(Point* where, int32_t* index);                       // 123
    // The 256 bytes are the room the caller provides. An override must fit its text and the
    // closing zero into them.
    virtual int32_t GetBaseName(char* text);                                               // 124: 256 bytes
    virtual int32_t GetNamedString(int32_t id, unsigned char* text);                       // 125: -7000
    // Only the second argument is stored; HostValueA reads it back.
    virtual int32_t SetHostValueA(int32_t ignored, int32_t value);                         // 126
    virtual int32_t GetControlID(int32_t index, uint32_t* code);                           // 127
    virtual int32_t SetHostValueB(int32_t value);                                          // 128
    // Answers 0 without looking at the token.
    virtual int32_t HandleMessage(void* token) { return 0; }                               // 129
    // Copies the whole record out; a null pointer is refused. Before the first SetPlugInSpec the
    // copy is all zeros.
    virtual int32_t GetPlugInSpec(SFicPlugInSpec* spec);                                   // 130
    virtual int32_t SetPlugInSpec(const SFicPlugInSpec* spec);                             // 131
    virtual int32_t MatchSpecA(SFicPlugInSpec* spec, int32_t x, int32_t* value);           // 132
    virtual int32_t MatchSpecB(SFicPlugInSpec* spec, int32_t x, int32_t* value);           // 133
    virtual int32_t ReservedG(int32_t, uint8_t) { return 0; }                              // 134
    virtual int32_t GetStemInfoCount(int32_t* count);                                      // 135: -7000
    virtual int32_t GetStemInfo(int32_t index, SFicPlugInStemInfo* info);                  // 136: -7000
    // Answers null with a success code, so the caller must test the pointer and not just the
    // result.
    virtual int32_t GetComponentInterface(IOQMUnknown** unknown);                          // 137
    // The offline entries succeed without doing any work, and those with a value clear it. A class
    // with offline processing replaces the ones it needs.
    virtual int32_t OfflineHookA(int32_t, int32_t) { return 0; }                           // 138
    virtual int32_t OfflineHookB(int32_t, int32_t* value);                                 // 139
    virtual int32_t OfflineHookC(int32_t* value);                                          // 140
    virtual int32_t OfflineHookD(int32_t, int32_t) { return 0; }                           // 141
    virtual int32_t OfflineHookE(int32_t, int32_t* value);                                 // 142
    virtual int32_t OfflineHookF(int32_t, uint8_t) { return 0; }                           // 143
    virtual int32_t OfflineHookG(void*) { return 0; }                                      // 144
    // Both file-list forms report success although no file is read or written. They do not call
    // each other, so a class that supports lists has to override both.
    virtual int32_t ProcessFileList(SFileList*, SFileList*) { return 0; }                  // 145
    virtual int32_t ProcessFileListEx(SFileList*, SFileList*, uint8_t) { return 0; }       // 146
    virtual int32_t OfflineHookH() { return 0; }                                           // 147
    virtual int32_t GetProcessStatus() { return 0; }                                       // 148
    virtual void SetHostFlag(uint8_t flag) { fHostFlag = flag; }                           // 149
    // Pass false only for an object whose memory is managed elsewhere; true needs one made with
    // `new`.
    virtual void Destroy(bool deleteIt);                                                   // 150
    // Called from Initialize while views are on. An override returns a new, unopened view made for
    // the installed hooks, since Initialize opens it and destroys it through them; null makes
    // Initialize throw.
    virtual CPlugInView* CreateRootView();                                                 // 151
    // Asked at each SetOptionA, so an override may change its answer, but a value stored earlier
    // remains.
    virtual bool SupportsOptionA() { return false; }                                       // 152
    virtual bool SupportsOptionB() { return false; }                                       // 153
    // The owning type's cached page table for a surface code (null without a type or table);
    // `size` receives its length in bytes when given.
    virtual const char* GetPageTable(uint32_t surface, int32_t* size);  // 154
    // Virtual, so Destroy reaches the derived destructors. It stands after the numbered entries
    // and so does not disturb their places.
    virtual ~CProcess();

    // Control registration. The process owns its controls.
    void AddControl(CPluginControl* control);         // null throws CORBError -7053
    // Throws instead of returning null, so code that can meet a missing control should ask
    // HasControl first. The pointer remains the process's property.
    CPluginControl* GetControl(int32_t index) const;  // outside 1 ... count throws CORBError -7300
    bool HasControl(int32_t index) const;

    // Null until SetProcessType has been called; the caller does not own it.
    CProcessType* GetProcessType() const { return fType; }
    // The root view of the editor (null with views off, before Initialize and after Teardown).
    CPlugInView* RootView() const { return fRootView.get(); }
    // The render flag: set after every render on the audio thread, read and cleared elsewhere.
    void MarkRendered() { fRendered.store(1, std::memory_order_relaxed); }
    // Reading and clearing are one atomic step. With a separate load and store, a render marked
    // between them would be lost. Several renders since the last call collapse into a single 1.
    // Relaxed order is enough for the flag alone; it does not make other data written by the audio
    // thread visible.
    uint8_t TakeRendered() { return fRendered.exchange(0, std::memory_order_relaxed); }
    // This and the following accessors read stored values directly, without a virtual call. They
    // are not atomic, unlike the render flag.
    int32_t SampleRate() const { return fSampleRate; }
    int32_t HostValueA() const { return fHostValueA; }
    int32_t HostValueB() const { return fHostValueB; }
    uint8_t HostFlag() const { return fHostFlag; }
    // Stays 0 until a SetOptionA has been accepted.
    int16_t OptionA() const { return fOptionA; }
    int16_t OptionB() const { return fOptionB; }

    // Saturating 32-bit addition of a delta to a control value.
    static int32_t AddSaturated(int32_t value, int32_t delta);

    // Control names are chosen for this many characters and this page-table surface code.
    static constexpr int32_t kControlNameLength = 31;
    // FourCC packs the four characters into one 32-bit code, the same form GetPageTable takes for
    // a surface.
    static constexpr uint32_t kControlNameSurface = FourCC("SfG7");

    // The record each listener hands back with its tokens.
    struct SListenerTask {
        // Points back at the owner. The records are held in that process's fListenerTasks, so they
        // cannot outlive it.
        CProcess* process;
        // Tells tokens of one process apart; HandleToken takes an index of the same kind.
        int32_t index;
    };

protected:
    // The root view while views are on; null otherwise.
    CPlugInView* ActiveRootView() const;
    // The control view of the tree bound to the control's ID, or null.
    CControlView* BoundControlView(int32_t index);
    // The hooks that made the root view (only while there is one).
    const CViewHooks& Views() const;

    // Deletes the controls (destructor).
    void DeleteControls();
    // Changes with every change of the control list (and whenever ControlsChanged is called), so
    // that what is derived from the controls can tell that it is stale.
    uint32_t ControlsVersion() const { return fControlsVersion; }
    // The counter may wrap, so compare a remembered version for equality, not for larger or
    // smaller.
    void ControlsChanged() { ++fControlsVersion; }

    // Messaging. On while the group keeps its engine object; the set-up and teardown run inside
    // Initialize and Teardown.
    bool MessagingOn() const;
    // Called by Initialize after the root view is open and undone by TearDownMessaging, the first
    // step of Teardown.
    void SetUpMessaging();
    void TearDownMessaging();
    // Sends a token to a name; answers the engine's result.
    int32_t SendToken(int32_t destination, uint32_t type, uint32_t subtype, const void* payload, int16_t payloadLength);
    // A value report or value request to the control's name.
    int32_t SendControlValue(int32_t index, uint32_t type, int32_t value);
    // Handles one token fetched by the pump.
    void HandleToken(const SFicSDSToken& token, int32_t index);

    // Borrowed; the destructor leaves it alone.
    CProcessType* fType = nullptr;
    // -1 marks a process that has not been given its index yet, since 0 could be a real one.
    int16_t fTypeIndex = -1;
    int16_t fReference = -1;
    int32_t fSpareA = 0;
    int32_t fSpareB = 0;
    // The deleter stored with the pointer holds the hooks that made the view, so the view is both
    // used and destroyed through the same set.
    std::unique_ptr<CPlugInView, SRootViewDelete> fRootView;
    int16_t fOptionA = 0;
    int16_t fOptionB = 0;
    // Has no initial value here because the constructor takes it from the group or falls back to
    // 44100. The two time code fields are filled the same way.
    int32_t fSampleRate;
    int32_t fHostValueA = 0;
    // Starts at 0; a negative value makes GetChangeCount leave the caller's variable alone.
    int32_t fChangeCount = 0;
    uint8_t fHostFlag = 0;
    int32_t fTimeCodeFormat;
    int32_t fTimeCodeOffset;
    // Starts at 1, so the first TakeRendered reports a render even if none has happened yet.
    // Atomic because the audio thread sets it while another reads it.
    std::atomic<uint8_t> fRendered{1};
    int32_t fHostValueB = 0;
    // The braces zero the record, so it can be read before the host has set it.
    SFicPlugInSpec fPlugInSpec{};
    // Owning raw pointers: DeleteControls frees them, and nothing else may. Code that changes the
    // list must also raise fControlsVersion.
    std::vector<CPluginControl*> fControls;
    // Remember this value with anything computed from the controls and recompute when it differs.
    uint32_t fControlsVersion = 0;

    // Messaging state: present between the set-up and the teardown. The per-control arrays have
    // one entry per index 0 ... control count + 2.
    bool fMessaging = false;
    int32_t fInstanceNameID = 0;
    int32_t fRootNameID = 0;
    // With 4 controls this array has 7 entries, 0 to 6. Control indices can be used directly
    // because entry 0 is present.
    std::vector<int32_t> fControlNameIDs;
    std::vector<FicHandle> fValueListeners;
    std::vector<FicHandle> fQueryListeners;
    std::vector<FicHandle> fHighlightListeners;
    std::vector<int32_t> fTouchCounts;
    // Growing this vector may move its records, and a listener holding the address of one would
    // then point at freed memory. Its size must stay fixed while listeners exist.
    std::vector<SListenerTask> fListenerTasks;
};
