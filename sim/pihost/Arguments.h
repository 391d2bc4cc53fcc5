// The command line of the command-line host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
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

enum class Command {
    Help, Info, Controls, SettingsSave, SettingsLoad, Render, RenderRaw, MakeTestRecording, Compare, Editor, View,
    Validate
};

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
    enum class Kind { Text, Value };
    Kind kind = Kind::Value;
    std::string control;  // the control index, or the first line of its name
    std::string text;     // Kind::Text: the typed text
    int32_t value = 0;    // Kind::Value: the 32-bit control value
};

struct Arguments {
    Command command = Command::Help;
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
    bool wine = false;         // render, editor, validate: MODULE is a wrapper.dll run by pihost.exe under Wine
    int32_t rate = 0;          // render-raw (required), make-test-recording (default 44100)
    int32_t channels = 0;      // render-raw (required), make-test-recording (default 2)
    std::string format;        // make-test-recording: "16" (default), "24" or "float"
    std::string summaryFile;   // render-raw: the JSON summary goes to this file
    // compare
    int32_t delay = 0;         // B is A delayed by this many frames
    double tolerance = -1.0;   // the largest difference accepted; negative: any
    // editor
    double seconds = 2.0;         // how long the host idles the window while the audio plays
    std::string screenshot;       // a picture of the host window at the end (Windows build)
    std::string screenshotEarly;  // one after the first idle, before any audio
    // view (and its --screenshot)
    std::vector<ViewInput> inputs;
    // validate
    int32_t level = 1;          // 1 to 5
    uint64_t seed = 1;
    bool strict = false;        // --strict: the effect's own findings fail too
    bool noEffect = false;      // --no-effect: the module is validated on its own, without an effect
    bool list = false;          // --list: print the tests (those chosen) and run none
    std::vector<std::string> only, skip;  // --only, --skip: patterns of test names
    double timeout = 0.0;       // --timeout: seconds a test may take; 0: the level's default
    // Hidden: the child that runs one test (its name) and hands its outcome back in a folder.
    std::string childTest, childFolder;
    // Hidden: the module as the user named it, for the rerun lines (pihost.exe under --wine).
    std::string rerunModule;
};

// Whether a test name matches a pattern of --only or --skip: '*' stands for any run of
// characters, '?' for one; a pattern without either matches the name itself and, ending in a
// dot or not, the group it names ("render" and "render." match "render.latency").
bool MatchesTestPattern(const std::string& pattern, const std::string& name);

// "X,Y" with both from -32768 to 32767.
bool ParsePoint(const std::string& text, int16_t& h, int16_t& v);
// The text of --keys with its escapes: \r Return, \n line feed, \t Tab, \e Escape, \b backspace,
// \\ a backslash. False for another escape or a trailing backslash.
bool ParseKeys(const std::string& text, std::string& keys);

// Parses argv: true and `args`, or false and a message for a usage error.
bool ParseArguments(int argc, const char* const* argv, Arguments& args, std::string& error);

// The help text (every command and option), and the short synopsis for usage errors.
void PrintHelp(std::FILE* to);
void PrintSynopsis(std::FILE* to);

}  // namespace pihost
