/*
 * Holds a control's value and tells the linked editors whenever that value or its highlight
 * changes; the editors then read the state back. Editors form a singly linked list threaded
 * through the editors themselves, so linking allocates nothing and each editor belongs to one view
 * at a time. A view bound to a process passes values, steps and texts on to it and falls back on
 * its own fields when unbound or, for values and steps, when a call fails. The scroll view adds a
 * page count worked out from the list it is attached to.
 */
#include "framework/views/ControlView.h"

#include <algorithm>
#include <cstring>

#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "framework/process/Process.h"
#include "framework/views/ControlValue.h"
#include "framework/views/ItemListView.h"

using namespace views;

namespace {

// Copies the length byte and the characters it counts, nothing after them, so the target needs up
// to 256 bytes. A null source gives an empty string; a null target is ignored.
void CopyPString(const unsigned char* from, unsigned char* to) {
    if (to == nullptr) return;
    if (from == nullptr) {
        to[0] = 0;
        return;
    }
    std::memcpy(to, from, size_t(from[0]) + 1);
}

// The lengths are compared first, so the character comparison stays within both strings.
bool SamePString(const unsigned char* a, const unsigned char* b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0; }

}  // namespace

// ---- CControlView -------------------------------------------------------------------------------

CControlView::CControlView() = default;

CControlView::~CControlView() {
    // The editors outlive nothing of this view but their links.
    while (fFirstEditor != nullptr) RemoveEditor(fFirstEditor);
}

int32_t CControlView::GetStepCount() { return fSteps; }
int32_t CControlView::GetDefaultValue() { return fDefault; }
int32_t CControlView::GetValue() { return fValue; }

void CControlView::SetValue(int32_t value) {
    if (fValue == value) return;
    // Stored before the refresh, because the editors read the value back from this view. An equal
    // value returns above without a refresh. The value is not limited or rounded to a step.
    fValue = value;
    RefreshEditors();
}

void CControlView::GetName(unsigned char* name) { CopyPString(fName, name); }

void CControlView::SetName(const unsigned char* name) { CopyPString(name, fName); }

void CControlView::ValueToText(int32_t value, char* text, int32_t maxLength) {
    if (text == nullptr || maxLength < 0) return;
    // The capacity includes the terminating zero. 6553600 is 100 * 65536 and gives "100"; with a
    // maxLength of 2 it is cut to "10".
    BaseValueText(value, text, size_t(maxLength) + 1);
}

bool CControlView::TextToValue(const char*, int32_t* value) {
    if (value) *value = 0;
    return true;
}

bool CControlView::AcceptCharacter(char) { return false; }

void CControlView::SetHighlightedByHost(bool on) {
    if (fHighlightedByHost == on) return;
    fHighlightedByHost = on;
    RefreshEditors();
    // The highlight concerns the view's own look as well as its editors, so it is redrawn too;
    // SetHostHighlight only refreshes the editors.
    RedrawNow(nullptr);
}

void CControlView::SetHostHighlight(int16_t colour, int16_t state, const unsigned char* text) {
    static const unsigned char kEmpty[1] = {0};
    // A null text counts as empty, so passing null twice in a row is no change.
    if (text == nullptr) text = kEmpty;
    if (colour == fHighlightColour && state == fHighlightState && SamePString(text, fHighlightText)) return;
    fHighlightColour = colour;
    fHighlightState = state;
    CopyPString(text, fHighlightText);
    RefreshEditors();
}

bool CControlView::IsHighlightedByHost() { return fHighlightedByHost; }

void CControlView::GetHostHighlight(int16_t* colour, int16_t* state, unsigned char* text) {
    if (colour) *colour = fHighlightColour;
    if (state) *state = fHighlightState;
    CopyPString(fHighlightText, text);
}

