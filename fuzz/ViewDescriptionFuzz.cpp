// Fuzz target for the view description parser, with the view classes the module registers: any
// text either parses within the parse buffer or is refused with -7400 or -7053, every parsed
// element reads back within the buffer, and a text read as a view description names its class
// (the word after its "!") and has its argument lists.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "NamedViewClass.h"
#include "base/CORBError.h"
#include "framework/views/ViewDescription.h"

namespace {

using views::CViewDescription;

// Walks a list and its sub-lists, checking every record and string lies inside the buffer.
void Walk(const CViewDescription& parsed, CViewDescription::Element first, int depth) {
    if (depth > int(CViewDescription::kBufferSize / CViewDescription::kRecordSize)) __builtin_trap();
    int count = 0;
    for (auto e = first; e != CViewDescription::kNone; e = parsed.Next(e)) {
        if (e % 2 != 0 || e + CViewDescription::kRecordSize > parsed.Used()) __builtin_trap();
        if (++count > int(CViewDescription::kBufferSize / CViewDescription::kRecordSize)) __builtin_trap();
        switch (parsed.Kind(e)) {
            case views::kList: Walk(parsed, parsed.FirstOf(e), depth + 1); break;
            case views::kString: {
                const auto offset = uint32_t(parsed.Value(e));
                if (offset >= parsed.Used() || offset + 1 + parsed.String(e)[0] > parsed.Used()) __builtin_trap();
                break;
            }
            case views::kFunction: __builtin_trap();  // every function is evaluated or refused
            default: break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CViewDescription parsed;
    const char* text = reinterpret_cast<const char*>(data);
    try {
        parsed.Parse(text, size);
    } catch (const CORBError& e) {
        if (e.Code() != views::kMalformed && e.Code() != err::kMissing) __builtin_trap();
        return 0;
    }
    if (parsed.Used() > CViewDescription::kBufferSize) __builtin_trap();
    Walk(parsed, parsed.First(), 0);

    // The same text read again, as a description: it is one exactly when the parse above gave a
    // "!", a class and a list of argument lists.
    const bool description = parsed.IsDescription();
    views::SViewDescription found;
    if (views::ReadViewDescription(text, size, parsed, &found) != description) __builtin_trap();
    if (!description) return 0;
    if (found.factory == nullptr || found.factory != fuzzcheck::NamedViewClass(std::string_view(text, size)))
        __builtin_trap();
    for (auto e = found.arguments; e != CViewDescription::kNone; e = parsed.Next(e))
        if (parsed.Kind(e) != views::kList) __builtin_trap();
    return 0;
}
