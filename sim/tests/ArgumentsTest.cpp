// pihost's command line: argument lists and what the parser makes of them, its help and its tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Controls.h"
#include "driver/EffectHost.h"

namespace {

using pihost::Arguments;

// Every field that differs from a fresh Arguments, in a fixed order: "render module=m type=ABCD ...".
std::string Fields(const Arguments& a) {
    // A fresh object serves as the baseline, so the expected strings need no list of defaults. An
    // option given with its default value leaves no trace in the result. A new member of Arguments
    // goes unchecked by the table until it gets a line here.
    const Arguments d;
    std::ostringstream s;
    // A recognised command wins over a help request, and with neither set the result is plain
    // "help". The parser stores a two-word command under its full name, so "settings|load|-h"
    // comes out as "help settings load".
    s << (a.command != nullptr ? a.command->name : a.help != nullptr ? std::string("help ") + a.help->name : "help");
    // Values are written without quotes or escapes, so one that holds a space reads like two
    // fields in the result. The expected strings have to be written the same way.
    auto text = [&](const char* name, const std::string& value, const std::string& original) {
        if (value != original) s << ' ' << name << '=' << value;
    };
    // The parameters are generic so that one helper serves integers and floating-point values
    // alike. The stream's default format applies, which is why 1e-3 is expected as 0.001 and -0.5
    // as -0.5.
    auto number = [&](const char* name, auto value, auto original) {
        if (value != original) s << ' ' << name << '=' << value;
    };
    // Flags are compared with false rather than with the baseline, and appear by name alone.
    auto flag = [&](const char* name, bool value) {
        if (value) s << ' ' << name;
    };
    // The enumeration is cast to int so that it can be streamed. The table therefore expects its
    // numeric values, mode=1 for --engine=self and mode=2 for --engine=winopen, and reordering the
    // enumerators would break those rows.
    number("mode", int(a.options.mode), int(d.options.mode));
    number("key", a.options.key, d.options.key);
    text("module", a.module, d.module);
    // Zero stands for no type given. The four characters are packed with the first in the highest
    // byte, so shifts of 24, 16, 8 and 0 give them back in reading order: 0x41424344 prints as
    // ABCD. The cast to char keeps just the low eight bits after each shift.
    if (a.typeID != 0) {
        s << " type=";
        for (int shift = 24; shift >= 0; shift -= 8) s << char(a.typeID >> shift);
    }
    text("file", a.file, d.file);
    text("in", a.input, d.input);
    text("out", a.output, d.output);
    // Edits of all three kinds share one list, and it is printed in list order. This lets a row
    // that mixes --set, --param and --value check that their command-line order survives, which
    // separate lists per kind could not show.
    for (const pihost::Edit& e : a.edits) {
        // The kind decides which member of the edit holds the operand: text for --set, normalized
        // for --param, value for --value. The control stays as typed, whether a name or a number.
        if (e.kind == pihost::Edit::Kind::Text)
            s << " set:" << e.control << '=' << e.text;
        else if (e.kind == pihost::Edit::Kind::Parameter)
            s << " param:" << e.control << '=' << e.normalized;
        else
            s << " value:" << e.control << '=' << e.value;
    }
    flag("json", a.json);
    number("block", a.block, d.block);
    number("quantum", a.quantum, d.quantum);
    flag("bypass", a.bypass);
    flag("mix", a.mix);
    text("settings", a.settingsFile, d.settingsFile);
    flag("wine", a.wine);
    // A command may fill in values of its own after parsing. The row for make-test-recording
    // without options expects rate=44100, channels=2 and format=16, so these must differ from what
    // a fresh Arguments holds.
    number("rate", a.rate, d.rate);
    number("channels", a.channels, d.channels);
    text("format", a.format, d.format);
    text("summary", a.summaryFile, d.summaryFile);
    number("delay", a.delay, d.delay);
    number("tolerance", a.tolerance, d.tolerance);
    // Zero is a legal operand here and for the tolerance, and the rows expect seconds=0 and
    // tolerance=0 to show. That works because the fresh values of both are something other than
    // zero.
    number("seconds", a.seconds, d.seconds);
    text("screenshot", a.screenshot, d.screenshot);
    text("early", a.screenshotEarly, d.screenshotEarly);
    // Clicks, drags and key texts also share one list, so their order relative to one another is
    // part of what a row checks.
    for (const pihost::ViewInput& i : a.inputs) {
        if (i.kind == pihost::ViewInput::Kind::Keys) {
            s << " keys:";
            // Characters below a space are shown as a caret and their decimal code, which keeps
            // the expected string printable. The escapes \r and \e thus appear as ^13 and ^27,
            // while an escaped backslash comes out as a single plain one.
            for (const char c : i.keys) {
                if (c >= ' ')
                    s << c;
                else
                    s << '^' << int(c);
            }
        } else {
            // Points are printed horizontal first. A drag adds its end after a colon, so the
            // operand 1,2:3,4 prints as drag:1,2:3,4, just as it was typed.
            s << (i.kind == pihost::ViewInput::Kind::Click ? " click:" : " drag:") << i.h1 << ',' << i.v1;
            if (i.kind == pihost::ViewInput::Kind::Drag) s << ':' << i.h2 << ',' << i.v2;
        }
    }
    number("level", a.level, d.level);
    number("seed", a.seed, d.seed);
    flag("strict", a.strict);
    flag("no-effect", a.noEffect);
    flag("list", a.list);
    // Patterns are grouped by option, so the result shows the order within --only and within
    // --skip but not how the two were interleaved on the command line.
    for (const std::string& p : a.only) s << " only:" << p;
    for (const std::string& p : a.skip) s << " skip:" << p;
    number("timeout", a.timeout, d.timeout);
    // The test and its folder are two operands of one option, so they are joined by a space:
    // --child|t|dir gives child=t dir. The joined text is compared with an empty string because it
    // has no single counterpart in the baseline.
    text("child", a.childTest + (a.childFolder.empty() ? "" : " " + a.childFolder), "");
    text("rerun", a.rerunModule, d.rerunModule);
    // inspect and new-identity
    text("effect", a.effect, d.effect);
    text("exe", a.exe, d.exe);
    text("dir", a.identityDir, d.identityDir);
    text("name", a.productName, d.productName);
    text("vendor", a.vendorName, d.vendorName);
    text("codes", a.codes, d.codes);
    flag("force", a.force);
    return s.str();
}

// The parse of a command line (words split at '|'): its fields, or "error: " and the message.
std::string Parse(const std::string& line) {
    // The first word takes the place of argv[0], the program name, so the table's lines start with
    // the command.
    std::vector<std::string> words{"pihost"};
    std::string word;
    // An empty line yields no words at all, which is how the "no command" row works. A '|' at the
    // very end adds no empty word either: "validate|m|--only|" ends with --only and no operand. An
    // empty word can come only from a '|' at the start or from two in a row.
    for (std::istringstream in(line); std::getline(in, word, '|');) words.push_back(word);
    // The pointers borrow the strings' own storage, so they are taken once the word list is
    // complete. Adding a word later could move the strings and leave the pointers dangling.
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    Arguments args;
    std::string error;
    // On failure only the message is returned, so whatever the parser had already filled in does
    // not show in the table. AUsageErrorNamesItsCommand looks at that part.
    if (!pihost::ParseArguments(int(argv.size()), argv.data(), args, error)) return "error: " + error;
    return Fields(args);
}

// One case: the words of a command line joined by '|', and the exact string Parse must return for
// it. The separator lets a word hold spaces, as in "2: Ratio=5".
struct Row {
    const char* line;
    const char* parsed;
};

// The expected fields stand in the order Fields prints them, not in command-line order:
// "info|--engine=self|--key=-5|m" gives "info mode=1 key=-5 module=m" although the module came
// last. Error rows hold the message word for word, so changing a text in the parser means changing
// it here. Where a number has limits, rows sit on and just beyond them, such as --block 1, 0 and
// 65537.
const Row kRows[] = {
    // Every command, with its positionals and the options' operands.
    {"info|m", "info module=m"},
    {"info|--engine=self|--key=-5|m", "info mode=1 key=-5 module=m"},
    {"info|m|--json", "info module=m json"},
    {"controls|m|ABCD|--set|Gain=6.0|--value|3=-2147483648|--set|a=b=c|--json",
     "controls module=m type=ABCD set:Gain=6.0 value:3=-2147483648 set:a=b=c json"},
    {"settings|save|m|ABCD|f|--value|Mix=7", "settings save module=m type=ABCD file=f value:Mix=7"},
    {"settings|load|--engine=winopen|m|ABCD|f|--json", "settings load mode=2 module=m type=ABCD file=f json"},
    {"render|--wine|m|ABCD|i|o|--block|1|--quantum|65536|--bypass|--mix|--settings|s|--strict|--json",
     "render module=m type=ABCD in=i out=o json block=1 quantum=65536 bypass mix settings=s wine strict"},
    {"render-raw|m|ABCD|i|o|--channels|2|--rate|1000000|--summary|j",
     "render-raw module=m type=ABCD in=i out=o rate=1000000 channels=2 summary=j"},
    {"make-test-recording|o", "make-test-recording out=o rate=44100 channels=2 format=16"},
    {"make-test-recording|o|--rate|8000|--channels|1|--format|float|--json",
     "make-test-recording out=o json rate=8000 channels=1 format=float"},
    {"compare|a|b|--delay|-1073741824|--tolerance|0|--strict",
     "compare in=a out=b delay=-1073741824 tolerance=0 strict"},
    {"editor|m|ABCD|--seconds|0|--screenshot|s.png|--screenshot-early|e.png|--set|1=on",
     "editor module=m type=ABCD set:1=on seconds=0 screenshot=s.png early=e.png"},
    {"view|m|ABCD|--click|-32768,32767|--drag|1,2:3,4|--keys|a\\r\\e\\\\|--screenshot|v.png",
     "view module=m type=ABCD screenshot=v.png click:-32768,32767 drag:1,2:3,4 keys:a^13^27\\"},
    {"validate|m|--level|5|--seed|9223372036854775807|--no-effect|--only|render|--skip|*.x|--timeout|0.5",
     "validate module=m level=5 seed=9223372036854775807 no-effect only:render skip:*.x timeout=0.5"},
    {"validate|--list", "validate list"},
    {"validate|--list|m|--only|a", "validate module=m list only:a"},
    {"validate|m|--child|t|dir|--rerun-as|w.dll", "validate module=m child=t dir rerun=w.dll"},
    // Help: the overview, and one command's (wherever --help stands, even after an error-free word).
    {"", "error: no command"},
    {"--help", "help"},
    {"help", "help"},
    {"-h|info", "help"},
    {"render|m|--help", "help render"},
    {"settings|load|-h", "help settings load"},
    // Commands and positionals.
    {"play|m", "error: unknown command 'play'"},
    {"settings", "error: settings needs save or load"},
    {"settings|m", "error: settings needs save or load"},
    {"info", "error: missing MODULE"},
    {"controls|m", "error: missing MODULE or TYPE"},
    {"settings|save|m|ABCD", "error: missing MODULE, TYPE or FILE"},
    {"render|m|ABCD", "error: missing MODULE, TYPE or IN"},
    {"render|m|ABCD|i|j|k|--out-dir|d", "render module=m type=ABCD in=i out=j"},
    {"make-test-recording", "error: missing OUT"},
    {"compare|a", "error: missing A or B"},
    {"validate", "error: missing MODULE"},
    {"info|m|n", "error: unexpected argument 'n'"},
    {"validate|--list|m|n", "error: unexpected argument 'n'"},
    {"controls|m|ABC", "error: a type is four characters, not 'ABC'"},
    {"render-raw|m|ABCD|i|o|--rate|1", "error: render-raw needs --rate and --channels"},
    // Options a command does not take, and unknown ones.
    {"info|m|--set|1=2", "error: unknown option '--set'"},
    {"view|m|ABCD|--set|1=2", "error: unknown option '--set'"},
    {"render-raw|m|ABCD|i|o|--rate|1|--channels|1|--strict", "error: unknown option '--strict'"},
    {"compare|a|b|--engine=self", "error: unknown option '--engine=self'"},
    {"info|--engine=other|m", "error: unknown option '--engine=other'"},
    {"info|--key|5|m", "error: unknown option '--key'"},
    {"info|-x|m", "error: unknown option '-x'"},
    {"info|-|m", "error: unexpected argument 'm'"},
    // Operands: missing, unreadable, out of range.
    {"render|m|ABCD|i|o|--block", "error: --block needs a number"},
    {"render|m|ABCD|i|o|--block|0", "error: --block 0: not a number from 1 to 65536"},
    {"render|m|ABCD|i|o|--block|65537", "error: --block 65537: not a number from 1 to 65536"},
    {"render|m|ABCD|i|o|--quantum| 5", "error: --quantum  5: not a number from 1 to 65536"},
    {"validate|m|--level|0", "error: --level 0: not a number from 1 to 5"},
    {"validate|m|--level|6", "error: --level 6: not a number from 1 to 5"},
    {"validate|m|--seed|-1", "error: --seed needs a number of at least 0"},
    {"validate|m|--seed|1x", "error: --seed needs a number of at least 0"},
    {"validate|m|--seed", "error: --seed needs a number of at least 0"},
    {"validate|m|--timeout|0", "error: --timeout needs a number of seconds above 0, at most 86400"},
    {"validate|m|--timeout|86401", "error: --timeout needs a number of seconds above 0, at most 86400"},
    {"validate|m|--timeout|nan", "error: --timeout needs a number of seconds above 0, at most 86400"},
    {"validate|m|--only|", "error: --only needs PATTERN"},
    {"validate|m|--child|t", "error: --child needs TEST FOLDER"},
    {"editor|m|ABCD|--seconds|600.5", "error: --seconds needs a number from 0 to 600"},
    {"editor|m|ABCD|--screenshot", "error: --screenshot needs FILE"},
    {"compare|a|b|--tolerance|-0.1", "error: --tolerance needs a number of at least 0"},
    {"compare|a|b|--delay|1073741825", "error: --delay 1073741825: not a number from -1073741824 to 1073741824"},
    {"make-test-recording|o|--format|32", "error: --format needs 16, 24 or float"},
    {"make-test-recording|o|--format", "error: --format needs 16, 24 or float"},
    {"make-test-recording|o|--channels|3", "error: --channels 3: not a number from 1 to 2"},
    {"render|m|ABCD|i|o|--settings", "error: --settings needs FILE"},
    {"info|--key=|m", "error: bad key '' (a 32-bit number)"},
    {"info|--key=2147483648|m", "error: bad key '2147483648' (a 32-bit number)"},
    {"controls|m|ABCD|--set", "error: --set needs CONTROL=TEXT"},
    {"controls|m|ABCD|--set|=1", "error: --set needs CONTROL=TEXT, not '=1'"},
    {"controls|m|ABCD|--value|3=2147483648",
     "error: --value 3=2147483648: '2147483648' is not a number from "
     "-2147483648 to 2147483647"},
    // Controls by name and the effect's parameters by their value from 0 to 1, in command-line order.
    {"controls|m|ABCD|--set|Ratio=8:1|--param|Ratio=0.25|--value|2: Ratio=5|--param|2=1|--param|0=0",
     "controls module=m type=ABCD set:Ratio=8:1 param:Ratio=0.25 value:2: Ratio=5 param:2=1 param:0=0"},
    {"render|m|ABCD|i|o|--param|3=1e-3", "render module=m type=ABCD in=i out=o param:3=0.001"},
    {"settings|save|m|ABCD|f|--param|3=.5", "settings save module=m type=ABCD file=f param:3=0.5"},
    {"editor|m|ABCD|--param|3=0", "editor module=m type=ABCD param:3=0"},
    {"controls|m|ABCD|--param|3=1.0001", "error: --param 3=1.0001: '1.0001' is not a number from 0 to 1"},
    {"controls|m|ABCD|--param|3=-0.5", "error: --param 3=-0.5: '-0.5' is not a number from 0 to 1"},
    {"controls|m|ABCD|--param|3=nan", "error: --param 3=nan: 'nan' is not a number from 0 to 1"},
    {"controls|m|ABCD|--param|3=", "error: --param 3=: '' is not a number from 0 to 1"},
    {"controls|m|ABCD|--param|0.5", "error: --param needs PARAMETER=0..1, not '0.5'"},
    {"controls|m|ABCD|--param", "error: --param needs PARAMETER=0..1"},
    {"view|m|ABCD|--param|1=0", "error: unknown option '--param'"},
    {"view|m|ABCD|--click|1", "error: --click 1: not X,Y numbers from -32768 to 32767"},
    {"view|m|ABCD|--drag|1,2", "error: --drag 1,2: not X,Y numbers from -32768 to 32767"},
    {"view|m|ABCD|--click|32768,0", "error: --click 32768,0: not X,Y numbers from -32768 to 32767"},
    {"view|m|ABCD|--keys|a\\q", "error: --keys a\\q: an unknown escape (\\r \\n \\t \\e \\b \\\\)"},
    {"view|m|ABCD|--drag", "error: --drag needs X1,Y1:X2,Y2"},
    // An option's operand is a word of its own, whatever it looks like.
    {"render|m|ABCD|i|o|--settings|--help", "render module=m type=ABCD in=i out=o settings=--help"},
    // inspect and new-identity take an effect, not a module; new-identity cannot do without its folder.
    {"inspect|e.so|--json", "inspect json effect=e.so"},
    {"inspect|--wine|e.dll|--exe|p.exe", "inspect wine effect=e.dll exe=p.exe"},
    {"inspect|e.so|ABCD", "error: unexpected argument 'ABCD'"},
    {"new-identity|e.so|--out|d|--name|N|--vendor|V|--codes|a,b|--force",
     "new-identity effect=e.so dir=d name=N vendor=V codes=a,b force"},
    {"new-identity|e.so", "error: new-identity needs --out"},
    {"new-identity|--out|d", "error: missing EFFECT"},
    {"new-identity|e.so|--out|d|--block|1", "error: unknown option '--block'"},
};

// Expectations rather than assertions, so one wrong row does not hide the rows after it. A failure
// prints the command line it came from.
TEST(ArgumentsTest, ParsesEachLineAsTheTableSays) {
    for (const Row& row : kRows) EXPECT_EQ(Parse(row.line), row.parsed) << "pihost " << row.line;
}

// --param X reaches the effect's setParameter as near X as a control value can bring it: the
// value chosen maps back (through the module's mapping) no farther from X than its neighbours do,
// and the ends and the middle of 0 to 1 are the ends and the middle of the control's range.
TEST(ArgumentsTest, AParameterValueReachesTheEffectAsNearAsItCan) {
    using simdriver::vst2::ParameterFromControlValue;
    // The ends must be exact, because a rounding slip at 1.0 would fall outside the 32-bit range.
    EXPECT_EQ(pihost::ControlValueOfParameter(0.0), INT32_MIN);
    EXPECT_EQ(pihost::ControlValueOfParameter(1.0), INT32_MAX);
    // The range from -2147483648 to 2147483647 has its true middle at -0.5, between two integers.
    // This fixes 0 as the one to choose.
    EXPECT_EQ(pihost::ControlValueOfParameter(0.5), 0);
    for (const double x : {0.0, 1e-9, 1e-6, 0.1, 0.25, 1.0 / 3.0, 0.5, 0.7, 0.9, 0.999999, 1.0}) {
        // Held in 64 bits so that q - 1 and q + 1 cannot overflow when q is at an end of the
        // 32-bit range.
        const int64_t q = pihost::ControlValueOfParameter(x);
        // The distance is taken in double after mapping the control value back, so it measures the
        // whole round trip and not just the first conversion.
        const double reached = std::fabs(double(ParameterFromControlValue(int32_t(q))) - x);
        for (const int64_t other : {q - 1, q + 1}) {
            // At x = 0 the lower neighbour is below INT32_MIN, and at x = 1 the upper one is above
            // INT32_MAX. Those do not exist as control values, so only the other side is compared.
            if (other >= INT32_MIN && other <= INT32_MAX) {
                // A tie is allowed, since two neighbouring control values may lie equally near x
                // or map back to the same parameter value.
                EXPECT_LE(reached, std::fabs(double(ParameterFromControlValue(int32_t(other))) - x)) << x;
            }
        }
        // The bound is 2 to the power -24, about 6e-8. For an x as small as 1e-9 it says little,
        // as even 0 would meet it; there the comparison with the neighbours does the work.
        EXPECT_LE(reached, std::ldexp(1.0, -24)) << x;  // within a float's step below 1
    }
}

// A usage error points to the help of the command it was in, or to the overview without one.
TEST(ArgumentsTest, AUsageErrorNamesItsCommand) {
    // The cases show how far the parser must get before it notes a command. A wrong option,
    // operand or count of positionals comes after that point, while "settings m" fails before it
    // because the name needs its second word.
    const struct {
        std::vector<const char*> argv;
        const char* command;  // null: none was recognised
    } cases[] = {
        {{"pihost", "controls", "m"}, "controls"},
        {{"pihost", "settings", "save", "m", "ABCD", "f", "--block", "1"}, "settings save"},
        {{"pihost", "render", "m", "ABCD", "i", "o", "--block", "0"}, "render"},
        {{"pihost", "controls", "m", "ABCD", "--param", "x"}, "controls"},
        {{"pihost", "play", "m"}, nullptr},
        {{"pihost", "settings", "m"}, nullptr},
        {{"pihost"}, nullptr},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so a command noted in one case cannot pass for the result of
        // the next.
        Arguments args;
        std::string error;
        EXPECT_FALSE(pihost::ParseArguments(int(c.argv.size()), c.argv.data(), args, error)) << c.argv[1];
        // A null command is turned into the word "(none)" on both sides, so the comparison is
        // always between texts and never builds a string from a null pointer.
        const std::string named = args.command != nullptr ? args.command->name : "(none)";
        EXPECT_EQ(named, c.command != nullptr ? c.command : "(none)") << error;
    }
}

// Catches what a help printer writes to a FILE by giving it a temporary file and reading that
// back. A null command is passed straight on, and PrintHelp then prints the overview.
std::string Printed(void (*print)(std::FILE*, const pihost::CommandSpec*), const pihost::CommandSpec* command) {
    std::FILE* file = std::tmpfile();
    print(file, command);
    // After printing, the file position equals the number of bytes written, which gives the size
    // of the buffer.
    std::string text(size_t(std::ftell(file)), '\0');
    // A stream that was just written has to be repositioned before it may be read. The rewind does
    // this as well as going back to the start.
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    // Closing also removes the temporary file, so nothing is left behind by the many calls.
    std::fclose(file);
    return text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The help names every command and every option a user may give; a command's help names its own
// options and no other command.
TEST(ArgumentsTest, HelpNamesWhatEachCommandTakes) {
    const std::string overview = Printed(pihost::PrintHelp, nullptr);
    for (const pihost::CommandSpec& command : pihost::Commands()) {
        // The space after the name matters: without it, the entry for render-raw would satisfy the
        // search for render.
        EXPECT_TRUE(Contains(overview, std::string("pihost ") + command.name + " ")) << command.name;
        const std::string help = Printed(pihost::PrintHelp, &command);
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the help begins with the usage line.
        EXPECT_EQ(help.rfind(std::string("usage: pihost ") + command.name + " ", 0), 0u) << help;
        for (const pihost::CommandSpec& other : pihost::Commands()) {
            // Commands whose name contains this one's are left out of the check, so the help of
            // render may mention render-raw. The reverse is still checked: render-raw's help must
            // not show "pihost render ".
            if (&other != &command && std::string(other.name).find(command.name) == std::string::npos) {
                EXPECT_FALSE(Contains(help, std::string("pihost ") + other.name + " ")) << command.name << help;
            }
        }
        // Each option it takes parses, so the help lists only what works.
        for (const pihost::OptionSpec& option : pihost::Options()) {
            // An option without help text is one the help does not list, so there is nothing to
            // compare.
            if (option.help == nullptr) continue;
            // "--out" is not listed by "--out-dir": the flag ends where its operand or its text begins.
            const bool joined = std::string(option.flag).ends_with('=');
            const bool listed = Contains(help, std::string("\n  ") + option.flag + (joined ? "" : " "));
            // The line holds just the command and the flag, without positionals or an operand, so
            // it will often fail to parse. That does not matter, because only an "unknown option"
            // message counts as the command refusing the flag.
            std::string line = std::string(command.name) + "|" + option.flag;
            // Turns the space of a two-word command into a separator, so that "settings save"
            // reaches the parser as two words.
            for (char& c : line)
                if (c == ' ') c = '|';
            // Checks both directions at once: an option that is listed but refused fails, and so
            // does one that is accepted but not listed.
            EXPECT_EQ(listed, !Contains(Parse(line), "unknown option")) << command.name << " " << option.flag;
        }
    }
    for (const pihost::OptionSpec& option : pihost::Options()) {
        if (option.help != nullptr) {
            EXPECT_TRUE(Contains(overview, std::string("\n  ") + option.flag)) << option.flag;
        }
    }
    // Exit codes belong to the overview and examples to the single commands. The check on view's
    // help below and EachHelpShowsAnExampleThatParses cover the other half of this split.
    EXPECT_TRUE(Contains(overview, "\nExit codes: 0 success")) << overview;
    EXPECT_FALSE(Contains(overview, "\nExample:")) << overview;
    const std::string view = Printed(pihost::PrintHelp, pihost::FindCommand("view"));
    // Options that may be repeated must appear in brackets with three dots after them. The drag
    // form is matched without a space behind it, so the usage text may break the line there.
    for (const char* shown : {" [--click X,Y]... ", " [--drag X1,Y1:X2,Y2]...", " [--keys TEXT]... "})
        EXPECT_TRUE(Contains(view, shown)) << shown << "\n" << view;
    // The legend for ENGINE must follow directly with its first entry, so the order of the engine
    // options in the help is fixed here too.
    EXPECT_TRUE(Contains(view, "  ENGINE is one of:\n  --engine=handover")) << view;
    EXPECT_FALSE(Contains(view, "Exit codes")) << view;
}

// Every command's help ends with an example of it, and the example parses as that command.
TEST(ArgumentsTest, EachHelpShowsAnExampleThatParses) {
    for (const pihost::CommandSpec& command : pihost::Commands()) {
        // An assertion, which ends the test, because the next line would build a string from the
        // null pointer.
        ASSERT_NE(command.example, nullptr) << command.name;
        const std::string example = command.example;
        const std::string help = Printed(pihost::PrintHelp, &command);
        // Matches the exact end of the text, so nothing may be printed after the example, not even
        // a blank line.
        EXPECT_TRUE(help.ends_with("\nExample:\n  " + example + "\n")) << help;
        // The words as a shell splits them (double quotes group).
        std::vector<std::string> words;
        std::string word;
        // The second flag records that a word has begun, even if it is still empty. A pair of
        // quotes with nothing between them thus counts as a word, while a run of several spaces
        // adds none.
        bool quoted = false, any = false;
        for (const char c : example) {
            // Quotes are dropped and merely switch the grouping, also in the middle of a word:
            // --set "Gain=6 dB" gives the two words --set and Gain=6 dB. Backslashes and single
            // quotes have no special meaning here, so an example should not rely on them.
            if (c == '"') {
                quoted = !quoted;
                any = true;
            } else if (c == ' ' && !quoted) {
                if (any) words.push_back(word);
                word.clear();
                any = false;
            } else {
                word += c;
                any = true;
            }
        }
        // The last word has no space after it to end it, so it is added here.
        if (any) words.push_back(word);
        std::vector<const char*> argv;
        // Unlike in Parse, no program name is put in front: the example's own first word fills the
        // place of argv[0], so an example has to start with the program.
        for (const std::string& w : words) argv.push_back(w.c_str());
        Arguments args;
        std::string error;
        EXPECT_TRUE(pihost::ParseArguments(int(argv.size()), argv.data(), args, error)) << example << ": " << error;
        // Compared by address, so the parser must point into the same table that Commands() hands
        // out. An equal copy of the entry would not do.
        EXPECT_EQ(args.command, &command) << example;
    }
}

// Each word of a command's form names an option, a group of options or a positional argument.
TEST(ArgumentsTest, FormsNameOnlyWhatTheTablesHold) {
    for (const pihost::CommandSpec& command : pihost::Commands()) {
        // A command may have a second form, and either pointer may be null, which reads as an
        // empty form with no words to check.
        for (const char* form : {command.form, command.otherForm}) {
            std::istringstream in(form != nullptr ? form : "");
            for (std::string word; in >> word;) {
                // Drops the first and the last character, so [WORD] becomes WORD. This relies on
                // the closing bracket ending the same word: an optional item in a form must hold
                // no space and have nothing after its bracket.
                if (word.front() == '[') word = word.substr(1, word.size() - 2);
                // Words that start with two dashes are looked up as options, and ENGINE is
                // accepted by name as the one group. Anything else must be a positional, looked up
                // by its part before the first dot, so a repeated one written as NAME... is found
                // as NAME.
                const bool known = word.rfind("--", 0) == 0 ? pihost::FindOption(word) != nullptr
                                   : word == "ENGINE"
                                       ? true
                                       : pihost::FindPositional(word.substr(0, word.find('.'))) != nullptr;
                EXPECT_TRUE(known) << command.name << ": " << word;
            }
        }
    }
}

}  // namespace