void CControlView::Configure(CArgumentReader& lists) {
    CCustomView::Configure(lists);
    CArgumentReader list = lists.TakeList();
    const unsigned char* name = list.TakeString();
    const int32_t steps = list.TakeInteger();
    const int32_t value = list.TakeInteger();
    // The default is optional in the list; without it the present one stays.
    int32_t defaultValue = fDefault;
    if (!list.AtEnd()) defaultValue = list.TakeInteger();
    list.ExpectEnd();
    // Assigned only after the whole list has been read and checked, so a malformed list leaves
    // name, steps, default and value as they were. SetValue comes last, so editors it refreshes
    // already see the new step count.
    SetName(name);
    fSteps = steps;
    fDefault = defaultValue;
    SetValue(value);
}

void CControlView::AddEditor(CControlEditorLink* editor) {
    if (editor == nullptr) return;
    // An editor has one next link, so it must leave its old list before it joins this one. Adding
    // an editor this view already has moves it to the end.
    if (editor->fControlView != nullptr) editor->fControlView->RemoveEditor(editor);
    CControlEditorLink** link = &fFirstEditor;
    while (*link != nullptr) link = &(*link)->fNextEditor;
    *link = editor;
    editor->fNextEditor = nullptr;
    editor->fControlView = this;
}

void CControlView::RemoveEditor(CControlEditorLink* editor) {
    // The back pointer tells whether the editor is in this list; an editor of another view is left
    // alone. Both links end up null, so it can be added again.
    if (editor == nullptr || editor->fControlView != this) return;
    CControlEditorLink** link = &fFirstEditor;
    while (*link != nullptr && *link != editor) link = &(*link)->fNextEditor;
    if (*link == editor) *link = editor->fNextEditor;
    editor->fNextEditor = nullptr;
    editor->fControlView = nullptr;
}

void CControlView::RefreshEditors() {
    for (CControlEditorLink* editor = fFirstEditor; editor != nullptr;) {
        // Read before the call, because an editor that unlinks itself while refreshing loses its
        // next link.
        CControlEditorLink* next = editor->fNextEditor;
        editor->RefreshFromControl();
        editor = next;
    }
}

int32_t CControlView::EditorCount() const {
    int32_t count = 0;
    for (const CControlEditorLink* e = fFirstEditor; e != nullptr; e = e->fNextEditor) ++count;
    return count;
}

// ---- CProcessControlView ------------------------------------------------------------------------

CProcessControlView::CProcessControlView() = default;
CProcessControlView::~CProcessControlView() = default;

// The process is only pointed to, not owned. Binding leaves the step count and name fields alone.
void CProcessControlView::Bind(CProcess* process, int32_t index) {
    fProcess = process;
    fIndex = process != nullptr ? index : 0;
    if (process != nullptr) {
        int32_t value = 0;
        // Written straight to fValue: SetValue would send the value back to the process. If the
        // process reports an error, the value held before stays.
        if (process->GetControlValue(index, &value) == 0) fValue = value;
    }
    RefreshEditors();
}

int32_t CProcessControlView::GetStepCount() {
    if (fProcess == nullptr) return CControlView::GetStepCount();
    int32_t steps = 0;
    // Zero from the process means success; any other result falls back on the view's own count.
    return fProcess->GetControlStepCount(fIndex, &steps) == 0 ? steps : CControlView::GetStepCount();
}

// The process has no operation for a control's default: the view's own is answered.
int32_t CProcessControlView::GetDefaultValue() { return CControlView::GetDefaultValue(); }

int32_t CProcessControlView::GetValue() {
    if (fProcess == nullptr) return CControlView::GetValue();
    int32_t value = 0;
    if (fProcess->GetControlValue(fIndex, &value) != 0) return CControlView::GetValue();
    // Kept as a copy, so the last value read is answered if the process later fails or is unbound.
    fValue = value;
    return value;
}

void CProcessControlView::SetValue(int32_t value) {
    if (fProcess == nullptr) {
        CControlView::SetValue(value);
        return;
    }
    // The process refreshes the bound view once the value has changed.
    fProcess->SetControlValue(fIndex, value);
}

