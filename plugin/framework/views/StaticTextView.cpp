/*
 * Shows up to 255 characters of text, split into lines at carriage returns and line feeds, and
 * lets the user edit them through a toolbox text edit record. The text rests in fText as a length
 * byte followed by characters. BeginEditing copies it into fEdit, and EndEditing copies it back
 * only when the edit is accepted. While fEdit is set, drawing, keys and clicks go to that record,
 * and fText keeps the text from before the edit. Editing starts only while the view is attached to
 * a port, and moving to another port discards it.
 */
#include "framework/views/StaticTextView.h"

#include <algorithm>
#include <cstring>

#include "base/CORBError.h"
#include "framework/views/ItemList.h"

using namespace views;

namespace {

// Enumeration values of the justification keywords.
constexpr int32_t kLeftKeyword = 0;
constexpr int32_t kRightKeyword = 1;
// The values 2 and 3 have no meaning here; Configure rejects them as malformed.
constexpr int32_t kCenterKeyword = 4;
constexpr int32_t kDefaultKeyword = 5;

constexpr uint32_t kTextScrapType = FourCC("TEXT");
constexpr size_t kMaxText = 255;

}  // namespace

CStaticTextView::CStaticTextView() = default;

CStaticTextView::~CStaticTextView() {
    if (fEdit != nullptr) CorvTEDispose(fEdit);
}

void CStaticTextView::Configure(CArgumentReader& lists) {
    // The base class takes its arguments from the reader first; the list taken next is this
    // class's own, so the order must match the description.
    CCustomView::Configure(lists);
    CArgumentReader list = lists.TakeList();
    while (!list.AtEnd()) {
        if (list.NextIs(kString)) {
            const unsigned char* text = list.TakeString();
            // Successive strings join: "ab" then "cd" gives "abcd". The first byte is the length,
            // so the characters start at text + 1.
            AppendText(reinterpret_cast<const char*>(text + 1), text[0]);
            continue;
        }
        switch (list.TakeEnumeration()) {
            case kLeftKeyword: fJustification = kFlushLeft; break;
            case kRightKeyword: fJustification = kFlushRight; break;
            case kCenterKeyword: fJustification = kCentre; break;
            case kDefaultKeyword: fJustification = kDefault; break;
            default: throw CORBError(kMalformed);
        }
    }
}

void CStaticTextView::TakeItem(const SDialogItem& item) { fEditable = item.Type() == kEditTextItem; }

void CStaticTextView::SetText(const char* text, size_t length) {
    fText[0] = 0;
    AppendText(text, length);
}

void CStaticTextView::AppendText(const char* text, size_t length) {
    // Text beyond the room is cut silently: with 250 characters held and 10 offered, 5 are kept.
    // The sum therefore never passes 255 and fits the length byte.
    const size_t room = kMaxText - fText[0];
    length = std::min(length, room);
    if (length == 0 || text == nullptr) return;
    std::memcpy(fText + 1 + fText[0], text, length);
    fText[0] = uint8_t(fText[0] + length);
}

int16_t CStaticTextView::FittingLength(const char* line, int16_t length, int16_t width) {
    // A single character is accepted unmeasured, so a box narrower than one character still shows
    // something.
    if (length <= 1) return length;
    const int32_t full = CorvTextWidth(line, 0, length);
    if (full <= width) return length;
    // A prefix is never narrower than a shorter one. `fits` is 1 or a prefix that fits, `over` a
    // prefix that does not: from where the line's average character puts the cut, the bracket
    // widens in doubling steps until it holds the cut, then halves to it, so a line is measured
    // a few times rather than once per character.
    const auto fitting = [&](int16_t count) { return CorvTextWidth(line, 0, count) <= width; };
    int16_t fits = 1;
    int16_t over = length;
    // For 40 characters measuring 200 in a width of 100 the guess is 40 * 100 / 200 = 20. The
    // clamp keeps it below length, which is already known not to fit.
    const int16_t guess = int16_t(std::clamp<int32_t>(int32_t(length) * std::max<int16_t>(width, 0) / full, 1, length - 1));
    if (guess > 1 && fitting(guess)) {
        fits = guess;
        // If 25 characters fit and the guess was 20, this tries 21, 23 and 27; 27 fails, leaving
        // fits 23 and over 27. The halving below then tries 25 and 26 and returns 25.
        for (int32_t step = 1; fits + step < over; step *= 2) {
            if (!fitting(int16_t(fits + step))) {
                over = int16_t(fits + step);
                break;
            }
            fits = int16_t(fits + step);
        }
    } else if (guess > 1) {
        over = guess;
        // The mirror case steps down from a guess that is too long: 20 leads to 19, 17, 13. It
        // stops before reaching fits, which is still 1 here.
        for (int32_t step = 1; over - step > fits; step *= 2) {
            if (fitting(int16_t(over - step))) {
                fits = int16_t(over - step);
                break;
            }
            over = int16_t(over - step);
        }
    }
    while (over - fits > 1) {
        const auto middle = int16_t(fits + (over - fits) / 2);
        if (fitting(middle))
            fits = middle;
        else
            over = middle;
    }
    return fits;
}

RGBColor CStaticTextView::GetForeColour() {
    // The order of the tests is the priority: the view's own highlight, then the host's, then the
    // colour scheme.
    if (fHighlighted) return CCustomView::GetForeColour();
    if (IsHighlightedByHost()) return ToRGB(Scheme(GetColourScheme())[5]);
    if (fScheme == 1) return HighlightColour();
    if (fScheme == 4) return AlternateTextColour();
    return CCustomView::GetForeColour();
}

