// The command line of the command-line host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "driver/Driver.h"

namespace pihost {

// Exit codes of the command-line host.
enum : int {
    kExitOk = 0,
    kExitRoutineFailed = 1,  // the module loaded, but a routine or its resource file failed
    kExitUsage = 2,
    kExitLoadFailed = 3,  // the module could not be loaded or opened
    kExitBadFile = 4,     // the settings file could not be read or written, or is not valid; a
                          // screenshot could not be written
    kExitBadAudio = 5,    // an audio file could not be read or written
    kExitDiffers = 6,     // compare: the files differ by more than the tolerance
};

struct CommandSpec;

// One input that `view` replays through the process's window routines, in command-line order.
struct ViewInput {
    enum class Kind { Click, Drag, Keys };
    Kind kind = Kind::Click;
    int16_t h1 = 0, v1 = 0;  // the click, or where the drag starts (window coordinates)
    int16_t h2 = 0, v2 = 0;  // where the drag ends
    std::string keys;        // Keys: the characters, escapes resolved
};

// One control change as the host's editor makes it, in command-line order.
struct Edit {
    enum class Kind { Text, Value, Parameter };
    Kind kind = Kind::Value;
    std::string control;      // the control's index or name; Kind::Parameter: the parameter's index or name
    std::string text;         // Kind::Text: the typed text; Kind::Parameter: the number as given
    int32_t value = 0;        // Kind::Value: the 32-bit control value
    double normalized = 0.0;  // Kind::Parameter: the effect's parameter value, 0 to 1
};

struct Arguments {
    const CommandSpec* command = nullptr;  // null: print the help of `help`, or the overview without one
    const CommandSpec* help = nullptr;     // COMMAND --help
    simdriver::Options options;
    std::string module;
    uint32_t typeID = 0;
    std::string file;  // settings save and load
    std::vector<Edit> edits;
    bool json = false;

    // render and render-raw
    std::string input, output;  // also compare (A and B) and make-test-recording (output)
    int32_t block = 0;          // frames; 0: the default (offline 1024, real time the quantum)
    int32_t quantum = 0;        // the engine's maximum quantum; 0: the engine's default
    bool bypass = false;
    bool mix = false;
    std::string settingsFile;
    bool wine = false;        // render, editor, validate: MODULE is a wrapper.dll run by pihost.exe under Wine
    int32_t rate = 0;         // render-raw (required), make-test-recording (default 44100)
    int32_t channels = 0;     // render-raw (required), make-test-recording (default 2)
    std::string format;       // make-test-recording: "16" (default), "24" or "float"
    std::string summaryFile;  // render-raw: the JSON summary goes to this file
    // compare
    int32_t delay = 0;        // B is A delayed by this many frames
    double tolerance = -1.0;  // the largest difference accepted; negative: any
    // editor
    double seconds = 2.0;         // how long the host idles the window while the audio plays
    std::string screenshot;       // a picture of the host window at the end (Windows build)
    std::string screenshotEarly;  // one after the first idle, before any audio
    // view (and its --screenshot)
    std::vector<ViewInput> inputs;
    // validate
    int32_t level = 1;  // 1 to 5
    uint64_t seed = 1;
    bool strict = false;                  // --strict: the effect's own findings fail too
    bool noEffect = false;                // --no-effect: the module is validated on its own, without an effect
    bool list = false;                    // --list: print the tests (those chosen) and run none
    std::vector<std::string> only, skip;  // --only, --skip: patterns of test names
    double timeout = 0.0;                 // --timeout: seconds a test may take; 0: the level's default
    // Hidden: the child that runs one test (its name) and hands its outcome back in a folder.
    std::string childTest, childFolder;
    // Hidden: the module as the user named it, for the rerun lines (pihost.exe under --wine).
    std::string rerunModule;

    // --core-lib: the effect library the module is to find by its bare file name (CoreLibChoice.h).
    std::string coreLib;
    // inspect and new-identity: the effect library, and with --wine the Windows pihost that reads it
    std::string effect;
    std::string exe;
    // new-identity
    std::string identityDir;              // where identity.cmake and pagetables.src.in are written
    std::string productName, vendorName;  // --name, --vendor (default: what the effect says)
    std::string codes;                    // --codes MANU,PROD,MONO,STEREO,OFFLINE (default: generated)
    bool force = false;                   // --force: replace files already in the folder

