#include "Arguments.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>


namespace pihost {
namespace {

const char kSynopsis[] =
    "usage: pihost info [ENGINE] MODULE\n"
    "       pihost controls [ENGINE] MODULE TYPE [--set CONTROL=TEXT]... [--value CONTROL=NUMBER]... [--json]\n"
    "       pihost settings save [ENGINE] MODULE TYPE FILE [--set CONTROL=TEXT]... [--value CONTROL=NUMBER]... "
    "[--json]\n"
    "       pihost settings load [ENGINE] MODULE TYPE FILE [--json]\n"
    "       pihost render [ENGINE] [--wine] MODULE TYPE IN OUT [--block N] [--quantum N] [--set CONTROL=TEXT]...\n"
    "              [--value CONTROL=NUMBER]... [--bypass] [--settings FILE] [--mix] [--strict] [--json]\n"
    "       pihost render-raw [ENGINE] MODULE TYPE IN.f32 OUT.f32 --rate N --channels N [render options]\n"
    "              [--summary FILE]\n"
    "       pihost make-test-recording OUT [--rate N] [--channels N] [--format 16|24|float]\n"
    "       pihost compare A B [--delay N] [--tolerance X] [--strict] [--json]\n"
    "       pihost editor [ENGINE] [--wine] MODULE TYPE [--seconds N] [--screenshot FILE.png]\n"
    "              [--screenshot-early FILE.png] [--set CONTROL=TEXT]... [--value CONTROL=NUMBER]... [--json]\n"
    "       pihost view [ENGINE] MODULE TYPE [--screenshot FILE.png] [--click X,Y]... [--drag X1,Y1:X2,Y2]...\n"
    "              [--keys TEXT]... [--json]\n"
    "       pihost validate [ENGINE] [--wine] MODULE [--level 1..5] [--seed N] [--strict] [--no-effect]\n"
    "              [--only PATTERN]... [--skip PATTERN]... [--timeout SECONDS] [--json]\n"
    "       pihost validate --list [MODULE] [--only PATTERN]... [--skip PATTERN]...\n"
    "       pihost --help\n";

bool ParseReal(const std::string& text, double& value) {
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && value == value;
}

bool ParseInteger(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// "CONTROL=REST": the control part must not be empty.
bool SplitEdit(const std::string& text, std::string& control, std::string& rest) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    control = text.substr(0, equals);
    rest = text.substr(equals + 1);
    return true;
}

bool Glob(const char* pattern, const char* text) {
    // Iterative, with one point to come back to: linear in practice, never exponential.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || *pattern == *text) {
            ++pattern;
            ++text;
        } else if (star != nullptr) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

}  // namespace

bool MatchesTestPattern(const std::string& pattern, const std::string& name) {
    if (pattern.find_first_of("*?") != std::string::npos) return Glob(pattern.c_str(), name.c_str());
    if (pattern == name) return true;
    const std::string group = !pattern.empty() && pattern.back() == '.' ? pattern : pattern + ".";
    return name.compare(0, group.size(), group) == 0;
}

bool ParsePoint(const std::string& text, int16_t& h, int16_t& v) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    long long x = 0, y = 0;
    if (!ParseInteger(text.substr(0, comma), INT16_MIN, INT16_MAX, x) ||
        !ParseInteger(text.substr(comma + 1), INT16_MIN, INT16_MAX, y))
        return false;
    h = int16_t(x);
    v = int16_t(y);
    return true;
}

bool ParseKeys(const std::string& text, std::string& keys) {
    keys.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            keys += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
            case 'r': keys += '\r'; break;
            case 'n': keys += '\n'; break;
            case 't': keys += '\t'; break;
            case 'e': keys += '\x1B'; break;
            case 'b': keys += '\b'; break;
            case '\\': keys += '\\'; break;
            default: return false;
        }
    }
    return true;
}

void PrintSynopsis(std::FILE* to) { std::fputs(kSynopsis, to); }

