// pihost validate: what the effect itself does through its host (reports automation from other
// threads, links its parameters, idles from its processing), as the reference host saw it, and
// whether the module copes.
#include "Validate.h"

namespace pihost::validate {

std::vector<TestCase> EffectTests() { return {}; }

}  // namespace pihost::validate
