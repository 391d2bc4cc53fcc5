// pihost's commands, options and positional arguments: each written once here, and the parser,
// the synopsis, the help and main's dispatch read them (Arguments.h says how).
#include <cmath>
#include <cstdint>

#include "Arguments.h"
#include "Controls.h"
#include "Editor.h"
#include "Info.h"
#include "Inspect.h"
#include "NewIdentity.h"
#include "Render.h"
#include "Settings.h"
#include "Validate.h"
#include "View.h"

namespace pihost {
namespace {

// Reads the operand of --set, --param and --value into one Edit. All three append to the same
// list, so changes given with different flags keep their command-line order, which matters when a
// later change depends on or overrides an earlier one. A bad operand fills in error and returns
// false before anything is appended. The flag itself picks the case, so a further flag that uses
// this reader would be taken for --value unless it is tested for here.
bool ReadEdit(const std::string& flag, const std::vector<std::string>& operands, Arguments& args, std::string& error) {
    const bool text = flag == "--set", parameter = flag == "--param";
    // Relies on the option table declaring an operand for each flag that names this reader; with
    // an empty list this would read past its end.
    const std::string& operand = operands[0];
    Edit edit;
    std::string rest;
    // Splits off the control: Ratio=8:1 gives the control Ratio and the rest 8:1. The control
    // stays text here, because whether such an index or name exists can only be told once a
    // process has been created from the module.
    if (!SplitEdit(operand, edit.control, rest)) {
        // The message names the form that this flag takes, so the choice here has to follow the
        // same three cases as the branches below.
        error = flag + " needs " +
                (text        ? "CONTROL=TEXT"
                 : parameter ? "PARAMETER=0..1"
                             : "CONTROL=NUMBER") +
                ", not '" + operand + "'";
        return false;
    }
    // The text is kept unchecked: which texts a control shows is known only to the running module,
    // so one that matches no step cannot be refused at this point.
    if (text) {
        edit.kind = Edit::Kind::Text;
        edit.text = rest;
    } else if (parameter) {
        edit.kind = Edit::Kind::Parameter;
        edit.text = rest;
        // Both ends are allowed: 4=0 and 4=1 pass, 4=1.5 is refused. The text as typed is kept in
        // the edit next to the parsed number.
        if (!ParseReal(rest, edit.normalized) || edit.normalized < 0.0 || edit.normalized > 1.0) {
            error = flag + " " + operand + ": '" + rest + "' is not a number from 0 to 1";
            return false;
        }
    } else {
        // Parsed into a wider type with the 32-bit limits as bounds, so that 3000000000 is refused
        // with a message instead of wrapping round to a negative value.
        long long value = 0;
        if (!ParseInteger(rest, INT32_MIN, INT32_MAX, value)) {
            error = flag + " " + operand + ": '" + rest + "' is not a number from -2147483648 to 2147483647";
            return false;
        }
        // The bounds above make this narrowing lossless. The kind is not set in this branch: a raw
        // value is what an Edit is by default, so changing that default would change what --value
        // means.
        edit.value = int32_t(value);
    }
    args.edits.push_back(std::move(edit));
    return true;
}

// Reads one --click, --drag or --keys into a ViewInput. The three share one list for the same
// reason as the edits do: view replays them in the order given, and a click that opens something
// has to come before the keys meant for it. Nothing is appended when the operand is malformed.
bool ReadViewInput(const std::string& flag, const std::vector<std::string>& operands, Arguments& args,
                   std::string& error) {
    const std::string& operand = operands[0];
    ViewInput input;
    bool good = true;
    // A click sets no kind, as it is the default of a ViewInput, and it fills only the first
    // point.
    if (flag == "--click") {
        good = ParsePoint(operand, input.h1, input.v1);
    } else if (flag == "--drag") {
        input.kind = ViewInput::Kind::Drag;
        // The colon divides the two points: 32,110:32,30 gives 32,110 as the start and 32,30 as
        // the end. It is looked for before either half is parsed. Without the check against npos,
        // a missing colon would make colon + 1 wrap to 0 and the whole operand would be read as
        // the second point.
        const size_t colon = operand.find(':');
        good = colon != std::string::npos && ParsePoint(operand.substr(0, colon), input.h1, input.v1) &&
               ParsePoint(operand.substr(colon + 1), input.h2, input.v2);
    } else {
        // The kind is set before parsing because the error message below is chosen by it.
        input.kind = ViewInput::Kind::Keys;
        good = ParseKeys(operand, input.keys);
    }
    // One exit for the three cases. Points and keys fail for different reasons, so the message
    // lists either the known escapes or the range of a coordinate.
    if (!good) {
        error = flag + " " + operand +
                (input.kind == ViewInput::Kind::Keys ? ": an unknown escape (\\r \\n \\t \\e \\b \\\\)"
                                                     : ": not X,Y numbers from -32768 to 32767");
        return false;
    }
    args.inputs.push_back(std::move(input));
    return true;
}

// The sample format of make-test-recording. The comparison is exact, so 32 or FLOAT is refused.
// The word is stored as typed, which means that code reading args.format has just these three
// spellings to handle when it came from the command line. A new format has to be added here, in
// the message and in the option's operand, help and needs texts.
bool ReadFormat(const std::string&, const std::vector<std::string>& operands, Arguments& args, std::string& error) {
    if (operands[0] != "16" && operands[0] != "24" && operands[0] != "float") {
        error = "--format needs 16, 24 or float";
        return false;
    }
    args.format = operands[0];
    return true;
}

// The mode is a template argument, so each engine flag gets a function of its own with the
// signature the option table expects, and none has to look at the flag's text. There is nothing to
// parse and no way to fail. When several engine flags reach it, the last one wins, since each
// simply overwrites the mode.
template <simdriver::OpenMode mode>
bool SetEngine(const std::string&, const std::vector<std::string>&, Arguments& args, std::string&) {
    args.options.mode = mode;
    return true;
}

// Takes the key as a signed 32-bit number: -1 is accepted, 4294967295 is refused although it would
// fit in 32 unsigned bits. Only the number is stored; this does not switch the engine mode, so the
// key has its effect together with --engine=winopen.
bool ReadKey(const std::string&, const std::vector<std::string>& operands, Arguments& args, std::string& error) {
    long long key = 0;
    if (!ParseInteger(operands[0], INT32_MIN, INT32_MAX, key)) {
        error = "bad key '" + operands[0] + "' (a 32-bit number)";
        return false;
    }
    args.options.key = int32_t(key);
    return true;
}

// Takes two operands, the test and then the folder, so it depends on the table's operand text
// naming two words; with one, operands[1] would be out of range. Neither is checked here, and it
// always succeeds: a test name that does not exist has to be dealt with by the code that runs it.
bool ReadChild(const std::string&, const std::vector<std::string>& operands, Arguments& args, std::string&) {
    args.childTest = operands[0];
    args.childFolder = operands[1];
    return true;
}

// Packs the four characters of TYPE into one number, as four-character codes are usually written:
// the first character ends up in the highest byte. LSGs, with the bytes 4C 53 47 73, becomes
// 0x4C534773. Letter case therefore matters, and LSGS would be another type. Whether the module
// has such a type is not known yet.
bool ReadType(const std::string& word, Arguments& args, std::string& error) {
    // Counts bytes, so a character that takes two bytes in UTF-8 counts as two. The test also
    // keeps the loop below to exactly four shifts.
    if (word.size() != 4) {
        error = "a type is four characters, not '" + word + "'";
        return false;
    }
    // The cast to uint8_t is needed where char is signed: a byte from 0x80 up would otherwise be
    // widened as a negative number and set all the bits above it, wiping out the characters
    // already packed.
    for (const char c : word) args.typeID = (args.typeID << 8) | uint8_t(c);
    return true;
}

// Parses the curve only to check it, then keeps the text. A malformed curve is thus reported while
// the command line is read, before a module is loaded or a file written, with the message that
// ParseAutomationCurve supplies. Code that uses args.automate has to parse the text again. One
// entry is added per --automate, in the order given, so several controls can move in the same
// render.
bool ReadAutomate(const std::string&, const std::vector<std::string>& operands, Arguments& args, std::string& error) {
    AutomationCurve curve;
    if (!ParseAutomationCurve(operands[0], curve, error)) return false;
    args.automate.push_back(operands[0]);
    return true;
}

// The sample format of a rendered OUT, kept in a field apart from that of --format. The spelling
// of the float format differs as well: 32f here, float there, and each reader refuses the other's.
// Whether OUT's file format can hold these samples is not looked at here, since that depends on a
// file name that may come later on the command line.
bool ReadBitDepth(const std::string&, const std::vector<std::string>& operands, Arguments& args, std::string& error) {
    if (operands[0] != "16" && operands[0] != "24" && operands[0] != "32f") {
        error = "--bit-depth needs 16, 24 or 32f";
        return false;
    }
    args.bitDepth = operands[0];
    return true;
}

// IN of render may be given more than once ("IN..."): its words are IN OUT, or with --out-dir
// the inputs. The others take one.
bool SetInput(const std::string& word, Arguments& args, std::string&) {
    // For drums.wav out.wav the first word finds the list empty and becomes input, and the second
    // finds one entry and becomes output. A third word changes neither field. These tests count
    // the words read earlier, so the append has to stay after them; done first, it would make the
    // first word the output.
    if (args.inputFiles.empty())
        args.input = word;
    else if (args.inputFiles.size() == 1)
        args.output = word;
    // Every word goes in, including the second one that was also taken as output. With --out-dir
    // all words are inputs, so code for that case has to go by this list and leave output aside;
    // without it, the list's second entry names the file to be written.
    args.inputFiles.push_back(word);
    return true;
}

// Stores a word unchanged in the field given as a template argument, so that the positional table
// can name plain functions instead of having one written out per field. It accepts any word, and a
// second one for the same field replaces the first. Whether a file or module of that name exists
// is left to the command.
template <std::string Arguments::*field>
bool SetWord(const std::string& word, Arguments& args, std::string&) {
    args.*field = word;
    return true;
}

// Fits Info, which takes its inputs one by one, to the signature that the command table calls. The
// module, the engine options and the JSON choice are all that reaches it, so a new option for info
// has to be passed on here as well. The result goes back unchanged as the command's result.
int RunInfo(const Arguments& args, std::FILE* out, std::FILE* err) {
    return Info(args.module, args.options, args.json, out, err);
}

// Picks between the local runner and the one that works through Wine. Given both --wine and
// --list, the list wins and the local one answers, so no Wine is needed merely to see the tests.
int RunValidate(const Arguments& args, std::FILE* out, std::FILE* err) {
    // --list needs no module: the suite is the same under Wine.
    return args.wine && !args.list ? validate::RunValidateUnderWine(args, out, err)
                                   : validate::RunValidate(args, out, err);
}

// Starting values for make-test-recording alone. They have to be in place before the options are
// read, or they would overwrite a --rate 48000 that was given. They are not defaults for every
// command because --rate and --channels are shared: compare takes the rate and channel count of a
// raw file from the other file when these options are absent, and it could no longer tell that
// they were absent if 44100 and 2 were filled in beforehand.
void MakeTestRecordingDefaults(Arguments& args) {
    args.rate = 44100;
    args.channels = 2;
    args.format = "16";
}

// The options a render takes, in its form.
#define PIHOST_RENDER_OPTIONS "[--block] [--quantum] [--set] [--param] [--value] [--bypass] [--settings] [--mix]"
// Joined into render's two forms and render-raw's as adjacent string literals, so an option added
// here appears in all three. Neither macro starts or ends with a blank; the forms put one on each
// side, and without it two names would run together into one.
#define PIHOST_RENDER_TIME_OPTIONS "[--tail] [--automate]"

// The words in a form tie the tables together: a flag in brackets has its entry in kOptions,
// ENGINE is the group of the --engine and --key entries, and words such as MODULE or TYPE have
// their readers in kPositionals. A new name in a form therefore needs an entry there too. A
// command may have a second form, as render does for IN OUT, and a name of two words, as settings
// save. For validate, positionalsOptionalWith points at the list field, so MODULE may be left out
// with --list. Designated initializers must keep the order in which CommandSpec declares its
// members.
const CommandSpec kCommands[] = {
    {.name = "info",
     .form = "[ENGINE] MODULE [--json]",
     .help = "loads the module, enables its types and prints what the host sees of it. info, controls, settings, "
             "render and validate also name the core lib the module loaded for a process (path, entry point, and "
             "the effect's unique ID, version, inputs, outputs, parameters, programs, flags and latency, read from "
             "an instance of pihost's own) and report every message box the module showed.",
     .run = RunInfo,
     .example = "pihost info build/native/bin/wrapper.so --json"},
    {.name = "controls",
     .form = "[ENGINE] MODULE TYPE [--set] [--param] [--value] [--json]",
     .help = "creates a process of TYPE (four characters) and lists every control: its index (and, for a control "
             "that stands for one of the effect's parameters, the parameter's index: control N + 2 is parameter N), "
             "its name lines (the names the module answers for narrower and narrower display widths, widest first), "
             "its step count, its value and its value text. Then it makes the changes in command-line order as the "
             "host's editor does, lets the host idle, prints the automation the host saw and lists the controls "
             "again.",
     .run = RunControls,
     .example = "pihost controls build/native/bin/wrapper.so LSGs --set Ratio=8:1 --set Compression=-20dB "
                "--param 4=0.5"},
    {.name = "settings save",
     .form = "[ENGINE] MODULE TYPE FILE [--set] [--param] [--value] [--json]",
     .help = "does what controls does, then fetches every settings chunk the process lists (whole, with its "
             "header, sized by the module) and writes them to FILE.",
     .run = RunSettingsSave,
     .example = "pihost settings save build/native/bin/wrapper.so LSGs preset.phsf --set Ratio=4:1"},
    {.name = "settings load",
     .form = "[ENGINE] MODULE TYPE FILE [--json]",
     .help = "reads and checks all of FILE, creates a process, stores every chunk of the file in it, lets the host "
             "idle, prints the automation and the controls and compares each chunk with the process and fetches it "
             "again. A chunk refused, compared as different or not read back as stored fails the load (exit 1).",
     .run = RunSettingsLoad,
     .example = "pihost settings load build/native/bin/wrapper.so LSGs preset.phsf"},
    {.name = "render",
     .form = "[ENGINE] [--wine] MODULE TYPE IN... " PIHOST_RENDER_OPTIONS " " PIHOST_RENDER_TIME_OPTIONS
             " [--bit-depth] [--out-dir] [--out-ext] [--strict] [--json]",
     .help = "IN OUT renders IN to OUT; IN... --out-dir DIR renders every IN to DIR/NAME (IN's file name, with the "
             "extension --out-ext EXT when given), each in a process of its own with the same settings, changes "
             "and automation, and stops at the first usage error. It creates a process of TYPE with the sample rate "
             "of IN (and the engine's quantum), loads --settings, makes the changes, switches the master bypass on "
             "with --bypass, renders IN through it, ramping the --automate curves, and writes OUT at IN's rate in "
             "the format OUT's extension names (.wav, .aiff or .aif, .flac, .ogg for Vorbis, .f32 for raw "
             "interleaved 32-bit float little-endian samples; none: IN's format; another extension: exit 2, nothing "
             "written), with "
             "--bit-depth or IN's samples where that format holds them (else 24-bit), and the type's channel count. "
             "Offline types are rendered block by block with their latency compensated (OUT is aligned with IN, as "
             "long as IN and --tail); real-time types by the engine's render thread (OUT is delayed by the "
             "latency, as a host records it, and renders on past IN's end for the tail, by default the latency "
             "the process tells before the render, so that IN's end is kept: the module passes no tail of the "
             "effect on). A rate the module does not run its effect at (outside 15000 to 200000 Hz: it runs at "
             "44100 Hz) is warned about. Then it prints a summary: type, rate, blocks, frames per effect call, "
             "latency, tail, peak and RMS per channel, the automation made and seen, wall time and speed. IN is "
             "mono or stereo (16/24-bit PCM or float); a mono file goes to both inputs of a stereo type, a stereo "
             "file is refused by a mono type unless --mix. OUT may be neither IN nor --settings FILE (exit 2, "
             "nothing written). Every file pihost writes is written whole to a temporary file beside it and renamed "
             "over it (a symbolic link is followed, and stays); a device or a FIFO is written in place, never "
             "replaced; a directory is refused.",
     .run = RunRender,
     .otherForm = "[ENGINE] [--wine] MODULE TYPE IN OUT " PIHOST_RENDER_OPTIONS " " PIHOST_RENDER_TIME_OPTIONS
                  " [--bit-depth] [--strict] [--json]",
     .example = "pihost render build/native/bin/wrapper.so LSGs drums.wav out.wav --set Ratio=8:1 "
                "--set \"Compression=-20 dB\""},
    {.name = "render-raw",
     .form = "[ENGINE] MODULE TYPE IN.f32 OUT.f32 --rate --channels " PIHOST_RENDER_OPTIONS
             " " PIHOST_RENDER_TIME_OPTIONS " [--json] [--summary]",
     .help = "the same on raw files of interleaved 32-bit float little-endian samples; the summary is JSON (on "
             "standard output, or in --summary FILE).",
     .run = RunRenderRaw,
     .example = "pihost render-raw build/native/bin/wrapper.so LSGs in.f32 out.f32 --rate 44100 --channels 2"},
    {.name = "make-test-recording",
     .form = "OUT [--rate] [--channels] [--format] [--json]",
     .help = "writes a deterministic 5 s drum pattern (loud and soft hits of decaying noise bursts and tones), "
             "stereo or mixed to mono, as a WAV file of 16-bit (default) or 24-bit PCM or float samples; OUT ending "
             "in .f32 gets raw interleaved 32-bit float little-endian samples instead.",
     .run = RunMakeTestRecording,
     .defaults = MakeTestRecordingDefaults,
     .example = "pihost make-test-recording drums.wav --channels 1 --format 24"},
    {.name = "compare",
     .form = "A B [--delay] [--tolerance] [--rate] [--channels] [--strict] [--json]",
     .help = "prints the largest difference between two audio files (B read --delay frames later than A) over the "
             "frames both have. Each is a sound file or a raw file (.f32, as render writes it); a raw file takes "
             "its channel count and rate from --channels and --rate, or else from the other file when that is a "
             "sound file.",
     .run = RunCompare,
     .example = "pihost compare native.wav wine.wav --tolerance 0.000001"},
    {.name = "editor",
     .form = "[ENGINE] [--wine] MODULE TYPE [--seconds] [--screenshot] [--screenshot-early] [--set] [--param] "
             "[--value] [--json]",
     .help = "creates a process of TYPE, makes the changes, asks its window size, opens a host window with room for "
             "it below a 40-pixel host strip (at least 320 wide), gives the process the window's port and idles it "
             "about 30 times a second for --seconds while the engine plays a drum loop through a real-time type; "
             "then it withdraws the port, closes the window and prints the layout it saw (host client size, the "
             "size the process answered, the plug-in's child window in the host window) and the automation the "
             "host saw. Screenshots (PNG, the host window's client area) need real windows: natively an X display "
             "(DISPLAY, e.g. under xvfb-run), or --wine.",
     .run = RunEditor,
     .example = "pihost editor --wine build/win32/bin/wrapper.dll LSGs --seconds 2 --screenshot editor.png"},
    {.name = "view",
     .form = "[ENGINE] MODULE TYPE [--screenshot] [--click] [--drag] [--keys] [--json]",
     .help = "creates a process of TYPE whose window is the framework's views, asks its window size, opens a host "
             "window of that size, gives the process the window's port, activates it and draws; then replays the "
             "clicks, drags and keys in command-line order through the process's mouse-down and key-down routines "
             "(the mouse follows a script: a click presses and releases at X,Y; a drag presses at X1,Y1, moves in "
             "steps and releases at X2,Y2; window coordinates, 0,0 its top-left corner), lets the host idle after "
             "each, draws again, saves --screenshot (PNG of the window's area; pixels need the native build) and "
             "prints the layout, the pixels that the inputs changed and the automation the host saw. A type whose "
             "window size is empty has no views: exit 1.",
     .run = RunView,
     .example = "pihost view build/native/bin/views_module.so VIWa --drag 32,110:32,30 --screenshot view.png"},
    {.name = "validate",
     .form = "[ENGINE] [--wine] MODULE [--level] [--seed] [--strict] [--no-effect] [--only] [--skip] [--timeout] "
             "[--json] [--list] [--child] [--rerun-as]",
     .help = "loads the module with whatever core lib the library search finds and runs the validation suite on "
             "it: each test one named behaviour of the module and its types (identity, routines and the plug-in "
             "lock, controls, settings, rendering at several rates and blocks, latency, bypass, work while the "
             "engine renders, calls made on the render thread), printed as it passes or fails with its evidence, "
             "then a summary table naming the module and the core lib it loaded with the effect's identity. Each "
             "test runs in a process of its own: a crash, a sanitizer's report or a test running past --timeout "
             "fails that test (with the signal or exit code, the routine it was in and the effect call in flight) "
             "and the run goes on. A failed test prints the command that reruns it alone. A module that loaded no "
             "effect fails identity.core-lib, naming the file and why, unless --no-effect. Exit 1 when any test "
             "failed; warnings (the effect's own findings) fail only with --strict.",
     .run = RunValidate,
     .positionalsOptionalWith = &Arguments::list,
     .otherForm = "--list [MODULE] [--only] [--skip]",
     .example = "pihost validate build/native/bin/wrapper.so --level 2 --only render"},
    // Effects on their own, and identities made from them.
    {.name = "inspect",
     .form = "[--wine] EFFECT [--exe] [--json] [--summary]",
     .help = "loads EFFECT, a VST 2 effect library (natively a Linux library; with --wine a Windows DLL), through "
             "this program's own host, no module involved, opens its effect as a host does (rate 44100, blocks of "
             "512, resumed) and prints what a host sees: the entry point found, the unique ID (number and four "
             "characters), version, vendor, product and effect name strings, inputs and outputs, flags by name, the "
             "latency when opened and after the first processing call (one block of silence), every parameter with "
             "its name, label and display text at 0, 0.25, 0.5, 0.75 and 1 (its own value set back after), every "
             "program's name, the chunk sizes (with the chunks flag) and the editor's size (with the editor flag). "
             "A library that does not load, exports no entry point or whose effect does not open: exit 3.",
     .run = RunInspect,
     .example = "pihost inspect build/native/bin/vstprobe_linux.so --json"},
    {.name = "new-identity",
     .form = "[--wine] EFFECT --out [--name] [--vendor] [--codes] [--force] [--exe]",
     .help = "reads EFFECT as inspect does and writes a ready module identity into the folder of --out: "
             "identity.cmake (the settings of plugin/identity/larksong.cmake: the names, by default the effect's "
             "product and vendor strings or its file name, made fit for an identity; four-character codes, given or "
             "made from the names' letters; the core lib, EFFECT's file name; the effect's parameter names; no "
             "control records, so every parameter gets the automatic choice) and pagetables.src.in (a page layout "
             "that puts the bypass and the effect's named parameters on every surface, and the component records). "
             "Files already there are left alone unless --force (exit 4). It prints what it wrote and the commands "
             "that configure, build and validate the module.",
     .run = RunNewIdentity,
     .example = "pihost new-identity \"My Effect.so\" --out my-identity --vendor \"My Company\""},
};

// Infinity with IEEE doubles, so as an upper limit it refuses no finite number. It serves
// --tolerance, which has a lower limit of 0 but no sensible highest value, and has to be defined
// before the table that uses it.
const double kUnbounded = HUGE_VAL;

// Each target says where an operand goes: a pointer to a field of Arguments, or a reader above
// where text must be checked or several flags share a list. Whole numbers are bounded by low and
// high, real ones by lowest and highest; aboveLowest excludes the lower end, so --timeout 0 is
// refused while --tail 0 is fine. Entries without an operand are switches. --core-lib stands in no
// command's form and is tied to MODULE through takenWith instead. --child and --rerun-as have a
// null help because pihost passes them to itself, so code that prints help must expect null.
const OptionSpec kOptions[] = {
    {.flag = "--set",
     .operand = "CONTROL=TEXT",
     .target = ReadEdit,
     .help = "set the control to the value it shows as TEXT: the lowest of its steps whose value text (at 31 "
             "characters) equals TEXT, ignoring letter case and blanks around it; else, when TEXT is a number "
             "with or without the unit (\"8\", \"-20dB\", \"1.5 kHz\"), the step showing the nearest number. "
             "CONTROL is the control's index, its name (\"Ratio\", letter case aside) or the first line of its "
             "name (\"2: Ratio\")",
     .repeats = true},
    {.flag = "--value",
     .operand = "CONTROL=NUMBER",
     .target = ReadEdit,
     .help = "set the control's raw 32-bit value (-2147483648 to 2147483647); CONTROL as for --set",
     .repeats = true},
    {.flag = "--json",
     .operand = nullptr,
     .target = &Arguments::json,
     .help = "print one JSON document (one line) instead of text, with the same facts: {\"command\", \"module\", ...}; "
             "a control is {\"index\", \"parameter\" (for a control that stands for an effect parameter), \"names\", "
             "\"steps\", \"value\", \"text\"} in \"controls\", and {\"index\", \"parameter\", \"name\", \"value\", "
             "\"text\"} in \"automation\""},
    {.flag = "--block",
     .operand = "N",
     .target = &Arguments::block,
     .help = "the offline block or the engine block (1 to 65536; default 1024 offline, the maximum quantum in real "
             "time)",
     .low = 1,
     .high = 65536},
    {.flag = "--quantum",
     .operand = "N",
     .target = &Arguments::quantum,
     .help = "the engine's maximum quantum, the frames per effect call of a real-time process (set before the "
             "process is created; 1 to 65536)",
     .low = 1,
     .high = 65536},
    {.flag = "--bypass",
     .operand = nullptr,
     .target = &Arguments::bypass,
     .help = "switch the master bypass control on"},
    {.flag = "--settings",
     .operand = "FILE",
     .target = &Arguments::settingsFile,
     .help = "store the chunks of a settings file first"},
    {.flag = "--mix", .operand = nullptr, .target = &Arguments::mix, .help = "mix a stereo file down for a mono type"},
    {.flag = "--wine",
     .operand = nullptr,
     .target = &Arguments::wine,
     .help = "MODULE is a Windows wrapper.dll, and pihost.exe beside it does the work under Wine: render renders "
             "with its render-raw and this program reads IN and writes OUT; the editor runs with real windows on an "
             "X display (DISPLAY, or a virtual server started for the run). For inspect and new-identity EFFECT is a "
             "Windows DLL, read by the Windows pihost.exe (see --exe)"},
    {.flag = "--seconds",
     .operand = "N",
     .target = &Arguments::seconds,
     .help = "how long the window is idled (0 to 600, default 2)",
     .lowest = 0,
     .highest = 600,
     .needs = "a number from 0 to 600"},
    {.flag = "--screenshot",
     .operand = "FILE.png",
     .target = &Arguments::screenshot,
     .help = "a picture: of the editor's host window at the end, audio playing; of the view's window after the "
             "inputs (native build)"},
    {.flag = "--screenshot-early",
     .operand = "FILE.png",
     .target = &Arguments::screenshotEarly,
     .help = "a picture of the editor's host window after the first idle, before the audio starts"},
    {.flag = "--click", .operand = "X,Y", .target = ReadViewInput, .help = "a click at X,Y", .repeats = true},
    {.flag = "--drag",
     .operand = "X1,Y1:X2,Y2",
     .target = ReadViewInput,
     .help = "a drag from X1,Y1 to X2,Y2",
     .repeats = true},
    {.flag = "--keys",
     .operand = "TEXT",
     .target = ReadViewInput,
     .help = "the characters of TEXT as keys, one key-down each (escapes: \\r Return, \\n, \\t Tab, \\e Escape, \\b "
             "backspace, \\\\)",
     .repeats = true},
    {.flag = "--level",
     .operand = "1..5",
     .target = &Arguments::level,
     .help = "1 (runs in seconds) to 5 (every test longer, more random rounds); default 1",
     .low = 1,
     .high = 5},
    {.flag = "--seed",
     .operand = "N",
     .target = &Arguments::seed,
     .help = "the seed of the random rounds (default 1)",
     .low = 0,
     .high = INT64_MAX,
     .needs = "a number of at least 0"},
    {.flag = "--strict",
     .operand = nullptr,
     .target = &Arguments::strict,
     .help = "the effect's own findings (warnings) fail a validation too; to render and compare a WAV file cut "
             "short (its data shorter than its header says) is an error (exit 5), not a warning"},
    {.flag = "--no-effect",
     .operand = nullptr,
     .target = &Arguments::noEffect,
     .help = "the module is validated on its own; that it loads no effect is no failure"},
    {.flag = "--list",
     .operand = nullptr,
     .target = &Arguments::list,
     .help = "print the tests (those --only and --skip choose), run none"},
    {.flag = "--only",
     .operand = "PATTERN",
     .target = &Arguments::only,
     .help = "run only the tests that match (more than one: any); '*' is any run of characters, '?' one; a name "
             "without them is a test or a group (\"render\")"},
    {.flag = "--skip", .operand = "PATTERN", .target = &Arguments::skip, .help = "leave out the tests that match"},
    {.flag = "--timeout",
     .operand = "SECONDS",
     .target = &Arguments::timeout,
     .help = "the time one test may take before it is ended and failed (default 120 at level 1, doubling per level)",
     .lowest = 0,
     .highest = 86400,
     .aboveLowest = true,
     .needs = "a number of seconds above 0, at most 86400"},
    {.flag = "--core-lib",
     .operand = "PATH",
     .target = &Arguments::coreLib,
     .help = "the effect library the module is to load as its core lib, found first by its file name: natively in "
             "a private folder first on the library search path, with --wine in a private folder of copies of "
             "pihost.exe, the module and the stand-in's libraries. The module must look for its core lib by that "
             "file name; when it loads another file, or none, the command fails (exit 3) naming both",
     .takenWith = "MODULE"},
    // The child that runs one test, and the module as the user named it for the rerun lines.
    {.flag = "--child", .operand = "TEST FOLDER", .target = ReadChild, .help = nullptr},
    {.flag = "--rerun-as", .operand = "MODULE", .target = &Arguments::rerunModule, .help = nullptr},
    {.flag = "--rate",
     .operand = "N",
     .target = &Arguments::rate,
     .help = "the sample rate of the raw input, or of the recording made (default 44100)",
     .low = 1,
     .high = 1000000},
    {.flag = "--channels",
     .operand = "N",
     .target = &Arguments::channels,
     .help = "the channel count, 1 or 2, of the raw input, or of the recording made (default 2)",
     .low = 1,
     .high = 2},
    {.flag = "--format",
     .operand = "16|24|float",
     .target = ReadFormat,
     .help = "the samples written: 16-bit (default) or 24-bit PCM, or float",
     .needs = "16, 24 or float"},
    {.flag = "--summary",
     .operand = "FILE",
     .target = &Arguments::summaryFile,
     .help = "write the JSON summary to FILE instead of standard output"},
    {.flag = "--delay",
     .operand = "N",
     .target = &Arguments::delay,
     .help = "B lags A by N frames",
     .low = -(1ll << 30),
     .high = 1ll << 30},
    {.flag = "--tolerance",
     .operand = "X",
     .target = &Arguments::tolerance,
     .help = "exit 6 when the largest difference is above X",
     .lowest = 0,
     .highest = kUnbounded,
     .needs = "a number of at least 0"},
    {.flag = "--engine=handover",
     .operand = nullptr,
     .target = SetEngine<simdriver::OpenMode::EngineHandOver>,
     .help = "the module hands its open and close procedures to the engine (default)",
     .group = "ENGINE"},
    {.flag = "--engine=self",
     .operand = nullptr,
     .target = SetEngine<simdriver::OpenMode::SelfOpen>,
     .help = "engine without the hand-over: the module opens itself when loaded",
     .group = "ENGINE"},
    {.flag = "--engine=winopen",
     .operand = nullptr,
     .target = SetEngine<simdriver::OpenMode::WinPlugInOpen>,
     .help = "the module is opened through WinPlugInOpen with the key",
     .group = "ENGINE"},
    {.flag = "--key=",
     .operand = "N",
     .target = ReadKey,
     .help = "the key for --engine=winopen (default 73)",
     .group = "ENGINE"},
    // The effect's parameters by their own numbering and value range.
    {.flag = "--param",
     .operand = "PARAMETER=0..1",
     .target = ReadEdit,
     .help = "set the effect's parameter to its value X from 0 to 1 (as the effect's setParameter takes it), "
             "through the control that stands for it; PARAMETER is the parameter's index (from 0) or the "
             "control's name as for --set",
     .needs = "PARAMETER=0..1",
     .repeats = true},

    // inspect and new-identity
    {.flag = "--exe",
     .operand = "PATH",
     .target = &Arguments::exe,
     .help = "with --wine: the Windows pihost.exe that reads the effect (default: the win32 build's bin/pihost.exe "
             "that this program was built beside, WRAPPER_WIN32_BUILD_DIR)"},
    {.flag = "--out",
     .operand = "DIR",
     .target = &Arguments::identityDir,
     .help = "the folder the identity is written to (made when missing)"},
    {.flag = "--name",
     .operand = "TEXT",
     .target = &Arguments::productName,
     .help = "the product name (default: the effect's product string, its effect name or its file name)"},
    {.flag = "--vendor",
     .operand = "TEXT",
     .target = &Arguments::vendorName,
     .help = "the manufacturer name (default: the effect's vendor string, or the product name)"},
    {.flag = "--codes",
     .operand = "MANU,PROD,MONO,STEREO,OFFLINE",
     .target = &Arguments::codes,
     .help = "the manufacturer, product and three type codes: four printable ASCII characters each (no quotes, "
             "backslashes or commas), all different (default: made from the names' letters)"},
    {.flag = "--force", .operand = nullptr, .target = &Arguments::force, .help = "replace files already there"},

    // render: OUT's samples, the tail, several inputs, automation curves
    {.flag = "--bit-depth",
     .operand = "16|24|32f",
     .target = ReadBitDepth,
     .help = "OUT's samples: 16- or 24-bit PCM or 32-bit float (default: IN's where OUT's format holds them, else "
             "24-bit; FLAC holds 16 and 24, Vorbis has no bit depth, raw is 32f)",
     .needs = "16, 24 or 32f"},
    {.flag = "--tail",
     .operand = "SECONDS",
     .target = &Arguments::tail,
     .help = "render this long past IN's end with silence in (0 to 3600; default: real time the latency the process "
             "tells before the render, offline 0)",
     .lowest = 0,
     .highest = 3600,
     .needs = "a number of seconds from 0 to 3600"},
    {.flag = "--out-dir",
     .operand = "DIR",
     .target = &Arguments::outDir,
     .help = "render every IN to DIR/NAME, NAME being IN's file name (DIR must exist)"},
    {.flag = "--out-ext",
     .operand = "EXT",
     .target = &Arguments::outExt,
     .help = "with --out-dir: the files written get this extension (wav, aiff, aif, flac, ogg, f32) instead of IN's"},
    {.flag = "--automate",
     .operand = "CONTROL=TIME:VALUE,...",
     .target = ReadAutomate,
     .help = "move the control along a curve: at TIME seconds (rising) it has VALUE, between two points it is "
             "ramped linearly, before the first and after the last it holds their value. VALUE is a number from 0 "
             "to 1 (the control's range, lowest to highest) or a value text as --set takes it (no comma in it). "
             "CONTROL as --set names it. The host sets the control as its editor does: offline before every block, "
             "real time about every 5 ms while the engine renders, at the pace of real time",
     .repeats = true},
};

// Gives each positional word of the forms its reader. A and B of compare land in input and output,
// the same fields that IN and OUT use, so compare finds its second file in args.output although it
// only reads it. IN has a reader of its own because it can be repeated, and TYPE because it is
// packed into a number; the others are stored as typed. A misspelt name here or in a form would
// leave that word without a reader.
const PositionalSpec kPositionals[] = {
    {"MODULE", SetWord<&Arguments::module>}, {"TYPE", ReadType},
    {"FILE", SetWord<&Arguments::file>},     {"IN", SetInput},
    {"OUT", SetWord<&Arguments::output>},    {"A", SetWord<&Arguments::input>},
    {"B", SetWord<&Arguments::output>},      {"EFFECT", SetWord<&Arguments::effect>},
};

}  // namespace

// The tables are local to this file, and these three functions are how other code reaches them. A
// span refers to the static array without copying it, so it stays valid as long as the program
// runs, and it takes its length from the array: adding an entry needs no count to be changed.
std::span<const CommandSpec> Commands() { return kCommands; }
// Entries are handed out in table order, so code that walks the span meets the options in the
// order written above.
std::span<const OptionSpec> Options() { return kOptions; }
// Read-only like the other two: the elements are const, and what a command line sets goes into an
// Arguments, not into these tables.
std::span<const PositionalSpec> Positionals() { return kPositionals; }

}  // namespace pihost
