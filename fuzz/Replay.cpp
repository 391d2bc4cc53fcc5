// Runs a fuzz target without a fuzzing engine: every seed file given on the command line, then a
// fixed number of deterministic mutations of each (byte flips, truncations, insertions), so that
// the ordinary test run exercises the target on malformed input too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    constexpr int kMutationsPerSeed = 4000;
    std::mt19937 random(12345);
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<uint8_t> seed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.eof() && !in.good()) {
            std::fprintf(stderr, "replay: cannot read %s\n", argv[i]);
            return 1;
        }
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        for (int m = 0; m < kMutationsPerSeed; ++m) {
            std::vector<uint8_t> input = seed;
            const int edits = 1 + int(random() % 4);
            for (int e = 0; e < edits && !input.empty(); ++e) {
                const size_t at = random() % input.size();
                switch (random() % 4) {
                    case 0: input[at] ^= uint8_t(1u << (random() % 8)); break;
                    case 1: input[at] = uint8_t(random()); break;
                    case 2: input.resize(at); break;
                    default: input.insert(input.begin() + long(at), uint8_t(random())); break;
                }
            }
            LLVMFuzzerTestOneInput(input.data(), input.size());
        }
        std::printf("replay: %s and %d mutations\n", argv[i], kMutationsPerSeed);
    }
    return 0;
}
