// The host's object service: registrations, unregistrations and messages of the module's
// component objects, each recorded and checked word by word, and the engine's picture of every
// plug-in built from what was published.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "State.h"

namespace simhost {

namespace {

// The highest port number a port may publish; numbers start at 1.
constexpr int32_t kPortLimit = 48;

std::string Where(void* object) {
    // The text is only for messages, and how %p looks depends on the C library.
    char text[32];
    std::snprintf(text, sizeof text, "%p", object);
    return text;
}

const char* KindName(int32_t kind) {
    switch (kind) {
        case kHostObjectPlugIn: return "plug-in";
        case kHostObjectInputPort: return "input port";
        case kHostObjectOutputPort: return "output port";
        case kHostObjectWorker: return "worker";
        case kHostObjectCustomData: return "custom data";
        default: return "object";
    }
}

bool KnownKind(int32_t kind) {
    return kind == kHostObjectPlugIn || kind == kHostObjectInputPort || kind == kHostObjectOutputPort ||
           kind == kHostObjectWorker || kind == kHostObjectCustomData;
}

// Register, unregister and notify all call this before they check anything, so refused calls
// appear in the event list too.
void Record(State& s, int32_t what, void* object, int32_t kind, const HostWord* words, int32_t count) {
    SimObjectEvent event{};
    event.what = what;
    event.object = object;
    event.kind = kind;
    // The full length is kept even when the event has room for fewer words, so a reader of events
    // must not take wordCount as the number of words stored.
    event.wordCount = count;
    if (words != nullptr && count > 0)
        std::memcpy(event.words, words, sizeof(HostWord) * size_t(std::min<int32_t>(count, int32_t(std::size(event.words)))));
    s.objectEvents.push_back(event);
}

// Reads a message word by word; running past the end or a wrong word makes it fail with the
// first reason.
class Reader {
public:
    Reader(const HostWord* words, int32_t count) : fWords(words), fCount(count) {}

    // Reading goes on after a failure, with zeros for words that are missing. Callers therefore
    // read the whole layout first and must ask this before they use any value.
    bool Failed() const { return !fError.empty(); }
    const std::string& Error() const { return fError; }
    void Fail(std::string reason) {
        // Later reasons are mostly consequences of the first one, so they are dropped.
        if (fError.empty()) fError = std::move(reason);
    }

