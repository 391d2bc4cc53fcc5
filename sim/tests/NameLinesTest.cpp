// The host's reading of a control's name lines: widest first, ended by a cut of the last line,
// and ended also for a module that answers more than the width it was asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NameLines.h"

namespace {

TEST(NameLines, WidestFirstUntilOnlyACutIsLeft) {
    // A name with three lines: each answered while it fits, the narrowest cut below that.
    const std::vector<std::string> lines = {"Master Bypass", "Mstr Byp", "MBYP"};
    auto nameAt = [&](int32_t width) {
        for (const std::string& line : lines)
            if (int32_t(line.size()) <= width) return line;
        return lines.back().substr(0, size_t(width));
    };
    EXPECT_EQ(pihost::NameLinesFrom(nameAt, 255), lines);
    EXPECT_TRUE(pihost::NameLinesFrom([](int32_t) { return std::string(); }, 255).empty());
}

TEST(NameLines, EndsWhenTheModuleAnswersWiderThanAsked) {
    int calls = 0;
    auto tooWide = [&](int32_t width) {
        if (++calls > 1000) return std::string();  // the loop would never end: stop it here
        return std::string(size_t(width) + 5, 'x');
    };
    const std::vector<std::string> lines = pihost::NameLinesFrom(tooWide, 31);
    EXPECT_LE(calls, 32);
    EXPECT_FALSE(lines.empty());
}

}  // namespace
