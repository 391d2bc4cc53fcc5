/*
 * Implements the plug-in, port, worker and custom data objects that describe themselves to the
 * host's object service. Each object registers on construction, keeps the answer, and sends
 * messages or unregisters only if that succeeded. Ports and workers add themselves to their
 * owner's lists, and publishing a plug-in walks those lists, sending each object's description as
 * an array of words with object addresses in it. A listed object must therefore stay alive until
 * it is taken off the lists.
 */
#include "framework/adaptor/PlugIn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "framework/adaptor/HostObjects.h"

namespace {

// Appends a list: its element count, then one word per element.
template <class T>
void AppendList(std::vector<HostWord>& words, const std::vector<T*>& list) {
    // An empty list still sends its count of 0, so the reader can find the next list. Two elements
    // give three words: 2 and the two addresses.
    words.push_back(HostWord(list.size()));
    for (T* element : list) words.push_back(reinterpret_cast<HostWord>(element));
}

void Send(void* object, bool registered, const std::vector<HostWord>& words) {
    if (registered) hostobjects::Notify(object, words.data(), words.size());
}

// The structure that fields constructed now join.
CSmartStructure* gCurrentStructure = nullptr;

}  // namespace

// ---------------------------------------------------------------------------------------------
// CPlugInPort

void HOSTCALL CPlugInPort::Destroy() { delete this; }

int32_t HOSTCALL CPlugInPort::Connect() {
    fConnected = 1;
    return 0;
}

int32_t HOSTCALL CPlugInPort::Disconnect() {
    fConnected = 0;
    return 0;
}

// Both results are cleared even though the call answers an error, so a caller that ignores the
// code reads zeros.
int32_t HOSTCALL CPlugInPort::GetFormat(int32_t* format, int32_t* channels) {
    if (format) *format = 0;
    if (channels) *channels = 0;
    return err::kUnsupported;
}

int32_t HOSTCALL CPlugInPort::Publish() {
    if (fRegistered) {
        const HostWord words[] = {kHostMessageDescription, reinterpret_cast<HostWord>(fOwner), HostWord(fNumber)};
        hostobjects::Notify(this, words, std::size(words));
    }
    return 0;
}

CPlugInPort::~CPlugInPort() {
    if (fRegistered) hostobjects::Unregister(this);
}

// Called from the derived constructors, which know the kind. The kept answer decides whether the
// port later notifies and unregisters.
void CPlugInPort::RegisterAs(int32_t kind) { fRegistered = hostobjects::Register(this, kind); }

// Number 0 asks for the next free position: the list is measured before this port joins it, so
// with three inputs present the new one becomes number 4.
CPlugInInput::CPlugInInput(CPlugIn* owner, int32_t number)
        : CPlugInPort(owner, number != 0 ? number : int32_t(owner->InputPorts().size()) + 1) {
    owner->InputPorts().push_back(this);
    RegisterAs(kHostObjectInputPort);
}

CPlugInOutput::CPlugInOutput(CPlugIn* owner, int32_t number)
        : CPlugInPort(owner, number != 0 ? number : int32_t(owner->OutputPorts().size()) + 1) {
    owner->OutputPorts().push_back(this);
    RegisterAs(kHostObjectOutputPort);
}

// ---------------------------------------------------------------------------------------------
// CPlugInWorker

CPlugInWorker::CPlugInWorker(CPlugIn* owner, HostRenderCallback callback, const char* name)
        : fOwner(owner), fCallback(callback), fName(name) {
    owner->Workers().push_back(this);
    fRegistered = hostobjects::Register(this, kHostObjectWorker);
}

// Uses the owner's worker list, so the plug-in base must outlive the worker. A worker that is a
// member of a derived plug-in meets this, as members are destroyed before bases.
CPlugInWorker::~CPlugInWorker() {
    if (fRegistered) hostobjects::Unregister(this);
    auto& workers = fOwner->Workers();
    workers.erase(std::remove(workers.begin(), workers.end(), this), workers.end());
}

