/*
 * Collects what an effect tells about itself into an EffectDescription and writes that as JSON or
 * text. DescribeEffect loads the effect in this process, opens it, runs one block and queries it.
 * With --wine, ReadEffect instead runs a Windows pihost whose inspect command writes the JSON, and
 * ParseDescription turns that back into the same structure. DescriptionJson and ParseDescription
 * are therefore two ends of one format and must change together. RunInspect sends the result to
 * the summary file, standard output or both.
 */
#include "Inspect.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "Controls.h"
#include "Json.h"
#include "OutputFile.h"
#include "driver/EffectHost.h"
#include "vsthost/Vst2.h"

namespace pihost {
namespace {

// The block the effect is opened for and processes once.
constexpr int32_t kBlock = 512;

std::string Hex(int32_t value) {
    char text[16];
    // The cast to unsigned shows negative values by their bits: -1 gives 0xFFFFFFFF. Ten
    // characters and the terminator fit the buffer.
    std::snprintf(text, sizeof text, "0x%08X", unsigned(uint32_t(value)));
    return text;
}

// The flags by name, without the bits no name covers (flags_value keeps those).
std::vector<std::string> FlagNames(int32_t flags) {
    std::vector<std::string> names;
    std::istringstream in(simdriver::vst2::FlagsText(flags));
    // Splits the text at whitespace and drops "none" and words starting with "0x", so a value
    // without named flags gives an empty list.
    for (std::string word; in >> word;)
        if (word != "none" && word.rfind("0x", 0) != 0) names.push_back(word);
    return names;
}

std::string RealText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string OrNone(const std::string& text) { return text.empty() ? "(none)" : text; }

// Whether the file starts as a Windows program or DLL does ("MZ").
[[maybe_unused]] bool IsWindowsProgram(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char magic[2] = {};
    // A file shorter than two bytes fails the fread count and answers false, so magic is compared
    // only when both bytes were read.
    const bool windows = std::fread(magic, 1, 2, file) == 2 && magic[0] == 'M' && magic[1] == 'Z';
    std::fclose(file);
    return windows;
}

}  // namespace

// Reads the code as four characters, highest byte first: 0x54657374 gives "Test". One byte outside
// 0x20 to 0x7E makes the whole answer empty, which callers take as not printable; a code of 0 is
// such a case.
std::string PrintableCode(int32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((uint32_t(code) >> shift) & 0xFF);
        // Bytes from 0x80 up are rejected whether char is signed or not: as negative numbers they
        // fall below 0x20, as positive ones they exceed 0x7E.
        if (c < 0x20 || c > 0x7E) return {};
        text += c;
    }
    return text;
}

// Fills d from a live effect. On failure it answers false with the reason in error and leaves d as
// it was, since d is reset only after the effect has opened.
bool DescribeEffect(const std::string& path, EffectDescription& d, std::string& error) {
    simdriver::vst2::Effect effect;
    if (!effect.Load(path, "", error)) return false;
    if (!effect.OpenAsProcess(nullptr, simdriver::vst2::Effect::kSampleRate, kBlock, error)) {
        error = path + ": its effect does not open: " + error;
        return false;
    }
    d = EffectDescription();
    d.path = path;
    d.entry = effect.EntryName();
    const simdriver::vst2::EffectFacts& f = effect.Facts();
    d.uniqueID = f.uniqueID;
    d.version = f.version;
    d.inputs = f.inputs;
    d.outputs = f.outputs;
    d.flags = f.flags;
    // Copied before the block is processed, so that it can differ from latencyAfterProcess, which
    // is asked for afterwards.
    d.latencyOpen = f.latency;
    d.parameterCount = f.parameters;
    d.programCount = f.programs;
    d.vendor = effect.VendorString();
    d.product = effect.ProductString();
    d.effectName = effect.EffectName();

    // One block of silence: an effect may tell its latency only once it runs.
    std::vector<float> silence(size_t(kBlock), 0.0f);
    effect.ProcessBlock(silence.data(), silence.data(), nullptr, nullptr, kBlock);
    d.latencyAfterProcess = effect.DeclaredLatency();

    // Limits the queries to kMaxListed and turns a negative count into none. parameterCount keeps
    // the number the effect gave, so a shortened list can be recognised later.
    const int32_t parameters = std::clamp(f.parameters, 0, EffectDescription::kMaxListed);
    for (int32_t i = 0; i < parameters; ++i) {
        EffectDescription::Parameter p;
        p.index = i;
        p.name = effect.ParameterName(i);
        p.label = effect.ParameterLabel(i);
        // The display text belongs to the current value, so each parameter is really set to every
        // display value in turn. Its own value is kept here and put back afterwards, before the
        // next parameter is examined.
        const float own = effect.GetParameter(i);
        for (const double value : kDisplayValues) {
            effect.SetParameter(i, float(value));
            p.displays.push_back({value, effect.ParameterDisplay(i)});
        }
        effect.SetParameter(i, own);
        d.parameters.push_back(std::move(p));
    }
    const int32_t programs = std::clamp(f.programs, 0, EffectDescription::kMaxListed);
    for (int32_t i = 0; i < programs; ++i) d.programs.push_back({i, effect.ProgramName(i)});
    d.hasChunks = (f.flags & effFlagsProgramChunks) != 0;
    // Chunk sizes are asked for only if the effect declares chunks; otherwise both keep the
    // defaults from the reset above.
    if (d.hasChunks) {
        d.programChunk = effect.ChunkSize(true);
        d.bankChunk = effect.ChunkSize(false);
    }
    d.hasEditor = (f.flags & effFlagsHasEditor) != 0;
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    // The rectangle is requested only from an effect with the editor flag. A top of 0, left of 0,
    // bottom of 300 and right of 400 give a width of 400 and a height of 300.
    if (d.hasEditor && effect.EditorRect(top, left, bottom, right)) {
        d.hasEditorRect = true;
        d.editorWidth = right - left;
        d.editorHeight = bottom - top;
    }
    // effMainsChanged with value 0 suspends the effect, which the VST 2 protocol expects before it
    // is closed.
    effect.Dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
    effect.Close();
    return true;
}