    // render: OUT's samples, the tail, several inputs, automation curves
    std::string bitDepth;                 // --bit-depth: "16", "24" or "32f"; empty: IN's where OUT can hold it
    double tail = -1.0;                   // --tail SECONDS; negative: the default (real time the latency)
    std::vector<std::string> inputFiles;  // render's IN... as given (IN OUT without --out-dir)
    std::string outDir;                   // --out-dir DIR: every IN rendered to DIR
    std::string outExt;                   // --out-ext EXT: the extension of the files in --out-dir
    std::vector<std::string> automate;    // --automate CONTROL=TIME:VALUE,... as given, checked
};

// Whether a test name matches a pattern of --only or --skip: '*' stands for any run of
// characters, '?' for one; a pattern without either matches the name itself and, ending in a
// dot or not, the group it names ("render" and "render." match "render.latency").
bool MatchesTestPattern(const std::string& pattern, const std::string& name);

// The readers of numbers and words the options share: false for text that is not one (a blank
// before it or anything after it), or one out of the range.
bool ParseReal(const std::string& text, double& value);
bool ParseInteger(const std::string& text, long long low, long long high, long long& value);
// "CONTROL=REST": the control part must not be empty.
bool SplitEdit(const std::string& text, std::string& control, std::string& rest);

// "X,Y" with both from -32768 to 32767.
bool ParsePoint(const std::string& text, int16_t& h, int16_t& v);
// The text of --keys with its escapes: \r Return, \n line feed, \t Tab, \e Escape, \b backspace,
// \\ a backslash. False for another escape or a trailing backslash.
bool ParseKeys(const std::string& text, std::string& keys);

// The commands and options of pihost are two tables (Commands.cpp); the parser, the synopsis and
// the help are made from them, and main runs the command the parser found.
//
// A command. Its form is its synopsis in the usual notation, and says what it takes: positional
// arguments in upper case (see PositionalSpec), options by their flag (see OptionSpec), ENGINE for
// the engine options; a word in brackets may be left out, and an option's operand and repetition
// ("...") are the option's own, so the form names only the flag ("[--block]").
struct CommandSpec {
    const char* name;  // one word, or two ("settings save")
    const char* form;  // "[ENGINE] MODULE TYPE IN OUT [--block] [--json]"
    const char* help;  // one paragraph, wrapped when printed
    int (*run)(const Arguments& args, std::FILE* out, std::FILE* err);
    void (*defaults)(Arguments& args) = nullptr;         // set before the options are read
    bool Arguments::*positionalsOptionalWith = nullptr;  // this switch makes every positional optional
    const char* otherForm = nullptr;                     // a second synopsis line, for the same parse
    const char* example = nullptr;                       // one command line its help shows
};

// A custom operand: the words after the flag (or after '=' of a joined flag), into `args`; false
// with a message for a usage error. `flag` is the word as given.
using OptionParser = bool (*)(const std::string& flag, const std::vector<std::string>& operands, Arguments& args,
                              std::string& error);

// An option: the field it sets says how its operand is read.
//   bool                a switch: no operand, sets true
//   int32_t, uint64_t   an integer from `low` to `high`
//   double              a real number from `lowest` (above it when `aboveLowest`) to `highest`
//   std::string         any word ("" too)
//   vector<string>      a word that is not empty, added once each time the option is given
//   OptionParser        its own reading, with as many operand words as `operand` has
struct OptionSpec {
    using Target = std::variant<bool Arguments::*, int32_t Arguments::*, uint64_t Arguments::*, double Arguments::*,
                                std::string Arguments::*, std::vector<std::string> Arguments::*, OptionParser>;
    const char* flag;     // "--block"; one ending in '=' takes its operand joined to it ("--key=N")
    const char* operand;  // as the help shows it ("N", "FILE.png"); errors name it without the
                          // extension ("--screenshot needs FILE"); null for a switch
    Target target;
    const char* help;                // one paragraph, wrapped when printed; null: hidden, for pihost's own use
    long long low = 0, high = 0;     // integers
    double lowest = 0, highest = 0;  // reals
    bool aboveLowest = false;
    const char* needs = nullptr;      // the message for a missing or unreadable operand: "FLAG needs ..."; null:
                                      // the operand's name, for integers "a number" and the range
    bool repeats = false;             // OptionParser: may be given more than once (the synopsis says "...")
    const char* group = nullptr;      // a group a command's form names as one word ("ENGINE")
    const char* takenWith = nullptr;  // every command whose form has this word takes the option ("MODULE")
};

// A positional argument by its name in the forms (without an extension: "IN.f32" is IN).
struct PositionalSpec {
    const char* name;
    bool (*set)(const std::string& word, Arguments& args, std::string& error);
};

std::span<const CommandSpec> Commands();
std::span<const OptionSpec> Options();
std::span<const PositionalSpec> Positionals();

const CommandSpec* FindCommand(std::string_view name);
// The option of this word: its flag, or for a joined flag the word starts with it.
const OptionSpec* FindOption(std::string_view word);
const PositionalSpec* FindPositional(std::string_view name);

// Parses argv: true and `args`, or false and a message for a usage error (then args.command is
// the command named, when one was, for the pointer to its help).
bool ParseArguments(int argc, const char* const* argv, Arguments& args, std::string& error);

// The help: of one command (its synopsis, what it does, its options and an example), or without
// one the overview (every command and option, the settings file and the exit codes).
void PrintHelp(std::FILE* to, const CommandSpec* command = nullptr);
void PrintSynopsis(std::FILE* to);

}  // namespace pihost
