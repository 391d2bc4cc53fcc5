// Control editors: views that show and change the value of one control view, which holds the
// value (normally a process control view, whose value lives in a process control). Any number of
// editors may show the same control view; an editor finds its control view by its control ID when
// the tree is linked, and creates a process control view at the root when none has that ID.
//
// Described under the keywords "Slider", "Dial", "TextEditor", "TextPopup", "RadioGroup" and
// "ViewPopup" (registered when the module loads). Configuration errors are CORBError: -7400 for
// an element of the wrong kind or an extra element, -7053 for a missing list or element.
#pragma once

#include <cstdint>

#include "framework/views/ControlEditorGeometry.h"
#include "framework/views/ControlView.h"

class CDialogView;
class CStaticTextView;

class CControlEditor : public CCustomView, public CControlEditorLink {
public:
    CControlEditor();
    ~CControlEditor() override;

    // The attached control view's default value; 0 without one.
    virtual int32_t GetControlDefault();                                           // 51
    // Sets the value through the control view, or into the editor's own value without one.
    virtual void SetControlValue(int32_t value);                                   // 52
    // Shows the value again after a change (base: nothing).
    virtual void Refresh();                                                        // 53
    // The value changed while the editor was not drawn (base: nothing).
    virtual void ValueChangedUndrawn();                                            // 54
    // The centre of the frame.
    virtual Point AnchorPoint();                                                   // 55

    // CPlugInView
    int32_t GetControlIndex() override;
    bool IsHighlightedByHost() override;
    void GetHostHighlight(int16_t* colour, int16_t* state, unsigned char* text) override;
    // Finds the control view of the control ID from the parent up to the root, or makes a process
    // control view at the root (unless the ID is "NONE", "NoID" or "NoId", or the root has no
    // children yet), and attaches to it.
    void Link() override;
    void Unlink() override;
    // Touches the control, sets the default with the option key or runs the editor's own tracking,
    // gives idle time while the button stays down, and releases the control.
    void Click(const EventRecord& event) override;

    // CControlEditorLink
    void RefreshFromControl() override { Refresh(); }

    CControlView* ControlView() const { return LinkedControlView(); }
    // Attaches to a control view (null detaches) and refreshes.
    void AttachControlView(CControlView* view);
    // The control view's steps (1 without one), current value (else the editor's own), the step
    // of the current value and the value of a step.
    int32_t StepCount();
    int32_t CurrentValue();
    int32_t CurrentStep();
    int32_t StepValue(int32_t step);

protected:
    // What a click does between the touch and the release, without the option key: the view's
    // own tracking or dragging by default.
    virtual void TrackClick(const EventRecord& event);
    // Gives idle time for one step of a tracking loop: to the control view when there is one.
    void IdleControl();
    // Draws the editor's visible area again from the root, which erases what lies behind it.
    void RedrawFromRoot();

    int32_t fOwnValue = INT32_MIN;
};

// A slider: a knob plate ("Knob") moving along a groove, vertical when the frame is narrower than
// it is tall. Arguments: empty, or "reverse".
class CSliderControlEditor : public CControlEditor {
public:
    CSliderControlEditor();

    // The knob's place for the current value.
    virtual Rect KnobRect();                                                       // 56

    void Configure(views::CArgumentReader& lists) override;
    CPlugInView* Build() override;
    void DrawContent(const Rect* area) override;
    void Refresh() override;

    bool Reversed() const { return fReversed; }
    CCustomView* Knob() const { return fKnob; }
    bool Vertical() const { return fFrame.right - fFrame.left < fFrame.bottom - fFrame.top; }

protected:
    void TrackClick(const EventRecord& event) override;

private:
    CCustomView* fKnob = nullptr;
    bool fReversed = false;
    int16_t fKnobLengthVertical = 0;
    int16_t fKnobLengthHorizontal = 0;
};

// A dial: an oval with a pointer from an inner to an outer point. Arguments: any of "reverse" and
// "cyclical". Dragging follows the mouse's angle about the centre (or, in linear mode, its
// movement).
class CDialControlEditor : public CControlEditor {
public:
    static constexpr int32_t kCoarseMultiplier = 4;
    static constexpr int32_t kFineMultiplier = 1;

    CDialControlEditor();

    // Draws the pointer between the two points (the current port is the view's).
    virtual void DrawPointer(const views::SDialPointer& pointer);                 // 56

    void Configure(views::CArgumentReader& lists) override;
    void DrawContent(const Rect* area) override;
    RGBColor GetForeColour() override;
    void Refresh() override;

    bool Cyclical() const { return fCyclical; }
    bool Reversed() const { return fReversed; }
    bool AngularDrag() const { return fAngular; }
    void SetAngularDrag(bool on) { fAngular = on; }
    views::SDialPointer Pointer() const { return fPointer; }

protected:
    void TrackClick(const EventRecord& event) override;

private:
    bool fCyclical = false;
    bool fReversed = false;
    bool fAngular = true;
    views::SDialPointer fPointer{};
    int32_t fCoarse = kCoarseMultiplier;
    int32_t fFine = kFineMultiplier;
};