std::string DescriptionJson(const EffectDescription& d) {
    json::Writer w;
    w.BeginObject();
    w.Key("command").String("inspect");
    w.Key("effect").String(d.path);
    w.Key("entry").String(d.entry);
    w.Key("unique_id").Number(d.uniqueID);
    w.Key("unique_id_text");
    // The text form is for readers and is null when not printable; ParseDescription restores the
    // ID from the number alone.
    const std::string code = PrintableCode(d.uniqueID);
    if (code.empty())
        w.Null();
    else
        w.String(code);
    w.Key("version").Number(d.version);
    w.Key("vendor").String(d.vendor);
    w.Key("product").String(d.product);
    w.Key("effect_name").String(d.effectName);
    w.Key("inputs").Number(d.inputs);
    w.Key("outputs").Number(d.outputs);
    // The names are likewise for readers only. ParseDescription takes flags_value, which also has
    // the bits without a name.
    w.Key("flags").Strings(FlagNames(d.flags));
    w.Key("flags_value").Number(d.flags);
    w.Key("latency").BeginObject();
    w.Key("open").Number(d.latencyOpen);
    w.Key("after_process").Number(d.latencyAfterProcess);
    w.EndObject();
    w.Key("parameters").BeginArray();
    for (const auto& p : d.parameters) {
        w.BeginObject();
        w.Key("index").Number(p.index);
        w.Key("name").String(p.name);
        w.Key("label").String(p.label);
        w.Key("displays").BeginArray();
        for (const auto& display : p.displays) {
            w.BeginObject();
            w.Key("value").Real(display.value);
            w.Key("text").String(display.text);
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.Key("programs").BeginArray();
    for (const auto& p : d.programs) {
        w.BeginObject();
        w.Key("index").Number(p.index);
        w.Key("name").String(p.name);
        w.EndObject();
    }
    w.EndArray();
    w.Key("chunks");
    if (d.hasChunks) {
        w.BeginObject();
        w.Key("program").Number(d.programChunk);
        w.Key("bank").Number(d.bankChunk);
        w.EndObject();
    } else {
        w.Null();
    }
    // Three cases must stay distinct for ParseDescription: an object with width and height, an
    // empty object for an editor without a rectangle, and null for no editor.
    w.Key("editor");
    if (d.hasEditor && d.hasEditorRect) {
        w.BeginObject();
        w.Key("width").Number(d.editorWidth);
        w.Key("height").Number(d.editorHeight);
        w.EndObject();
    } else if (d.hasEditor) {
        w.BeginObject().EndObject();  // an editor without a rectangle
    } else {
        w.Null();
    }
    // These are the counts the effect reported, which may be larger than the arrays above when a
    // list was cut at kMaxListed.
    w.Key("parameter_count").Number(d.parameterCount);
    w.Key("program_count").Number(d.programCount);
    w.EndObject();
    return w.Text();
}

// Rebuilds a description from the output of DescriptionJson. Text that is not JSON, or whose
// command is not "inspect", is refused before d is touched. Absent lists and objects are skipped
// and leave the defaults.
bool ParseDescription(const std::string& text, EffectDescription& d, std::string& error) {
    json::Value doc;
    if (!json::Parse(text, doc, error)) return false;
    if (doc.kind != json::Value::Kind::Object || doc.String("command") != "inspect") {
        error = "not the document of inspect";
        return false;
    }
    d = EffectDescription();
    d.path = doc.String("effect");
    d.entry = doc.String("entry");
    d.uniqueID = int32_t(doc.Number("unique_id"));
    d.version = int32_t(doc.Number("version"));
    d.vendor = doc.String("vendor");
    d.product = doc.String("product");
    d.effectName = doc.String("effect_name");
    d.inputs = int32_t(doc.Number("inputs"));
    d.outputs = int32_t(doc.Number("outputs"));
    d.flags = int32_t(doc.Number("flags_value"));
    if (const json::Value* latency = doc.Find("latency")) {
        d.latencyOpen = int32_t(latency->Number("open"));
        d.latencyAfterProcess = int32_t(latency->Number("after_process"));
    }
    if (const json::Value* parameters = doc.Find("parameters"))
        for (const json::Value& item : parameters->items) {
            EffectDescription::Parameter p;
            p.index = int32_t(item.Number("index"));
            p.name = item.String("name");
            p.label = item.String("label");
            if (const json::Value* displays = item.Find("displays"))
                for (const json::Value& shown : displays->items)
                    p.displays.push_back({shown.Number("value"), shown.String("text")});
            d.parameters.push_back(std::move(p));
        }
    if (const json::Value* programs = doc.Find("programs"))
        for (const json::Value& item : programs->items)
            d.programs.push_back({int32_t(item.Number("index")), item.String("name")});
    // A null here means no chunks, so finding the member is not enough: it has to be an object
    // before hasChunks is set.
    if (const json::Value* chunks = doc.Find("chunks");
        chunks != nullptr && chunks->kind == json::Value::Kind::Object) {
        d.hasChunks = true;
        d.programChunk = int64_t(chunks->Number("program"));
        d.bankChunk = int64_t(chunks->Number("bank"));
    }
    if (const json::Value* editor = doc.Find("editor");
        editor != nullptr && editor->kind == json::Value::Kind::Object) {
        d.hasEditor = true;
        // The presence of "width" tells an editor with a rectangle from the empty object, which
        // still sets hasEditor.
        d.hasEditorRect = editor->Find("width") != nullptr;
        d.editorWidth = int32_t(editor->Number("width"));
        d.editorHeight = int32_t(editor->Number("height"));
    }
    // The number of entries parsed is the fallback for a missing count, so this has to come after
    // both lists are filled.
    d.parameterCount = int32_t(doc.Number("parameter_count", double(d.parameters.size())));
    d.programCount = int32_t(doc.Number("program_count", double(d.programs.size())));
    return true;
}

void PrintDescription(const EffectDescription& d, std::FILE* out) {
    auto line = [out](const char* label, const std::string& value) {
        std::fprintf(out, "%-15s %s\n", label, value.c_str());
    };
    line("effect:", d.path);
    line("entry point:", d.entry);
    const std::string code = PrintableCode(d.uniqueID);
    // A unique ID of 0x54657374 prints as 'Test' (0x54657374, 1415934836).
    line("unique id:", (code.empty() ? std::string("(not printable)") : "'" + code + "'") + " (" + Hex(d.uniqueID) +
                           ", " + std::to_string(d.uniqueID) + ")");
    line("version:", std::to_string(d.version));
    line("vendor:", OrNone(d.vendor));
    line("product:", OrNone(d.product));
    line("effect name:", OrNone(d.effectName));
    line("inputs:", std::to_string(d.inputs));
    line("outputs:", std::to_string(d.outputs));
    line("flags:", Hex(d.flags) + " (" + simdriver::vst2::FlagsText(d.flags) + ")");
    line("latency:", std::to_string(d.latencyOpen) + " when opened, " + std::to_string(d.latencyAfterProcess) +
                         " after the first processing call");
    std::string count = std::to_string(d.parameterCount);
    // The size is cast to a signed type for the comparison. With a count of -1 and an empty list,
    // 0 < -1 is false and no note is added; an unsigned comparison would make -1 huge and add one.
    if (int64_t(d.parameters.size()) < d.parameterCount)
        count += " (the first " + std::to_string(d.parameters.size()) + " listed)";
    line("parameters:", count);
    for (const auto& p : d.parameters) {
        std::string shown;
        for (const auto& display : p.displays)
            shown += (shown.empty() ? "" : " | ") + RealText(display.value) + ": " + display.text;
        std::fprintf(out, "  %-4d %-24s label %-8s %s\n", int(p.index), ("\"" + p.name + "\"").c_str(),
                     ("\"" + p.label + "\"").c_str(), shown.c_str());
    }
    count = std::to_string(d.programCount);
    if (int64_t(d.programs.size()) < d.programCount)
        count += " (the first " + std::to_string(d.programs.size()) + " listed)";
    line("programs:", count);
    for (const auto& p : d.programs) std::fprintf(out, "  %-4d \"%s\"\n", int(p.index), p.name.c_str());
    line("chunks:", d.hasChunks ? "program " + std::to_string(d.programChunk) + " bytes, bank " +
                                      std::to_string(d.bankChunk) + " bytes"
                                : std::string("none (no chunks flag)"));
    if (!d.hasEditor)
        line("editor:", "none");
    else if (!d.hasEditorRect)
        line("editor:", "yes, but it hands out no rectangle");
    else
        line("editor:", std::to_string(d.editorWidth) + " x " + std::to_string(d.editorHeight));
}

// The path is fixed at build time by a macro. Without it the answer is empty, which ReadEffect
// handles like a missing program.
std::string DefaultWindowsPihost() {
#ifdef PIHOST_WIN32_PIHOST
    return PIHOST_WIN32_PIHOST;
#else
    return {};
#endif
}

// Gets the description directly or through Wine and answers an exit code, having written the
// reason to err where it fails itself. Callers should use d only after kExitOk.
int ReadEffect(const Arguments& args, EffectDescription& d, std::FILE* err) {
    if (!args.exe.empty() && !args.wine) return UsageError("--exe names the Windows pihost of --wine", err);
    if (!args.wine) {
        std::string error;
        if (!DescribeEffect(args.effect, d, error)) {
            std::fprintf(err, "pihost: %s\n", error.c_str());
#ifndef _WIN32
            // The hint comes only after loading has failed, so it does not stand in the way of a
            // load. This call is absent from Windows builds, hence the maybe_unused on the helper.
            if (IsWindowsProgram(args.effect))
                std::fprintf(err, "pihost: %s is a Windows DLL: read it with --wine\n", args.effect.c_str());
#endif
            return kExitLoadFailed;
        }
        return kExitOk;
    }
#ifdef _WIN32
    return UsageError("--wine is an option of the native pihost; this one reads the effect directly", err);
#else
    const std::string exe = args.exe.empty() ? DefaultWindowsPihost() : args.exe;
    std::error_code e;
    // The error_code overload makes a file system error count as "not a file" instead of throwing.
    if (exe.empty() || !std::filesystem::is_regular_file(exe, e)) {
        std::fprintf(err,
                     "pihost: there is no Windows pihost %s: build the win32 build's pihost, or name one with --exe\n",
                     exe.c_str());
        return kExitLoadFailed;
    }
    std::string text, error;
    // The other pihost runs the same inspect command on the path in Windows form. An exit code
    // other than kExitOk is passed on as it is, without parsing the text.
    const int code = RunWindowsPihostForJson(exe, {"inspect", WindowsPath(args.effect)}, text, err);
    if (code != kExitOk) return code;
    if (!ParseDescription(text, d, error)) {
        std::fprintf(err, "pihost: %s under Wine wrote no readable description: %s\n", exe.c_str(), error.c_str());
        return kExitRoutineFailed;
    }
    // The parsed path is the Windows form given to the other program, so the path from the command
    // line is put back and the output reads as in a direct run.
    d.path = args.effect;
    return kExitOk;
#endif
}

int RunInspect(const Arguments& args, std::FILE* out, std::FILE* err) {
    EffectDescription d;
    if (const int code = ReadEffect(args, d, err); code != kExitOk) return code;
    // --summary FILE takes the document; standard output then has the text unless --json.
    if (!args.summaryFile.empty()) {
        std::string error;
        // The file is written before anything is printed, so a failed write ends with kExitBadFile
        // and no description on standard output.
        if (!WriteWholeFile(args.summaryFile, DescriptionJson(d) + "\n", error)) {
            std::fprintf(err, "pihost: %s\n", error.c_str());
            return kExitBadFile;
        }
        if (!args.json) PrintDescription(d, out);
    } else if (args.json) {
        std::fprintf(out, "%s\n", DescriptionJson(d).c_str());
    } else {
        PrintDescription(d, out);
    }
    return kExitOk;
}

}  // namespace pihost
