// pihost validate: the module as a whole: its types' identity, and every routine it hands out,
// called with the argument list the host pushes for it, inside or outside the plug-in lock as the
// host expects.
#include <cstring>
#include <set>

#include "Validate.h"
#include "ValidateTools.h"

namespace pihost::validate {
namespace {

using simdriver::Module;
// The answer required of the routine descriptor for a selector without a routine. TestAnswer also
// requires the slot to be set to null, so this code alone does not pass.
constexpr int32_t kUnknownSelector = -9007;
// The refusal checks count on no type of the module having this ID. A module that did list 'XXXX'
// would rightly answer 0 for it and fail them.
constexpr uint32_t kForeignType = 0x58585858;  // 'XXXX'
// The longest text a Pascal string can hold, as its length sits in one byte. Name buffers are
// therefore kNameLength + 1 bytes: the length byte and 255 characters.
constexpr int32_t kNameLength = 255;
// The interface version this host speaks. Above 98 the module runs the view routines inside its
// lock; the routines whose bracket starts above 99 run outside it.
constexpr int32_t kHostInterfaceVersion = 99;

// ---------------------------------------------------------------------------------------------
// identity.core-lib: the module loaded an effect for a process, or says why not. A module whose
// core lib is missing still answers every routine, so without this test the suite would pass it.

void TestCoreLib(Context& context, Check& check) {
    // Sorts the runner's core lib report into one outcome. A loaded and opened effect is a note,
    // no effect under --no-effect is a note too, and anything else is a failure with the best
    // reason known. The order of the tests matters: each later branch relies on the earlier ones
    // having been ruled out.
    const CoreLibReport& report = context.coreLib;
    std::string said;
    // Each message is taken by value because its line breaks are turned into spaces. The report's
    // own text stays as it was, while the result here fits on one line.
    for (std::string box : report.messageBoxes) {
        for (char& c : box)
            if (c == '\n') c = ' ';
        // Adds each message in quotes with a separator before all but the first. The messages A
        // and B give "A"; "B".
        said += (said.empty() ? "\"" : "; \"") + box + "\"";
    }
    const std::string shown = said.empty() ? "" : " (the module showed " + said + ")";
    // This comes before the --no-effect branch so that an effect which loaded in spite of that
    // switch is still named in the note.
    if (!report.lib.path.empty() && report.lib.opened) {
        const simdriver::vst2::EffectFacts& f = report.lib.facts;
        check.Note(report.lib.path + " (entry " + report.lib.entryName + "): effect " + Quoted(uint32_t(f.uniqueID)) +
                   ", " + std::to_string(f.inputs) + " in, " + std::to_string(f.outputs) + " out, " +
                   std::to_string(f.parameters) + " parameters" +
                   (context.noEffect ? " (loaded although --no-effect)" : ""));
        return;
    }
    if (context.noEffect) {
        check.Note("no effect loaded: the module is validated on its own (--no-effect)" + shown);
        return;
    }
    // The empty list has to be caught first, because the last branch reads types[0] to name the
    // type that was tried.
    if (context.types.empty()) {
        check.Fail("no effect loaded: the module has no type to make a process of");
    } else if (!report.lib.path.empty()) {
        // A path without an opened effect means the library was found but its effect failed, so
        // the failure carries openError. With no path at all, the module's own messages are the
        // only explanation left.
        check.Fail("no effect loaded: the core lib " + report.lib.path +
                   " loaded, but its effect did not open: " + report.lib.openError + shown);
    } else {
        check.Fail("no effect loaded for a process of type " + Quoted(context.types[0].id) + ": " +
                   (said.empty() ? std::string("the module loaded no core lib and said nothing")
                                 : "the module showed " + said) +
                   " (--no-effect validates the module on its own)");
    }
}

// ---------------------------------------------------------------------------------------------
// identity.types

struct Identity {
    // One reading of everything the module says about its types. Answers are stored beside the
    // values and judged later by TestIdentity, so two readings can be compared whole.
    int16_t count = 0;
    int32_t countResult = 0;
    std::string manufacturerName;
    struct Type {
        int32_t result = 0;
        uint32_t manufacturer = 0, product = 0, id = 0;
        std::string name;
        // The counts start at -1 so that a routine which answers 0 but writes nothing is noticed:
        // TestIdentity wants at least 0 inputs and at least 1 output.
        int16_t inputs = -1, outputs = -1;
        int32_t enable = 0;
        SFicPlugInStemFormats stems{};
        int32_t nameResult = 0, inResult = 0, outResult = 0, enableResult = 0, stemResult = 0;
        // The answers are compared as well as the values. A routine that succeeds the first time
        // and fails the second makes the type unstable even if the values left behind agree. A
        // field added to Type has to be added here too, or a change in it goes unnoticed.
        bool operator==(const Type& o) const {
            return result == o.result && manufacturer == o.manufacturer && product == o.product && id == o.id &&
                   name == o.name && inputs == o.inputs && outputs == o.outputs && enable == o.enable &&
                   stems.input == o.stems.input && stems.output == o.stems.output && stems.third == o.stems.third &&
                   nameResult == o.nameResult && inResult == o.inResult && outResult == o.outResult &&
                   enableResult == o.enableResult && stemResult == o.stemResult;
        }
    };
    std::vector<Type> types;
    // Both must be errors, since type indexes run from 1 to count. Only the first reading's pair
    // is judged; the comparison of the two readings leaves them out.
    int32_t belowResult = 0, aboveResult = 0;  // GetTypeIdentity(0) and (count + 1)
};

// Tests the four bytes of a code one at a time, lowest first, against the printable ASCII range
// from space (0x20) to tilde (0x7E). 0x41424300 fails at once on its zero byte, while 0x41424320
// passes because a space is allowed.
bool Printable(uint32_t code) {
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (code >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Asks each identity routine in turn and records what comes back without judging it. TestIdentity
// calls it twice on the same module and compares the results, so it must keep no state of its own
// between calls.
Identity ReadIdentity(const Module& m) {
    Identity id;
    id.countResult = m.GetTypeCount(&id.count);
    unsigned char text[kNameLength + 1] = {};
    // On an error the name stays empty, which TestIdentity reports as an empty manufacturer name.
    if (m.GetManufacturerName(kNameLength, text) == 0) id.manufacturerName = simdriver::FromPascal(text);
    // The index starts at 1, as the module counts its types. The limit of 64 keeps a nonsense
    // count from running the loop for thousands of calls; TestIdentity reports a larger count
    // separately. A count of zero or less reads no types.
    for (int16_t index = 1; index <= id.count && index <= 64; ++index) {
        Identity::Type t;
        t.result = m.GetTypeIdentity(index, &t.manufacturer, &t.product, &t.id);
        // The buffer is new and zeroed for each type, so a name routine that writes nothing leaves
        // a length byte of 0 and not the previous type's name.
        unsigned char name[kNameLength + 1] = {};
        // The remaining routines are asked by type ID, not by index, so they depend on the ID that
        // GetTypeIdentity has just written. They are called even when it failed, and TestIdentity
        // then skips the type.
        t.nameResult = m.GetTypeName(t.id, kNameLength, name);
        t.name = simdriver::FromPascal(name);
        t.inResult = m.GetInputChannelCount(t.id, &t.inputs);
        t.outResult = m.GetOutputChannelCount(t.id, &t.outputs);
        t.enableResult = m.GetEnableCode(t.id, &t.enable);
        t.stemResult = m.GetStemFormats(t.id, &t.stems);
        id.types.push_back(t);
    }
    // Places for the codes to go; only the two answers matter. With a count of 3 the indexes tried
    // are 0 and 4, one on each side of the valid range.
    uint32_t a = 0, b = 0, c = 0;
    id.belowResult = m.GetTypeIdentity(0, &a, &b, &c);
    id.aboveResult = m.GetTypeIdentity(int32_t(id.count) + 1, &a, &b, &c);
    return id;
}

void TestIdentity(Context& context, Check& check) {
    const Identity first = ReadIdentity(context.module);
    // A failed count or an empty list ends the test here. Past this point at least one type was
    // read, which the later use of types[0] relies on.
    if (!check.Expect(first.countResult == 0 && first.count >= 1, "the type count routine answered " +
                                                                      std::to_string(first.countResult) + " with " +
                                                                      std::to_string(first.count) + " types"))
        return;
    check.Expect(first.count <= 64, std::to_string(first.count) + " types; at most 64 were read");
    check.Expect(!first.manufacturerName.empty(), "the manufacturer name is empty");
    // Collects the IDs seen so far, to find one that is listed twice.
    std::set<uint32_t> ids;
    for (size_t i = 0; i < first.types.size(); ++i) {
        const Identity::Type& t = first.types[i];
        const std::string which = "type " + std::to_string(i + 1) + " " + Quoted(t.id);
        // Without an identity the ID is unreliable and every further message about the type would
        // mislead, so the type is left after this one failure.
        if (!check.Expect(t.result == 0, "type " + std::to_string(i + 1) + ": the identity routine answered " +
                                             std::to_string(t.result)))
            continue;
        check.Expect(Printable(t.id) && Printable(t.manufacturer) && Printable(t.product),
                     which + ": codes manufacturer " + Quoted(t.manufacturer) + ", product " + Quoted(t.product) +
                         " are not all four printable characters");
        // insert reports false in second when the ID is already in the set, so it is the later of
        // two equal types that is reported.
        check.Expect(ids.insert(t.id).second, which + ": the type ID is listed twice");
        check.Expect(t.manufacturer == first.types[0].manufacturer, which + ": manufacturer " + Quoted(t.manufacturer) +
                                                                        ", type 1's is " +
                                                                        Quoted(first.types[0].manufacturer));
        check.Expect(t.nameResult == 0 && !t.name.empty(),
                     which + ": the name routine answered " + std::to_string(t.nameResult) + " with '" + t.name + "'");
        // A type may have no inputs, as a generator would, but must have at least one output. The
        // starting value of -1 fails both conditions if a routine leaves it untouched.
        check.Expect(t.inResult == 0 && t.outResult == 0 && t.inputs >= 0 && t.outputs >= 1,
                     which + ": channel counts " + std::to_string(t.inputs) + " in (answer " +
                         std::to_string(t.inResult) + "), " + std::to_string(t.outputs) + " out (answer " +
                         std::to_string(t.outResult) + ")");
        check.Expect(t.enableResult == 0,
                     which + ": the enable code routine answered " + std::to_string(t.enableResult));
        check.Expect(t.stemResult == 0, which + ": the stem formats routine answered " + std::to_string(t.stemResult));
    }
    // The two indexes just outside the list must be refused. Were index 0 accepted, a host
    // counting from 0 would be given a type that is not really there.
    check.Expect(first.belowResult != 0, "the identity of type index 0 answered 0 (success)");
    check.Expect(first.aboveResult != 0, "the identity of type index " + std::to_string(first.count + 1) +
                                             " (one past the count) answered 0 (success)");
    // A type ID the module does not have.
    unsigned char name[kNameLength + 1] = {};
    int16_t channels = 0;
    check.Expect(context.module.GetTypeName(kForeignType, kNameLength, name) != 0,
                 "the name of type 'XXXX' answered 0 (success)");
    check.Expect(context.module.GetInputChannelCount(kForeignType, &channels) != 0,
                 "the input channel count of type 'XXXX' answered 0 (success)");

    // The second reading comes after the calls with the foreign type, so it also shows whether
    // those refused calls disturbed what the module says about its own types.
    const Identity second = ReadIdentity(context.module);
    // Equal list sizes are part of the condition because the loop below indexes both lists with
    // the same i. If they differ, stable is false and the loop does not run.
    bool stable = second.count == first.count && second.manufacturerName == first.manufacturerName &&
                  second.types.size() == first.types.size();
    // Stops at the first type that differs, so an unstable module gives one message here and not
    // one for each type.
    for (size_t i = 0; stable && i < first.types.size(); ++i) {
        if (first.types[i] == second.types[i]) continue;
        stable = false;
        check.Fail("type " + std::to_string(i + 1) + " " + Quoted(first.types[i].id) +
                   " answers otherwise when asked again (" + Quoted(second.types[i].id) + " '" + second.types[i].name +
                   "')");
    }
    // Covers the cases in which the loop above never started. Lists of different size always come
    // from different counts, as the size is the count cut off at 64.
    if (second.count != first.count || second.manufacturerName != first.manufacturerName)
        check.Fail("asked again: " + std::to_string(second.count) + " types by '" + second.manufacturerName +
                   "', first " + std::to_string(first.count) + " by '" + first.manufacturerName + "'");

    std::string list;
    for (const Identity::Type& t : first.types) list += (list.empty() ? "" : ", ") + Quoted(t.id);
    check.Note(std::to_string(first.count) + " types (" + list + ") by '" + first.manufacturerName +
               "': identity, name, channels, enable code and stem formats, the same when asked twice");
}

// ---------------------------------------------------------------------------------------------
// The routine table as the host knows it.

enum class Bracket { kAlways, kNever, kAbove98, kAbove99 };

// Says whether a routine should enter the lock at the interface version in use. At version 99,
// kAbove98 gives 99 > 98, so inside, and kAbove99 gives 99 > 99, so outside. Changing
// kHostInterfaceVersion moves those rows without touching the table.
bool Expected(Bracket bracket) {
    switch (bracket) {
        case Bracket::kAlways: return true;
        case Bracket::kNever: return false;
        case Bracket::kAbove98: return kHostInterfaceVersion > 98;
        case Bracket::kAbove99: return kHostInterfaceVersion > 99;
    }
    return true;
}

// Zeroed memory for every pointer argument, larger than any record the routines fill.
struct Scratch {
    // Three separate areas let one call have an input, an output and a further output that do not
    // overlap. The alignment of 16 suits the records that In, Out and More lay over the bytes.
    alignas(16) uint8_t out[4096];
    alignas(16) uint8_t in[4096];
    alignas(16) uint8_t more[4096];
    // CallOnce runs this before each call, which is also what first initialises the memory: the
    // tests declare their Scratch without a value.
    void Clear() {
        std::memset(out, 0, sizeof out);
        std::memset(in, 0, sizeof in);
        std::memset(more, 0, sizeof more);
    }
};

// What a routine is called with.
struct Target {
    // Everything a table row needs for its call. The tests copy a sound Target and change one
    // field to get a bad one. Copies share the Scratch, which the Target points to but does not
    // own.
    const Module* m;
    // The tests leave this at 0; CallOnce fills it in from the row being called.
    int32_t selector;
    uint32_t type;
    int32_t process;
    int32_t control;  // a control of the process (1)
    bool nullOut;     // the out pointer is null
    Scratch* s;

    template <class... A>
    int32_t Call(A... args) const {
        // The arguments go on with exactly the types the row gave them. That is why the table
        // writes i16(0) or u8(0) and not a plain 0, which would be passed as an int.
        return m->Call(selector, args...);
    }
    // A routine that answers a pointer, called as one: 1 when it answered one, 0 for none.
    template <class... A>
    int32_t CallPointer(A... args) const {
        // For routines whose result is an address and not an error code. The function type is
        // built from the argument types in A, so those must match the routine's real parameters
        // one by one.
        void* slot = nullptr;
        // A failed lookup returns its own error. That is not 0, so it cannot pass for the answer
        // "no pointer" that a bad process should get.
        if (const int32_t error = m->Routine(selector, &slot); error != 0) return error;
        // The address is reduced to 1 or 0 because the result is an int32_t. Cutting a 64-bit
        // address such as 0x100000000 down to 32 bits would give 0 and look like no pointer.
        return reinterpret_cast<intptr_t(HOSTCALL*)(A...)>(slot)(args...) != 0 ? 1 : 0;
    }
    template <class V>
    V* Out() const {
        // Only this accessor obeys nullOut. In and More always give real memory, so a row with
        // several outputs, such as GetTypeIdentity, is tried with just its first one null.
        return nullOut ? nullptr : reinterpret_cast<V*>(s->out);
    }
    template <class V>
    V* In() const {
        return reinterpret_cast<V*>(s->in);
    }
    template <class V>
    V* More() const {
        return reinterpret_cast<V*>(s->more);
    }
};

// Bits that tell TestAnswer which extra calls to make for a row and how to judge them. A row
// without kTakesType and kTakesProcess gets no bad calls at all, which is right for the routines
// that ignore both or answer the same for any type and process.
enum : unsigned {
    kTakesType = 1,        // a type ID: 'XXXX' must be refused
    kTakesProcess = 2,     // a process reference: 0 and 12345 must be refused
    kHasOut = 4,           // an out pointer that may be null
    kNoSoundCall = 8,      // only called with a bad process (it renders: the render tests' business)
    kAnswersPointer = 16,  // answers a pointer: 0 for a bad type or process
    kAnswersCount = 32,    // answers a count or an index: 0 for a bad process
    kGroupDefault = 64,    // the group's own default, the same whatever the type and process
};
constexpr unsigned kTP = kTakesType | kTakesProcess;
constexpr unsigned kTPO = kTakesType | kTakesProcess | kHasOut;
constexpr unsigned kTO = kTakesType | kHasOut;

// One row of the table: which routine, where the host expects it to run, what it takes and how to
// call it.
struct RoutineSpec {
    int32_t selector;
    const char* name;
    Bracket bracket;
    unsigned takes;
    // A plain function pointer, so the row's outer lambda can capture nothing and must get all it
    // needs from the Target.
    int32_t (*call)(const Target& t);
};

constexpr Bracket B = Bracket::kAlways;
constexpr Bracket U = Bracket::kNever;
constexpr Bracket B98 = Bracket::kAbove98;
constexpr Bracket B99 = Bracket::kAbove99;

// The name a report gives a routine: the table's, or what a fixed-answer routine does.
constexpr const char* PrintedName(int32_t selector) {
    return sel::Name(selector) != nullptr ? sel::Name(selector) : "(answers 0)";
}

// Makes a RoutineSpec from a selector's name and a call expression that may use t. The call is
// variadic because the commas in its argument lists would otherwise split it into several macro
// arguments. Rows that need more than one step pass a lambda that is called on the spot; it
// captures the t of the outer one.
#define ROUTINE_PRINTED(id, printed, bracket, takes, ...)                                           \
    RoutineSpec {                                                                                   \
        sel::k##id, printed, bracket, takes, [](const Target& t) -> int32_t { return __VA_ARGS__; } \
    }
#define ROUTINE(id, bracket, takes, ...) ROUTINE_PRINTED(id, PrintedName(sel::k##id), bracket, takes, __VA_ARGS__)

using u8 = uint8_t;
using i16 = int16_t;
using i32 = int32_t;
using u32 = uint32_t;

// The value the control has now: setting it again changes nothing.
int32_t Current(const Target& t) {
    // Stays 0 when the read fails, as it should for a bad type or process. The setter is then
    // still called and has to refuse the target itself.
    int32_t value = 0;
    t.m->Call(sel::kGetControlValue, t.type, t.process, t.control, &value);
    return value;
}

// The first chunk of the process, fetched into the `in` scratch (its ID, or 0).
uint32_t FetchFirstChunk(const Target& t) {
    // Chunk indexes start at 1. An ID of 0 is returned on each failure, and the rows that use it
    // go on with their call, so a bad type or process still reaches the routine under test.
    uint32_t id = 0;
    int32_t size = 0;
    if (t.m->Call(sel::kGetChunkID, t.type, t.process, int32_t(1), &id) != 0) return 0;
    // The size is checked before anything is fetched, because GetChunk is given no buffer length.
    // A chunk larger than the 4096 bytes of the scratch would be written past its end; one smaller
    // than its header cannot be a chunk.
    if (t.m->Call(sel::kGetChunkSize, t.type, t.process, id, &size) != 0 || size < kChunkHeaderSize ||
        size > int32_t(sizeof t.s->in))
        return 0;
    if (t.m->Call(sel::kGetChunk, t.type, t.process, id, t.In<SFicPlugInChunk>()) != 0) return 0;
    return id;
}

// The host's view of every routine: selector, name, lock bracket, kinds of argument and a harmless
// way to call it. TestAnswer and TestLockBracket both walk it in this order with a single process
// for each type, so a row must leave that process usable for the rows after it. Rows that set
// something therefore write back what they read.
const std::vector<RoutineSpec>& Routines() {
    // Built once, on the first call, and shared from then on. CallOnce counts the lock over a
    // row's whole lambda, helper calls included, so a row marked U may only use helpers that also
    // run outside the lock.
    static const std::vector<RoutineSpec> routines = {
        ROUTINE(DrawView, B98, kTP, t.Call(t.type, t.process, t.In<Rect>())),
        ROUTINE(MouseDown, B, kTP, t.Call(t.type, t.process, t.In<EventRecord>())),
        ROUTINE(KeyDown, B, kTPO, t.Call(t.type, t.process, t.In<EventRecord>(), t.Out<u8>())),
        ROUTINE(IdleEvent, B, kTP, t.Call(t.type, t.process, t.In<EventRecord>())),
        ROUTINE(GetViewRect, B, kTPO, t.Call(t.type, t.process, t.Out<Rect>())),
        ROUTINE(GetTypeName, B, kTO, t.Call(t.type, i32(kNameLength), t.Out<unsigned char>())),
        ROUTINE(GetTypeIdentity, B, kHasOut, t.Call(i32(1), t.Out<u32>(), t.More<u32>(), t.In<u32>())),
        ROUTINE(SetSampleRate, B, 0, t.Call(i32(44100))),
        ROUTINE(Activate, B, kTP, t.Call(t.type, t.process)),
        ROUTINE(Deactivate, B, kTP, t.Call(t.type, t.process)),
        ROUTINE(GetInputChannelCount, B, kTO, t.Call(t.type, i32(0), t.Out<i16>())),
        ROUTINE(GetManufacturerName, B, kHasOut, t.Call(i32(kNameLength), t.Out<unsigned char>())),
        ROUTINE(SetHostCallback, B, 0, t.Call(sim_host_callback())),
        ROUTINE(HandleEffectEvent, B, kTP, t.Call(t.type, t.process, t.In<EventRecord>())),
        ROUTINE(SignalTypesA, B, 0, t.Call()),
        ROUTINE(GetOutputChannelCount, B, kTO, t.Call(t.type, i32(0), t.Out<i16>())),
        ROUTINE(SignalTypesB, B, 0, t.Call()),
        // A process of its own, deleted again at once.
        ROUTINE(CreateProcess, B, kTakesType,
                [&] {
                    int32_t reference = 0;
                    const int32_t created = t.Call(t.type, &reference);
                    // Deleted only if it was created. The row runs in two tests for each type, and
                    // without this every run would leave another process behind.
                    if (created == 0) t.m->Call(sel::kDeleteProcess, t.type, reference);
                    return created;
                }()),
        ROUTINE(DeleteProcess, B, kTP,
                [&] {
                    int32_t reference = 0;
                    // A sound call deletes a process made just for it. Deleting t.process would
                    // leave the remaining rows, and the test's ScopedProcess, holding a reference
                    // to nothing. A bad type or reference is passed on unchanged, since there the
                    // refusal is what is tested.
                    if (t.type != kForeignType && t.process != 0 && t.process != 12345) {
                        if (t.m->Call(sel::kCreateProcess, t.type, &reference) != 0) return int32_t(-1);
                    } else {
                        reference = t.process;
                    }
                    return t.Call(t.type, reference);
                }()),
        ROUTINE(GetTypeCount, B, kHasOut, t.Call(t.Out<i16>())),
        ROUTINE(SetOptionA, B, kTP, t.Call(t.type, t.process, i16(0))),
        ROUTINE(SetOptionB, B, kTP, t.Call(t.type, t.process, i16(0))),
        ROUTINE(GetReservedValue, B, kTO, t.Call(t.type, t.Out<i32>())),
        ROUTINE(IsInputConnected, B, kTPO, t.Call(t.type, t.process, i32(1), t.Out<u8>())),
        ROUTINE(IsOutputAvailable, B, kTPO, t.Call(t.type, t.process, i32(1), t.Out<u8>())),
        ROUTINE(IsOutputConnected, B, kTPO, t.Call(t.type, t.process, i32(1), t.Out<u8>())),
        // A scratch port record, disconnected again at once.
        ROUTINE(ConnectInput, B, kTP,
                [&] {
                    // The address goes over as an integer of pointer size and refers to the zeroed
                    // `in` scratch.
                    const int32_t connected =
                        t.Call(t.type, t.process, i32(1), reinterpret_cast<intptr_t>(t.In<void>()));
                    // The record lies in the scratch that CallOnce clears before the next row, so
                    // the connection must not outlast this one. After a refusal there is nothing
                    // to disconnect.
                    if (connected == 0) t.m->Call(sel::kDisconnectInput, t.type, t.process, i32(1));
                    return connected;
                }()),
        ROUTINE(ConnectOutput, B, kTP,
                [&] {
                    const int32_t connected =
                        t.Call(t.type, t.process, i32(1), reinterpret_cast<intptr_t>(t.In<void>()));
                    // As for the input: a connection left in place would still refer to scratch
                    // memory that later rows reuse for other records.
                    if (connected == 0) t.m->Call(sel::kDisconnectOutput, t.type, t.process, i32(1));
                    return connected;
                }()),
        ROUTINE(DisconnectInput, B, kTP, t.Call(t.type, t.process, i32(1))),
        ROUTINE(DisconnectOutput, B, kTP, t.Call(t.type, t.process, i32(1))),
        ROUTINE(GetGroupInfoA, U, kHasOut, t.Call(t.Out<i32>(), t.In<char>())),
        ROUTINE(GetProcessInfo, U, kTP, t.Call(t.More<i32>(), t.In<intptr_t>(), t.type, t.process, i32(0))),
        ROUTINE(GetProcessInfoAlt, U, kTP, t.Call(t.More<i32>(), t.In<intptr_t>(), t.type, t.process, i32(0))),
        ROUTINE(SetHostContext, U, 0, t.Call(static_cast<void*>(nullptr))),
        // Not bypassed: the state it already has.
        ROUTINE(SetBypassState, B, kTP,
                [&] {
                    // Stays 0 if the state cannot be read. The routine is then called with a valid
                    // value and a bad target, so a refusal can only be due to the target.
                    uint8_t on = 0;
                    t.m->Call(sel::kGetBypassState, t.type, t.process, i32(0), &on);
                    return t.Call(t.type, t.process, i32(0), u8(on));
                }()),
        ROUTINE(GetControlCount, U, kTPO, t.Call(t.type, t.process, t.Out<i16>())),
        ROUTINE(GetControlFlag, U, kTPO, t.Call(t.type, t.process, t.control, t.Out<i16>())),
        ROUTINE(GetControlStepCount, U, kTPO, t.Call(t.type, t.process, t.control, t.Out<i32>())),
        ROUTINE(AnswersZero43, U, 0, t.Call(i32(0), i32(0), i32(0), i32(0))),
        ROUTINE(GetControlName, U, kTPO, t.Call(t.type, t.process, t.control, t.Out<unsigned char>())),
        ROUTINE(GetControlValue, U, kTPO, t.Call(t.type, t.process, t.control, t.Out<i32>())),
        ROUTINE(SetControlValue, U, kTP, t.Call(t.type, t.process, t.control, Current(t))),
        ROUTINE(SetViewPort, B98, kTP, t.Call(t.type, t.process, static_cast<GrafPtr>(nullptr))),
        ROUTINE(SetViewPoint, B, kTP, t.Call(t.type, t.process, t.In<Point>())),
        ROUTINE(SetAutomationRamp, B, kTP,
                t.Call(t.type, t.process, t.control, static_cast<SFicAutoTimeRampData*>(nullptr))),
        ROUTINE(SetControlHostFlag, B, kTP, t.Call(t.type, t.process, t.control, u8(0))),
        ROUTINE(GetBypassState, B, kTPO, t.Call(t.type, t.process, i32(0), t.Out<u8>())),
        ROUTINE(GetControlHostFlag, B, kTPO, t.Call(t.type, t.process, t.control, t.Out<u8>())),
        ROUTINE(GetMeterCount, U, kTPO, t.Call(t.type, t.process, t.Out<i32>())),
        ROUTINE(GetMeterValues, U, kTP, t.Call(t.type, t.process, i32(0), t.In<i32>())),
        ROUTINE(GetMeterName, U, kTPO, t.Call(t.type, t.process, i32(1), t.Out<unsigned char>())),
        ROUTINE(AnswersZero56, U, 0, t.Call(i32(0))),
        ROUTINE(AnswersZero57, U, 0, t.Call(i32(0))),
        ROUTINE(AnswersZero58, U, 0, t.Call(i32(0))),
        ROUTINE(ReservedTypeQuery, U, kTO, t.Call(t.type, i32(0), i32(0), i32(0), t.Out<i16>())),
        ROUTINE(GetChunkCount, U, kTPO, t.Call(t.type, t.process, t.Out<i32>())),
        ROUTINE(GetChunkID, U, kTPO, t.Call(t.type, t.process, i32(1), t.Out<u32>())),
        ROUTINE(GetChunkName, U, kTPO,
                [&] {
                    // Without a chunk, or with a bad type or process, the ID stays 0 and the
                    // routine is called with that.
                    uint32_t id = 0;
                    t.m->Call(sel::kGetChunkID, t.type, t.process, i32(1), &id);
                    return t.Call(t.type, t.process, id, t.Out<unsigned char>());
                }()),
        ROUTINE(GetChunkSize, U, kTPO,
                [&] {
                    uint32_t id = 0;
                    t.m->Call(sel::kGetChunkID, t.type, t.process, i32(1), &id);
                    return t.Call(t.type, t.process, id, t.Out<i32>());
                }()),
        ROUTINE(GetChunk, U, kTP,
                [&] {
                    // The chunk is fetched once through the helper to learn its ID and to check
                    // its size, then again by the call under test. `more` is as large as `in`, so
                    // a chunk that passed the helper's check fits there too.
                    const uint32_t id = FetchFirstChunk(t);
                    return t.Call(t.type, t.process, id, t.More<SFicPlugInChunk>());
                }()),
        // What the process holds, stored again.
        ROUTINE(SetChunk, U, kTP,
                [&] {
                    // The helper leaves the chunk in `in`, and the same bytes are stored back. A
                    // process without a chunk gives an ID of 0 and the cleared scratch.
                    const uint32_t id = FetchFirstChunk(t);
                    return t.Call(t.type, t.process, id, t.In<SFicPlugInChunk>());
                }()),
        ROUTINE(FindTypeForSpec, U, 0, t.Call(t.In<SFicPlugInSpec>(), i32(0), i32(0))),
        ROUTINE(SetTypeFlagA, B, 0, t.Call(u8(0))),
        ROUTINE(SetGroupFlag, B, 0, t.Call(u8(0))),
        ROUTINE(SetProcessFlag, U, kTP, t.Call(t.type, t.process, t.control, u8(0))),
        ROUTINE(SetTypeFlagB, B, 0, t.Call(u8(0))),
        ROUTINE(GetBusAutomationElements, U, kTP | kAnswersPointer, t.CallPointer(t.type, t.process, t.control)),
        ROUTINE(GetBusAutomationData, U, kTP | kAnswersPointer, t.CallPointer(t.type, t.process, t.control)),
        ROUTINE(GetInterfaceMode, B99, 0, t.Call()),
        ROUTINE(AnswersZero76, U, 0, t.Call(i32(0), i32(0))),
        ROUTINE(AnswersZero77, U, 0, t.Call(i32(0))),
        ROUTINE(AnswersZero78, U, 0, t.Call(i32(0), i32(0))),
        ROUTINE(GetReservedShort, B, kTO, t.Call(t.type, t.Out<i16>())),
        ROUTINE(GetShortStatus, B, kTPO, t.Call(t.type, t.process, t.Out<i16>())),
        ROUTINE(AddControlDelta, B, kTP, t.Call(t.type, t.process, t.control, i32(0))),
        ROUTINE(GetControlAttributeA, B, kTPO, t.Call(t.type, t.process, t.control, t.Out<i32>())),
        ROUTINE(AnswersZero83, U, 0, t.Call(i32(0))),
        ROUTINE(AnswersZero84, U, 0, t.Call(i32(0), i32(0))),
        ROUTINE(GetInstanceNameID, B, kTPO, t.Call(t.type, t.process, t.Out<i32>())),
        ROUTINE(GetControlNameID, B, kTPO, t.Call(t.type, t.process, t.control, t.Out<i32>())),
        ROUTINE(GetControlAtPoint, B, kTPO, t.Call(t.type, t.process, t.In<Point>(), t.Out<i32>())),
        ROUTINE(GetControlAttributeB, B, kTPO, t.Call(t.type, t.process, t.control, t.Out<i32>())),
        ROUTINE(GetControlAttributeC, B, kTPO, t.Call(t.type, t.process, t.control, t.Out<i32>())),
        ROUTINE(GetControlValueTextSized, B, kTPO,
                t.Call(t.type, t.process, t.control, i32(0), t.Out<unsigned char>(), i32(31))),
        // The runner enabled both kinds of type, the offline kind last.
        ROUTINE(EnableTypes, U, 0,
                [&] {
                    // Both calls are made whatever the first one answers, so the setting always
                    // ends as the runner left it. The first error is the one returned.
                    const int32_t first = t.Call(i32(3));
                    const int32_t second = t.Call(i32(1));
                    return first != 0 ? first : second;
                }()),
        ROUTINE(GetEnableCode, U, kTO, t.Call(t.type, t.Out<i32>())),
        ROUTINE(IsCapabilitySupported, U, kTO, t.Call(t.type, i32(7), t.Out<i32>())),
        ROUTINE(GetDefaultFormat, U, kTPO, t.Call(t.type, t.process, i16(0), i16(0), t.Out<SFicAudioFormat>())),
        ROUTINE(CheckFormat, U, kTP, t.Call(t.type, t.process, i16(0), i16(0), t.In<SFicAudioFormat>())),
        ROUTINE(GetParamValue, U, kTPO, t.Call(t.type, t.process, i16(0), i16(0), i16(0), t.Out<i16>())),
        ROUTINE(GetParamText, U, kTPO,
                t.Call(t.type, t.process, i16(0), i16(0), i16(0), i16(0), t.Out<unsigned char>())),
        ROUTINE_PRINTED(AnswersZero98, "(answers 0, clears a flag)", U, kHasOut,
                        t.Call(i32(0), i32(0), i32(0), t.Out<u8>(), i32(0))),
        ROUTINE(SetControlValueInternal, B, kTP, t.Call(t.type, t.process, t.control, Current(t))),
        ROUTINE(AddControlDeltaInternal, B, kTP, t.Call(t.type, t.process, t.control, i32(0))),
        ROUTINE(PropagateRegion, U, kTP, t.Call(t.type, t.process)),
        ROUTINE(OfflineStepB, U, kTP, t.Call(t.type, t.process, i32(0), i32(0))),
        ROUTINE(GetInputPosition, U, kTPO, t.Call(t.type, t.process, i16(1), i32(0), t.Out<i32>())),
        ROUTINE(RenderAltAndCount, U, kTP | kNoSoundCall, t.Call(t.type, t.process, t.Out<i32>())),
        ROUTINE(RenderAndCount, B99, kTP | kNoSoundCall, t.Call(t.type, t.process, t.Out<i32>())),
        ROUTINE(GetNamedString, U, kTP, t.Call(t.type, t.process, i32(1), t.In<unsigned char>())),
        ROUTINE(GetControlValueLive, B, kTPO, t.Call(t.type, t.process, t.control, t.Out<i32>())),
        ROUTINE(GetChangeCount, B, kTPO, t.Call(t.type, t.process, t.Out<i32>())),
        // The time code the group starts with.
        ROUTINE(SetTimeCodeInfo, B, 0,
                [&] {
                    SFicTimeCodeInfo info{5, 0, {0, 0}};
                    return t.Call(&info);
                }()),
        ROUTINE(AnswersZero112, U, 0, t.Call(i32(0), i32(0), i32(0))),
        ROUTINE(AnswersZero113, U, 0, t.Call(i32(0), i32(0), i32(0), i32(0))),
        ROUTINE(AnswersZero114, U, 0, t.Call(i32(0), i32(0), i32(0), i32(0))),
        ROUTINE(AnswersZero115, U, 0, t.Call(i32(0), i32(0), i32(0))),
        ROUTINE(AnswersZero116, U, 0, t.Call(i32(0), i32(0), i32(0), i32(0))),
        ROUTINE(AnswersZero117, U, 0, t.Call(i32(0), i32(0), i32(0), i32(0))),
        ROUTINE(AnswersZero118, U, 0, t.Call(i32(0), i32(0), i32(0))),
        ROUTINE(AnswersZero119, U, 0, t.Call(i32(0), i32(0), i32(0))),
        ROUTINE(GetPageCount, U, kTP | kAnswersCount, t.Call(t.type, t.process, u32(0), i16(8))),
        ROUTINE(GetPageControl, U, kTP | kAnswersCount, t.Call(t.type, t.process, u32(0), i16(8), i16(1), i16(1))),
        ROUTINE(NotifyTypes, B, 0, t.Call(i32(0), i32(0))),
        ROUTINE(GetOfflineRegion, B, kHasOut | kGroupDefault, t.Call(t.type, t.process, i32(0), t.Out<SBWPRegion>())),
        // The region the process has, set again.
        ROUTINE(SetOfflineRegion, B, kGroupDefault,
                [&] {
                    // If the region cannot be read, the cleared scratch is what gets set.
                    t.m->Call(sel::kGetOfflineRegion, t.type, t.process, i32(0), t.In<SBWPRegion>());
                    return t.Call(t.type, t.process, i32(0), t.In<SBWPRegion>());
                }()),
        ROUTINE(SetSharedValue, B, 0, t.Call(i32(0))),
        ROUTINE(GetControlHighlight, B, kTP, t.Call(t.type, t.process, t.control, t.In<i16>(), t.More<i16>())),
        ROUTINE(SetControlHighlightColour, B, kTP, t.Call(t.type, t.process, t.control, i16(0), i16(0))),
        ROUTINE(CompareChunk, U, kTPO,
                [&] {
                    // The returned ID is not needed, only the chunk left in `in`. The process is
                    // thus compared with its own current contents.
                    FetchFirstChunk(t);
                    return t.Call(t.type, t.process, t.In<SFicPlugInChunk>(), t.Out<u8>());
                }()),
        ROUTINE(HasPageTable, U, kTP | kAnswersCount, t.Call(t.type, t.process, u32(0), i16(0))),
        ROUTINE(SetHostValueB, B, kTP, t.Call(t.type, t.process, i32(0))),
        ROUTINE(GetControlNameSized, U, kTP,
                t.Call(t.type, t.process, t.control, t.In<unsigned char>(), i32(31), u32(0), t.More<i16>())),
        ROUTINE(GetMasterBypassControl, U, kTPO, t.Call(t.type, t.process, t.Out<i32>())),
        ROUTINE(GetReservedOne, B, kTO, t.Call(t.type, i32(0), u32(0), u32(0), t.Out<i32>())),
        ROUTINE(GetTypeValue, B, kTO, t.Call(t.type, i32(0), t.Out<u32>())),
        ROUTINE(GetSpecialControl, B, kTPO, t.Call(t.type, t.process, u32(0), t.Out<u32>())),
        ROUTINE(GetGroupInfoB, U, 0, t.Call(i16(0), t.In<u8>(), i32(1), t.More<i32>())),
        ROUTINE(GetStemFormats, B, kTO, t.Call(t.type, i32(0), t.Out<SFicPlugInStemFormats>())),
        ROUTINE(MatchPlugInSpec, U, 0, t.Call(t.In<SFicPlugInSpec>(), i32(0), i32(1), i32(1), i32(0), i32(0))),
        // The specification the process has, set again.
        ROUTINE(SetPlugInSpec, B, kTP,
                [&] {
                    // With a bad target this read fails as well, and the setter receives the
                    // cleared record. It has to refuse because of the type or process.
                    t.m->Call(sel::kGetPlugInSpec, t.type, t.process, t.In<SFicPlugInSpec>());
                    return t.Call(t.type, t.process, t.In<SFicPlugInSpec>());
                }()),
        ROUTINE(GetPlugInSpec, B, kTPO, t.Call(t.type, t.process, t.Out<SFicPlugInSpec>())),
        ROUTINE(MatchSpecA, B, kTPO, t.Call(t.type, t.process, t.In<SFicPlugInSpec>(), i32(0), t.Out<i32>())),
        ROUTINE(MatchSpecB, B, kTPO, t.Call(t.type, t.process, t.In<SFicPlugInSpec>(), i32(0), t.Out<i32>())),
        ROUTINE(ReservedG, B, kTP, t.Call(t.type, t.process, i32(0), u8(0))),
        ROUTINE(GetProcessStatus, B99, kTP, t.Call(t.type, t.process)),
        ROUTINE(GetLongStatus, B, kTPO, t.Call(t.type, t.process, t.Out<i32>())),
        ROUTINE(GetMeterOrientation, B, kTPO, t.Call(t.type, t.process, i32(1), t.Out<EMeterOrientation>())),
        ROUTINE(GetMeterCountOfType, B, kTPO, t.Call(t.type, t.process, EMeterType(0), t.Out<i32>())),
        ROUTINE(GetMeterOfType, B, kTPO, t.Call(t.type, t.process, EMeterType(0), i32(1), t.Out<i32>())),
        ROUTINE(HasClipped, B, kTPO, t.Call(t.type, t.process, t.Out<u8>())),
        ROUTINE(ClearClip, B, kTP, t.Call(t.type, t.process)),
        ROUTINE(OfflineHookA, B, kTP, t.Call(t.type, t.process, i32(0), i32(0))),
        ROUTINE(OfflineHookB, B, kTPO, t.Call(t.type, t.process, i32(0), t.Out<i32>())),
        ROUTINE(OfflineHookC, B, kTPO, t.Call(t.type, t.process, t.Out<i32>())),
        ROUTINE(OfflineHookD, B, kTP, t.Call(t.type, t.process, i32(0), i32(0))),
        ROUTINE(OfflineHookE, B, kTPO, t.Call(t.type, t.process, i32(0), t.Out<i32>())),
        ROUTINE(ControlExtensionQuery, B, kTPO, t.Call(t.type, t.process, i32(0), i32(0), i32(0), t.Out<i32>())),
        ROUTINE(OfflineHookF, B, kTP, t.Call(t.type, t.process, i32(0), u8(0))),
        ROUTINE(GetStemInfoCount, B, kTPO, t.Call(t.type, t.process, t.Out<i32>())),
        ROUTINE(GetStemInfo, B, kTPO, t.Call(t.type, t.process, i32(0), t.Out<SFicPlugInStemInfo>())),
        ROUTINE(ReservedB, B, kTP, t.Call(t.type, t.process, i32(0), i32(0), u8(0))),
        ROUTINE(ReservedC, B, kTPO, t.Call(t.type, t.process, t.Out<u8>())),
        ROUTINE(ReservedD, B, kTPO, t.Call(t.type, t.process, i32(0), t.In<void>(), t.Out<u8>())),
        ROUTINE(ReservedE, B, kTP, t.Call(t.type, t.process)),
        ROUTINE(ReservedF, B, kTP, t.Call(t.type, t.process, i32(0), i32(0))),
        ROUTINE(TakeHostText, B, kTP, t.Call(t.type, t.process, static_cast<const char*>(""))),
        ROUTINE(GetReservedPair, B, kTO, t.Call(t.type, i32(0), t.In<u8>(), t.Out<i32>())),
        ROUTINE(GetReservedLong, B, kTO, t.Call(t.type, i32(0), t.Out<i32>())),
        ROUTINE(OfflineHookG, B, kTP, t.Call(t.type, t.process, static_cast<void*>(nullptr))),
        ROUTINE(ProcessFileList, B, kTP,
                t.Call(t.type, t.process, static_cast<SFileList*>(nullptr), static_cast<SFileList*>(nullptr))),
        ROUTINE(ProcessFileListEx, B, kTP,
                t.Call(t.type, t.process, static_cast<SFileList*>(nullptr), static_cast<SFileList*>(nullptr), u8(0))),
        ROUTINE(TakeHostPointer, B, kTP, t.Call(t.type, t.process, static_cast<void*>(nullptr))),
        ROUTINE(GetComponentInterface, B, kTPO,
                [&] {
                    // A component interface handed out is the host's to release; the check only asks
                    // for it and so must be given none, or an error.
                    return t.Call(t.type, t.process, t.Out<IOQMUnknown*>());
                }()),
        ROUTINE(OfflineHookH, B, kTP, t.Call(t.type, t.process)),
    };
    return routines;
}

#undef ROUTINE
#undef ROUTINE_PRINTED

std::string RoutineText(const RoutineSpec& r) { return std::to_string(r.selector) + " " + r.name; }

// The plug-in lock: the group names it after its product ("CProcessGroup<...>"); a lock service
// of version 1 has no names, and then the only live lock is taken.
int32_t FindPlugInLock() {
    // live and liveCount keep track of the locks without a matching name, for the fallback at the
    // end.
    int32_t live = -1, liveCount = 0;
    for (int32_t i = 0; i < sim_lock_count(); ++i) {
        SimLockInfo info{};
        // Disposed locks still have an index, so they are skipped; otherwise a dead lock could be
        // picked, or counted as a second candidate.
        if (sim_lock_info(i, &info) == 0 || info.disposed != 0) continue;
        // Compares only the first 14 characters, up to and including the "<", so the product named
        // inside the brackets does not matter.
        if (std::strncmp(info.name, "CProcessGroup<", 14) == 0) return i;
        live = i;
        ++liveCount;
    }
    // The fallback needs exactly one live lock. With two there is no telling which is the plug-in
    // lock, and -1 makes TestLockBracket fail instead of measuring the wrong one.
    return liveCount == 1 ? live : -1;
}

SimLockInfo LockInfo(int32_t index) {
    // Starts zeroed, and the service's answer is ignored. TestAnswer may pass an index of -1; if
    // nothing is filled in, both readings in CallOnce are equal and show no change.
    SimLockInfo info{};
    sim_lock_info(index, &info);
    return info;
}

// One call of a routine: what the lock saw.
struct Called {
    // The result is what the row returned, which for CallPointer rows is 1 or 0 and not an error
    // code.
    int32_t result = 0;
    int32_t enters = 0;  // rise of the plug-in lock's enter count
    // Positive means an enter without its leave; negative means the lock was left more often than
    // it was entered.
    int32_t deeper = 0;  // how much deeper it was left than it was found (0: balanced)
};

// Runs one row between two readings of the lock. The Target comes by value, so filling in the
// selector does not change the caller's copy. If enters goes from 40 to 42 while depth stays 0,
// the call entered the lock twice and left it twice: enters is 2, deeper is 0.
Called CallOnce(const RoutineSpec& r, Target t, int32_t lock) {
    t.selector = r.selector;
    // Cleared before every call, so that no row sees a record or text left by the previous one.
    t.s->Clear();
    const SimLockInfo before = LockInfo(lock);
    Called c;
    c.result = r.call(t);
    const SimLockInfo after = LockInfo(lock);
    c.enters = after.enters - before.enters;
    c.deeper = after.depth - before.depth;
    return c;
}

// Decides for TestAnswer which of the two rules a selector falls under, by a plain search of the
// table. A routine added to the module without a row here is reported as one the host does not
// know.
bool InTable(int32_t selector) {
    for (const RoutineSpec& r : Routines())
        if (r.selector == selector) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// routines.answer

void TestAnswer(Context& context, Check& check) {
    const Module& m = context.module;
    // Every slot: a routine where the host's table has one, -9007 and null where it has none.
    int32_t present = 0, absent = 0;
    for (int32_t selector = 0; selector < sel::kSlotCount; ++selector) {
        // A marker that is not null. For an empty slot, finding null afterwards proves that the
        // descriptor wrote it and did not just leave the variable alone.
        void* routine = reinterpret_cast<void*>(1);
        const int32_t answer = m.Routine(selector, &routine);
        if (InTable(selector)) {
            if (check.Expect(
                    answer == 0 && routine != nullptr,
                    "selector " + std::to_string(selector) + ": no routine (answer " + std::to_string(answer) + ")"))
                ++present;
        } else {
            if (check.Expect(answer == kUnknownSelector && routine == nullptr,
                             "selector " + std::to_string(selector) + " has no routine in the host's table but " +
                                 "answers " + std::to_string(answer) + (routine ? " with a routine" : "")))
                ++absent;
        }
    }
    // Selectors around and far beyond the table. Negative ones would read in front of it if only
    // the upper bound were tested, kSlotCount is the first index past the end, and the last two
    // are the extremes of a 32-bit integer.
    for (const int32_t selector :
         {-1, -6, sel::kSlotCount, sel::kSlotCount + 1, 1000, 0x7FFFFFFF, int32_t(0x80000000)}) {
        void* routine = reinterpret_cast<void*>(1);
        const int32_t answer = m.Routine(selector, &routine);
        check.Expect(answer == kUnknownSelector && routine == nullptr,
                     "selector " + std::to_string(selector) + " (outside the table) answers " + std::to_string(answer) +
                         (routine ? " with a routine" : ""));
        ++absent;
    }

    Scratch scratch;
    int32_t soundCalls = 0, badCalls = 0, nullCalls = 0;
    // May be -1, and this test goes on without a lock. Its absence is reported by TestLockBracket.
    const int32_t lock = FindPlugInLock();
    for (const TypeInfo& type : context.types) {
        // One process serves all the rows for this type, and a type whose process cannot be made
        // is skipped after one failure.
        ScopedProcess process(context.module, type.id);
        if (!check.Expect(process.ok(),
                          Quoted(type.id) + ": creating a process failed: error " + std::to_string(process.result())))
            continue;
        // The base for all calls below. Each bad case copies it and changes a single field, so a
        // refusal can be put down to that field.
        const Target sound{&m, 0, type.id, process.reference(), 1, false, &scratch};
        for (const RoutineSpec& r : Routines()) {
            // Answers vary; the call must not crash, and must leave the lock as it found it.
            auto balanced = [&](const Called& c, const std::string& how) {
                check.Expect(c.deeper == 0, Quoted(type.id) + " routine " + RoutineText(r) + how +
                                                " left the plug-in lock " + std::to_string(c.deeper) +
                                                " deeper than it found it");
            };
            // What a sound call answers is not judged, since that depends on the type; only the
            // state of the lock is checked.
            if ((r.takes & kNoSoundCall) == 0) {
                balanced(CallOnce(r, sound, lock), "");
                ++soundCalls;
            }
            // The answer is not judged here either. The routine may refuse a null pointer or
            // ignore it, as long as it returns with the lock balanced.
            if ((r.takes & kHasOut) != 0 && (r.takes & kNoSoundCall) == 0) {
                Target t = sound;
                t.nullOut = true;
                balanced(CallOnce(r, t, lock), " with a null out pointer");
                ++nullCalls;
            }
            // The bad targets follow from the row's flags. A row marked kTP gets three: type
            // 'XXXX', process 0 and process 12345. With a null out pointer as well, as in KeyDown,
            // that makes five calls: one sound, one null and three bad.
            std::vector<std::pair<std::string, Target>> bad;
            if ((r.takes & kTakesType) != 0) {
                Target t = sound;
                t.type = kForeignType;
                bad.emplace_back("type 'XXXX'", t);
            }
            if ((r.takes & kTakesProcess) != 0) {
                for (const int32_t reference : {0, 12345}) {
                    Target t = sound;
                    t.process = reference;
                    bad.emplace_back("process " + std::to_string(reference), t);
                }
            }
            for (const auto& [what, t] : bad) {
                const Called c = CallOnce(r, t, lock);
                ++badCalls;
                balanced(c, " with " + what);
                // What counts as a refusal depends on the kind of answer. An ordinary routine must
                // return something other than 0, while for a count or a pointer 0 is the value
                // that means none.
                if ((r.takes & kAnswersCount) != 0) {
                    // A bad type is refused with the group's error code, which the host cannot
                    // tell from a count; a process that is not there has none.
                    if (t.type == type.id)
                        check.Expect(c.result == 0, Quoted(type.id) + " routine " + RoutineText(r) + " with " + what +
                                                        " answers " + std::to_string(c.result) + ", not 0");
                } else if ((r.takes & kAnswersPointer) != 0)
                    check.Expect(c.result == 0, Quoted(type.id) + " routine " + RoutineText(r) + " with " + what +
                                                    " answers a pointer (" + std::to_string(c.result) + ")");
                else
                    check.Expect(c.result != 0, Quoted(type.id) + " routine " + RoutineText(r) + " with " + what +
                                                    " answers 0 (success)");
            }
        }
    }
    // The descriptor itself with no place for the routine.
    const auto descriptor =
        reinterpret_cast<int32_t(HOSTCALL*)(int32_t, void**)>(m.Export(ModuleExport::kGetRoutineDescriptor));
    // The export is looked up by hand, so it may be missing, and a null address cannot be called.
    if (descriptor != nullptr)
        check.Expect(descriptor(5, nullptr) != 0,
                     "the routine descriptor answers 0 (success) with no place for "
                     "the routine");
    check.Note(std::to_string(present) + " routines, " + std::to_string(absent) + " empty or outside selectors " +
               "answering -9007; " + std::to_string(context.types.size()) + " types: " + std::to_string(soundCalls) +
               " sound calls, " + std::to_string(nullCalls) + " with a null out " + "pointer, " +
               std::to_string(badCalls) + " with a bad type or process, refused or answering none");
}

// ---------------------------------------------------------------------------------------------
// routines.lock-bracket

void TestLockBracket(Context& context, Check& check) {
    // Calls each row once for each type and compares the rise in the lock's enter count with the
    // bracket in the table. The answers do not matter here; TestAnswer deals with those.
    const int32_t lock = FindPlugInLock();
    // With no lock to watch, every row marked U would pass and every row marked B would fail, so
    // the test ends with this one message.
    if (!check.Expect(lock >= 0, "no plug-in lock: no live lock named 'CProcessGroup<...>' among " +
                                     std::to_string(sim_lock_count()) + " locks"))
        return;
    // Copied into a string because LockInfo returns a temporary that is gone after this statement.
    // The name is used again in the closing note.
    const std::string lockName = LockInfo(lock).name;
    const Module& m = context.module;
    Scratch scratch;
    int32_t calls = 0, inside = 0, outside = 0;
    for (const TypeInfo& type : context.types) {
        ScopedProcess process(context.module, type.id);
        if (!check.Expect(process.ok(),
                          Quoted(type.id) + ": creating a process failed: error " + std::to_string(process.result())))
            continue;
        for (const RoutineSpec& r : Routines()) {
            // Made anew for each row, so the bad process reference set below does not carry over
            // to the next routine.
            Target t{&m, 0, type.id, process.reference(), 1, false, &scratch};
            // A routine that only the render tests call for real is bracketed the same with a
            // process reference that names none.
            if ((r.takes & kNoSoundCall) != 0) t.process = 12345;
            const Called c = CallOnce(r, t, lock);
            ++calls;
            const bool expected = Expected(r.bracket);
            const std::string which = Quoted(type.id) + " routine " + RoutineText(r);
            if (expected) {
                ++inside;
                // Any rise will do, not exactly one, because a row may make several calls;
                // CreateProcess, for example, also deletes what it made.
                check.Expect(c.enters > 0, which +
                                               ": ran outside the plug-in lock (enters +0), the host expects "
                                               "it inside at interface version " +
                                               std::to_string(kHostInterfaceVersion));
            } else {
                ++outside;
                // Here the count must not move at all, and this includes the helper calls a row
                // makes before its own.
                check.Expect(c.enters == 0, which + ": entered the plug-in lock " + std::to_string(c.enters) +
                                                " time(s), the host expects it outside at interface version " +
                                                std::to_string(kHostInterfaceVersion));
            }
            check.Expect(c.deeper == 0,
                         which + ": left the plug-in lock " + std::to_string(c.deeper) + " deeper than it found it");
        }
    }
    // Totals since the lock was made, not just over the calls above. They also take in what
    // CallOnce does not measure, such as the creation of the processes for this test.
    const SimLockInfo end = LockInfo(lock);
    check.Expect(end.enters == end.leaves, "the plug-in lock was entered " + std::to_string(end.enters) +
                                               " times and left " + std::to_string(end.leaves) + " times");
    check.Note(std::to_string(calls) + " calls over " + std::to_string(context.types.size()) +
               " types: " + std::to_string(inside) + " inside '" + lockName + "', " + std::to_string(outside) +
               " outside it" + (check.Failed() ? "" : ", balanced after each") + " (interface version " +
               std::to_string(kHostInterfaceVersion) + ")");
}

}  // namespace

// The only way into this file from outside, as the tests themselves sit in the unnamed namespace.
// A new test has to be listed here with its name and description to be run.
std::vector<TestCase> ModuleTests() {
    return {
        {"identity.core-lib", "the module loaded an effect for a process (its core lib), or --no-effect", TestCoreLib},
        {"identity.types", "the types' identity, names, channels, enable codes and stem formats, stable", TestIdentity},
        {"routines.answer", "every selector answers a routine or -9007; every routine copes with sound and bad calls",
         TestAnswer},
        {"routines.lock-bracket",
         "each routine runs inside the plug-in lock exactly when the host expects it, "
         "balanced",
         TestLockBracket},
    };
}

}  // namespace pihost::validate
