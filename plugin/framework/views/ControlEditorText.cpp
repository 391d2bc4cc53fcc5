// The text editors and the text pop-up.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/CORBError.h"
#include "framework/views/ControlEditor.h"
#include "framework/views/ControlValue.h"
#include "framework/views/StaticTextView.h"

using namespace views;

namespace {

// The enumeration value in a text editor's list that swaps the up and down arrows.
constexpr int32_t kReverseKeyword = 6;
// The longest text a length-prefixed string can hold; buffers for it add one byte for the
// terminating zero.
constexpr int32_t kMaxValueText = 255;

// A value text of at most `maximum` characters, from the control view (the base text without one).
std::string ValueText(CControlView* view, int32_t value, int32_t maximum) {
    char text[kMaxValueText + 1] = {};
    // Keeps the limit within the buffer whatever the caller asks for: 300 becomes 255, a negative
    // number 0.
    maximum = std::clamp(maximum, 0, kMaxValueText);
    if (view != nullptr) {
        view->ValueToText(value, text, maximum);
    } else {
        BaseValueText(value, text, size_t(maximum) + 1);
    }
    // ValueToText is virtual, so the text is ended here as well, and then cut to the limit,
    // without relying on an override to do either.
    text[kMaxValueText] = '\0';
    return std::string(text, std::min(std::strlen(text), size_t(maximum)));
}

// The target must hold 256 bytes: the length byte and up to 255 characters. Longer text is cut,
// since the length would not fit its byte.
void ToPascal(const std::string& text, unsigned char* pascal) {
    const size_t n = std::min<size_t>(text.size(), 255);
    pascal[0] = uint8_t(n);
    std::memcpy(pascal + 1, text.data(), n);
}

}  // namespace

// ---- CTextEditEditor ---------------------------------------------------------------------------

CTextEditEditor::CTextEditEditor() = default;

CTextEditEditor::~CTextEditEditor() {
    if (fEdit != nullptr) CorvTEDispose(fEdit);
}

void CTextEditEditor::Configure(CArgumentReader& lists) {
    CControlEditor::Configure(lists);
    CArgumentReader list = lists.TakeList();
    while (!list.AtEnd()) {
        // The list may mix IDs and keywords in any order. An ID replaces the editor's control ID,
        // the last one winning; an enumeration other than the arrow keyword is malformed.
        if (list.NextIs(kFourCC)) {
            fControlID = list.TakeFourCC();
        } else if (list.TakeEnumeration() == kReverseKeyword) {
            fReversedArrows = true;
        } else {
            throw CORBError(kMalformed);
        }
    }
}

bool CTextEditEditor::CanTakeFocus() { return IsEnabled(); }

// No size is passed, so the caller's buffer must hold kMaxValueText + 1 bytes.
void CTextEditEditor::ShownText(char* text) {
    const std::string shown = ValueText(ControlView(), CurrentValue(), kMaxValueText);
    std::memcpy(text, shown.data(), shown.size());
    text[shown.size()] = '\0';
}

bool CTextEditEditor::HandleKey(const EventRecord& event) {
    const char character = char(event.message & 0xFF);
    // Any key ends the special treatment of the click that began the edit, so the next click
    // places the caret.
    fJustBegan = false;
    if (character == kUpArrow || character == kDownArrow) {
        // The reversal flips the direction: with fReversedArrows set, the up arrow gives up ==
        // false. Arrows work without an edit in progress, and count as handled even when the step
        // cannot move further.
        const bool up = (character == kUpArrow) != fReversedArrows;
        const int32_t step = CurrentStep();
        const int32_t next = ArrowStep(step, StepCount(), up);
        if (next != step) SetControlValue(StepValue(next));
        return true;
    }
    if (fEdit == nullptr) return false;
    CControlView* view = ControlView();
    // A character the control refuses is still reported as handled, so it is swallowed and not
    // offered elsewhere.
    if (view == nullptr || !view->AcceptCharacter(character)) return true;
    CDrawingScope scope(*this, nullptr);
    CorvTEKey(character, fEdit);
    // EndEditing converts the text only when this is set, so opening and closing an edit without
    // typing leaves the value alone.
    fEdited = true;
    return true;
}

void CTextEditEditor::BeginEditing() {
    // Nothing happens when an edit is already open or there is no port to draw in.
    if (fEdit != nullptr || fPort == nullptr) return;
    char text[kMaxValueText + 1];
    ShownText(text);
    {
        CDrawingScope scope(*this, nullptr);
        CorvTextFont(kFont);
        CorvTextSize(kSize);
        CorvTextFace(0);
        fEdit = CorvTENew(&fFrame, &fFrame);
        if (fEdit == nullptr) throw CORBError(err::kMissing);
        const int32_t length = int32_t(std::strlen(text));
        CorvTESetText(text, length, fEdit);
        // The whole text is selected, so the first typed character replaces it.
        CorvTESetSelect(0, length, fEdit);
        CorvTEActivate(fEdit);
    }
    fEdited = false;
    fJustBegan = true;
    Display()->SetHighlighted(true);
}

