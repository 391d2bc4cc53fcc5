/*
 * Turns the words of a command line into a filled Arguments record, and prints the synopsis and
 * help, with both driven by the tables that Commands(), Options() and Positionals() return.
 * ParseArguments finds the command and passes the remaining words to ReadCommand, which sorts them
 * into options and positionals and checks them against the command's form. Options are stored as
 * soon as they are met, while positionals wait until the whole line is read, because their number
 * decides which name each word belongs to. Failures come back as false with a message in `error`.
 * The printing half reads the same forms through Form(), so a change to a form alters what is
 * accepted and what is shown together.
 */
#include "Arguments.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace pihost {

// strtod skips leading blanks and stops quietly at the first character it can't use, so both ends
// are checked here: "1.5x" leaves `end` at the x and fails. The self-comparison rejects NaN, but
// "inf" passes, so a caller that needs a finite number must test bounds. `value` may be
// overwritten even when the result is false.
bool ParseReal(const std::string& text, double& value) {
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && value == value;
}

// On overflow strtoll returns the nearest limit and sets errno, so without the errno test a huge
// number would pass whenever `high` is the largest long long. As in ParseReal, `value` may be
// changed on failure.
bool ParseInteger(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// Splits at the first '=' only, so "Gain=a=b" gives "Gain" and "a=b", and "Gain=" gives an empty
// rest. The outputs stay untouched on failure.
bool SplitEdit(const std::string& text, std::string& control, std::string& rest) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    control = text.substr(0, equals);
    rest = text.substr(equals + 1);
    return true;
}

