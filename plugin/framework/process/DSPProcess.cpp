/*
 * Lets the engine connect a process to its type, and registers the process's channels with the
 * engine's connection service. Connect and Disconnect are the guarded entries: they call
 * ConnectType and DisconnectType, which throw on failure, and turn what is thrown into an answer.
 * Both go through WalkStems, which asks DescribeConnection for the identity and channel layout and
 * makes one engine call for each stem it does not skip. The held type is counted and is replaced
 * through SetTypeConnection; the recorded type is a plain pointer that takes no reference.
 */
#include "framework/process/DSPProcess.h"

#include "host/Engine.h"
#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "framework/process/ProcessGroupInterface.h"
#include "framework/process/ProcessType.h"

#include <vector>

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

// The code inside a thrown CORBError is dropped here: a refused registration also answers
// kUnexpected, whereas Disconnect passes the code on.
int32_t HOSTCALL CDSPProcess::Connect(IProcessType2* type) {
    try {
        return ConnectType(type);
    } catch (...) {
        return err::kUnexpected;
    }
}

int32_t HOSTCALL CDSPProcess::Disconnect() {
    try {
        DisconnectType();
        return 0;
    } catch (const CORBError& e) {
        return e.Code();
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
        // A type that refuses reads as 0, so the caller cannot tell a refusal from a stored 0.
        return fRecordedType->GetCardResourceValue(&value) == 0 ? value : 0;
    } catch (...) {
        return 0;
    }
}

int32_t HOSTCALL CDSPProcess::GetPrecision() {
    intptr_t answer = 0;
    // The engine answers with the address of a function, which is then called for the precision; a
    // zero address must not be called.
    if (FicGestalt(Gestalt::kPrecision, &answer) != 0 || answer == 0) return 0;
    return reinterpret_cast<int32_t(HOSTCALL*)()>(answer)();
}

namespace {

bool ConnectionServiceOn() {
    intptr_t value = 0;
    return FicGestalt(Gestalt::kConnections, &value) == 0 && value != 0;
}

// Opens a connection preparation unless one is open already; closes only what it opened, on
// every way out.
class CPreparation {
public:
    CPreparation() {
        if (FicPrepareForConnectionsStatus(0) == 0) fOpened = FicPrepareForConnections(0, 1) == 0;
    }
    ~CPreparation() {
        if (fOpened) FicPrepareForConnections(0, 0);
    }
    CPreparation(const CPreparation&) = delete;
    CPreparation& operator=(const CPreparation&) = delete;

private:
    bool fOpened = false;
};

// An engine answer of -7103 counts as success.
bool StemFailed(OSErr result) { return result != 0 && result != err::kFormatPort; }

}  // namespace

int32_t CDSPProcess::ConnectType(IProcessType2* type) {
    SetTypeConnection(fConnectionValue, type);
    if (ConnectionServiceOn()) {
        // Lives to the end of this block, so the preparation is also closed when the throw below
        // leaves it.
        CPreparation preparation;
        int32_t result = ReactivateListeners();
        if (result == 0) {
            result = ReactivateTalkers();
            // The listeners were registered first, so they are taken back when the talkers fail.
            if (result != 0) DeactivateListeners();
        }
        if (result != 0) {
            SetTypeConnection(0, nullptr);
            throw CORBError(result);
        }
    }
    fConnected = 1;
    return 0;
}

void CDSPProcess::DisconnectType() {
    if (ConnectionServiceOn()) {
        CPreparation preparation;
        int32_t result = DeactivateTalkers();
        // A throw here leaves fConnected and the held type untouched, so the process still counts
        // as connected and Disconnect can be called again.
        if (result != 0) throw CORBError(result);
        result = DeactivateListeners();
        if (result != 0) throw CORBError(result);
    }
    fConnected = 0;
    SetTypeConnection(0, nullptr);
    fSpareA = 0;
    fSpareB = 0;
}

CDSPProcess::SConnection CDSPProcess::DescribeConnection() {
    SConnection c;
    uint32_t manufacturerID = 0, productID = 0, typeID = 0;
    if (gProcessGroup != nullptr) gProcessGroup->GetTypeIdentity(fTypeIndex, &manufacturerID, &productID, &typeID);
    FicCreatePlugInSpec(&c.spec, manufacturerID, productID, typeID);
    c.spec.instance = fReference;
    GetInputChannelCount(&c.inputs);
    GetOutputChannelCount(&c.outputs);
    c.firstInput = GetFirstInputStem();
    c.firstOutput = GetFirstOutputStem();
    uint32_t ownTypeID = 0;
    if (fType != nullptr && gProcessGroup != nullptr && fType->GetTypeID(&ownTypeID) == 0) {
        int32_t keyStem = 0;
        gProcessGroup->IsCapabilitySupported(ownTypeID, 5, &keyStem);
        // Only a positive answer to capability 5 names a key stem; otherwise keyStem keeps 0.
        if (keyStem > 0) c.keyStem = keyStem;
    }
    return c;
}

// With 2 outputs starting at stem 1 the talkers are stems 1 and 2; with 1 input at stem 1 and key
// stem 3 the listeners are 1 and 3. The first failure ends the walk, and stems already handled
// stay as they are.
int32_t CDSPProcess::WalkStems(bool talkers, bool activate) {
    const SConnection c = DescribeConnection();
    std::vector<int32_t> stems;
    if (talkers) {
        for (int32_t i = 0; i < c.outputs; ++i) stems.push_back(c.firstOutput + i);
    } else {
        for (int32_t i = 0; i < c.inputs; ++i) stems.push_back(c.firstInput + i);
        if (c.keyStem > 0) stems.push_back(c.keyStem);
    }
    for (const int32_t stem : stems) {
        if (!talkers && activate) {
            // An input that already has a connection is passed over when listeners are
            // reactivated; deactivation covers it all the same.
            uint8_t connected = 0;
            IsInputConnected(stem, &connected);
            if (connected != 0) continue;
        }
        const OSErr result = talkers ? (activate ? FicReactivateTalker(&c.spec, stem) : FicDeactivateTalker(&c.spec, stem))
                                     : (activate ? FicReactivateListener(&c.spec, stem)
                                                 : FicDeactivateListener(&c.spec, stem));
        if (StemFailed(result)) return result;
    }
    return 0;
}

void CDSPProcess::SetTypeConnection(int32_t value, IProcessType2* type) {
    // Taken before the old reference is released: when the same type is set again, releasing first
    // could destroy it.
    if (type != nullptr) type->AddRef();
    IProcessType2* old = fTypeConnection;
    fTypeConnection = type;
    fConnectionValue = value;
    if (old != nullptr) old->Release();
}

// The channel registrations with the engine's connection service: talkers are the output
// stems, listeners the input stems and the key-input stem.
int32_t CDSPProcess::DeactivateTalkers() { return WalkStems(true, false); }
int32_t CDSPProcess::DeactivateListeners() { return WalkStems(false, false); }
int32_t CDSPProcess::ReactivateTalkers() { return WalkStems(true, true); }
int32_t CDSPProcess::ReactivateListeners() { return WalkStems(false, true); }

void CDSPProcess::Teardown() {
    // Drops the type before the base is torn down; the destructor's own call then finds null and
    // releases nothing.
    SetTypeConnection(0, nullptr);
    CProcess::Teardown();
}
