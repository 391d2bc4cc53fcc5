// pihost validate: the tests of this group (placeholder until they land).
#include "Validate.h"

namespace pihost::validate {

std::vector<TestCase> SettingsTests() { return {}; }

}  // namespace pihost::validate
