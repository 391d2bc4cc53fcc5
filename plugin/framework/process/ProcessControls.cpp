// The process's control list and the control operations. Every operation here answers the
// missing-control result for an index that HasControl rejects.
#include <algorithm>
#include <cstring>

#include "CORBError.h"
#include "Outputs.h"
#include "Process.h"

void CProcess::AddControl(CPluginControl* control) {
    if (control == nullptr) throw CORBError(err::kMissing);
    fControls.push_back(control);
}

CPluginControl* CProcess::GetControl(int32_t index) const {
    if (!HasControl(index)) throw CORBError(err::kNoSuchControl);
    return fControls[size_t(index - 1)];
}

bool CProcess::HasControl(int32_t index) const { return index >= 1 && size_t(index) <= fControls.size(); }

void CProcess::DeleteControls() { fControls.clear(); }

int32_t CProcess::GetControlCount(int16_t* count) {
    if (count) *count = int16_t(fControls.size());
    return 0;
}

int32_t CProcess::GetControlFlag(int32_t, int16_t* flag) { return ClearOut(flag); }
int32_t CProcess::GetControlStepCount(int32_t, int32_t* steps) { return ClearOut(steps); }
int32_t CProcess::ControlTextToValue(int32_t, int32_t*, const char*) { return 0; }
int32_t CProcess::IsControlCharValid(int32_t, char, uint8_t* valid) { return ClearOut(valid); }

int32_t CProcess::GetControlValueText(int32_t, int32_t, unsigned char* text, int32_t) {
    if (text) text[0] = 0;
    return 0;
}

int32_t CProcess::GetControlName(int32_t, unsigned char* name) {
    if (name) name[0] = 0;
    return 0;
}

int32_t CProcess::GetControlNameSized(int32_t index, unsigned char* name, int32_t maxLength, uint32_t,
                                      int16_t* result) {
    ClearOut(result);
    if (name == nullptr || maxLength < 0) return 0;
    unsigned char full[256] = {};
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

int32_t CProcess::GetControlValue(int32_t, int32_t* value) { return ClearOut(value); }

int32_t CProcess::SetControlValue(int32_t index, int32_t value) {
    if (HasControl(index)) {
        SetControlValueInternal(index, value);
        RefreshControlView(index);
    }
    return 0;
}

int32_t CProcess::AddControlDelta(int32_t index, int32_t delta) {
    int32_t value = 0;
    GetControlValue(index, &value);
    return SetControlValue(index, AddSaturated(value, delta));
}

int32_t CProcess::GetControlValueLive(int32_t index, int32_t* value) { return GetControlValue(index, value); }
int32_t CProcess::SetControlStoredValue(int32_t, int32_t) { return 0; }
int32_t CProcess::GetControlHostFlag(int32_t, uint8_t* flag) { return ClearOut(flag); }

int32_t CProcess::SetControlValueInternal(int32_t index, int32_t) {
    if (HasControl(index)) ControlValueChanged(index);
    ++fChangeCount;
    return 0;
}

int32_t CProcess::AddControlDeltaInternal(int32_t index, int32_t delta) {
    int32_t value = 0;
    GetControlValue(index, &value);
    return SetControlValueInternal(index, AddSaturated(value, delta));
}

int32_t CProcess::GetControlAttributeA(int32_t, int32_t* value) { return ClearOut(value); }

int32_t CProcess::GetControlAttributeB(int32_t, int32_t* value) {
    if (value) *value = 1;
    return 0;
}

int32_t CProcess::GetControlAttributeC(int32_t, int32_t* value) { return ClearOut(value); }
int32_t CProcess::GetControlNameID(int32_t, int32_t* id) { return ClearOut(id); }

int32_t CProcess::GetControlValueTextSized(int32_t index, int32_t value, unsigned char* text, int32_t maxLength) {
    if (maxLength > 99) maxLength -= 100;
    if (text == nullptr || maxLength < 0) return 0;
    unsigned char full[256] = {};
    GetControlValueText(index, value, full, maxLength);
    const size_t length = std::min<size_t>(full[0], size_t(maxLength));
    std::memcpy(text, full + 1, length);
    text[length] = 0;
    return 0;
}

int32_t CProcess::GetControlID(int32_t, uint32_t* code) {
    if (code) *code = FourCC("NONE");
    return err::kNoSuchControl;
}
