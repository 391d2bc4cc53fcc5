/*
 * Turns what an effect reports about itself into two build inputs: a CMake file of identity
 * settings and a page layout. A run checks the command line first, then reads the effect, derives
 * names and codes, writes both files and prints the commands that build and check a module from
 * them. Both files are text for other parsers, so names obey one set of character rules: options
 * that break them are refused, while texts from the effect are altered to fit and noted. The
 * functions that build the texts touch no files.
 */
#include "NewIdentity.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "Controls.h"
#include "OutputFile.h"

namespace pihost::identity_file {
namespace {

bool Printable(char c) { return c >= 0x20 && c <= 0x7E; }
// Characters that could end a quoted text in the files written, or split a CMake list, as the
// semicolon does. A dollar sign is allowed, since CMakeQuoted escapes it.
bool Forbidden(char c) { return c == '"' || c == '\'' || c == '\\' || c == ';'; }

// The cast is needed because isalnum is undefined for negative values, and the Printable test
// keeps out letters a locale may add above ASCII.
std::string Letters(const std::string& text) {
    std::string letters;
    for (const char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 && Printable(c)) letters += c;
    return letters;
}

std::string Padded(std::string text, size_t length, char pad) {
    text.resize(std::min(text.size(), length));
    while (text.size() < length) text += pad;
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A text inside a CMake quoted argument: '$' would start a variable reference.
std::string CMakeQuoted(const std::string& text) {
    // Quotes and backslashes are not escaped here: the callers pass texts that have already been
    // through FitText, UnfitReason or ParseCodes.
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '$') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The surfaces of the module's page tables and the widths of their tables, as the shipped layout
// has them.
struct Surface {
    const char* code;
    std::vector<int> widths;
    bool firstPage;  // the tables carry the first-page elements
};
const Surface kSurfaces[] = {
    {"SfA1", {12}, true}, {"SfB2", {16}, true}, {"SfC3", {19}, true}, {"SfD4", {24}, true},
    {"SfE5", {8}, true},  {"SfF6", {8}, true},  {"SfG7", {16}, true}, {"SfH8", {1, 5}, false},
};

}  // namespace

bool ParseCodes(const std::string& text, Codes& codes, std::string& error) {
    std::vector<std::string> items;
    size_t start = 0;
    // An empty piece counts as an item, so an empty text gives one and "A,,B" gives three. The
    // count, or the length check on a code, then refuses them.
    while (true) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (items.size() != kCodeCount) {
        error = "--codes needs five codes MANU,PROD,MONO,STEREO,OFFLINE, not " + std::to_string(items.size());
        return false;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& code = items[i];
        bool fit = code.size() == 4;
        for (const char c : code) fit = fit && Printable(c) && !Forbidden(c);
        if (!fit) {
            error = "--codes: '" + code +
                    "' is not a four-character code (four printable ASCII characters, no quotes "
                    "or backslashes)";
            return false;
        }
        for (size_t j = 0; j < i; ++j)
            if (items[j] == code) {
                error = "--codes: '" + code + "' is given twice (every code must differ)";
                return false;
            }
        codes[i] = code;
    }
    return true;
}

Codes GenerateCodes(const std::string& vendor, const std::string& product) {
    // The last characters keep the five apart: 'w' for the manufacturer, a capital or a digit for
    // the product, 'm', 's' and 'a' for the types.
    const std::string maker = Padded(Letters(vendor), 3, 'x');
    // For vendor "Any Audio" and product "Echo 2" the result is Anyw, ECHO, Echm, Echs and Echa.
    // The capitals matter: a product code ending in a small m could equal the mono type.
    const std::string base = Padded(Letters(product), 4, 'x');
    std::string upper = base;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const std::string stem = base.substr(0, 3);
    return {maker + "w", upper, stem + "m", stem + "s", stem + "a"};
}

// Works byte by byte, so a character of two UTF-8 bytes becomes two question marks. The result can
// be empty or blank even when the text was not, which callers have to handle.
std::string FitText(const std::string& text) {
    std::string fit;
    for (const char c : text) {
        if (!Printable(c))
            fit += '?';
        else if (!Forbidden(c))
            fit += c;
    }
    return fit;
}

// An empty answer means the text is fit. Otherwise the answer is the tail of a sentence that the
// caller starts with the option or file name. Unlike FitText, this changes nothing.
std::string UnfitReason(const std::string& text) {
    if (Trimmed(text).empty()) return "is empty";
    for (const char c : text) {
        if (!Printable(c)) return "has a character that is not printable ASCII";
        if (Forbidden(c)) return "may not contain quotes, backslashes or semicolons";
    }
    return {};
}

std::string PageLayout(const EffectDescription& effect) {
    std::vector<std::string> named;
    // A blank name gets no slot, but the others keep their own index: with only parameter 1
    // unnamed the list runs p0, p2, p3.
    for (const auto& p : effect.parameters)
        if (!Trimmed(p.name).empty()) named.push_back(std::string(1, 'p').append(std::to_string(p.index)));
    std::string text = "# The page layout of a module around " + FitText(effect.path) +
                       ", written by pihost new-identity: on every\n"
                       "# surface the master bypass, then the effect's named parameters in order (pN is parameter N,\n"
                       "# control N + 2), as many pages as they fill. The statements are those of the shipped layout\n"
                       "# (plugin/resources/pagetables.src.in, whose header describes them); the build fills in the\n"
                       "# identity's codes where a setting is named between at signs.\n\n"
                       "pagetables 128 \"@WRAPPER_TYPE_MONO@\" \"@WRAPPER_TYPE_STEREO@\"\n";
    std::vector<std::string> slots = {"bypass"};
    slots.insert(slots.end(), named.begin(), named.end());
    for (const Surface& surface : kSurfaces) {
        text += "\nsurface " + std::string(surface.code) + "\n";
        for (const int width : surface.widths) {
            text += "    table " + std::to_string(width) + (surface.firstPage ? " firstpage 0" : "") + "\n";
            // With 14 slots and a width of 12, page 0 takes slots 0 to 11 and page 1 the last two;
            // page 2 would start at 24, which ends the loop. Slots past kMaxPages times the width
            // are left out of that table.
            for (size_t page = 0; page < kMaxPages && page * size_t(width) < slots.size(); ++page) {
                text += "        page";
                for (size_t s = page * size_t(width); s < std::min(slots.size(), (page + 1) * size_t(width)); ++s)
                    text += " " + slots[s];
                text += "\n";
            }
        }
    }
    // The offset of 44 comes from the entries: five 32-bit values make 20 bytes, and four pairs of
    // 32 and 16 bits another 24. Adding or removing an entry before the version would move it. In
    // the second record the 32 zero bytes put the value at its offset.
    text +=
        "\nend\n\n"
        "# Component record: the component description (type, subtype, manufacturer, flags, flags mask),\n"
        "# four resource specifications (type and id: the code fragment, then no name, information or\n"
        "# icon resource) and, at offset 44, the component version.\n"
        "resource thng 128\n"
        "    be32 'NIMB' '@WRAPPER_TYPE_STEREO@' '@WRAPPER_MANUFACTURER_ID@' 0 0\n"
        "    be32 'cfrg'\n"
        "    be16 128\n"
        "    be32 0\n"
        "    be16 0\n"
        "    be32 0\n"
        "    be16 0\n"
        "    be32 0\n"
        "    be16 0\n"
        "    be32 1\n"
        "end\n\n"
        "# Code fragment record: the host reads the 32-bit value at offset 32.\n"
        "resource cfrg 128\n"
        "    zero 32\n"
        "    be32 1\n"
        "end\n";
    return text;
}

std::string IdentityText(const Identity& id, const std::string& effectPath) {
    auto set = [](const char* name, const std::string& value) {
        return "set(" + std::string(name) + " " + CMakeQuoted(value) + ")\n";
    };
    // The path sits in a comment line, where FitText keeps a line break within it from starting a
    // live CMake statement.
    std::string text = "# The identity of a module around " + FitText(effectPath) +
                       ", written by pihost new-identity from\n"
                       "# what the effect tells a host. Configure a build with -DWRAPPER_IDENTITY=<this file>; the\n"
                       "# settings are those of plugin/identity/larksong.cmake.\n\n";
    text += set("WRAPPER_MANUFACTURER_NAME", id.vendor);
    text += set("WRAPPER_MANUFACTURER_SHORT_NAME", id.vendorShort);
    text += set("WRAPPER_MANUFACTURER_ID", id.codes[kManufacturer]);
    text += set("WRAPPER_PRODUCT_NAME", id.product);
    text += set("WRAPPER_PRODUCT_ID", id.codes[kProduct]);
    text += "# The real-time mono, real-time stereo and offline types.\n";
    text += set("WRAPPER_TYPE_MONO", id.codes[kMono]);
    text += set("WRAPPER_TYPE_STEREO", id.codes[kStereo]);
    text += set("WRAPPER_TYPE_OFFLINE", id.codes[kOffline]);
    text += "# The file name the module loads the effect by.\n";
    text += set("WRAPPER_CORE_LIB", id.coreLib);
    text += "# The effect's parameter names by index, as the effect reports them (a blank name is \" \").\n";
    text += "set(WRAPPER_PARAMETER_NAMES";
    // The position in the list is the parameter's index, so an unnamed parameter must still take a
    // place. Names 0, 8, 16 and so on start a new line.
    for (size_t i = 0; i < id.parameterNames.size(); ++i)
        text += (i % 8 == 0 ? "\n  " : " ") + CMakeQuoted(id.parameterNames[i]);
    text += ")\n";
    text += "# No control records: every parameter gets the automatic choice.\n";
    text += "set(WRAPPER_CONTROL_RECORDS \"\")\n";
    text += "# Which control sits in which page-table slot, and the module's component records.\n";
    // Written out in full because `set` would escape the dollar sign and CMake would not expand
    // the folder. The layout must therefore lie beside the identity, under the name RunNewIdentity
    // gives it.
    text += "set(WRAPPER_PAGE_LAYOUT \"${CMAKE_CURRENT_LIST_DIR}/pagetables.src.in\")\n";
    return text;
}

}  // namespace pihost::identity_file

namespace pihost {
namespace {

using namespace identity_file;

// Both separators count, so a Windows path is understood on any platform. A path ending in one
// gives an empty name, which UnfitReason then refuses.
std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts only the last extension: "Echo.v2.dll" gives "Echo.v2". A name whose only dot comes first
// stays whole.
std::string Stem(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A text as it may be shown: bytes outside printable ASCII as \xNN.
std::string Escaped(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        if (Printable(c)) {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(static_cast<unsigned char>(c)));
            shown += hex;
        }
    }
    return shown;
}

// The first of the candidates that is not empty once made fit; a note on `notes` when it had to
// be changed.
std::string ChooseName(const char* what, const std::vector<std::pair<const char*, std::string>>& candidates,
                       std::vector<std::string>& notes) {
    // The order is the priority. A text of nothing but forbidden characters turns empty and is
    // passed over without a note, while a lone byte 0xE9 turns into "?" and is taken.
    for (const auto& [source, text] : candidates) {
        const std::string fit = FitText(text);
        if (fit.find_first_not_of(' ') == std::string::npos) continue;
        if (fit != text)
            notes.push_back(std::string(what) + " \"" + fit + "\" is " + source + " \"" + Escaped(text) +
                            "\" made fit for an identity (printable ASCII, no quotes, backslashes or semicolons)");
        return fit;
    }
    return {};
}

// Each run of other characters becomes one hyphen, and none is left at either end: "Echo & Delay
// 2!" gives "echo-delay-2".
std::string Slug(const std::string& name) {
    std::string slug;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 && Printable(c))
            slug += char(std::tolower(static_cast<unsigned char>(c)));
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug.empty() ? "module" : slug;
}

// A word as a POSIX shell reads it back: quoted when it holds anything but plain characters.
std::string ShellWord(const std::string& word) {
    // Within single quotes a shell takes everything literally but the quote itself, so that one
    // closes the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
    // word must be quoted too, or it would vanish from the command.
    if (!word.empty() &&
        word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+=:,@%") ==
            std::string::npos)
        return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string SourceDir() {
#ifdef PIHOST_SOURCE_DIR
    return PIHOST_SOURCE_DIR;
#else
    return ".";
#endif
}

}  // namespace

// The option checks and the search for existing files come before the effect is loaded, and the
// folder and files come after everything that can refuse the effect. A run refused before that
// point leaves the output folder untouched.
int RunNewIdentity(const Arguments& args, std::FILE* out, std::FILE* err) {
    // What the command line gives is checked before the effect is loaded.
    Codes codes;
    std::string error;
    if (!args.codes.empty() && !ParseCodes(args.codes, codes, error)) return UsageError(error, err);
    for (const auto& [flag, text] : {std::pair{"--name", &args.productName}, std::pair{"--vendor", &args.vendorName}})
        if (!text->empty())
            if (const std::string why = UnfitReason(*text); !why.empty())
                return UsageError(std::string(flag) + " \"" + Escaped(*text) + "\" " + why, err);
    if (args.identityDir.empty()) return UsageError("--out needs a folder", err);
    // This name is refused rather than altered, since the module finds the library on disk by it.
    const std::string coreLib = FileName(args.effect);
    if (const std::string why = UnfitReason(coreLib);
        !why.empty() || coreLib.find_first_of(":*?<>|") != std::string::npos)
        return UsageError("the effect's file name \"" + Escaped(coreLib) + "\" cannot be the core lib's name, which " +
                              (why.empty() ? std::string("must be a bare file name (no : * ? < > |)") : why) +
                              ": rename the file",
                          err);
    const std::filesystem::path dir(args.identityDir);
    const std::string identityPath = (dir / "identity.cmake").string(),
                      layoutPath = (dir / "pagetables.src.in").string();
    std::error_code e;
    // symlink_status does not follow links, so a dangling link counts as existing too. Both paths
    // are tested before either is written, so one old file is enough to keep both from being
    // replaced.
    if (!args.force)
        for (const std::string& path : {identityPath, layoutPath})
            if (std::filesystem::exists(std::filesystem::symlink_status(path, e))) {
                std::fprintf(err, "pihost: %s exists; give --force to replace it\n", path.c_str());
                return kExitBadFile;
            }

    EffectDescription effect;
    if (const int code = ReadEffect(args, effect, err); code != kExitOk) return code;
    if (effect.parameterCount <= 0) {
        std::fprintf(err, "pihost: %s declares no parameters; an identity names at least one\n", args.effect.c_str());
        return kExitRoutineFailed;
    }
    // The list stops at kMaxListed: an effect declaring 12000 parameters yields 10000 and is
    // refused, because a list without its tail would not name every index.
    if (int64_t(effect.parameters.size()) < effect.parameterCount) {
        std::fprintf(err, "pihost: %s declares %d parameters; an identity holds at most %d\n", args.effect.c_str(),
                     int(effect.parameterCount), int(effect.parameters.size()));
        return kExitRoutineFailed;
    }

    std::vector<std::string> notes;
    Identity id;
    const std::string stem = Stem(coreLib);
    id.product = ChooseName("the product name",
                            {{"--name", args.productName},
                             {"the effect's product string", effect.product},
                             {"the effect's name", effect.effectName},
                             {"the file name", stem},
                             {"a name of last resort", "Effect"}},
                            notes);
    id.vendor = ChooseName("the manufacturer name",
                           {{"--vendor", args.vendorName},
                            {"the effect's vendor string", effect.vendor},
                            {"the product name", id.product}},
                           notes);
    // The first word, cut to eight characters: "Mountaintop Sounds" gives "Mountain". Without a
    // space, find answers npos and the whole name goes on to the cut.
    id.vendorShort = Trimmed(id.vendor).substr(0, Trimmed(id.vendor).find(' ')).substr(0, 8);
    id.coreLib = coreLib;
    id.codes = args.codes.empty() ? GenerateCodes(id.vendor, id.product) : codes;
    // Each parameter adds exactly one entry, which keeps list position and index equal. A name
    // that is empty, or that FitText empties, becomes a single space; one that was empty from the
    // start gets no note.
    for (const auto& p : effect.parameters) {
        const std::string fit = p.name.empty() ? std::string(" ") : FitText(p.name);
        if (fit != p.name && !p.name.empty())
            notes.push_back("parameter " + std::to_string(p.index) + "'s name \"" + fit + "\" is the effect's \"" +
                            Escaped(p.name) + "\" made fit for an identity");
        id.parameterNames.push_back(fit.empty() ? std::string(" ") : fit);
    }

    // create_directories answers false for a folder that is already there, hence the test before
    // it.
    if (!std::filesystem::is_directory(dir, e) && !std::filesystem::create_directories(dir, e)) {
        std::fprintf(err, "pihost: cannot make the folder %s%s%s\n", args.identityDir.c_str(), e ? ": " : "",
                     e ? e.message().c_str() : "");
        return kExitBadFile;
    }
    if (!WriteWholeFile(identityPath, IdentityText(id, args.effect), error) ||
        !WriteWholeFile(layoutPath, PageLayout(effect), error)) {
        std::fprintf(err, "pihost: %s\n", error.c_str());
        return kExitBadFile;
    }

    std::fprintf(out, "wrote %s\n", identityPath.c_str());
    std::fprintf(out, "  manufacturer   \"%s\" (short \"%s\"), code '%s'\n", id.vendor.c_str(), id.vendorShort.c_str(),
                 id.codes[kManufacturer].c_str());
    std::fprintf(out, "  product        \"%s\", code '%s'\n", id.product.c_str(), id.codes[kProduct].c_str());
    std::fprintf(out, "  types          '%s' mono, '%s' stereo, '%s' offline\n", id.codes[kMono].c_str(),
                 id.codes[kStereo].c_str(), id.codes[kOffline].c_str());
    std::fprintf(out, "  core lib       \"%s\"\n", id.coreLib.c_str());
    std::string names;
    for (size_t i = 0; i < id.parameterNames.size() && i < 16; ++i) names += " " + CMakeQuoted(id.parameterNames[i]);
    if (id.parameterNames.size() > 16) names += " ...";
    std::fprintf(out, "  parameters     %d:%s\n", int(id.parameterNames.size()), names.c_str());
    std::fprintf(out, "  controls       no control records: every parameter gets the automatic choice\n");
    std::fprintf(out, "wrote %s\n", layoutPath.c_str());
    for (const std::string& note : notes) std::fprintf(out, "note: %s\n", note.c_str());

    // Slug leaves only small letters, digits and hyphens, so this path needs no shell quoting. The
    // suffix keeps a Windows build apart from a native one of the same product.
    const std::string source = SourceDir(), build = "build/" + Slug(id.product) + (args.wine ? "-win32" : "");
    // Absolute, because the printed commands are run from the source folder, which need not be the
    // current one.
    const std::string absolute = std::filesystem::absolute(identityPath, e).string();
    const std::string identityWord = ShellWord(absolute), effectWord = ShellWord(args.effect);
    std::fprintf(out, "next, from %s:\n", ShellWord(source).c_str());
    if (args.wine)
        std::fprintf(out,
                     "  cmake -S . -B %s --toolchain cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \\\n"
                     "    -DWRAPPER_IDENTITY=%s\n",
                     build.c_str(), identityWord.c_str());
    else
        std::fprintf(out, "  cmake -S . -B %s -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRAPPER_IDENTITY=%s\n", build.c_str(),
                     identityWord.c_str());
    std::fprintf(out, "  cmake --build %s -j3 --target wrapper wrapper_resource_file pihost\n", build.c_str());
    // The Windows module is checked by a pihost from build/release, which these commands do not
    // build; the native module is checked by the pihost built beside it.
    if (args.wine)
        std::fprintf(out, "  build/release/bin/pihost validate --wine %s/bin/wrapper.dll --core-lib %s\n",
                     build.c_str(), effectWord.c_str());
    else
        std::fprintf(out, "  %s/bin/pihost validate %s/bin/wrapper.so --core-lib %s\n", build.c_str(), build.c_str(),
                     effectWord.c_str());
    return kExitOk;
}

}  // namespace pihost