void CPlugInWorker::Publish() {
    std::vector<HostWord> words;
    // Nine words are fixed: message, callback, list count, the four lists' own counts, name and
    // flags. With one data object, three inputs, two outputs and an empty fourth list, 15 words
    // are sent.
    words.reserve(9 + fData.size() + fInputs.size() + fOutputs.size());
    words.push_back(kHostMessageDescription);
    words.push_back(reinterpret_cast<HostWord>(fCallback));
    words.push_back(kHostWorkerListCount);
    AppendList(words, fData);
    AppendList(words, fInputs);
    AppendList(words, fOutputs);
    AppendList(words, fFourth);
    words.push_back(reinterpret_cast<HostWord>(fName));
    words.push_back(fFlags);
    Send(this, fRegistered, words);
}

// ---------------------------------------------------------------------------------------------
// CSmartStructure and CPlugInData

CSmartStructure::CSmartStructure() { gCurrentStructure = this; }

CSmartStructure::~CSmartStructure() {
    // A structure built later may have taken this place already, and its entry must not be
    // cleared.
    if (gCurrentStructure == this) gCurrentStructure = nullptr;
}

// Fields are laid end to end without padding: two fields of 8 bytes get the offsets 0 and 8 and
// leave a length of 16.
int32_t CSmartStructure::AddField(int32_t size) {
    const int32_t offset = fLength;
    fLength += size;
    return offset;
}

CSmartStructure* CSmartStructure::Current() { return gCurrentStructure; }

CPlugInData::CPlugInData() { fRegistered = hostobjects::Register(this, kHostObjectCustomData); }

CPlugInData::~CPlugInData() {
    if (fRegistered) hostobjects::Unregister(this);
    std::free(fLocal);
}

// The block is allocated on first use because the length is known only once the fields have
// joined. It is zeroed and never grows, so all fields must be added before the first read, write
// or publish. A structure without fields throws.
uint8_t* CPlugInData::Local() {
    if (fLocal != nullptr) return fLocal;
    if (fLength <= 0) throw CORBError(err::kNoPlugInType);
    fLocal = static_cast<uint8_t*>(std::calloc(size_t(fLength), 1));
    if (fLocal == nullptr) throw CORBError(err::kOutOfMemory);
    return fLocal;
}

void CPlugInData::ReadField(int32_t offset, void* value, int32_t size) {
    uint8_t* local = Local();
    // Once there is a shared block its contents win, and the local copy is refreshed from it
    // before the value is handed out.
    if (fShared != nullptr) std::memcpy(local + offset, static_cast<const uint8_t*>(fShared) + offset, size_t(size));
    std::memcpy(value, local + offset, size_t(size));
}

// Writes both copies, so the value is kept locally while no shared block exists and is seen by the
// host when one does.
void CPlugInData::WriteField(int32_t offset, const void* value, int32_t size) {
    uint8_t* local = Local();
    if (fShared != nullptr) std::memcpy(static_cast<uint8_t*>(fShared) + offset, value, size_t(size));
    std::memcpy(local + offset, value, size_t(size));
}

void CPlugInData::Publish() {
    if (!fRegistered) return;
    // Fetched before the message goes out, so that a structure without fields throws without
    // having notified the host.
    uint8_t* local = Local();
    // The address of fShared itself is sent, which lets the host store a block pointer there. If
    // one is set after the call, the whole local copy goes into it, so values written earlier are
    // not lost.
    const HostWord words[] = {kHostMessageDescription, 0, HostWord(fLength), reinterpret_cast<HostWord>(&fShared)};
    hostobjects::Notify(this, words, std::size(words));
    if (fShared != nullptr) std::memcpy(fShared, local, size_t(fLength));
}

// ---------------------------------------------------------------------------------------------
// CPlugIn

CPlugIn::CPlugIn(const HostWord (&identity)[kIdentityWords]) {
    std::copy(std::begin(identity), std::end(identity), fIdentity);
    fRegistered = hostobjects::Register(this, kHostObjectPlugIn);
}

