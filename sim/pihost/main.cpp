// pihost: a command-line host on the stand-in.
//
//   pihost info [--engine=handover|self|winopen] [--key=N] MODULE
//   pihost controls [--engine=...] [--key=N] MODULE TYPE [INDEX=VALUE...]
//
// info loads the module with the chosen engine (default handover), enables its types and prints
// what the host sees of it. controls creates a process of the type, sets control values as the
// host's editor does and prints the controls and the automation the host saw. Exit codes: 0 success, 1 a routine or the resource file failed, 2 usage,
// 3 the module could not be loaded or opened.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vector>

#include "Controls.h"
#include "Info.h"

namespace {

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: pihost info [--engine=handover|self|winopen] [--key=N] MODULE\n"
                 "       pihost controls [--engine=...] [--key=N] MODULE TYPE [INDEX=VALUE...]\n"
                 "  --engine=handover  the module hands its open and close procedures to the engine (default)\n"
                 "  --engine=self      engine without the hand-over: the module opens itself when loaded\n"
                 "  --engine=winopen   the module is opened through WinPlugInOpen with the key (default 73)\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return pihost::kExitOk;
    }
    const bool controls = argc >= 2 && std::strcmp(argv[1], "controls") == 0;
    if (argc < 3 || (std::strcmp(argv[1], "info") != 0 && !controls)) {
        Usage(stderr);
        return pihost::kExitUsage;
    }
    simdriver::Options options;
    std::string module;
    std::vector<std::string> rest;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--engine=handover") {
            options.mode = simdriver::OpenMode::EngineHandOver;
        } else if (arg == "--engine=self") {
            options.mode = simdriver::OpenMode::SelfOpen;
        } else if (arg == "--engine=winopen") {
            options.mode = simdriver::OpenMode::WinPlugInOpen;
        } else if (arg.rfind("--key=", 0) == 0) {
            char* end = nullptr;
            const long key = std::strtol(arg.c_str() + 6, &end, 10);
            if (end == arg.c_str() + 6 || *end != '\0') {
                std::fprintf(stderr, "pihost: bad key '%s'\n", arg.c_str() + 6);
                return pihost::kExitUsage;
            }
            options.key = int32_t(key);
        } else if (arg.rfind("--", 0) == 0 || (!module.empty() && !controls)) {
            std::fprintf(stderr, "pihost: unexpected argument '%s'\n", arg.c_str());
            Usage(stderr);
            return pihost::kExitUsage;
        } else if (module.empty()) {
            module = arg;
        } else {
            rest.push_back(arg);
        }
    }
    if (module.empty() || (controls && rest.empty())) {
        Usage(stderr);
        return pihost::kExitUsage;
    }
    if (!controls) return pihost::Info(module, options, stdout, stderr);

    if (rest[0].size() != 4) {
        std::fprintf(stderr, "pihost: a type is four characters, not '%s'\n", rest[0].c_str());
        return pihost::kExitUsage;
    }
    const uint32_t type = (uint32_t(uint8_t(rest[0][0])) << 24) | (uint32_t(uint8_t(rest[0][1])) << 16) |
                          (uint32_t(uint8_t(rest[0][2])) << 8) | uint32_t(uint8_t(rest[0][3]));
    std::vector<std::pair<int32_t, int32_t>> sets;
    for (size_t i = 1; i < rest.size(); ++i) {
        long index = 0;
        long long value = 0;
        char extra = 0;
        if (std::sscanf(rest[i].c_str(), "%ld=%lld%c", &index, &value, &extra) != 2 || value < INT32_MIN ||
            value > INT32_MAX) {
            std::fprintf(stderr, "pihost: expected INDEX=VALUE, not '%s'\n", rest[i].c_str());
            return pihost::kExitUsage;
        }
        sets.emplace_back(int32_t(index), int32_t(value));
    }
    return pihost::Controls(module, options, type, sets, stdout, stderr);
}
