#include "DSPProcess.h"

#include "../../host/Engine.h"
#include "CORBError.h"

CDSPProcess::CDSPProcess() = default;

CDSPProcess::~CDSPProcess() { SetTypeConnection(0, nullptr); }

int32_t HOSTCALL CDSPProcess::NonDelegatingQueryInterface(const DOA::SGuid& iid, void** object) {
    if (object != nullptr && (iid == IID_IProcess2 || iid == IID_IProcess2B)) {
        *object = static_cast<IProcess2*>(this);
        NonDelegatingAddRef();
        return 0;
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

int32_t HOSTCALL CDSPProcess::QueryInterface(const DOA::SGuid& iid, void** object) {
    return fOuter->NonDelegatingQueryInterface(iid, object);
}

uint32_t HOSTCALL CDSPProcess::AddRef() { return fOuter->NonDelegatingAddRef(); }

uint32_t HOSTCALL CDSPProcess::Release() { return fOuter->NonDelegatingRelease(); }

int32_t HOSTCALL CDSPProcess::Connect(IProcessType2* type) {
    try {
        return ConnectType(type);
    } catch (...) {
        return err::kUnexpected;
    }
}

int32_t HOSTCALL CDSPProcess::Disconnect() {
    try {
        fConnected = 0;
        SetTypeConnection(0, nullptr);
        fSpareA = 0;
        fSpareB = 0;
        return 0;
    } catch (...) {
        return err::kUnexpected;
    }
}

int32_t HOSTCALL CDSPProcess::PassValueToType(int32_t value) {
    if (fRecordedType == nullptr) return 0;
    try {
        return fRecordedType->SetCardResourceValue(value);
    } catch (...) {
        return 0;
    }
}

int32_t HOSTCALL CDSPProcess::ReadValueFromType() {
    if (fRecordedType == nullptr) return 0;
    try {
        int32_t value = 0;
        return fRecordedType->GetCardResourceValue(&value) == 0 ? value : 0;
    } catch (...) {
        return 0;
    }
}

int32_t HOSTCALL CDSPProcess::GetPrecision() {
    intptr_t answer = 0;
    if (FicGestalt(Gestalt::kPrecision, &answer) != 0 || answer == 0) return 0;
    return reinterpret_cast<int32_t(HOSTCALL*)()>(answer)();
}

int32_t CDSPProcess::ConnectType(IProcessType2* type) {
    SetTypeConnection(fConnectionValue, type);
    fConnected = 1;
    return 0;
}

void CDSPProcess::SetTypeConnection(int32_t value, IProcessType2* type) {
    if (type != nullptr) type->AddRef();
    IProcessType2* old = fTypeConnection;
    fTypeConnection = type;
    fConnectionValue = value;
    if (old != nullptr) old->Release();
}

// The channel registrations with the engine's connection service.
int32_t CDSPProcess::DeactivateTalkers() { return 0; }
int32_t CDSPProcess::DeactivateListeners() { return 0; }
int32_t CDSPProcess::ReactivateTalkers() { return 0; }
int32_t CDSPProcess::ReactivateListeners() { return 0; }

void CDSPProcess::Teardown() {
    SetTypeConnection(0, nullptr);
    CProcess::Teardown();
}
