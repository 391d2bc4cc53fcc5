// The classification of counted calls (placeholder until it lands).
#include "driver/CallCounter.h"

namespace simdriver::calls {

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Allocation: return "allocation";
        case Kind::Lock: return "lock";
        case Kind::System: return "system call";
        case Kind::Host: return "host";
        case Kind::Harmless: return "harmless";
    }
    return "system call";
}

Kind Classify(const std::string&, const std::string&) { return Kind::System; }

}  // namespace simdriver::calls
