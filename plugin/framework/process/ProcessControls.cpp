// The process's control list and the control operations. Every operation here answers the
// missing-control result for an index that HasControl rejects.
#include <algorithm>
#include <cstring>

#include "base/CORBError.h"
#include "base/Outputs.h"
#include "framework/process/Process.h"
#include "framework/controls/PluginControl.h"

// Appends the control, so its index is the list's size after the push: the first control becomes
// 1. The process owns it from then on, since DeleteControls deletes it. Null is refused by
// exception, which lets the other operations use what GetControl answers without a null check.
void CProcess::AddControl(CPluginControl* control) {
    if (control == nullptr) throw CORBError(err::kMissing);
    fControls.push_back(control);
    ControlsChanged();
}

// Indexes count from 1 and the vector from 0, so index 1 reads fControls[0]. A bad index throws
// here, which is why the operations that answer result codes ask HasControl first.
CPluginControl* CProcess::GetControl(int32_t index) const {
    if (!HasControl(index)) throw CORBError(err::kNoSuchControl);
    return fControls[size_t(index - 1)];
}

// The lower bound is what rejects 0, which the size comparison alone would let through. With three
// controls, 1 to 3 pass and 0, 4 and negative indexes fail.
bool CProcess::HasControl(int32_t index) const { return index >= 1 && size_t(index) <= fControls.size(); }

void CProcess::DeleteControls() {
    for (CPluginControl* control : fControls) delete control;
    // The list is emptied before ControlsChanged runs, so that call cannot come across the
    // pointers just deleted.
    fControls.clear();
    ControlsChanged();
}

int32_t CProcess::GetControlCount(int16_t* count) {
    if (count) *count = int16_t(fControls.size());
    return 0;
}

int32_t CProcess::GetControlFlag(int32_t index, int16_t* flag) {
    if (!HasControl(index)) return ClearOut(flag);
    if (flag) *flag = GetControl(index)->GetFlag();
    return 0;
}

int32_t CProcess::GetControlStepCount(int32_t index, int32_t* steps) {
    if (!HasControl(index)) return ClearOut(steps);
    if (steps) *steps = GetControl(index)->GetStepCount();
    return 0;
}

// The index is checked before the text, so a missing control with null text gives the
// missing-control result and not kUnexpected.
int32_t CProcess::ControlTextToValue(int32_t index, int32_t* value, const char* text) {
    if (!HasControl(index)) return ClearOut(value);
    if (text == nullptr) return err::kUnexpected;
    try {
        // The text is parsed even when value is null, so a caller can learn from the result alone
        // whether it is well formed. Exceptions other than CORBError pass through to the caller.
        const int32_t parsed = GetControl(index)->TextToValue(text);
        if (value) *value = parsed;
    } catch (const CORBError& e) {
        return e.Code();  // malformed text leaves the value as it was
    }
    return 0;
}

int32_t CProcess::IsControlCharValid(int32_t index, char character, uint8_t* valid) {
    if (!HasControl(index)) return ClearOut(valid);
    if (valid) *valid = GetControl(index)->IsCharValid(character) ? 1 : 0;
    return 0;
}

// Writes a length-prefixed string. The length byte is set to 0 before the remaining checks, so an
// early return leaves an empty string in the buffer.
int32_t CProcess::GetControlValueText(int32_t index, int32_t value, unsigned char* text, int32_t maxLength) {
    if (text == nullptr) return 0;
    text[0] = 0;
    if (!HasControl(index) || maxLength <= 0) return 0;
    // The host's buffer holds maxLength + 1 bytes: the length byte and the characters.
    char plain[256] = {};
    // A length byte cannot express more than 255, and plain keeps one byte for its terminator. A
    // maxLength of 300 becomes 255, while 31 stays 31.
    const int32_t limit = std::min(maxLength, int32_t(255));
    GetControl(index)->ValueToText(plain, limit, value);
    // The length is clipped to the limit once more, so the copy stays inside the host's buffer
    // however much text the control wrote. For "On" the buffer receives 2, 'O', 'n' and no
    // terminator.
    const size_t length = std::min(std::strlen(plain), size_t(limit));
    text[0] = uint8_t(length);
    std::memcpy(text + 1, plain, length);
    return 0;
}

int32_t CProcess::GetControlName(int32_t index, unsigned char* name) {
    if (name == nullptr) return 0;
    if (!HasControl(index)) {
        name[0] = 0;
        return 0;
    }
    // The caller gives no size, so its buffer must have room for a name of kControlNameLength.
    // Unlike the value text, the name has no length byte.
    GetControl(index)->GetName(reinterpret_cast<char*>(name), kControlNameLength, kControlNameSurface);
    return 0;
}

int32_t CProcess::GetControlNameSized(int32_t index, unsigned char* name, int32_t maxLength, uint32_t surface,
                                      int16_t* result) {
    ClearOut(result);
    if (name == nullptr || maxLength < 0) return 0;
    if (HasControl(index)) {
        GetControl(index)->GetName(reinterpret_cast<char*>(name), maxLength, surface);
        return 0;
    }
    unsigned char full[256] = {};
    // For a missing control GetControlName writes just a zero byte, so length is 0 and name
    // becomes an empty string. The terminator can land at name[maxLength], so the buffer needs
    // maxLength + 1 bytes.
    GetControlName(index, full);
    const size_t length = std::min(std::strlen(reinterpret_cast<const char*>(full)), size_t(maxLength));
    std::memcpy(name, full, length);
    name[length] = 0;
    return 0;
}

