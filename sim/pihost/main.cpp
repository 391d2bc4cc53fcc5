// pihost: a command-line host on the stand-in.
//
//   pihost info [--engine=handover|self|winopen] [--key=N] MODULE
//
// Loads the module with the chosen engine (default handover), enables its types and prints what
// the host sees of it. Exit codes: 0 success, 1 a routine or the resource file failed, 2 usage,
// 3 the module could not be loaded or opened.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Info.h"

namespace {

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: pihost info [--engine=handover|self|winopen] [--key=N] MODULE\n"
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
    if (argc < 3 || std::strcmp(argv[1], "info") != 0) {
        Usage(stderr);
        return pihost::kExitUsage;
    }
    simdriver::Options options;
    std::string module;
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
        } else if (arg.rfind("--", 0) == 0 || !module.empty()) {
            std::fprintf(stderr, "pihost: unexpected argument '%s'\n", arg.c_str());
            Usage(stderr);
            return pihost::kExitUsage;
        } else {
            module = arg;
        }
    }
    if (module.empty()) {
        Usage(stderr);
        return pihost::kExitUsage;
    }
    return pihost::Info(module, options, stdout, stderr);
}