// Ports still in the lists are not deleted here; a derived class has to destroy them beforehand.
CPlugIn::~CPlugIn() {
    if (fRegistered) hostobjects::Unregister(this);
}

void HOSTCALL CPlugIn::Destroy() { delete this; }

int32_t HOSTCALL CPlugIn::GetIdentity(HostWord* identity) {
    if (identity) std::copy(std::begin(fIdentity), std::end(fIdentity), identity);
    return 0;
}

int32_t HOSTCALL CPlugIn::CountInputPorts() { return int32_t(fInputs.size()); }
int32_t HOSTCALL CPlugIn::CountOutputPorts() { return int32_t(fOutputs.size()); }
int32_t HOSTCALL CPlugIn::CountControls() { return int32_t(fControls.size()); }

// A negative count is ignored and answers 0. Asking for the present count publishes again, even
// where the count may not change.
int32_t HOSTCALL CPlugIn::SetInputPortCount(int32_t count) {
    if (count < 0) return 0;
    if (size_t(count) == fInputs.size()) return Publish();
    if (!CanChangeInputCount()) return err::kInputCountFixed;
    return ChangePortCount(true, count);
}

int32_t HOSTCALL CPlugIn::SetOutputPortCount(int32_t count) {
    if (count < 0) return 0;
    if (size_t(count) == fOutputs.size()) return Publish();
    if (!CanChangeOutputCount()) return err::kOutputCountFixed;
    return ChangePortCount(false, count);
}

// Growing from 2 to 4 makes ports 3 and 4; shrinking back removes 4, then 3. If a port cannot be
// made, those already added stay and nothing is published.
int32_t CPlugIn::ChangePortCount(bool inputs, int32_t count) {
    std::vector<CPlugInPort*>& list = inputs ? fInputs : fOutputs;
    while (list.size() < size_t(count)) {
        const int32_t number = int32_t(list.size()) + 1;
        // The new port enters the list in its own constructor, which is what moves this loop
        // forward.
        if ((inputs ? NewInputPort(number) : NewOutputPort(number)) == nullptr) return err::kNoPort;
    }
    while (list.size() > size_t(count)) {
        // The highest number is looked for because list order need not follow numbers: a port can
        // be created with any number.
        const auto highest = std::max_element(list.begin(), list.end(),
                                              [](CPlugInPort* a, CPlugInPort* b) { return a->Number() < b->Number(); });
        CPlugInPort* port = *highest;
        list.erase(highest);
        // The port leaves the plug-in's list and those of its workers before it is destroyed, so
        // the publishing below meets no dangling pointer.
        for (CPlugInWorker* worker : fWorkers) {
            auto& ports = inputs ? worker->Inputs() : worker->Outputs();
            ports.erase(std::remove(ports.begin(), ports.end(), port), ports.end());
        }
        port->Destroy();
    }
    return Publish();
}

namespace {
// Searches by port number, not by position, and returns the first match.
CPlugInPort* FindPort(const std::vector<CPlugInPort*>& list, int32_t number) {
    for (CPlugInPort* port : list)
        if (port->Number() == number) return port;
    return nullptr;
}
}  // namespace

// The engine calls these: a missing default is answered as no object rather than an exception
// that would unwind into the host.
CPlugInPort* HOSTCALL CPlugIn::GetInputPort(int32_t number) {
    if (CPlugInPort* port = FindPort(fInputs, number)) return port;
    try {
        return DefaultPort();
    } catch (const CORBError&) {
        return nullptr;
    }
}

CPlugInPort* HOSTCALL CPlugIn::GetOutputPort(int32_t number) {
    if (CPlugInPort* port = FindPort(fOutputs, number)) return port;
    try {
        return DefaultPort();
    } catch (const CORBError&) {
        return nullptr;
    }
}

void* HOSTCALL CPlugIn::GetControl(int32_t number) {
    // Controls are numbered by position from 1, so control 1 is element 0. Zero, negative and too
    // large numbers fall through to the default.
    if (number >= 1 && size_t(number) <= fControls.size()) return fControls[size_t(number) - 1];
    try {
        return DefaultControl();
    } catch (const CORBError&) {
        return nullptr;
    }
}