namespace {

bool Glob(const char* pattern, const char* text) {
    // Iterative, with one point to come back to: linear in practice, never exponential.
    const char* star = nullptr;
    // Where the text after the latest star's run is currently assumed to begin; each retry moves
    // it one character on, lengthening the run. With "a*bc" and "abbc" the first try fails at the
    // second b, `resume` moves from 1 to 2, and "bc" then matches to the end.
    const char* resume = nullptr;
    while (*text != '\0') {
        // Tested before the literal comparison, so that a '*' in the pattern stays a wildcard even
        // when the text has a '*' at the same place.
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
    // The text is used up here, so whatever is left of the pattern after its trailing stars had
    // nothing to match.
    return *pattern == '\0';
}

}  // namespace

bool MatchesTestPattern(const std::string& pattern, const std::string& name) {
    if (pattern.find_first_of("*?") != std::string::npos) return Glob(pattern.c_str(), name.c_str());
    if (pattern == name) return true;
    // The dot keeps a group from matching a longer word: "render" becomes "render.", which
    // "rendering.x" does not start with. A name shorter than the group simply compares unequal.
    const std::string group = !pattern.empty() && pattern.back() == '.' ? pattern : pattern + ".";
    return name.compare(0, group.size(), group) == 0;
}

// Splits at the first comma; a second one, as in "3,4,5", fails because ParseInteger refuses
// "4,5". `h` and `v` are written only once both halves are read, and the range checks make the
// narrowing casts exact.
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

// On failure `keys` holds the characters read up to the bad escape, so callers must go by the
// result.
bool ParseKeys(const std::string& text, std::string& keys) {
    keys.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            keys += text[i];
            continue;
        }
        // Steps onto the character after the backslash; the test comes before the switch so that a
        // trailing backslash is never followed past the end.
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

namespace {

// Splits at white space. Null counts as no words, which lets the operand of a switch be passed
// straight in.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text != nullptr ? text : "");
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// "IN.f32" is IN, "FILE.png" FILE.
std::string Bare(const std::string& name) { return name.substr(0, name.find('.')); }

bool Joined(const OptionSpec& option) { return std::string_view(option.flag).ends_with('='); }

// A list option may be repeated by its very type; for the other targets the `repeats` field
// decides.
bool Repeats(const OptionSpec& option) {
    return option.repeats || std::holds_alternative<std::vector<std::string> Arguments::*>(option.target);
}

// A joined option carries its operand in the same word, so it takes no further words. Otherwise
// the help text sets the count: an operand written "A B" makes the option consume two words.
size_t OperandCount(const OptionSpec& option) { return Joined(option) ? 0 : Words(option.operand).size(); }

// A word of a command's form: what it names and whether it may be left out.
struct FormWord {
    std::string name;
    bool optional = false;
};

// Splits a synopsis into names without their brackets: "[--block]" becomes "--block" with
// `optional` set. Brackets are recognised around a single word only, so a bracketed phrase with a
// blank in it would not be seen as optional.
std::vector<FormWord> Form(const char* form) {
    std::vector<FormWord> words;
    for (std::string word : Words(form)) {
        FormWord w;
        if (word.size() > 2 && word.front() == '[' && word.back() == ']') {
            w.optional = true;
            word = word.substr(1, word.size() - 2);
        }
        w.name = word;
        words.push_back(std::move(w));
    }
    return words;
}

bool IsOption(const std::string& formWord) { return formWord.rfind("--", 0) == 0; }

// Groups have no table of their own: a form word is a group if at least one option names it as its
// `group`.
bool IsGroup(const std::string& formWord) {
    const auto options = Options();
    return std::any_of(options.begin(), options.end(),
                       [&](const OptionSpec& o) { return o.group != nullptr && formWord == o.group; });
}

// A grouped option is accepted through its group's name, not through its own flag in the form.
// `takenWith` is a second way in, so an option can belong to a command whose form never mentions
// it.
bool Takes(const CommandSpec& command, const OptionSpec& option) {
    for (const FormWord& w : Form(command.form)) {
        if (option.group != nullptr ? w.name == option.group : w.name == option.flag) return true;
        if (option.takenWith != nullptr && w.name == option.takenWith) return true;
    }
    return false;
}

// The operand is read only when `needs` is null, so an option that can fail must have one or the
// other.
std::string NeedsMessage(const OptionSpec& option, const std::string& word) {
    return word + " needs " + (option.needs != nullptr ? option.needs : Bare(option.operand));
}

// Reads the option `option` at words[i] (given as `word`), moving i past its operands.
bool ReadOption(const OptionSpec& option, const std::vector<std::string>& words, size_t& i, Arguments& args,
                std::string& error) {
    // Refers to the flag's own element, so it still names the flag in messages after `i` has moved
    // on.
    const std::string& word = words[i];
    std::vector<std::string> operands;
    if (Joined(option)) {
        // "--key=5" gives "5", and "--key=" gives one empty operand, which is left for the
        // target's own reading to accept or refuse.
        operands.push_back(word.substr(std::strlen(option.flag)));
    } else {
        const size_t count = OperandCount(option);
        // With five words, an option at index 3 with one operand gives 4 and passes; at index 4 it
        // gives 5 and fails. A switch has a count of 0 and cannot fail here.
        if (i + count >= words.size()) {
            const bool integer = std::holds_alternative<int32_t Arguments::*>(option.target) ||
                                 std::holds_alternative<uint64_t Arguments::*>(option.target);
            error = integer && option.needs == nullptr ? word + " needs a number" : NeedsMessage(option, word);
            return false;
        }
        // Operands are taken whatever they look like, so "-5" or even "--help" after such a flag
        // is its operand and is not examined as an option.
        operands.assign(words.begin() + long(i) + 1, words.begin() + long(i + count) + 1);
        // Leaves `i` on the last operand; the loop in ReadCommand then steps to the next word.
        i += count;
    }
    const std::string operand = operands.empty() ? std::string() : operands[0];
    // The type of the member pointer held in `target` selects the branch at compile time, so a new
    // alternative in OptionSpec::Target needs a branch here; otherwise it falls into the last one,
    // which calls it as a parser.
    return std::visit(
        [&](auto target) {
            using T = decltype(target);
            if constexpr (std::is_same_v<T, bool Arguments::*>) {
                args.*target = true;
            } else if constexpr (std::is_same_v<T, int32_t Arguments::*> || std::is_same_v<T, uint64_t Arguments::*>) {
                long long value = 0;
                if (!ParseInteger(operand, option.low, option.high, value)) {
                    error = option.needs != nullptr
                                ? NeedsMessage(option, word)
                                : word + " " + operand + ": not a number from " + std::to_string(option.low) + " to " +
                                      std::to_string(option.high);
                    return false;
                }
                // The cast takes the field's own type, so one branch serves both integer types. It
                // checks nothing itself: `low` and `high` must lie within what the field can hold.
                args.*target = static_cast<std::remove_reference_t<decltype(args.*target)>>(value);
            } else if constexpr (std::is_same_v<T, double Arguments::*>) {
                double value = 0;
                // With `lowest` 0 and `aboveLowest` set, 0 is refused and 0.5 goes on to the upper
                // bound. A finite `highest` also stops the infinity that ParseReal lets through.
                if (!ParseReal(operand, value) || value < option.lowest || value > option.highest ||
                    (option.aboveLowest && value == option.lowest)) {
                    error = NeedsMessage(option, word);
                    return false;
                }
                args.*target = value;
            } else if constexpr (std::is_same_v<T, std::string Arguments::*>) {
                args.*target = operand;
            } else if constexpr (std::is_same_v<T, std::vector<std::string> Arguments::*>) {
                if (operand.empty()) {
                    error = NeedsMessage(option, word);
                    return false;
                }
                (args.*target).push_back(operand);
            } else {
                // A custom parser receives all the operands, while the branches above use only the
                // first.
                return target(word, operands, args, error);
            }
            return true;
        },
        option.target);
}

// `last` replaces the comma before the final name: A, B and C with " or " give "A, B or C", and a
// single name stands alone.
std::string Join(const std::vector<std::string>& names, const char* last) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? last : ", ";
        text += names[i];
    }
    return text;
}

