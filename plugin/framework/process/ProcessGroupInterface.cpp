#include "framework/process/ProcessGroupInterface.h"

#include "base/CORBError.h"
#include "base/ModuleGlobals.h"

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
