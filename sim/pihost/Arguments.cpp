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
    "       pihost --help\n";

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

}  // namespace

void PrintSynopsis(std::FILE* to) { std::fputs(kSynopsis, to); }

void PrintHelp(std::FILE* to) {
    PrintSynopsis(to);
    std::fputs(
        "\n"
        "info      loads the module, enables its types and prints what the host sees of it.\n"
        "controls  creates a process of TYPE (four characters) and lists every control: its index,\n"
        "          its name lines (the names the module answers for narrower and narrower display\n"
        "          widths, widest first), its step count, its value and its value text. Then it\n"
        "          makes the changes in command-line order as the host's editor does, lets the\n"
        "          host idle, prints the automation the host saw and lists the controls again.\n"
        "settings save  does what controls does, then fetches every settings chunk the process\n"
        "          lists (whole, with its header, sized by the module) and writes them to FILE.\n"
        "settings load  reads and checks all of FILE, creates a process, stores every chunk of the\n"
        "          file in it, lets the host idle, prints the automation and the controls and\n"
        "          compares each chunk with the process.\n"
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
        "Exit codes: 0 success, 1 a routine failed, 2 usage error, 3 the module could not be loaded\n"
        "or opened, 4 the settings file could not be read or written or is not a valid settings file\n"
        "(or is one of another type).\n",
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
    const bool takesEdits = args.command == Command::Controls || args.command == Command::SettingsSave;
    const bool takesJson = args.command != Command::Info;

    std::vector<std::string> positional;
    for (size_t i = next; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help" || word == "-h") {
            args = Arguments();
            return true;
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

    const size_t wanted = args.command == Command::Info ? 1 : args.command == Command::Controls ? 2 : 3;
    if (positional.size() < wanted) {
        const char* const missing[] = {"", "missing MODULE", "missing MODULE or TYPE", "missing MODULE, TYPE or FILE"};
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
    if (wanted >= 3) args.file = positional[2];
    return true;
}

}  // namespace pihost