// A text field over the control: typed characters pass the control view's filter, the up and down
// arrows step the control. Arguments: any of a four-character code (the control ID) and "reverse"
// (swaps the arrows).
class CTextEditEditor : public CControlEditor {
public:
    static constexpr int16_t kFont = 3;
    static constexpr int16_t kSize = 9;
    // Characters of the edit text that are converted to a value.
    static constexpr int32_t kConvertedLength = 30;
    static constexpr char kUpArrow = 30;
    static constexpr char kDownArrow = 31;

    CTextEditEditor();
    ~CTextEditEditor() override;

    void Configure(views::CArgumentReader& lists) override;
    bool CanTakeFocus() override;
    bool HandleKey(const EventRecord& event) override;
    void BeginEditing() override;
    void EndEditing(bool accept) override;
    void DrawContent(const Rect* area) override;
    void SetPort(GrafPtr port) override;

    bool Editing() const { return fEdit != nullptr; }
    bool Edited() const { return fEdited; }
    bool ReversedArrows() const { return fReversedArrows; }

protected:
    void TrackClick(const EventRecord& event) override;
    // The view that shows the value (highlighted while editing).
    virtual CPlugInView* Display() { return this; }
    // The shown value's text, at most 255 characters.
    void ShownText(char* text);

    TEHandle fEdit = nullptr;
    bool fReversedArrows = false;
    bool fEdited = false;
    bool fJustBegan = false;
};

// "TextEditor": a text editor that shows the value through a static text child "text".
class CTextControlEditor : public CTextEditEditor {
public:
    CTextControlEditor();

    CPlugInView* Build() override;
    void Refresh() override;

    CStaticTextView* TextView() const { return fText; }

protected:
    CPlugInView* Display() override;

private:
    CStaticTextView* fText = nullptr;
};

// A pop-up list of the value texts of all steps. No arguments beyond the control ID.
class CTextPopupControlEditor : public CControlEditor {
public:
    static constexpr int16_t kMenuID = 1000;
    static constexpr int16_t kFont = 3;
    static constexpr int16_t kSize = 9;
    // Menu items are numbered in 16 bits.
    static constexpr int32_t kMaxItems = 32767;

    CTextPopupControlEditor();
    ~CTextPopupControlEditor() override;

    // Draws an item's text in a rectangle of the current port.
    virtual void DrawItem(const char* text, const Rect& box);                     // 56
    // An item's width and height in the pop-up's font.
    virtual Point MeasureItem(const char* text);                                  // 57

    void DrawContent(const Rect* area) override;
    void Refresh() override;

    int32_t ShownStep() const { return fShownStep; }

protected:
    void TrackClick(const EventRecord& event) override;

private:
    MenuHandle fMenu = nullptr;
    int32_t fShownStep = -1;
    int16_t fItemHeight = 0;
    int16_t fItemWidth = 0;
};

// A panel of further editors (a dialog) that pops up at the mouse. Arguments: an integer dialog
// ID, then up to 4 four-character IDs of editors inside the panel.
class CViewPopupControlEditor : public CControlEditor {
public:
    static constexpr int32_t kMaxEditors = 4;

    CViewPopupControlEditor();
    ~CViewPopupControlEditor() override;

    void Configure(views::CArgumentReader& lists) override;
    // Makes and opens the panel and finds its editors, detached from any control.
    CPlugInView* Build() override;
    void Unlink() override;

    int16_t DialogID() const { return fDialogID; }
    int32_t EditorCount() const { return fEditorCount; }
    uint32_t EditorID(int32_t i) const { return fEditorIDs[i]; }
    CControlEditor* Editor(int32_t i) const { return fEditors[i]; }
    CDialogView* Panel() const { return fPanel; }
    // True while the panel is up.
    bool PoppedUp() const { return fWindow != nullptr; }

protected:
    void TrackClick(const EventRecord& event) override;

private:
    void AttachEditors(CControlView* view);

    int16_t fDialogID = 0;
    int32_t fEditorCount = 0;
    uint32_t fEditorIDs[kMaxEditors] = {};
    CControlEditor* fEditors[kMaxEditors] = {};
    CDialogView* fPanel = nullptr;
    GrafPtr fWindow = nullptr;
};

// A group of choices: its children, in order, choose steps 0, 1, 2, ... Arguments: any number of
// strings; "EnableHighlight" outlines the group in the host's highlight colour.
class CRadioGroupControlEditor : public CControlEditor {
public:
    CRadioGroupControlEditor();

    void Configure(views::CArgumentReader& lists) override;
    void DrawContent(const Rect* area) override;
    void Refresh() override;

    // The child of a choice; null past the last.
    CPlugInView* Choice(int32_t index) const;
    int32_t HighlightedChoice() const { return fHighlighted; }
    bool HighlightFrame() const { return fHighlightFrame; }
    bool FrameDrawn() const { return fFrameDrawn; }

    // The colour of a host highlight code (0 to 3; others take 0's).
    static RGBColor HostHighlightColour(int16_t code);

protected:
    void TrackClick(const EventRecord& event) override;

private:
    // The index of the child under the point; -1 for none.
    int32_t ChoiceAt(Point where) const;
    void ChooseAt(Point where);
    void OutlineFrame();

    int32_t fHighlighted = -1;
    bool fHighlightFrame = false;
    bool fFrameDrawn = false;
};