void* HOSTCALL CPlugIn::GetUserInterface() {
    if (fUserInterface != nullptr) return fUserInterface;
    try {
        return DefaultUserInterface();
    } catch (const CORBError&) {
        return nullptr;
    }
}

void HOSTCALL CPlugIn::GetName(char* text) {
    if (text) text[0] = 0;
}
void HOSTCALL CPlugIn::GetLatency(int32_t* out) {
    if (out) *out = 0;
}
void HOSTCALL CPlugIn::GetManufacturerName(char* text) {
    if (text) text[0] = 0;
}
void HOSTCALL CPlugIn::GetProductName(char* text) {
    if (text) text[0] = 0;
}
uint32_t HOSTCALL CPlugIn::GetClassCode() { return FourCC("    "); }

// The update messages bracket the whole series. The parts are described first and the plug-in
// last, since its description lists the ports and workers by address.
int32_t HOSTCALL CPlugIn::Publish() {
    Update(1);
    for (CPlugInPort* port : fInputs) port->Publish();
    for (CPlugInPort* port : fOutputs) port->Publish();
    for (CPlugInWorker* worker : fWorkers) worker->Publish();
    for (CPlugInWorker* worker : fWorkers)
        for (CPlugInData* data : worker->DataList()) data->Publish();
    Describe();
    Update(0);
    return 0;
}

void HOSTCALL CPlugIn::Update(uint8_t begin) {
    if (!fRegistered) return;
    const HostWord words[] = {begin ? kHostMessageBeginUpdate : kHostMessageEndUpdate};
    hostobjects::Notify(this, words, std::size(words));
}

// Sends the message word, the identity, then inputs, outputs and workers, each list led by its
// count.
void CPlugIn::Describe() {
    std::vector<HostWord> words;
    words.reserve(1 + kIdentityWords + 3 + fInputs.size() + fOutputs.size() + fWorkers.size());
    words.push_back(kHostMessageDescription);
    words.insert(words.end(), std::begin(fIdentity), std::end(fIdentity));
    AppendList(words, fInputs);
    AppendList(words, fOutputs);
    AppendList(words, fWorkers);
    Send(this, fRegistered, words);
}

int32_t HOSTCALL CPlugIn::GetInfoA(int32_t* out) {
    if (out) *out = 0;
    return 0;
}
int32_t HOSTCALL CPlugIn::GetInfoB(int32_t* out) {
    if (out) *out = 0;
    return 0;
}
int32_t HOSTCALL CPlugIn::ClearRecord(void* record) {
    // Clears bytes 32 to 51 and leaves the rest of the record as it is.
    if (record) std::memset(static_cast<uint8_t*>(record) + 32, 0, 20);
    return 0;
}
// Unlike the two queries above, this one answers an error code as well as clearing the result.
int32_t HOSTCALL CPlugIn::GetInfoC(int32_t* out) {
    if (out) *out = 0;
    return err::kInfoC;
}

// Throwing is how these three say that there is no default; the getters above catch the exception
// and answer null.
CPlugInPort* HOSTCALL CPlugIn::DefaultPort() { throw CORBError(err::kNoPlugInType); }
void* HOSTCALL CPlugIn::DefaultControl() { throw CORBError(err::kNoPlugInType); }
void* HOSTCALL CPlugIn::DefaultUserInterface() { throw CORBError(err::kNoPlugInType); }

// The returned port is already in the plug-in's list, so it must be taken off before it is
// destroyed. Only running out of memory becomes null; other exceptions pass through.
CPlugInPort* HOSTCALL CPlugIn::NewInputPort(int32_t number) {
    try {
        return new CPlugInInput(this, number);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CPlugInPort* HOSTCALL CPlugIn::NewOutputPort(int32_t number) {
    try {
        return new CPlugInOutput(this, number);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
