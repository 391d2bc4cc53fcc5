// pihost new-identity: a module identity (the CMake identity file and a page layout) written from
// what an effect tells a host, so that a module around that effect configures and builds at once.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Inspect.h"

namespace pihost::identity_file {

// The five codes in the order --codes takes them.
enum { kManufacturer, kProduct, kMono, kStereo, kOffline, kCodeCount };
using Codes = std::array<std::string, kCodeCount>;

// "MANU,PROD,MONO,STEREO,OFFLINE": five codes of four printable ASCII characters each (no quotes
// or backslashes), all different. False with the reason.
bool ParseCodes(const std::string& text, Codes& codes, std::string& error);
// Codes from the names' letters and digits (padded with 'x'): the manufacturer's first three and
// 'w', the product's first four in capitals, the product's first three and 'm', 's', 'a' for the
// types.
Codes GenerateCodes(const std::string& vendor, const std::string& product);

// A text made fit for the identity (printable ASCII, no quotes, backslashes or semicolons): a
// byte outside printable ASCII becomes '?', a quote, backslash or semicolon is left out.
std::string FitText(const std::string& text);
// Why a text given by the user is unfit for the identity, or "".
std::string UnfitReason(const std::string& text);

// The page layout source for the effect: on every surface the master bypass and the effect's
// named parameters in order, as many pages as they fill (at most kMaxPages a table), then the
// component records with the identity's codes as placeholders.
std::string PageLayout(const EffectDescription& effect);
inline constexpr size_t kMaxPages = 8;

struct Identity {
    std::string vendor, vendorShort, product, coreLib;
    Codes codes;
    std::vector<std::string> parameterNames;  // fit, a blank name as " "
};
// The identity file's text.
std::string IdentityText(const Identity& identity, const std::string& effectPath);

}  // namespace pihost::identity_file

namespace pihost {
int RunNewIdentity(const Arguments& args, std::FILE* out, std::FILE* err);
}
