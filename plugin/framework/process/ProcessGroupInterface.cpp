/*
 * Supplies the group operations' default answers that need more than an inline body, and the
 * adapters that turn the host's packed specifiers into process calls. An adapter unpacks the type
 * ID and process reference and goes through OnProcess or OnProcessOrZero, which resolve the
 * process through ResolveProcess before the operation runs on it. The defaults touch no process;
 * they fill the outputs and answer a code.
 */
#include "framework/process/ProcessGroupInterface.h"

#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "framework/process/Process.h"

// The version is a module global, not a member, so constructing a group resets it to 99 and
// SetInterfaceVersion must run afterwards to have effect.
CProcessGroupInterface::CProcessGroupInterface() { gInterfaceVersion = 99; }

int32_t CProcessGroupInterface::GetStemFormats(TypeID, int32_t, SFicPlugInStemFormats* formats) {
    if (formats) {
        formats->input = -100;
        formats->output = -100;
        formats->third = -100;
    }
    return err::kStemInfo;
}

int32_t CProcessGroupInterface::DefaultSixArgs(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return err::kViewQueryDefault;
}

int32_t CProcessGroupInterface::GetGroupInfoB(int16_t selector, uint8_t* flag, int32_t count, int32_t* value) {
    const bool answered = selector == 21 && count > 0;
    if (flag) *flag = answered ? 1 : 0;
    if (answered && value) *value = 27;
    return 0;
}

int32_t CProcessGroupInterface::GetProcessInfo(int32_t* value, intptr_t* key, TypeID, ProcRef, int32_t) {
    ClearOut(value);
    return ClearOut(key);
}

int32_t CProcessGroupInterface::GetReservedPair(TypeID, int32_t, uint8_t* flag, int32_t* value) {
    // Both pointers are checked before either is written, so a failed call leaves the other output
    // untouched.
    if (flag == nullptr || value == nullptr) return err::kNullOut;
    *flag = 0;
    *value = 0;
    return 0;
}

int32_t CProcessGroupInterface::GetReservedLong(TypeID, int32_t, int32_t* value) {
    if (value == nullptr) return err::kNullOut;
    *value = 0;
    return 0;
}

int32_t CProcessGroupInterface::SetInterfaceVersion(int32_t version) {
    gInterfaceVersion = version;
    return 0;
}

// The routines' adapters: unpack a specifier, or answer the out value as the result.

int32_t CProcessGroupInterface::GetControlValueTextSizedSpec(SControlSpecifier* s, int32_t value, unsigned char* text,
                                                             int32_t maxLength) {
    return OnProcess<&CProcess::GetControlValueTextSized>(s->type, s->process, s->control, value, text, maxLength);
}

int32_t CProcessGroupInterface::GetControlNameSizedSpec(SControlSpecifier* s, unsigned char* name, int32_t maxLength,
                                                        uint32_t surface, int16_t* result) {
    return OnProcess<&CProcess::GetControlNameSized>(s->type, s->process, s->control, name, maxLength, surface, result);
}

int32_t CProcessGroupInterface::GetPageControlSpec(SProcessSpecifier* s, uint32_t surface, int16_t slots, int16_t page,
                                                   int16_t slot) {
    // Goes through OnProcessOrZero, so a reference without a live process answers 0 here, where
    // the control and parameter adapters above and below answer kNoSuchProcess.
    return OnProcessOrZero<&CProcess::GetPageControl>(s->type, s->process, surface, slots, page, slot);
}

int32_t CProcessGroupInterface::GetParamValueSpec(SParamSpecifier* s, int16_t* value) {
    return OnProcess<&CProcess::GetParamValue>(s->type, s->process, s->a, s->b, s->c, value);
}

int32_t CProcessGroupInterface::GetParamTextSpec(SParamSpecifier* s, int16_t d, unsigned char* text) {
    return OnProcess<&CProcess::GetParamText>(s->type, s->process, s->a, s->b, s->c, d, text);
}

intptr_t CProcessGroupInterface::GetBusAutomationElementsResult(TypeID type, ProcRef process, int32_t control) {
    SFicQDLAutoElem* elements = nullptr;
    const int32_t result = OnProcessOrZero<&CProcess::GetBusAutomationElements>(type, process, control, &elements);
    // A missing process also gives result 0, but elements then still holds its initial null, so
    // the answer is 0 in that case too. A pointer written by an operation that failed is dropped.
    return result == 0 ? intptr_t(elements) : 0;
}

intptr_t CProcessGroupInterface::GetBusAutomationDataResult(TypeID type, ProcRef process, int32_t control) {
    SFicQDLAutoElem* data = nullptr;
    const int32_t result = OnProcessOrZero<&CProcess::GetBusAutomationData>(type, process, control, &data);
    return result == 0 ? intptr_t(data) : 0;
}
