/*
 * Ties a toolbox control to a view, so that the control exists while the view has a port. Title,
 * value and range are kept in the view and handed over when SetPort makes the control. Before a
 * control goes for a change of port its value is read back, so the next one starts where it
 * stopped. Without a control, drawing and clicks fall back to the base view.
 */
#include "framework/views/MacControlView.h"

#include <algorithm>
#include <cstring>

#include "base/CORBError.h"

using namespace views;

namespace {

// Throws on a value outside 16 bits rather than cutting it: 40000 would otherwise turn into
// -25536.
int16_t TakeInt16(CArgumentReader& list) {
    const int32_t value = list.TakeInteger();
    if (value < INT16_MIN || value > INT16_MAX) throw CORBError(kMalformed);
    return int16_t(value);
}

}  // namespace

CMacControlView::CMacControlView() = default;

CMacControlView::~CMacControlView() {
    if (fControl != nullptr) CorvDisposeControl(fControl);
}

void CMacControlView::Configure(CArgumentReader& lists) {
    CCustomView::Configure(lists);
    CArgumentReader list = lists.TakeList();
    const unsigned char* title = list.TakeString();
    const int16_t value = TakeInt16(list);
    const int16_t minimum = TakeInt16(list);
    const int16_t maximum = TakeInt16(list);
    list.ExpectEnd();
    // The whole list is read and checked first, so a malformed one leaves title and range as they
    // were.
    SetTitle(title);
    SetControlRange(value, minimum, maximum);
}

void CMacControlView::SetTitle(const unsigned char* title) {
    if (title == nullptr) {
        fTitle[0] = 0;
        return;
    }
    std::memcpy(fTitle, title, size_t(title[0]) + 1);
}

void CMacControlView::SetTitle(const char* text, size_t length) {
    length = std::min<size_t>(length, 255);
    fTitle[0] = uint8_t(length);
    if (length != 0) std::memcpy(fTitle + 1, text, length);
}

int16_t CMacControlView::Value() const { return fControl != nullptr ? CorvGetControlValue(fControl) : fValue; }

void CMacControlView::SetControlRange(int16_t value, int16_t minimum, int16_t maximum) {
    fValue = value;
    fMinimum = minimum;
    fMaximum = maximum;
    if (fControl != nullptr) CorvSetControlValue(fControl, value);
}

ControlHandle CMacControlView::MakeControl(GrafPtr port) {
    // The 0 makes the control invisible; DrawContent shows it the first time.
    return CorvNewControl(port, &fFrame, fTitle, 0, fValue, fMinimum, fMaximum, ControlKind());
}

void CMacControlView::SetPort(GrafPtr port) {
    // The same port again keeps the control. The test needs the old fPort, so it comes before the
    // base call.
    if (fControl != nullptr && port != fPort) {
        fValue = CorvGetControlValue(fControl);
        CorvDisposeControl(fControl);
        fControl = nullptr;
        fFirstDrawPending = false;
    }
    CCustomView::SetPort(port);
    if (port != nullptr && fControl == nullptr) {
        fControl = MakeControl(port);
        fFirstDrawPending = fControl != nullptr;
    }
}

void CMacControlView::MoveBy(int16_t dh, int16_t dv) {
    CCustomView::MoveBy(dh, dv);
    if (fControl != nullptr) CorvMoveControl(fControl, fFrame.left, fFrame.top);
}

void CMacControlView::DrawContent(const Rect* area) {
    if (fControl == nullptr) {
        CCustomView::DrawContent(area);
        return;
    }
    if (fFirstDrawPending) {
        fFirstDrawPending = false;
        CorvShowControl(fControl);
    } else {
        CorvDraw1Control(fControl);
    }
}

void CMacControlView::Click(const EventRecord& event) {
    if (fControl == nullptr) {
        CCustomView::Click(event);
        return;
    }
    CorvTrackControl(fControl, event.where);
    fValue = CorvGetControlValue(fControl);
}

ControlHandle CResControlView::MakeControl(GrafPtr port) {
    // The control resource is looked up with the module's file current; the title and range kept
    // in the view are not used.
    CModuleResFileScope scope;
    return CorvGetNewControl(fResourceID, port);
}