void PrintHelp(std::FILE* to) {
    PrintSynopsis(to);
    std::fputs(
        "\n"
        "info      loads the module, enables its types and prints what the host sees of it.\n"
        "          info, controls, settings, render and validate also name the core lib the\n"
        "          module loaded for a process (path, entry point, and the effect's unique ID,\n"
        "          version, inputs, outputs, parameters, programs, flags and latency, read from\n"
        "          an instance of pihost's own) and report every message box the module showed.\n"
        "controls  creates a process of TYPE (four characters) and lists every control: its index,\n"
        "          its name lines (the names the module answers for narrower and narrower display\n"
        "          widths, widest first), its step count, its value and its value text. Then it\n"
        "          makes the changes in command-line order as the host's editor does, lets the\n"
        "          host idle, prints the automation the host saw and lists the controls again.\n"
        "settings save  does what controls does, then fetches every settings chunk the process\n"
        "          lists (whole, with its header, sized by the module) and writes them to FILE.\n"
        "settings load  reads and checks all of FILE, creates a process, stores every chunk of the\n"
        "          file in it, lets the host idle, prints the automation and the controls and\n"
        "          compares each chunk with the process and fetches it again. A chunk refused,\n"
        "          compared as different or not read back as stored fails the load (exit 1).\n"
        "render    creates a process of TYPE with the sample rate of IN (and the engine's quantum),\n"
        "          loads --settings, makes the changes, switches the master bypass on with\n"
        "          --bypass, renders IN through it and writes OUT: IN's rate and file format,\n"
        "          the type's channel count. Offline types are rendered block by block with\n"
        "          their latency compensated (OUT is aligned with IN); real-time types by the\n"
        "          engine's render thread (OUT is delayed by the latency, as a host records it).\n"
        "          Then it prints a summary: type, rate, blocks, frames per effect call,\n"
        "          latency, peak and RMS per channel, the automation seen, wall time and speed.\n"
        "          IN is mono or stereo (16/24-bit PCM or float); a mono file goes to both inputs\n"
        "          of a stereo type, a stereo file is refused by a mono type unless --mix.\n"
        "          OUT may be neither IN nor --settings FILE (exit 2, nothing written). Every\n"
        "          file pihost writes is written whole to a temporary file beside it and renamed\n"
        "          over it (a symbolic link is followed, and stays); a device or a FIFO is\n"
        "          written in place, never replaced; a directory is refused.\n"
        "render-raw  the same on raw files of interleaved 32-bit float little-endian samples;\n"
        "          the summary is JSON (on standard output, or in --summary FILE).\n"
        "make-test-recording  writes a deterministic 5 s drum pattern (loud and soft hits of\n"
        "          decaying noise bursts and tones), stereo or mixed to mono, as a WAV file of\n"
        "          16-bit (default) or 24-bit PCM or float samples; OUT ending in .f32 gets raw\n"
        "          interleaved 32-bit float little-endian samples instead.\n"
        "compare   prints the largest difference between two sound files (B read --delay\n"
        "          frames later than A) over the frames both have.\n"
        "editor    creates a process of TYPE, makes the changes, asks its window size, opens a host\n"
        "          window with room for it below a 40-pixel host strip (at least 320 wide), gives the\n"
        "          process the window's port and idles it about 30 times a second for --seconds\n"
        "          while the engine plays a drum loop through a real-time type; then it withdraws\n"
        "          the port, closes the window and prints the layout it saw (host client size, the\n"
        "          size the process answered, the plug-in's child window in the host window) and\n"
        "          the automation the host saw. Screenshots (PNG, the host window's client area)\n"
        "          need real windows: natively an X display (DISPLAY, e.g. under xvfb-run), or --wine.\n"
        "view      creates a process of TYPE whose window is the framework's views, asks its window\n"
        "          size, opens a host window of that size, gives the process the window's port,\n"
        "          activates it and draws; then replays the clicks, drags and keys in command-line\n"
        "          order through the process's mouse-down and key-down routines (the mouse follows\n"
        "          a script: a click presses and releases at X,Y; a drag presses at X1,Y1, moves in\n"
        "          steps and releases at X2,Y2; window coordinates, 0,0 its top-left corner), lets\n"
        "          the host idle after each, draws again, saves --screenshot (PNG of the window's\n"
        "          area; pixels need the native build) and prints the layout, the pixels that the\n"
        "          inputs changed and the automation the host saw. A type whose window size is\n"
        "          empty has no views: exit 1.\n"
        "validate  loads the module with whatever core lib the library search finds and runs the\n"
        "          validation suite on it: each test one named behaviour of the module and its\n"
        "          types (identity, routines and the plug-in lock, controls, settings, rendering at\n"
        "          several rates and blocks, latency, bypass, work while the engine renders, calls\n"
        "          made on the render thread), printed as it passes or fails with its evidence,\n"
        "          then a summary table naming the module and the core lib it loaded with the\n"
        "          effect's identity. Each test runs in a process of its own: a crash, a\n"
        "          sanitizer's report or a test running past --timeout fails that test (with the\n"
        "          signal or exit code, the routine it was in and the effect call in flight) and\n"
        "          the run goes on. A failed test prints the command that reruns it alone. A\n"
        "          module that loaded no effect fails identity.core-lib, naming the file and why,\n"
        "          unless --no-effect. Exit 1 when any test failed; warnings (the effect's own\n"
        "          findings) fail only with --strict.\n"
        "\n"
        "Options:\n"
        "  --set CONTROL=TEXT      set the control to the value it shows as TEXT: the lowest of its\n"
        "                          steps whose value text (at 31 characters) equals TEXT, ignoring\n"
        "                          letter case and blanks around it\n"
        "  --value CONTROL=NUMBER  set the control's 32-bit value (-2147483648 to 2147483647)\n"
        "                          CONTROL is the control's index or the first line of its name\n"
        "  --json                  print one JSON document instead of text: {\"command\", \"module\",\n"
        "                          \"type\", \"controls\": [{\"index\", \"names\", \"steps\", \"value\",\n"
        "                          \"text\"}], \"edits\", \"automation\": [{\"index\", \"name\", \"value\",\n"
        "                          \"text\"}], ...}; settings add \"file\" and \"chunks\"\n"
        "  --block N               render: the offline block or the engine block (1 to 65536;\n"
        "                          default 1024 offline, the maximum quantum in real time)\n"
        "  --quantum N             render: the engine's maximum quantum, the frames per effect call\n"
        "                          of a real-time process (set before the process is created)\n"
        "  --bypass                render: switch the master bypass control on\n"
        "  --settings FILE         render: store the chunks of a settings file first\n"
        "  --mix                   render: mix a stereo file down for a mono type\n"
        "  --wine                  render: MODULE is a Windows wrapper.dll; pihost.exe beside it\n"
        "                          renders under Wine (render-raw) and this program reads IN and\n"
        "                          writes OUT\n"
        "  --seconds N             editor: how long the window is idled (0 to 600, default 2)\n"
        "  --screenshot FILE.png   editor: a picture of the host window at the end, audio playing;\n"
        "                          view: a picture of the window after the inputs (native build)\n"
        "  --click X,Y             view: a click at X,Y\n"
        "  --drag X1,Y1:X2,Y2      view: a drag from X1,Y1 to X2,Y2\n"
        "  --keys TEXT             view: the characters of TEXT as keys, one key-down each (escapes:\n"
        "                          \\r Return, \\n, \\t Tab, \\e Escape, \\b backspace, \\\\)\n"
        "  --screenshot-early FILE.png  editor: one after the first idle, before the audio starts\n"
        "                          (with --wine the editor runs under Wine with real windows on an\n"
        "                          X display: DISPLAY, or a virtual server started for the run)\n"
        "  --level N               validate: 1 (runs in seconds) to 5 (every test longer, more random\n"
        "                          rounds); default 1\n"
        "  --seed N                validate: the seed of the random rounds (default 1)\n"
        "  --strict                validate: the effect's own findings (warnings) fail the run too;\n"
        "                          render, compare: a WAV file cut short (its data shorter than its\n"
        "                          header says) is an error (exit 5), not a warning\n"
        "  --no-effect             validate: the module is validated on its own; that it loads no\n"
        "                          effect is no failure\n"
        "  --list                  validate: print the tests (those --only and --skip choose), run none\n"
        "  --only PATTERN          validate: run only the tests that match (more than one: any);\n"
        "                          '*' is any run of characters, '?' one; a name without them is a\n"
        "                          test or a group (\"render\")\n"
        "  --skip PATTERN          validate: leave out the tests that match\n"
        "  --timeout SECONDS       validate: the time one test may take before it is ended and failed\n"
        "                          (default 120 at level 1, doubling per level)\n"
        "  --rate N, --channels N  render-raw: the input's rate and channel count (1 or 2)\n"
        "  --delay N, --tolerance X  compare: B lags A by N frames; exit 6 when the largest\n"
        "                          difference is above X\n"
        "  ENGINE is one of:\n"
        "  --engine=handover       the module hands its open and close procedures to the engine (default)\n"
        "  --engine=self           engine without the hand-over: the module opens itself when loaded\n"
        "  --engine=winopen        the module is opened through WinPlugInOpen with the key\n"
        "  --key=N                 the key for --engine=winopen (default 73)\n"
        "\n"
        "Settings file (version 1; numbers 32-bit little-endian, codes as their 32-bit value):\n"
        "  \"PHSF\", version 1, type ID, chunk count n (at most 4096), then n times: chunk ID,\n"
        "  record length L (at least 56), the L-byte chunk record (its 56-byte header starts with\n"
        "  L and names the same chunk ID). Nothing may follow the last record. The file is checked\n"
        "  whole before any chunk is stored; a save writes a temporary file beside FILE and renames\n"
        "  it, so FILE is either complete or untouched.\n"
        "\n"
        "Exit codes: 0 success, 1 a routine failed (or a render failed, or a validation test\n"
        "failed, or settings did not load as stored), 2 usage error (also: a\n"
        "stereo file for a mono type without --mix, a sound file on a build without sound files),\n"
        "3 the module could not be loaded or opened, 4 the settings file could not be read or\n"
        "written or is not a valid settings file (or is one of another type), or a screenshot\n"
        "could not be written, 5 an audio file\n"
        "could not be read or written, 6 compare: the files differ by more than the tolerance.\n",
        to);
}