bool ReadCommand(const CommandSpec& command, const std::vector<std::string>& words, size_t next, Arguments& args,
                 std::string& error) {
    // Must run before the loop, so that options given by the user override the defaults.
    if (command.defaults != nullptr) command.defaults(args);
    args.command = &command;  // a usage error points to this command's help
    const std::vector<FormWord> form = Form(command.form);
    std::vector<std::string> positional;
    std::vector<const OptionSpec*> given;
    for (size_t i = next; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help" || word == "-h") {
            // Drops the defaults and everything read so far, including `command`, because a null
            // command is what asks for help. Returning here also skips the checks for required
            // words, though an error earlier in the line has already ended the parse.
            args = Arguments();
            args.help = &command;
            return true;
        }
        // A lone "-" is a positional; a longer word that starts with '-' must be an option.
        if (word.size() > 1 && word[0] == '-') {
            const OptionSpec* option = FindOption(word);
            // An option that exists but belongs to other commands gets the same message as one
            // that doesn't exist.
            if (option == nullptr || !Takes(command, *option)) {
                error = "unknown option '" + word + "'";
                return false;
            }
            if (!ReadOption(*option, words, i, args, error)) return false;
            given.push_back(option);
        } else {
            positional.push_back(word);
        }
    }

    // Options the command cannot do without: when one is missing, the message names them all.
    std::vector<std::string> required, names;
    bool missing = false;
    size_t many = SIZE_MAX;  // the positional that takes one or more words ("IN...")
    for (const FormWord& w : form) {
        if (IsOption(w.name)) {
            if (w.optional) continue;
            required.push_back(w.name);
            missing |= std::none_of(given.begin(), given.end(), [&](const OptionSpec* o) { return w.name == o->flag; });
        } else if (!IsGroup(w.name)) {
            // Taken before the push, so it is the index this name is about to get in `names`.
            if (w.name.ends_with("...")) many = names.size();
            names.push_back(Bare(w.name));
        }
    }
    if (missing) {
        error = std::string(command.name) + " needs " + Join(required, " and ");
        return false;
    }
    // The switch only excuses a line with no positionals at all; once one is given, the usual
    // count applies.
    if (command.positionalsOptionalWith != nullptr && args.*command.positionalsOptionalWith && positional.empty())
        return true;
    if (positional.size() < names.size()) {
        error = "missing " + Join(names, " or ");
        return false;
    }
    if (positional.size() > names.size() && many == SIZE_MAX) {
        error = "unexpected argument '" + positional[names.size()] + "'";
        return false;
    }
    // Words beyond one per name, all of which go to the "..." positional. For "IN... OUT" with
    // four words this is 2, so IN takes three and OUT the last.
    const size_t extra = positional.size() - names.size();
    for (size_t n = 0, p = 0; n < names.size(); ++n) {
        // The lookup is used without a null test, so each positional name in a form must also have
        // an entry in Positionals(). `p` runs on across the names, which hands out the words in
        // the order given.
        for (size_t k = 0; k < (n == many ? 1 + extra : 1); ++k)
            if (!FindPositional(names[n])->set(positional[p++], args, error)) return false;
    }
    return true;
}

// Words (each kept whole) filled into lines of at most `width` characters; every line but the first starts with
// `indent` blanks. `line` is the start of the first line.
void Wrap(std::FILE* to, std::string line, const std::vector<std::string>& words, size_t indent, size_t width) {
    size_t start = line.size();  // where the words of this line begin
    for (const std::string& word : words) {
        // The first condition keeps a word that is too long for any line from leaving an empty
        // line before it; such a word is printed whole, past the width. The added 1 is the blank
        // between words.
        if (line.size() > start && line.size() + 1 + word.size() > width) {
            std::fprintf(to, "%s\n", line.c_str());
            line.assign(indent, ' ');
            start = indent;
        }
        // A padded label already ends in a blank, while a lead such as "usage: pihost NAME" needs
        // one added.
        if (!line.empty() && line.back() != ' ') line += ' ';
        line += word;
    }
    std::fprintf(to, "%s\n", line.c_str());
}

