// The probe as a loadable effect library. Which entry points it exports is chosen when it is
// built (PROBE_EXPORT_main, PROBE_EXPORT_Main, PROBE_EXPORT_VSTPluginMain); every one builds an
// instance from the configuration text last handed to ProbeConfigure. A test that loads the
// same library by the same name reaches these helpers:
//
//   ProbeConfigure(text)       "key=value" lines: params, programs, inputs, outputs, flags,
//                              delay, magic, nulldispatcher, nullentry, gain (the factor of
//                              processReplacing), delayaudio (1: the output is delayed by
//                              delay frames), nanafter (NaN out from that many frames on),
//                              announcedelay, announceafter, announcequietly (the latency
//                              becomes announcedelay once announceafter frames are processed,
//                              told through audioMasterIOChanged unless announcequietly=1),
//                              rect (the editor rectangle: top,left,bottom,right),
//                              stuckparam (setParameter on that parameter is ignored),
//                              norestore (1: the state is a program chunk, and effSetChunk
//                              answers 1 and changes nothing),
//                              slowset (microseconds that setParameter sleeps first),
//                              mirror (1: parameters 0 and 1 follow each other and report it),
//                              threadreports (automation reports sent from a thread of the
//                              effect's own between effOpen and effClose),
//                              idleinprocess (1: processReplacing calls audioMasterIdle),
//                              gainparam (the parameter whose value is the gain),
//                              crashinprocess, hanginprocess (1: processReplacing crashes, or
//                              never returns),
//                              log (1: keep the log; the default here),
//                              askatentry / askatopen, comma-separated host
//                              opcodes that the instance calls at its entry point or inside
//                              effOpen, logging the answers,
//                              x11editor (1: with flags' editor bit, an X11 editor of the
//                              probe's own opens in the X window that effEditOpen hands over;
//                              its calls are told on standard error, "probe editor: ...")
//                              processreports (the first N processReplacing calls each set
//                              one parameter and report it to the host)
//                              threadreportgap (microseconds between threadreports'
//                              reports; 20 by default, 0 none)
//                              and throwin, throwcount (throwin: comma-separated calls that
//                              throw once they have done their work: process, setparameter,
//                              getparameter, or dispatcher opcodes by number, e.g.
//                              "throwin=process,24"; throwcount: how many such calls throw,
//                              then the effect behaves again; 0, the default: every one),
//                              paramnames (the parameter names, comma-separated from
//                              parameter 0; an empty item is an empty name), vendor, product
//                              (the vendor and product strings it answers), uniqueid
//   ProbeReport(out, capacity) the log since the last ProbeConfigure, one line per event:
//                              "entry main", "host 16 = 44100", then Effect::Describe lines;
//                              answers the log's length and copies what fits, terminated
//
// Only plain C types cross, so the test and the library may each carry their own runtime.
//
// Built with PROBE_CONFIG_FROM_ENV (the probe standing in for a core lib that a program loads
// without knowing it), each instance is configured instead from the environment variable
// WRAPPER_PROBE_CONFIG at its entry point: the same keys, separated by ';', blanks or new lines.
// Nobody reads the log there, so it is off unless log=1 asks for it: without it the audio calls
// append nothing (no allocation, no lock), as an effect's render path should.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ProbeEffect.h"
#include "common/EffectExport.h"

namespace {

std::mutex gMutex;
std::string gLog;
probe::Config gConfig;
std::vector<int32_t> gAskAtEntry;
std::vector<int32_t> gAskAtOpen;
bool gLogging = true;

#if PROBE_CONFIG_FROM_ENV
constexpr bool kLogByDefault = false;
#else
constexpr bool kLogByDefault = true;
#endif

// The settings of the library's own, beside the effect's configuration.
struct Options {
    std::vector<int32_t> atEntry, atOpen;
    bool log = kLogByDefault;
};

void Log(bool logging, const std::string& line) {
    if (!logging) return;
    std::lock_guard<std::mutex> lock(gMutex);
    gLog += line;
    gLog += '\n';
}

std::vector<int32_t> Opcodes(const std::string& list) {
    std::vector<int32_t> result;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) result.push_back(int32_t(std::strtol(item.c_str(), nullptr, 0)));
    return result;
}

void Ask(probe::Effect& effect, const std::vector<int32_t>& opcodes, bool logging) {
    for (int32_t opcode : opcodes) {
        const intptr_t answer = effect.Host(opcode);
        Log(logging, "host " + std::to_string(opcode) + " = " + std::to_string(static_cast<long long>(answer)));
    }
}