    HostWord Next(const char* what) {
        // At the end the position stays where it is, so each further read fails again in the same
        // way.
        if (fAt >= fCount) {
            Fail(std::string("message ends before ") + what);
            return 0;
        }
        return fWords[fAt++];
    }
    void Expect(HostWord value, const char* what) {
        const HostWord word = Next(what);
        // After a failure the word may be just the 0 that Next gives at the end, so it is not
        // compared.
        if (!Failed() && word != value)
            Fail(std::string(what) + " is " + std::to_string(word) + ", not " + std::to_string(value));
    }
    // A list of objects of one kind that must be registered (and published, when asked).
    std::vector<void*> List(State& s, const char* what, int32_t kind, bool published, void* owner = nullptr) {
        std::vector<void*> list;
        // A list is a count word followed by that many object addresses; an empty list is the
        // single word 0.
        const HostWord count = Next(what);
        if (Failed()) return list;
        // The count is checked against the words left before the loop starts. In a message of 10
        // words with 7 read, a count of 3 passes and 4 is refused, so a wild count cannot drive
        // the loop.
        if (count > HostWord(fCount - fAt)) {
            Fail(std::string(what) + " counts " + std::to_string(count) + " elements, more than the message holds");
            return list;
        }
        // The loop goes on past a bad element, so the returned list may hold addresses that failed
        // the checks. It may be used only when Failed() is false.
        for (HostWord i = 0; i < count; ++i) {
            void* element = reinterpret_cast<void*>(Next(what));
            const auto it = s.objects.find(element);
            if (it == s.objects.end() || it->second.kind != kind) {
                Fail(std::string(what) + " names " + Where(element) + ", which is no registered " + KindName(kind));
            } else if (published && !it->second.published) {
                // This enforces the order of messages: what a list names must have sent its own
                // description before.
                Fail(std::string(what) + " names " + Where(element) + ", which was not published");
            } else if (owner != nullptr && it->second.owner != owner) {
                // Only the plug-in's own message passes an owner. A worker's port lists are not
                // checked for whose ports they are.
                Fail(std::string(what) + " names " + Where(element) + ", a port of another plug-in");
            }
            list.push_back(element);
        }
        return list;
    }
    void End() {
        // A message that is too long is as wrong as one that is too short; the layout must use up
        // every word.
        if (!Failed() && fAt != fCount)
            Fail(std::to_string(fCount - fAt) + " words after the end of the message");
    }

private:
    const HostWord* fWords;
    int32_t fCount;
    int32_t fAt = 0;
    std::string fError;
};

// Checks one message against its sender's layout and takes it into the picture; an empty text
// when it is right, else what is wrong.
std::string Take(State& s, void* object, HostObject& sender, const HostWord* words, int32_t count) {
    // The sender is changed only after its message has passed every check, so a refused message
    // leaves the picture as it was. The checks imply an order: the plug-in is registered, its
    // ports publish with it as owner, workers publish after their ports, and the plug-in's
    // description, which lists them all, comes last.
    Reader read(words, count);
    // Notify passes at least one word, so the first word is always there.
    const HostWord first = read.Next("first word");
    switch (sender.kind) {
        case kHostObjectPlugIn: {
            if (first == kHostMessageBeginUpdate || first == kHostMessageEndUpdate) {
                read.End();
                if (read.Failed()) return read.Error();
                const bool begin = first == kHostMessageBeginUpdate;
                // Brackets do not nest. A begin is wrong when the flag is already set and an end
                // is wrong when it is not, so both faults are the case where the two values are
                // equal.
                if (begin == sender.updating) return begin ? "begin update inside an update" : "end update without a begin";
                sender.updating = begin;
                return {};
            }
            if (first != kHostMessageDescription) return "first word is " + std::to_string(first);
            HostWord identity[5];
            // The five words are stored as they come. FindPlugIn later compares the one at index 2
            // with the type ID and the one at index 4 with the reference.
            for (HostWord& word : identity) word = read.Next("identity");
            std::vector<void*> inputs = read.List(s, "input-port list", kHostObjectInputPort, true, object);
            std::vector<void*> outputs = read.List(s, "output-port list", kHostObjectOutputPort, true, object);
            std::vector<void*> workers = read.List(s, "worker list", kHostObjectWorker, true);
            read.End();
            if (read.Failed()) return read.Error();
            // The first description may come without a bracket; every later one has to stand
            // between a begin and an end update.
            if (sender.publications > 0 && !sender.updating)
                return "a second publication outside an update bracket";
            std::copy(std::begin(identity), std::end(identity), sender.identity);
            sender.inputNumbers.clear();
            sender.outputNumbers.clear();
            // The numbers are copied now, so the plug-in's picture shows them as they were at
            // publication, even if a port changes or goes later. The lists are moved away only
            // after both loops have read them.
            for (void* port : inputs) sender.inputNumbers.push_back(s.objects[port].number);
            for (void* port : outputs) sender.outputNumbers.push_back(s.objects[port].number);
            sender.inputs = std::move(inputs);
            sender.outputs = std::move(outputs);
            sender.workers = std::move(workers);
            ++sender.publications;
            sender.published = true;
            return {};
        }
        case kHostObjectInputPort:
        case kHostObjectOutputPort: {
            if (first != kHostMessageDescription) return "first word is " + std::to_string(first);
            void* owner = reinterpret_cast<void*>(read.Next("owner"));
            const HostWord number = read.Next("port number");
            read.End();
            if (read.Failed()) return read.Error();
            const auto it = s.objects.find(owner);
            // The owner has to be registered but need not be published yet, since the plug-in can
            // list its ports only after they have published.
            if (it == s.objects.end() || it->second.kind != kHostObjectPlugIn)
                return "owner " + Where(owner) + " is no registered plug-in";
            // Numbers 1 to 48 are accepted; 0 and 49 are refused.
            if (number < 1 || number > HostWord(kPortLimit)) return "port number " + std::to_string(number);
            sender.owner = owner;
            sender.number = int32_t(number);
            sender.published = true;
            return {};
        }
        case kHostObjectWorker: {
            if (first != kHostMessageDescription) return "first word is " + std::to_string(first);
            const HostWord callback = read.Next("render callback");
            // The word after the callback gives the number of lists that follow. Three are read as
            // lists, and the fourth must be empty, so its count of 0 is all there is of it.
            read.Expect(kHostWorkerListCount, "list count");
            // Custom data only has to be registered at this point, while the ports in the next two
            // lists must already be published.
            std::vector<void*> data = read.List(s, "data list", kHostObjectCustomData, false);
            std::vector<void*> inputs = read.List(s, "input list", kHostObjectInputPort, true);
            std::vector<void*> outputs = read.List(s, "output list", kHostObjectOutputPort, true);
            read.Expect(0, "fourth list count");
            const HostWord name = read.Next("name");
            read.Expect(0, "flags");
            read.End();
            if (read.Failed()) return read.Error();
            // The callback and the name are tested only for zero; the name's text is not read.
            if (callback == 0) return "no render callback";
            if (name == 0) return "no name";
            sender.callback = reinterpret_cast<HostRenderCallback>(callback);
            sender.data = std::move(data);
            sender.inputs = std::move(inputs);
            sender.outputs = std::move(outputs);
            sender.published = true;
            return {};
        }
        case kHostObjectCustomData: {
            if (first != kHostMessageDescription) return "first word is " + std::to_string(first);
            read.Expect(0, "second word");
            read.Expect(sizeof(SHostNIMBCustomData), "length");
            // This word is an address inside the module. The engine answers through it by storing
            // there where its shared copy lies, so the module can use that pointer as soon as
            // Notify returns without an error.
            const HostWord field = read.Next("shared-copy field");
            read.End();
            if (read.Failed()) return read.Error();
            if (field == 0) return "no shared-copy field";
            // The block is made once and starts as zeros. If the object publishes again it gets
            // the same block, so pointers handed out earlier stay good and the contents are kept.
            if (!sender.shared) {
                sender.sharedLength = int32_t(sizeof(SHostNIMBCustomData));
                sender.shared.reset(new HostWord[sizeof(SHostNIMBCustomData) / sizeof(HostWord)]());
            }
            *reinterpret_cast<void**>(field) = sender.shared.get();
            sender.published = true;
            return {};
        }
        default: return "unknown sender";
    }
}

int32_t HOSTCALL RegisterObject(SHostObjectService*, void* object, int32_t kind) {
    NoteWatchedServiceCall(kWatchedObjectService);
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    Record(s, SIM_OBJ_REGISTER, object, kind, nullptr, 0);
    if (object == nullptr || !KnownKind(kind)) {
        Misuse(s, "object service: registering " + Where(object) + " as unknown kind " + std::to_string(kind));
        return SIM_ERR_PARAM;
    }
    // Objects are known by address alone, so an address can be registered again only after it has
    // been unregistered.
    if (s.objects.count(object) != 0) {
        Misuse(s, "object service: " + Where(object) + " registered twice");
        return SIM_ERR_PARAM;
    }
    // The subscript creates the record; everything but the kind keeps its default until the object
    // sends its description.
    s.objects[object].kind = kind;
    // Plug-ins are listed in order of registration. The indices used by the exported functions are
    // positions in this list.
    if (kind == kHostObjectPlugIn) s.plugins.push_back(object);
    return 0;
}

int32_t HOSTCALL UnregisterObject(SHostObjectService*, void* object) {
    NoteWatchedServiceCall(kWatchedObjectService);
    // The engine stops before anything it renders through goes away.
    StopRealtimeEngineFor(object);
    // The engine is stopped above before the mutex is taken here, so that call runs without this
    // function holding the lock.
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.objects.find(object);
    // An object that is not registered is recorded with kind 0.
    Record(s, SIM_OBJ_UNREGISTER, object, it == s.objects.end() ? 0 : it->second.kind, nullptr, 0);
    if (it == s.objects.end()) {
        Misuse(s, "object service: unregistering " + Where(object) + ", which is not registered");
        return SIM_ERR_PARAM;
    }
    // What a plug-in or worker stands for must go before it: its ports, its custom data.
    const HostObject& going = it->second;
    // A wrong order is logged, but the object is still removed and the call succeeds. A port
    // learns its owner only from its own message, so one that never published is not reported
    // here.
    if (going.kind == kHostObjectPlugIn) {
        if (going.updating) Misuse(s, "object service: plug-in " + Where(object) + " unregistered inside an update");
        for (const auto& [other, record] : s.objects)
            if ((record.kind == kHostObjectInputPort || record.kind == kHostObjectOutputPort) && record.owner == object)
                Misuse(s, "object service: plug-in " + Where(object) + " unregistered before its " +
                              KindName(record.kind) + " " + Where(other));
    } else if (going.kind == kHostObjectWorker) {
        // The worker's list keeps bare addresses, so each is looked up to see whether the custom
        // data is still registered.
        for (void* data : going.data)
            if (s.objects.count(data) != 0)
                Misuse(s, "object service: worker " + Where(object) + " unregistered before its custom data " +
                              Where(data));
    }
    // The module was given the address of this block and may still use it. Keeping a reference
    // here holds the memory until ResetObjects, although the record is erased below.
    if (it->second.shared) s.retiredShared.push_back(it->second.shared);
    // For other kinds this finds nothing. Removing a plug-in moves later ones down: with three
    // registered, taking out index 0 turns index 2 into 1.
    s.plugins.erase(std::remove(s.plugins.begin(), s.plugins.end(), object), s.plugins.end());
    s.objects.erase(it);
    return 0;
}

int32_t HOSTCALL Notify(SHostObjectService*, void* object, const HostWord* message, int32_t byteLength) {
    NoteWatchedServiceCall(kWatchedObjectService);
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.objects.find(object);
    // The length must be a positive multiple of the word size. If a word has 8 bytes, 24 bytes
    // make 3 words, while 20 are refused without reading the message.
    const bool whole = message != nullptr && byteLength > 0 && byteLength % int32_t(sizeof(HostWord)) == 0;
    const int32_t count = whole ? byteLength / int32_t(sizeof(HostWord)) : 0;
    Record(s, SIM_OBJ_NOTIFY, object, it == s.objects.end() ? 0 : it->second.kind, whole ? message : nullptr, count);
    if (it == s.objects.end()) {
        Misuse(s, "object service: message from " + Where(object) + ", which is not registered");
        return SIM_ERR_PARAM;
    }
    if (!whole) {
        Misuse(s, "object service: message of " + std::to_string(byteLength) + " bytes from a " + KindName(it->second.kind));
        return SIM_ERR_PARAM;
    }
    // Take works on the record in place and reports trouble as text, which is logged here with the
    // sender's kind; the module sees only the error code.
    const std::string wrong = Take(s, object, it->second, message, count);
    if (!wrong.empty()) {
        Misuse(s, std::string("object service: ") + KindName(it->second.kind) + " message: " + wrong);
        return SIM_ERR_PARAM;
    }
    return 0;
}

// The entries are matched by position, so their order has to follow the fields of
// SHostObjectServiceOps.
const SHostObjectServiceOps kOps = {&RegisterObject, &UnregisterObject, &Notify};
// One service object serves every request. Its functions ignore the service pointer they are given
// and work on the common state.
SHostObjectService kService = {&kOps};

}  // namespace

void ResetObjects(State& s) {
    s.objectsAvailable = true;
    s.objectServiceRequests = 0;
    s.objects.clear();
    s.plugins.clear();
    s.objectEvents.clear();
    // This lets go of the shared blocks kept for unregistered custom data, so addresses handed out
    // before the reset must not be used after it.
    s.retiredShared.clear();
}

int32_t HandOutObjectService(State& s, Handle* address) {
    // Counted before any check, so refused requests are included.
    ++s.objectServiceRequests;
    // A service that is switched off is a condition the module must cope with, so the refusal is
    // not logged as misuse.
    if (!s.objectsAvailable) return SIM_ERR_PARAM;
    if (address == nullptr) {
        Misuse(s, "host callback: object service asked for without an address");
        return SIM_ERR_PARAM;
    }
    *reinterpret_cast<SHostObjectService**>(address) = &kService;
    return 0;
}

// The engine's picture of a plug-in (mutex held).
bool Picture(State& s, void* object, SimPublishedPlugIn* plugin) {
    // When the object is unknown, the caller's structure is left untouched; otherwise it is
    // cleared before it is filled.
    const auto it = s.objects.find(object);
    if (it == s.objects.end()) return false;
    const HostObject& record = it->second;
    *plugin = SimPublishedPlugIn{};
    plugin->object = object;
    std::copy(std::begin(record.identity), std::end(record.identity), plugin->identity);
    plugin->inputPorts = int32_t(record.inputNumbers.size());
    plugin->outputPorts = int32_t(record.outputNumbers.size());
    // The port counts above are the full numbers, while the copies stop at the 48 places of the
    // arrays.
    for (size_t i = 0; i < record.inputNumbers.size() && i < 48; ++i) plugin->inputPortNumbers[i] = record.inputNumbers[i];
    for (size_t i = 0; i < record.outputNumbers.size() && i < 48; ++i) plugin->outputPortNumbers[i] = record.outputNumbers[i];
    plugin->workers = int32_t(record.workers.size());
    plugin->publications = record.publications;
    // The callback and shared data come from the first worker and the first entry of its data
    // list. Each address is looked up afresh, because those objects may have been unregistered
    // since the plug-in published. A broken link leaves the later fields at their cleared values.
    if (!record.workers.empty()) {
        const auto worker = s.objects.find(record.workers.front());
        if (worker != s.objects.end()) {
            plugin->renderCallback = worker->second.callback;
            if (!worker->second.data.empty()) {
                const auto data = s.objects.find(worker->second.data.front());
                if (data != s.objects.end() && data->second.shared) {
                    plugin->sharedData = data->second.shared.get();
                    plugin->sharedLength = data->second.sharedLength;
                }
            }
        }
    }
    return true;
}

int32_t FindPlugIn(State& s, uint32_t typeID, int32_t reference) {
    for (size_t i = 0; i < s.plugins.size(); ++i) {
        const HostObject& record = s.objects[s.plugins[i]];
        // A plug-in that has not published has no identity yet and is passed over. The reference
        // goes through uint32_t so that a negative one is not sign-extended in a wider word: -1 is
        // compared as 4294967295. With several matches, the one registered first wins.
        if (record.publications > 0 && record.identity[2] == HostWord(typeID) &&
            record.identity[4] == HostWord(uint32_t(reference)))
            return int32_t(i);
    }
    return -1;
}

// Every object that the plug-in's rendering goes through: the plug-in, its ports, its workers
// and their custom data (mutex held).
std::vector<void*> RenderObjects(State& s, void* plugin) {
    // The plug-in's own address is in the list even when it is not registered.
    std::vector<void*> objects{plugin};
    const auto it = s.objects.find(plugin);
    if (it == s.objects.end()) return objects;
    objects.insert(objects.end(), it->second.inputs.begin(), it->second.inputs.end());
    objects.insert(objects.end(), it->second.outputs.begin(), it->second.outputs.end());
    for (void* worker : it->second.workers) {
        // A worker is listed even if it has been unregistered meanwhile; its custom data can be
        // added only while its record exists. Addresses named more than once are not merged.
        objects.push_back(worker);
        const auto w = s.objects.find(worker);
        if (w != s.objects.end()) objects.insert(objects.end(), w->second.data.begin(), w->second.data.end());
    }
    return objects;
}

}  // namespace simhost