// Closes the edit and shows the control's value again. The typed text becomes a value only if it
// is accepted, was edited and the control view can convert it; in every other case the old value
// stays.
void CTextEditEditor::EndEditing(bool accept) {
    if (fEdit == nullptr) return;
    CControlView* view = ControlView();
    if (accept && fEdited && view != nullptr) {
        char text[kConvertedLength + 1] = {};
        const int32_t length = CorvTEGetText(fEdit, text, kConvertedLength);
        // The reported length is clamped before it is used as an index, so the terminator lands
        // inside the buffer.
        text[std::clamp(length, 0, kConvertedLength)] = '\0';
        int32_t value = 0;
        if (view->TextToValue(text, &value)) SetControlValue(value);
    }
    TEHandle edit = fEdit;
    // Cleared before the disposal and the redraw: Refresh and DrawContent both use fEdit when it
    // is set, and would reach a disposed record.
    fEdit = nullptr;
    fEdited = false;
    if (fPort != nullptr) {
        CDrawingScope scope(*this, nullptr);
        CorvTEDeactivate(edit);
    }
    CorvTEDispose(edit);
    Display()->SetHighlighted(false);
    Refresh();
    // Refresh draws nothing when the value's text is unchanged; this redraw removes the typed
    // characters in that case too.
    RedrawNow(nullptr);
}

void CTextEditEditor::DrawContent(const Rect* area) {
    CControlEditor::DrawContent(area);
    if (fEdit != nullptr && fPort != nullptr) CorvTEUpdate(area != nullptr ? area : &fFrame, fEdit);
}

void CTextEditEditor::SetPort(GrafPtr port) {
    // The edit record was made in the old port, so it is closed before the port changes, and the
    // typed text is dropped. Setting the same port again keeps the edit.
    if (port != fPort && fEdit != nullptr) EndEditing(false);
    CControlEditor::SetPort(port);
}

void CTextEditEditor::TrackClick(const EventRecord& event) {
    // The click that began the edit leaves the whole text selected; later ones place the caret.
    const bool began = fJustBegan;
    fJustBegan = false;
    if (fEdit != nullptr && began) return;
    if (fEdit != nullptr) {
        // With the shift key the click extends the selection instead of placing a new caret.
        CorvTEClick(event.where, (event.modifiers & kShiftModifier) != 0 ? 1 : 0, fEdit);
        return;
    }
    // With no edit open, the click is tracked as in any other control editor.
    CControlEditor::TrackClick(event);
}

// ---- CTextControlEditor ------------------------------------------------------------------------

CTextControlEditor::CTextControlEditor() = default;

CPlugInView* CTextControlEditor::Build() {
    if (fText == nullptr) {
        std::unique_ptr<CStaticTextView> text(new CStaticTextView);
        text->SetControlID(FourCC("text"));
        text->SetFrame(fFrame);
        // Disabled, so that a hit on the text passes to its parent: the view pop-up climbs from
        // disabled views to find the editor to click.
        text->SetEnabled(false);
        AppendSubview(text.get());
        // Released only once the text is a subview, so a throw before that deletes it. Refresh
        // needs fText set, as it returns at once without it.
        fText = text.release();
        if (Attached()) fText->SetPort(fPort);
        Refresh();
    }
    return CTextEditEditor::Build();
}

CPlugInView* CTextControlEditor::Display() { return fText != nullptr ? static_cast<CPlugInView*>(fText) : this; }

void CTextControlEditor::Refresh() {
    if (fText == nullptr) return;
    char text[kMaxValueText + 1];
    ShownText(text);
    const size_t length = std::strlen(text);
    const unsigned char* shown = fText->Text();
    // Ends here when the text shown is already right. This also protects an open edit: a refresh
    // that does not change the value's text leaves the typed characters in place.
    if (shown[0] == length && std::memcmp(shown + 1, text, length) == 0) return;
    fText->SetText(text, length);
    // The value changed during an edit, for example by an arrow key: the edit takes the new text,
    // selected as when it began.
    if (fEdit != nullptr) {
        CDrawingScope scope(*this, nullptr);
        CorvTESetText(text, int32_t(length), fEdit);
        CorvTESetSelect(0, int32_t(length), fEdit);
    }
    if (Attached()) {
        RedrawFromRoot();
    } else {
        ValueChangedUndrawn();
    }
}

// ---- CTextPopupControlEditor -------------------------------------------------------------------

CTextPopupControlEditor::CTextPopupControlEditor() = default;

CTextPopupControlEditor::~CTextPopupControlEditor() {
    if (fMenu != nullptr) CorvDisposeMenu(fMenu);
}

