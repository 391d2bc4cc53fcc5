// mkrsr SOURCE OUTPUT: writes a resource file from a resource source (see ResourceSource.h).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ResourceSource.h"

// Reads the source, compiles it, serialises the resources in memory and opens the output last, so
// a source or format error leaves an existing output file alone. Exit status 2 means wrong usage,
// 1 any other failure.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkrsr SOURCE OUTPUT\n");
        return 2;
    }
    const char* sourcePath = argv[1];
    const char* outputPath = argv[2];

    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkrsr: cannot read %s\n", sourcePath);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();

    std::vector<resfork::Resource> resources;
    mkrsr::SourceError error;
    if (!mkrsr::Compile(text.str(), resources, error)) {
        if (error.line > 0)
            std::fprintf(stderr, "%s:%d: %s\n", sourcePath, error.line, error.message.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", sourcePath, error.message.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    const resfork::Error written = resfork::Write(resources, bytes);
    if (written != resfork::Error::None) {
        std::fprintf(stderr, "%s: %s\n", sourcePath, resfork::ErrorText(written));
        return 1;
    }
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing first flushes the buffer, so the test below also sees late write errors, and a
    // partial file is then removed.
    out.close();
    if (!out) {
        std::fprintf(stderr, "mkrsr: cannot write %s\n", outputPath);
        std::remove(outputPath);
        return 1;
    }
    return 0;
}