void ParseConfig(const std::string& text, probe::Config& config, Options& options) {
    std::string lines = text;
    for (char& c : lines)
        if (c == ';' || c == ' ') c = '\n';
    std::stringstream in(lines);
    std::string line;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        const int32_t number = int32_t(std::strtoll(value.c_str(), nullptr, 0));
        if (key == "params")
            config.numParams = number;
        else if (key == "programs")
            config.numPrograms = number;
        else if (key == "inputs")
            config.numInputs = number;
        else if (key == "outputs")
            config.numOutputs = number;
        else if (key == "flags")
            config.flags = number;
        else if (key == "delay")
            config.initialDelay = number;
        else if (key == "magic")
            config.magic = number;
        else if (key == "nulldispatcher")
            config.nullDispatcher = number != 0;
        else if (key == "nullentry")
            config.nullEntry = number != 0;
        else if (key == "gain")
            config.gain = std::strtof(value.c_str(), nullptr);
        else if (key == "delayaudio")
            config.delayAudio = number != 0;
        else if (key == "nanafter")
            config.nanAfter = number;
        else if (key == "announcedelay")
            config.announceDelay = number;
        else if (key == "announceafter")
            config.announceAfter = number;
        else if (key == "announcequietly")
            config.announceQuietly = number != 0;
        else if (key == "rect") {
            const std::vector<int32_t> sides = Opcodes(value);
            if (sides.size() == 4)
                config.editorRect = ERect{int16_t(sides[0]), int16_t(sides[1]), int16_t(sides[2]), int16_t(sides[3])};
        } else if (key == "stuckparam")
            config.stuckParam = number;
        else if (key == "norestore")
            config.noRestore = number != 0;
        else if (key == "slowset")
            config.slowSetMicros = number;
        else if (key == "mirror")
            config.mirrorParams = number != 0;
        else if (key == "threadreports")
            config.threadReports = number;
        else if (key == "idleinprocess")
            config.idleInProcess = number != 0;
        else if (key == "gainparam")
            config.gainParam = number;
        else if (key == "log")
            options.log = number != 0;
        else if (key == "askatentry")
            options.atEntry = Opcodes(value);
        else if (key == "askatopen")
            options.atOpen = Opcodes(value);
        // The probe's own X11 editor (with the editor bit in flags).
        else if (key == "x11editor")
            config.x11Editor = number != 0;
        // The effect's own render properties: noise, a DC offset, parameters shared by every instance.
        else if (key == "noise")
            config.noise = std::strtof(value.c_str(), nullptr);
        else if (key == "dcoffset")
            config.dcOffset = std::strtof(value.c_str(), nullptr);
        else if (key == "sharedparams")
            config.sharedParams = number != 0;
        // Automation the effect makes while it processes.
        else if (key == "processreports")
            config.processReports = number;
        // An effect that crashes or hangs in processReplacing.
        else if (key == "crashinprocess")
            config.crashInProcess = number != 0;
        else if (key == "hanginprocess")
            config.hangInProcess = number != 0;
        // The pause between the reporting thread's reports (microseconds, 0: none).
        else if (key == "threadreportgap")
            config.threadReportGapMicros = number;
        // Calls that throw, and how many of them do (0: all).
        else if (key == "throwin") {
            config.throwIn.clear();
            std::stringstream names(value);
            std::string name;
            while (std::getline(names, name, ','))
                if (!name.empty()) config.throwIn.push_back(name);
        } else if (key == "throwcount")
            config.throwCount = number;
        // What the effect says of itself: its parameter names (comma-separated, from parameter 0),
        // its vendor and product strings.
        else if (key == "paramnames") {
            config.paramNames.clear();
            std::stringstream names(value);
            for (std::string name; std::getline(names, name, ',');) config.paramNames.push_back(name);
        } else if (key == "vendor")
            config.vendor = value;
        else if (key == "product")
            config.product = value;
        else if (key == "uniqueid")
            config.uniqueID = number;
    }
}

[[maybe_unused]] AEffect* EntryNamed(const char* name, audioMasterCallback host) {
    probe::Config config;
    Options options;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        config = gConfig;
        options.atEntry = gAskAtEntry;
        options.atOpen = gAskAtOpen;
        options.log = gLogging;
    }
#if PROBE_CONFIG_FROM_ENV
    config = probe::Config();
    options = Options();
    if (const char* text = std::getenv("WRAPPER_PROBE_CONFIG")) ParseConfig(text, config, options);
#endif
    Log(options.log, std::string("entry ") + name);
    config.record = false;
    if (options.log || !options.atEntry.empty() || !options.atOpen.empty())
        config.onCall = [options](probe::Effect& effect, const probe::Call& call) {
            if (call.kind != probe::CallKind::Entry) Log(options.log, probe::Effect::Describe(call));
            if (call.kind == probe::CallKind::Entry) Ask(effect, options.atEntry, options.log);
            if (call.kind == probe::CallKind::Dispatcher && call.opcode == effOpen)
                Ask(effect, options.atOpen, options.log);
        };
    probe::SetNextConfig(config);
    return probe::Entry(host);
}

}  // namespace

extern "C" {

EFFECT_EXPORT void VSTCALL ProbeConfigure(const char* text) {
    probe::Config config;
    Options options;
    ParseConfig(text != nullptr ? text : "", config, options);
    std::lock_guard<std::mutex> lock(gMutex);
    gConfig = config;
    gAskAtEntry = options.atEntry;
    gAskAtOpen = options.atOpen;
    gLogging = options.log;
    gLog.clear();
}

EFFECT_EXPORT int32_t VSTCALL ProbeReport(char* out, int32_t capacity) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (out != nullptr && capacity > 0) {
        const size_t copied = std::min(gLog.size(), size_t(capacity) - 1);
        std::memcpy(out, gLog.data(), copied);
        out[copied] = 0;
    }
    return int32_t(gLog.size());
}

#if PROBE_EXPORT_main
EFFECT_EXPORT AEffect* VSTCALL ProbeEntryMain(audioMasterCallback host) EFFECT_EXPORT_NAME("main");
AEffect* VSTCALL ProbeEntryMain(audioMasterCallback host) { return EntryNamed("main", host); }
#endif
#if PROBE_EXPORT_Main
EFFECT_EXPORT AEffect* VSTCALL ProbeEntryCapitalMain(audioMasterCallback host) EFFECT_EXPORT_NAME("Main");
AEffect* VSTCALL ProbeEntryCapitalMain(audioMasterCallback host) { return EntryNamed("Main", host); }
#endif
#if PROBE_EXPORT_VSTPluginMain
EFFECT_EXPORT AEffect* VSTCALL VSTPluginMain(audioMasterCallback host);
AEffect* VSTCALL VSTPluginMain(audioMasterCallback host) { return EntryNamed("VSTPluginMain", host); }
#endif

}  // extern "C"
