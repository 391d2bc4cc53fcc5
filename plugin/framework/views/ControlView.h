// Control views: a view that holds a control value (steps, value, default, name) and the list of
// control editors that show it; the process control view, whose value lives in a process
// control; and the scroll control view, which scrolls an item-list view.
#pragma once

#include <cstdint>

#include "framework/views/CustomView.h"

class CControlView;
class CItemListView;
class CProcess;

// What a control view keeps of each of its editors: the link to the next editor of the same
// control view and the control view itself. An editor class derives from this beside its view
// base (the view slots stay as they are) and refreshes itself when told.
class CControlEditorLink {
public:
    // The control's value, steps or highlight changed: show it again.
    virtual void RefreshFromControl() = 0;

    CControlView* LinkedControlView() const { return fControlView; }
    CControlEditorLink* NextEditor() const { return fNextEditor; }

protected:
    CControlEditorLink() = default;
    ~CControlEditorLink() = default;

private:
    friend class CControlView;
    CControlView* fControlView = nullptr;
    CControlEditorLink* fNextEditor = nullptr;
};

class CControlView : public CCustomView {
public:
    CControlView();
    ~CControlView() override;

    virtual int32_t GetStepCount();                                                 // 51
    virtual int32_t GetDefaultValue();                                              // 52
    virtual int32_t GetValue();                                                     // 53
    virtual void SetValue(int32_t value);                                           // 54
    // Length-prefixed, 256 bytes.
    virtual void GetName(unsigned char* name);                                      // 55
    // The value's text, zero-terminated, at most maxLength characters.
    virtual void ValueToText(int32_t value, char* text, int32_t maxLength);         // 56
    // True when the text gave a value (the base takes every text as 0).
    virtual bool TextToValue(const char* text, int32_t* value);                     // 57
    // True when the typed character may be inserted (the base accepts none).
    virtual bool AcceptCharacter(char character);                                   // 58
    virtual void SetHighlightedByHost(bool on);                                     // 59
    // The host's highlight colour code, state and text (length-prefixed); refreshes the editors
    // when any of the three changes.
    virtual void SetHostHighlight(int16_t colour, int16_t state, const unsigned char* text);  // 60

    // CCustomView: the name, steps, initial value and optional default.
    void Configure(views::CArgumentReader& lists) override;
    // CPlugInView
    bool IsHighlightedByHost() override;
    void GetHostHighlight(int16_t* colour, int16_t* state, unsigned char* text) override;

    // The editors, in the order they were added.
    void AddEditor(CControlEditorLink* editor);
    void RemoveEditor(CControlEditorLink* editor);
    void RefreshEditors();
    CControlEditorLink* FirstEditor() const { return fFirstEditor; }
    int32_t EditorCount() const;

    void SetStepCount(int32_t steps) { fSteps = steps; }
    void SetDefaultValue(int32_t value) { fDefault = value; }
    // Up to 255 characters.
    void SetName(const unsigned char* name);

protected:
    CControlEditorLink* fFirstEditor = nullptr;
    int32_t fSteps = 1;
    int32_t fValue = INT32_MIN;
    int32_t fDefault = 0;
    bool fHighlightedByHost = false;
    int16_t fHighlightColour = 0;
    int16_t fHighlightState = 0;
    unsigned char fHighlightText[256] = {};
    unsigned char fName[256] = {};
};

// A control view bound to a control of a process: its steps, values and texts are the control's.
class CProcessControlView : public CControlView {
public:
    CProcessControlView();
    ~CProcessControlView() override;

    // Binds to (process, index) and takes the control's current value; a null process unbinds.
    void Bind(CProcess* process, int32_t index);
    CProcess* BoundProcess() const { return fProcess; }

    int32_t GetStepCount() override;
    int32_t GetDefaultValue() override;
    int32_t GetValue() override;
    void SetValue(int32_t value) override;
    void ValueToText(int32_t value, char* text, int32_t maxLength) override;
    bool TextToValue(const char* text, int32_t* value) override;
    bool AcceptCharacter(char character) override;
    int32_t GetControlIndex() override;
    bool IsProcessControlView() override;
    void Idle() override;

private:
    CProcess* fProcess = nullptr;
    int32_t fIndex = 0;
};

// A control view whose value scrolls an item-list view, horizontally (1) or vertically (2).
class CScrollControlView : public CControlView {
public:
    static constexpr int16_t kHorizontal = 1;
    static constexpr int16_t kVertical = 2;

    CScrollControlView();
    ~CScrollControlView() override;

    // Attaches to the list it scrolls (null detaches) and counts its pages: the extent of the
    // list's children over the list's visible extent, rounded up. Content that starts before the
    // visible area throws -7400 and leaves the attachment as it was. The view serves one list at
    // a time: attaching it to another list, or detaching it, makes the list it served forget it.
    void AttachList(CItemListView* list, int16_t direction);
    CItemListView* ScrolledList() const { return fList; }
    int16_t Direction() const { return fDirection; }
    int32_t PageCount() const { return fPages; }

private:
    CItemListView* fList = nullptr;
    int16_t fDirection = 0;
    int32_t fPages = 0;
};
