// A process type with the component interface IProcessType2.
#pragma once

#include "framework/process/ComponentInterfaces.h"
#include "framework/process/ProcessType.h"
#include "base/Unknown.h"

class CDSPProcessType : public IProcessType2, public DOA::CUnknown, public virtual CProcessType {
public:
    CDSPProcessType();
    ~CDSPProcessType() override;

    // IProcessType2; the unknown slots delegate to the outer unknown.
    int32_t HOSTCALL QueryInterface(const DOA::SGuid& iid, void** object) override;
    uint32_t HOSTCALL AddRef() override;
    uint32_t HOSTCALL Release() override;
    int32_t HOSTCALL SetCardResourceValue(int32_t value) override;
    int32_t HOSTCALL GetCardResourceValue(int32_t* value) override;

    // The interface the type's processes record as their creating type.
    IProcessType2* ComponentInterface() { return this; }
};