void CProcessControlView::ValueToText(int32_t value, char* text, int32_t maxLength) {
    if (fProcess == nullptr) {
        CControlView::ValueToText(value, text, maxLength);
        return;
    }
    if (text == nullptr || maxLength < 0) return;
    const int32_t length = std::min<int32_t>(maxLength, 255);
    // Zeroed, so the text is empty if the process writes nothing.
    unsigned char pascal[256] = {};
    fProcess->GetControlValueText(fIndex, value, pascal, length);
    // The length byte comes from the process, so it is limited to what was asked for: a prefix of
    // 40 with a length of 10 copies 10 characters. The caller's buffer needs maxLength + 1 bytes.
    const size_t n = std::min<size_t>(pascal[0], size_t(length));
    std::memcpy(text, pascal + 1, n);
    text[n] = '\0';
}

bool CProcessControlView::TextToValue(const char* text, int32_t* value) {
    if (fProcess == nullptr) return CControlView::TextToValue(text, value);
    int32_t converted = 0;
    // On failure the caller's value is left untouched, and EndEditing in the text editor then
    // keeps the control's old value.
    if (text == nullptr || fProcess->ControlTextToValue(fIndex, &converted, text) != 0) return false;
    if (value) *value = converted;
    return true;
}

bool CProcessControlView::AcceptCharacter(char character) {
    if (fProcess == nullptr) return CControlView::AcceptCharacter(character);
    uint8_t valid = 0;
    // The character must be reported valid by a call that itself succeeded; an error refuses it.
    return fProcess->IsControlCharValid(fIndex, character, &valid) == 0 && valid != 0;
}

int32_t CProcessControlView::GetControlIndex() { return fIndex; }
bool CProcessControlView::IsProcessControlView() { return true; }

void CProcessControlView::Idle() {
    CControlView::Idle();
    if (fProcess != nullptr) fProcess->Idle();
    if (gHostCallback != nullptr) {
        // The host gets a zeroed 4-byte block by the address of its handle. The callback can
        // change that handle, so it is tested again before it is disposed.
        Handle block = CorvNewHandle(4);
        if (block != nullptr) {
            if (*block != nullptr) std::memset(*block, 0, 4);
            gHostCallback(16, nullptr, &block);
            if (block != nullptr) CorvDisposeHandle(block);
        }
    }
}

// ---- CScrollControlView -------------------------------------------------------------------------

CScrollControlView::CScrollControlView() = default;

CScrollControlView::~CScrollControlView() {
    // The list is told to forget this view, so it keeps no pointer to a destroyed one.
    if (fList != nullptr) fList->DetachScroll(this);
}

void CScrollControlView::AttachList(CItemListView* list, int16_t direction) {
    if (list == nullptr) {
        if (fList != nullptr) fList->DetachScroll(this);
        fList = nullptr;
        fDirection = 0;
        fPages = 0;
        return;
    }
    const Rect visible = list->GetFrame();
    Rect content{0, 0, 0, 0};
    for (CPlugInView* child = list->FirstChild(); child != nullptr; child = child->NextSibling())
        content = UnionRect(content, child->GetFrame());
    // Any direction other than kHorizontal is measured vertically.
    const bool horizontal = direction == kHorizontal;
    const int32_t start = horizontal ? visible.left : visible.top;
    const int32_t extent = horizontal ? visible.right - visible.left : visible.bottom - visible.top;
    int32_t pages = 1;
    if (!RectEmpty(content)) {
        const int32_t contentStart = horizontal ? content.left : content.top;
        const int32_t contentEnd = horizontal ? content.right : content.bottom;
        // Thrown before any field is changed, so the earlier list, direction and page count
        // remain.
        if (contentStart < start) throw CORBError(kMalformed);
        // Rounds up, measuring from the start of the visible area: content ending at 250 with a
        // start of 0 and an extent of 100 gives (250 + 99) / 100 = 3 pages. An empty visible
        // extent skips the division and leaves one page.
        if (extent > 0) pages = std::max<int32_t>(1, (contentEnd - start + extent - 1) / extent);
    }
    // One list at a time: the list served before forgets this view, so that neither it nor this
    // view keeps a pointer to the other once one of them goes.
    if (fList != nullptr && fList != list) fList->DetachScroll(this);
    fList = list;
    fDirection = direction;
    fPages = pages;
}
