// The import hooks (placeholder until they land).
#include "driver/CallCounter.h"

namespace simdriver::calls {

std::vector<std::string> LoadedLibraries() { return {}; }
int32_t Hook(const std::string&, std::string& error) {
    error = "not built yet";
    return -1;
}
void WatchThisThread() {}
void StopWatching() {}
void Reset() {}
std::vector<CountedCall> Counts() { return {}; }

}  // namespace simdriver::calls