int32_t CProcess::GetControlNameForMessaging(int32_t index, unsigned char* name) {
    GetControlName(index, name);
    return 0;
}

int32_t CProcess::GetControlValue(int32_t index, int32_t* value) {
    if (!HasControl(index)) return ClearOut(value);
    if (value) *value = GetControl(index)->GetControlValue();
    return 0;
}

// Reads the current value and sends the sum down the host's path, so with messaging on this is a
// request and not an immediate change. For a missing control SetControlValue ignores the sum.
int32_t CProcess::AddControlDelta(int32_t index, int32_t delta) {
    int32_t value = 0;
    GetControlValue(index, &value);
    return SetControlValue(index, AddSaturated(value, delta));
}

int32_t CProcess::GetControlValueLive(int32_t index, int32_t* value) {
    if (!HasControl(index)) return GetControlValue(index, value);
    if (value) *value = GetControl(index)->GetValue();
    return 0;
}

// Stores through the control's SetValue alone. Unlike SetControlValueInternal it sends no report,
// does not call ControlValueChanged and leaves fChangeCount as it was.
int32_t CProcess::SetControlStoredValue(int32_t index, int32_t value) {
    if (HasControl(index)) GetControl(index)->SetValue(value);
    return 0;
}

int32_t CProcess::GetControlHostFlag(int32_t, uint8_t* flag) { return ClearOut(flag); }

int32_t CProcess::AddControlDeltaInternal(int32_t index, int32_t delta) {
    int32_t value = 0;
    GetControlValue(index, &value);
    return SetControlValueInternal(index, AddSaturated(value, delta));
}

int32_t CProcess::GetControlAttributeA(int32_t index, int32_t* value) {
    if (!HasControl(index)) return ClearOut(value);
    if (value) *value = GetControl(index)->GetAttributeA();
    return 0;
}

int32_t CProcess::GetControlAttributeB(int32_t index, int32_t* value) {
    // A missing control answers 1 here, not the cleared value that attributes A and C give.
    if (value) *value = HasControl(index) ? GetControl(index)->GetAttributeB() : 1;
    return 0;
}

int32_t CProcess::GetControlAttributeC(int32_t index, int32_t* value) {
    if (!HasControl(index)) return ClearOut(value);
    if (value) *value = GetControl(index)->GetAttributeC();
    return 0;
}

int32_t CProcess::GetControlValueTextSized(int32_t index, int32_t value, unsigned char* text, int32_t maxLength) {
    // Lengths from 100 up are taken as 100 too large: 131 means 31 and 100 means 0, while 99 stays
    // 99. The reduced length applies to both branches below.
    if (maxLength > 99) maxLength -= 100;
    if (text == nullptr || maxLength < 0) return 0;
    if (HasControl(index)) {
        GetControl(index)->ValueToText(reinterpret_cast<char*>(text), maxLength, value);
        return 0;
    }
    unsigned char full[256] = {};
    GetControlValueText(index, value, full, maxLength);
    // Turns the length-prefixed text into a zero-terminated one: full[0] is the length and the
    // characters start at full + 1.
    const size_t length = std::min<size_t>(full[0], size_t(maxLength));
    std::memcpy(text, full + 1, length);
    text[length] = 0;
    return 0;
}

int32_t CProcess::GetControlID(int32_t index, uint32_t* code) {
    // Set before any lookup, so a call that ends in kNoSuchControl still leaves a defined code
    // behind.
    if (code) *code = FourCC("NONE");
    if (HasControl(index)) {
        if (code) *code = GetControl(index)->GetID();
        return 0;
    }
    // Without such a control, a process control view among the root's children that is bound to
    // the index answers its ID.
    if (CPlugInView* root = ActiveRootView()) {
        uint32_t id = kNoControlID;
        if (Views().FindBoundChildID(*root, *this, index, &id)) {
            if (code) *code = id;
            return 0;
        }
    }
    return err::kNoSuchControl;
}

// The two value paths. With the message service the host's path sends a request and the value
// arrives later, through the internal path, when the host sends it back; without it the value is
// set at once. A missing control is ignored by both.
int32_t CProcess::SetControlValue(int32_t index, int32_t value) {
    if (!HasControl(index)) return 0;
    if (!MessagingOn()) {
        SetControlValueInternal(index, value);
        RefreshControlView(index);
        return 0;
    }
    // The touch and the release bracket the request, and the release follows whatever the send
    // answered. The control's value is not set on this branch.
    TouchControl(index);
    const int32_t result = SendControlValue(index, Messaging::kSetRequest, value);
    ReleaseControl(index);
    return result;
}

int32_t CProcess::SetControlValueInternal(int32_t index, int32_t value) {
    int32_t result = 0;
    if (HasControl(index)) {
        GetControl(index)->SetControlValue(value);
        ControlValueChanged(index);
        if (MessagingOn()) result = SendControlValue(index, Messaging::kValueReport, value);
    }
    // The count rises even for a missing control, so it counts calls and not actual changes of
    // value.
    ++fChangeCount;
    return result;
}