void CTextPopupControlEditor::DrawItem(const char* text, const Rect& box) {
    FontInfo info{};
    CorvGetFontInfo(&info);
    // Text is drawn from its baseline: a box with top 10 and a font ascent of 9 puts it at 19.
    CorvMoveTo(box.left, int16_t(box.top + info.ascent));
    CorvDrawText(text, 0, int16_t(std::strlen(text)));
}

Point CTextPopupControlEditor::MeasureItem(const char* text) {
    FontInfo info{};
    CorvGetFontInfo(&info);
    const int16_t width = CorvTextWidth(text, 0, int16_t(std::strlen(text)));
    // The point holds the height in v and the width in h: ascent 9, descent 2 and leading 1 give a
    // height of 12.
    return {int16_t(info.ascent + info.descent + info.leading), width};
}

void CTextPopupControlEditor::DrawContent(const Rect* area) {
    CControlEditor::DrawContent(area);
    const int32_t step = CurrentStep();
    // Recorded before the early returns, so Refresh does not ask for another redraw of a step that
    // has no port or no room to be drawn.
    fShownStep = step;
    if (fPort == nullptr) return;
    const Rect box = InsetRect(fFrame, 1, 1);
    if (RectEmpty(box)) return;
    // The font is set before the fitting below, which measures candidate texts in the current
    // port's font until one fits the box width.
    CorvTextFont(kFont);
    CorvTextSize(kSize);
    CorvTextFace(0);
    CControlView* view = ControlView();
    const int32_t value = StepValue(step);
    const std::string text = FitValueText(
        [&](size_t maximum) { return ValueText(view, value, int32_t(std::min<size_t>(maximum, kMaxValueText))); },
        [&](const std::string& s) { return int32_t(MeasureItem(s.c_str()).h); }, box.right - box.left);
    const RGBColor colour = GetForeColour();
    CorvRGBForeColor(&colour);
    DrawItem(text.c_str(), box);
}

void CTextPopupControlEditor::Refresh() {
    const int32_t step = CurrentStep();
    // Compares steps, not values, so a value change within the same step causes no redraw.
    if (step == fShownStep) return;
    if (Attached()) {
        RedrawFromRoot();  // records the shown step
    } else {
        fShownStep = step;
        ValueChangedUndrawn();
    }
}

void CTextPopupControlEditor::TrackClick(const EventRecord& event) {
    if (fDraggable) {
        CControlEditor::TrackClick(event);
        return;
    }
    SetHighlighted(true);
    // Destructors run in reverse order: the menu is disposed first, then the highlight goes. A
    // throw, including a failed menu creation, also removes the highlight.
    struct SUnhighlight {
        CTextPopupControlEditor* editor;
        ~SUnhighlight() { editor->SetHighlighted(false); }
    } const unhighlight{this};

    static const unsigned char kNoTitle[1] = {0};
    fMenu = CorvNewMenu(kMenuID, kNoTitle);
    if (fMenu == nullptr) throw CORBError(err::kMissing);
    struct SDispose {
        MenuHandle* menu;
        // Clearing fMenu through the pointer keeps the editor's destructor from disposing the same
        // menu twice.
        ~SDispose() {
            CorvDisposeMenu(*menu);
            *menu = nullptr;
        }
    } const dispose{&fMenu};

    CControlView* view = ControlView();
    const int32_t steps = std::clamp(StepCount(), 1, kMaxItems);
    fItemWidth = 0;
    fItemHeight = 0;
    CorvTextFont(kFont);
    CorvTextSize(kSize);
    CorvTextFace(0);
    for (int32_t i = 0; i < steps; ++i) {
        // The value is worked out from the full step count, not the limited one, so each listed
        // item shows the text of its real step.
        const std::string text = ValueText(view, StepToValue(i, StepCount()), kMaxValueText);
        unsigned char item[256];
        ToPascal(text, item);
        CorvAppendMenuItem(fMenu, item);
        const Point size = MeasureItem(text.c_str());
        fItemWidth = std::max(fItemWidth, size.h);
        fItemHeight = std::max(fItemHeight, size.v);
    }
    const int32_t current = std::min(CurrentStep(), steps - 1);
    // Menu items count from 1 and steps from 0, so step 2 is item 3.
    CorvCheckMenuItem(fMenu, int16_t(current + 1), 1);
    Point where = event.where;
    CorvLocalToGlobal(&where);
    const int32_t chosen = CorvPopUpMenuSelect(fMenu, where.v, where.h, int16_t(current + 1));
    // The high 16 bits hold the menu's ID and the low 16 the item. A release outside the menu
    // fails the ID test below, and picking the current item sets nothing.
    const int32_t item = chosen & 0xFFFF;
    if ((chosen >> 16) == kMenuID && item >= 1 && item <= steps && item - 1 != current) SetControlValue(StepValue(item - 1));
}