void CStaticTextView::DrawContent(const Rect* area) {
    CCustomView::DrawContent(area);
    if (fPort == nullptr) return;
    if (fEdit != nullptr) {
        // The edit record draws its current text; going on would paint the old fText over it.
        CorvTEUpdate(area != nullptr ? area : &fFrame, fEdit);
        return;
    }
    const Rect box = InsetRect(fFrame, 3, 3);
    if (RectEmpty(box)) return;
    CorvTextFont(kFont);
    CorvTextSize(kSize);
    CorvTextFace(0);
    const RGBColor colour = GetForeColour();
    CorvRGBForeColor(&colour);
    FontInfo info{};
    CorvGetFontInfo(&info);
    // At least 1, so the baseline advances even if the font reports no height.
    const int32_t lineHeight = std::max<int32_t>(1, info.ascent + info.descent + info.leading);
    const int16_t width = int16_t(box.right - box.left);
    const char* text = reinterpret_cast<const char*>(fText + 1);
    const int32_t length = fText[0];
    int32_t baseline = box.top + info.ascent;
    // The test compares the line's top with the box, so a last line that is only partly inside is
    // still drawn.
    for (int32_t start = 0; start <= length && baseline - info.ascent < box.bottom;) {
        int32_t end = start;
        while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
        // Lines are not wrapped: what does not fit the width is left out, and the next line starts
        // after the break.
        const int16_t count = FittingLength(text + start, int16_t(end - start), width);
        if (count > 0) {
            const int16_t used = CorvTextWidth(text + start, 0, count);
            int32_t h = box.left;
            // With box.left 10, width 100 and used 60, flush right starts at 50 and centred at 30;
            // the other values start at 10.
            if (fJustification == kFlushRight)
                h = box.right - used;
            else if (fJustification == kCentre)
                h = box.left + (width - used) / 2;
            CorvMoveTo(int16_t(h), int16_t(baseline));
            CorvDrawText(text + start, 0, count);
        }
        baseline += lineHeight;
        if (end >= length) break;
        start = end + 1;
    }
}

bool CStaticTextView::CanTakeFocus() { return fEditable && IsEnabled(); }

void CStaticTextView::BeginEditing() {
    if (!fEditable || fEdit != nullptr || fPort == nullptr) return;
    // The record takes its port and font from the current port, so the state and font must be set
    // before CorvTENew.
    CDrawingScope scope(*this, nullptr);
    CorvTextFont(kFont);
    CorvTextSize(kSize);
    CorvTextFace(0);
    const Rect box = InsetRect(fFrame, 3, 3);
    fEdit = CorvTENew(&box, &box);
    if (fEdit == nullptr) throw CORBError(err::kMissing);
    CorvTESetText(reinterpret_cast<const char*>(fText + 1), fText[0], fEdit);
    // Everything is selected, so the first typed character replaces the old text.
    CorvTESetSelect(0, fText[0], fEdit);
    CorvTEActivate(fEdit);
    fEdited = false;
}

void CStaticTextView::EndEditing(bool accept) {
    if (fEdit == nullptr) return;
    if (accept) {
        char text[kMaxText];
        const int32_t length = CorvTEGetText(fEdit, text, int32_t(sizeof text));
        SetText(text, size_t(std::clamp<int32_t>(length, 0, int32_t(kMaxText))));
    }
    TEHandle edit = fEdit;
    // Cleared before the redraw, so that DrawContent paints fText again and a nested EndEditing
    // returns at once.
    fEdit = nullptr;
    if (fPort != nullptr) {
        CDrawingScope scope(*this, nullptr);
        CorvTEDeactivate(edit);
        CorvTEDispose(edit);
    } else {
        CorvTEDispose(edit);
    }
    fEdited = false;
    RedrawNow(nullptr);
}

bool CStaticTextView::HandleKey(const EventRecord& event) {
    if (fEdit == nullptr) return false;
    const char character = char(event.message & 0xFF);
    CDrawingScope scope(*this, nullptr);
    char none[1];
    // A capacity of 0 copies nothing and asks just for the length.
    const int32_t length = CorvTEGetText(fEdit, none, 0);
    if ((event.modifiers & kCommandModifier) != 0) {
        if (character != 'v' && character != 'V') return false;
        // Paste: the clipboard's text, as much as the text has room for.
        char pasted[kMaxText];
        const int32_t available = CorvGetScrap(kTextScrapType, pasted, int32_t(sizeof pasted));
        const int32_t room = int32_t(kMaxText) - length;
        // With 250 characters in the edit and 20 on the clipboard, 5 are inserted. A zero or
        // negative answer from the scrap inserts nothing, yet the key counts as handled.
        const int32_t count = std::min(std::min(available, int32_t(sizeof pasted)), room);
        if (count > 0) {
            CorvTEInsert(pasted, count, fEdit);
            fEdited = true;
        }
        return true;
    }
    // Backspace (8) passes even at 255 characters, so the user can make room.
    if (character != 8 && length >= int32_t(kMaxText)) return true;  // full: the key is swallowed
    CorvTEKey(character, fEdit);
    fEdited = true;
    return true;
}

void CStaticTextView::Click(const EventRecord& event) {
    if (fEdit != nullptr) {
        CorvTEClick(event.where, (event.modifiers & kShiftModifier) != 0 ? 1 : 0, fEdit);
        return;
    }
    CCustomView::Click(event);
}

void CStaticTextView::SetPort(GrafPtr port) {
    // Must come before the base call: EndEditing still needs the old port to deactivate the edit
    // and redraw.
    if (port != fPort && fEdit != nullptr) EndEditing(false);
    CCustomView::SetPort(port);
}