// Splitting into words folds line breaks and runs of blanks in the text, so help paragraphs can't
// carry their own layout.
void Wrap(std::FILE* to, std::string line, const std::string& text, size_t indent, size_t width) {
    Wrap(to, std::move(line), Words(text.c_str()), indent, width);
}

constexpr size_t kWidth = 96;

// "label     text": the text from column `column`, or two blanks after a longer label.
std::string Label(const std::string& label, size_t column) {
    // For column 10, a label of 8 characters is padded to 10, while one of 9 gets two blanks and
    // its text starts a column late.
    return label.size() + 2 <= column ? label + std::string(column - label.size(), ' ') : label + "  ";
}

// A joined flag already ends in '=', so its operand follows directly: "--key=N", but "--block N".
std::string OptionLabel(const OptionSpec& option) {
    std::string label = option.flag;
    if (option.operand == nullptr) return label;
    if (!Joined(option)) label += ' ';
    return label + option.operand;
}

void PrintForm(std::FILE* to, const char* lead, const CommandSpec& command, const char* form) {
    std::vector<std::string> shownWords;
    for (const FormWord& w : Form(form)) {
        std::string shown = w.name;
        if (IsOption(w.name)) {
            const OptionSpec* option = FindOption(w.name);
            // Hidden options stay out of the synopsis even when the form names them, and so does a
            // flag with no table entry.
            if (option == nullptr || option->help == nullptr) continue;
            shown = OptionLabel(*option);
            if (w.optional) shown = "[" + shown + "]";
            // Added after the bracket, giving "[--only PATTERN]..." to show that the whole option
            // repeats.
            if (Repeats(*option)) shown += "...";
        } else if (w.optional) {
            shown = "[" + shown + "]";
        }
        shownWords.push_back(shown);
    }
    // Both leads are 7 characters and "pihost " is 7 more, so the indent of 14 puts continuation
    // lines under the command name.
    Wrap(to, std::string(lead) + "pihost " + command.name, shownWords, 14, 112);
}

// `first` belongs to the caller and is carried from command to command, so "usage: " appears once
// for a whole list.
void PrintForms(std::FILE* to, const CommandSpec& command, bool& first) {
    for (const char* form : {command.form, command.otherForm}) {
        if (form == nullptr) continue;
        PrintForm(to, first ? "usage: " : "       ", command, form);
        first = false;
    }
}

void PrintOption(std::FILE* to, const OptionSpec& option, const std::string& help, const char*& group) {
    // `group` remembers the last heading printed, across calls. Options of one group must
    // therefore come one after another, or the heading is printed again.
    if (option.group != nullptr && (group == nullptr || std::strcmp(group, option.group) != 0)) {
        std::fprintf(to, "  %s is one of:\n", option.group);
        group = option.group;
    }
    Wrap(to, Label("  " + OptionLabel(option), 26), help, 26, kWidth);
}

// A command's options in the order of its synopsis, the groups last; without a command every
// option, each saying which commands take it.
void PrintOptions(std::FILE* to, const CommandSpec* command) {
    const char* group = nullptr;
    if (command != nullptr) {
        std::vector<std::string> groups;
        for (const FormWord& w : Form(command->form)) {
            const OptionSpec* option = IsOption(w.name) ? FindOption(w.name) : nullptr;
            if (option != nullptr && option->help != nullptr) PrintOption(to, *option, option->help, group);
            if (IsGroup(w.name)) groups.push_back(w.name);
        }
        // These options are taken because of another word in the form, so the walk over the form
        // above does not reach them by flag.
        for (const OptionSpec& option : Options()) {
            if (option.takenWith != nullptr && option.help != nullptr && Takes(*command, option))
                PrintOption(to, option, option.help, group);
        }
        for (const OptionSpec& option : Options()) {
            if (option.group != nullptr && std::find(groups.begin(), groups.end(), option.group) != groups.end())
                PrintOption(to, option, option.help, group);
        }
        return;
    }
    for (const OptionSpec& option : Options()) {
        if (option.help == nullptr) continue;
        std::string help = option.help;
        // Grouped options get no list of commands, since they are printed under their group's
        // heading.
        if (option.group == nullptr) {
            std::vector<std::string> takers;
            for (const CommandSpec& c : Commands())
                if (Takes(c, option)) takers.push_back(c.name);
            help = Join(takers, ", ") + ": " + help;
        }
        PrintOption(to, option, help, group);
    }
}

}  // namespace