bool ParseArguments(int argc, const char* const* argv, Arguments& args, std::string& error) {
    args = Arguments();
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        error = "no command";
        return false;
    }
    size_t next = 1;
    const std::string& first = words[0];
    if (first == "--help" || first == "-h" || first == "help") {
        args.command = Command::Help;
        return true;
    } else if (first == "info") {
        args.command = Command::Info;
    } else if (first == "controls") {
        args.command = Command::Controls;
    } else if (first == "render") {
        args.command = Command::Render;
    } else if (first == "render-raw") {
        args.command = Command::RenderRaw;
    } else if (first == "make-test-recording") {
        args.command = Command::MakeTestRecording;
    } else if (first == "compare") {
        args.command = Command::Compare;
    } else if (first == "editor") {
        args.command = Command::Editor;
    } else if (first == "view") {
        args.command = Command::View;
    } else if (first == "validate") {
        args.command = Command::Validate;
    } else if (first == "settings") {
        if (words.size() < 2 || (words[1] != "save" && words[1] != "load")) {
            error = "settings needs save or load";
            return false;
        }
        args.command = words[1] == "save" ? Command::SettingsSave : Command::SettingsLoad;
        next = 2;
    } else {
        error = "unknown command '" + first + "'";
        return false;
    }
    const bool renders = args.command == Command::Render || args.command == Command::RenderRaw;
    const bool editor = args.command == Command::Editor;
    const bool view = args.command == Command::View;
    const bool takesEdits =
        args.command == Command::Controls || args.command == Command::SettingsSave || renders || editor;
    const bool takesJson = args.command != Command::Info && args.command != Command::MakeTestRecording;
    const bool takesEngine = args.command != Command::MakeTestRecording && args.command != Command::Compare;
    // "--option N" with N from low to high.
    auto number = [&](size_t& i, long long low, long long high, int32_t& out) {
        const std::string& word = words[i];
        if (i + 1 >= words.size()) {
            error = word + " needs a number";
            return false;
        }
        long long value = 0;
        if (!ParseInteger(words[++i], low, high, value)) {
            error = word + " " + words[i] + ": not a number from " + std::to_string(low) + " to " + std::to_string(high);
            return false;
        }
        out = int32_t(value);
        return true;
    };

    std::vector<std::string> positional;
    for (size_t i = next; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help" || word == "-h") {
            args = Arguments();
            return true;
        } else if (renders && word == "--block") {
            if (!number(i, 1, 65536, args.block)) return false;
        } else if (renders && word == "--quantum") {
            if (!number(i, 1, 65536, args.quantum)) return false;
        } else if (renders && word == "--bypass") {
            args.bypass = true;
        } else if (renders && word == "--mix") {
            args.mix = true;
        } else if (renders && word == "--settings") {
            if (i + 1 >= words.size()) {
                error = "--settings needs FILE";
                return false;
            }
            args.settingsFile = words[++i];
        } else if (args.command == Command::Validate && word == "--level") {
            if (!number(i, 1, 5, args.level)) return false;
        } else if (args.command == Command::Validate && word == "--seed") {
            long long seed = 0;
            if (i + 1 >= words.size() || !ParseInteger(words[i + 1], 0, INT64_MAX, seed)) {
                error = "--seed needs a number of at least 0";
                return false;
            }
            args.seed = uint64_t(seed);
            ++i;
        } else if ((args.command == Command::Validate || args.command == Command::Render ||
                    args.command == Command::Compare) &&
                   word == "--strict") {
            args.strict = true;
        } else if (args.command == Command::Validate && word == "--no-effect") {
            args.noEffect = true;
        } else if (args.command == Command::Validate && word == "--list") {
            args.list = true;
        } else if (args.command == Command::Validate && (word == "--only" || word == "--skip")) {
            if (i + 1 >= words.size() || words[i + 1].empty()) {
                error = word + " needs PATTERN";
                return false;
            }
            (word == "--only" ? args.only : args.skip).push_back(words[++i]);
        } else if (args.command == Command::Validate && word == "--timeout") {
            if (i + 1 >= words.size() || !ParseReal(words[i + 1], args.timeout) || !(args.timeout > 0) ||
                args.timeout > 86400) {
                error = "--timeout needs a number of seconds above 0, at most 86400";
                return false;
            }
            ++i;
        } else if (args.command == Command::Validate && (word == "--child" || word == "--rerun-as")) {
            const size_t operands = word == "--child" ? 2 : 1;
            if (i + operands >= words.size()) {
                error = word + (word == "--child" ? " needs TEST FOLDER" : " needs MODULE");
                return false;
            }
            if (word == "--child") {
                args.childTest = words[++i];
                args.childFolder = words[++i];
            } else {
                args.rerunModule = words[++i];
            }
        } else if ((args.command == Command::Render || editor || args.command == Command::Validate) &&
                   word == "--wine") {
            args.wine = true;
        } else if (editor && word == "--seconds") {
            if (i + 1 >= words.size() || !ParseReal(words[i + 1], args.seconds) || args.seconds < 0 ||
                args.seconds > 600) {
                error = "--seconds needs a number from 0 to 600";
                return false;
            }
            ++i;
        } else if (view && (word == "--click" || word == "--drag" || word == "--keys")) {
            if (i + 1 >= words.size()) {
                error = word + (word == "--click" ? " needs X,Y" : word == "--drag" ? " needs X1,Y1:X2,Y2" : " needs TEXT");
                return false;
            }
            const std::string& operand = words[++i];
            ViewInput input;
            bool good = true;
            if (word == "--click") {
                good = ParsePoint(operand, input.h1, input.v1);
            } else if (word == "--drag") {
                input.kind = ViewInput::Kind::Drag;
                const size_t colon = operand.find(':');
                good = colon != std::string::npos && ParsePoint(operand.substr(0, colon), input.h1, input.v1) &&
                       ParsePoint(operand.substr(colon + 1), input.h2, input.v2);
            } else {
                input.kind = ViewInput::Kind::Keys;
                good = ParseKeys(operand, input.keys);
            }
            if (!good) {
                error = word + " " + operand +
                        (word == "--keys" ? ": an unknown escape (\\r \\n \\t \\e \\b \\\\)"
                                          : ": not X,Y numbers from -32768 to 32767");
                return false;
            }
            args.inputs.push_back(std::move(input));
        } else if (view && word == "--screenshot") {
            if (i + 1 >= words.size()) {
                error = word + " needs FILE";
                return false;
            }
            args.screenshot = words[++i];
        } else if (editor && (word == "--screenshot" || word == "--screenshot-early")) {
            if (i + 1 >= words.size()) {
                error = word + " needs FILE";
                return false;
            }
            (word == "--screenshot" ? args.screenshot : args.screenshotEarly) = words[++i];
        } else if ((args.command == Command::RenderRaw || args.command == Command::MakeTestRecording) &&
                   word == "--rate") {
            if (!number(i, 1, 1000000, args.rate)) return false;
        } else if (args.command == Command::MakeTestRecording && word == "--format") {
            if (i + 1 >= words.size() || (words[i + 1] != "16" && words[i + 1] != "24" && words[i + 1] != "float")) {
                error = "--format needs 16, 24 or float";
                return false;
            }
            args.format = words[++i];
        } else if ((args.command == Command::RenderRaw || args.command == Command::MakeTestRecording) &&
                   word == "--channels") {
            if (!number(i, 1, 2, args.channels)) return false;
        } else if (args.command == Command::RenderRaw && word == "--summary") {
            if (i + 1 >= words.size()) {
                error = "--summary needs FILE";
                return false;
            }
            args.summaryFile = words[++i];
        } else if (args.command == Command::Compare && word == "--delay") {
            if (!number(i, -(1ll << 30), 1ll << 30, args.delay)) return false;
        } else if (args.command == Command::Compare && word == "--tolerance") {
            if (i + 1 >= words.size() || !ParseReal(words[i + 1], args.tolerance) || args.tolerance < 0) {
                error = "--tolerance needs a number of at least 0";
                return false;
            }
            ++i;
        } else if (!takesEngine && (word.rfind("--engine=", 0) == 0 || word.rfind("--key=", 0) == 0)) {
            error = "unknown option '" + word + "'";
            return false;
        } else if (word == "--engine=handover") {
            args.options.mode = simdriver::OpenMode::EngineHandOver;
        } else if (word == "--engine=self") {
            args.options.mode = simdriver::OpenMode::SelfOpen;
        } else if (word == "--engine=winopen") {
            args.options.mode = simdriver::OpenMode::WinPlugInOpen;
        } else if (word.rfind("--key=", 0) == 0) {
            long long key = 0;
            if (!ParseInteger(word.substr(6), INT32_MIN, INT32_MAX, key)) {
                error = "bad key '" + word.substr(6) + "' (a 32-bit number)";
                return false;
            }
            args.options.key = int32_t(key);
        } else if (takesJson && word == "--json") {
            args.json = true;
        } else if (takesEdits && (word == "--set" || word == "--value")) {
            const std::string form = word == "--set" ? "CONTROL=TEXT" : "CONTROL=NUMBER";
            if (i + 1 >= words.size()) {
                error = word + " needs " + form;
                return false;
            }
            const std::string& operand = words[++i];
            Edit edit;
            std::string rest;
            if (!SplitEdit(operand, edit.control, rest)) {
                error = word + " needs " + form + ", not '" + operand + "'";
                return false;
            }
            if (word == "--set") {
                edit.kind = Edit::Kind::Text;
                edit.text = rest;
            } else {
                long long value = 0;
                if (!ParseInteger(rest, INT32_MIN, INT32_MAX, value)) {
                    error = "--value " + operand + ": '" + rest +
                            "' is not a number from -2147483648 to 2147483647";
                    return false;
                }
                edit.value = int32_t(value);
            }
            args.edits.push_back(std::move(edit));
        } else if (word.size() > 1 && word[0] == '-') {
            error = "unknown option '" + word + "'";
            return false;
        } else {
            positional.push_back(word);
        }
    }

    if (args.command == Command::MakeTestRecording || args.command == Command::Compare) {
        const size_t files = args.command == Command::Compare ? 2 : 1;
        if (positional.size() != files) {
            error = positional.size() < files ? (files == 2 ? "missing A or B" : "missing OUT")
                                              : "unexpected argument '" + positional[files] + "'";
            return false;
        }
        if (files == 2) {
            args.input = positional[0];
            args.output = positional[1];
        } else {
            args.output = positional[0];
            if (args.rate == 0) args.rate = 44100;
            if (args.channels == 0) args.channels = 2;
            if (args.format.empty()) args.format = "16";
        }
        return true;
    }
    if (args.command == Command::RenderRaw && (args.rate == 0 || args.channels == 0)) {
        error = "render-raw needs --rate and --channels";
        return false;
    }
    const size_t wanted = args.command == Command::Info || args.command == Command::Validate ? 1
                          : args.command == Command::Controls || editor || view ? 2
                          : renders                           ? 4
                                                              : 3;
    if (args.command == Command::Validate && args.list && positional.empty()) return true;
    if (positional.size() < wanted) {
        const char* const missing[] = {"", "missing MODULE", "missing MODULE or TYPE", "missing MODULE, TYPE or FILE",
                                       "missing MODULE, TYPE, IN or OUT"};
        error = missing[wanted];
        return false;
    }
    if (positional.size() > wanted) {
        error = "unexpected argument '" + positional[wanted] + "'";
        return false;
    }
    args.module = positional[0];
    if (wanted >= 2) {
        const std::string& type = positional[1];
        if (type.size() != 4) {
            error = "a type is four characters, not '" + type + "'";
            return false;
        }
        for (const char c : type) args.typeID = (args.typeID << 8) | uint8_t(c);
    }
    if (wanted == 3) args.file = positional[2];
    if (wanted == 4) {
        args.input = positional[2];
        args.output = positional[3];
    }
    return true;
}

}  // namespace pihost