using namespace simhost;

extern "C" {

void sim_objects_set_available(int32_t available) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // This affects only new requests; a service pointer handed out earlier goes on working.
    s.objectsAvailable = available != 0;
}

int32_t sim_objects_service_requests(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.objectServiceRequests;
}

int32_t sim_objects_live(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return int32_t(s.objects.size());
}

int32_t sim_objects_event_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return int32_t(s.objectEvents.size());
}

int32_t sim_objects_event(int32_t index, SimObjectEvent* event) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (event == nullptr || index < 0 || size_t(index) >= s.objectEvents.size()) return 0;
    *event = s.objectEvents[size_t(index)];
    return 1;
}

void sim_objects_clear_events(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Only the log is emptied; registered objects and their pictures stay.
    s.objectEvents.clear();
}

int32_t sim_objects_plugin_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return int32_t(s.plugins.size());
}

int32_t sim_objects_plugin(int32_t index, SimPublishedPlugIn* plugin) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (plugin == nullptr || index < 0 || size_t(index) >= s.plugins.size()) return 0;
    return Picture(s, s.plugins[size_t(index)], plugin) ? 1 : 0;
}

int32_t sim_objects_find_plugin(uint32_t typeID, int32_t reference) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // The answer is an index for sim_objects_plugin, or -1, and holds only until a plug-in is
    // unregistered.
    return FindPlugIn(s, typeID, reference);
}

}  // extern "C"