// Compares the whole name, so a two-word command is found only by both words joined with one
// blank. The result points into the table, and ReadCommand keeps it in `args`, so the table must
// outlive the parse.
const CommandSpec* FindCommand(std::string_view name) {
    for (const CommandSpec& command : Commands())
        if (name == command.name) return &command;
    return nullptr;
}

// The first match in table order wins. A joined flag also matches itself, which is how "--key=" in
// a form finds its option, whereas "--block=5" does not find "--block".
const OptionSpec* FindOption(std::string_view word) {
    for (const OptionSpec& option : Options()) {
        const std::string_view flag = option.flag;
        if (flag.ends_with('=') ? word.starts_with(flag) : word == flag) return &option;
    }
    return nullptr;
}

const PositionalSpec* FindPositional(std::string_view name) {
    for (const PositionalSpec& positional : Positionals())
        if (name == positional.name) return &positional;
    return nullptr;
}

bool ParseArguments(int argc, const char* const* argv, Arguments& args, std::string& error) {
    args = Arguments();
    // Skips the program's name, so `argc` must be at least 1.
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty()) {
        error = "no command";
        return false;
    }
    const std::string& first = words[0];
    // `args` is still fresh, and its null `command` and `help` ask for the general help.
    if (first == "--help" || first == "-h" || first == "help") return true;
    // A command of two words is named by both ("settings save"); the first alone names none.
    const CommandSpec* command = FindCommand(first);
    size_t next = 1;
    // The pair is tried only when the first word is no command itself; `next` then skips both
    // words.
    if (command == nullptr && words.size() > 1 && FindCommand(first + " " + words[1]) != nullptr) {
        command = FindCommand(first + " " + words[1]);
        next = 2;
    }
    if (command == nullptr) {
        std::vector<std::string> seconds;
        for (const CommandSpec& c : Commands()) {
            const std::string name = c.name;
            // The added blank keeps "set" from being taken for the start of "settings save". What
            // follows it is collected, so "settings" alone is answered with the second words it
            // can take.
            if (name.rfind(first + " ", 0) == 0) seconds.push_back(name.substr(first.size() + 1));
        }
        error = seconds.empty() ? "unknown command '" + first + "'" : first + " needs " + Join(seconds, " or ");
        return false;
    }
    return ReadCommand(*command, words, next, args, error);
}

void PrintSynopsis(std::FILE* to) {
    bool first = true;
    for (const CommandSpec& command : Commands()) PrintForms(to, command, first);
    std::fputs(
        "       pihost COMMAND --help\n"
        "       pihost --help\n",
        to);
}

void PrintHelp(std::FILE* to, const CommandSpec* command) {
    if (command != nullptr) {
        bool first = true;
        PrintForms(to, *command, first);
        std::fputs("\n", to);
        Wrap(to, Label(command->name, 10), command->help, 10, kWidth);
        std::fputs("\nOptions:\n", to);
        PrintOptions(to, command);
        if (command->example != nullptr) {
            std::fputs("\nExample:\n", to);
            std::fprintf(to, "  %s\n", command->example);
        }
        return;
    }
    PrintSynopsis(to);
    std::fputs("\n", to);
    for (const CommandSpec& c : Commands()) Wrap(to, Label(c.name, 10), c.help, 10, kWidth);
    std::fputs("\nOptions:\n", to);
    PrintOptions(to, nullptr);
    // Fixed text, unlike the tables above: the exit codes here must be kept in step by hand with
    // the enum in Arguments.h.
    std::fputs(
        "\n"
        "Settings file (version 1; numbers 32-bit little-endian, codes as their 32-bit value):\n"
        "  \"PHSF\", version 1, type ID, chunk count n (at most 4096), then n times: chunk ID,\n"
        "  record length L (at least 56), the L-byte chunk record (its 56-byte header starts with\n"
        "  L and names the same chunk ID). Nothing may follow the last record. The file is checked\n"
        "  whole before any chunk is stored; a save writes a temporary file beside FILE and renames\n"
        "  it, so FILE is either complete or untouched.\n"
        "\n"
        "Exit codes: 0 success, 1 a routine failed (or a render failed, or a validation test\n"
        "failed, or settings did not load as stored), 2 usage error (also: a type the module has\n"
        "none of, a control or value text that names none, a stereo file for a mono type without\n"
        "--mix, a sound file on a build without sound files),\n"
        "3 the module could not be loaded or opened, 4 the settings file could not be read or\n"
        "written or is not a valid settings file (or is one of another type), or a screenshot\n"
        "could not be written, 5 an audio file\n"
        "could not be read or written, 6 compare: the files differ by more than the tolerance.\n",
        to);
}

}  // namespace pihost
