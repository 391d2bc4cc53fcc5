// mkpagexml xml SOURCE OUTPUT        writes the page-table document of this build's identity from
//                                    the page layout of a resource source
// mkpagexml codepage OBJECT NUMBER   sets the code page of every resource data entry of a COFF
//                                    object (windres leaves it 0)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PageTableXml.h"
#include "ResourceDirectory.h"
#include "bridge/ControlCatalogue.h"
#include "identity/ModuleIdentity.h"

namespace {

// Binary mode keeps the bytes unchanged, which the codepage command needs since it reads an object
// file through here. An empty file answers true with empty text.
bool ReadFile(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return true;
}

// The stream state is tested after close, so an error that shows only when the buffer is flushed
// counts too. On failure the path is removed so that no partial output remains.
bool WriteFile(const char* path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (out) return true;
    std::remove(path);
    return false;
}

// Compiles the source, gathers the identity constants and passes both to WritePageTableXml. The
// output is opened only once the whole document exists, so an error in the source does not touch
// an earlier output file.
int Xml(const char* sourcePath, const char* outputPath) {
    std::string source;
    if (!ReadFile(sourcePath, source)) {
        std::fprintf(stderr, "mkpagexml: cannot read %s\n", sourcePath);
        return 1;
    }
    // Compile requires this list, but only `layouts` is used afterwards.
    std::vector<resfork::Resource> resources;
    std::vector<mkrsr::PageTableLayout> layouts;
    mkrsr::SourceError sourceError;
    if (!mkrsr::Compile(source, resources, sourceError, &layouts)) {
        std::fprintf(stderr, "%s:%d: %s\n", sourcePath, sourceError.line, sourceError.message.c_str());
        return 1;
    }
    pagexml::Identity id;
    id.manufacturerName = identity::kManufacturerName;
    id.productName = identity::kProductName;
    id.manufacturerID = identity::kManufacturerIDText;
    id.productID = identity::kProductIDText;
    id.monoType = identity::kMonoTypeText;
    id.stereoType = identity::kStereoTypeText;
    // The array order becomes the parameter index, the same N that a slot value of N + 2 refers
    // to.
    id.parameterNames.assign(std::begin(identity::kParameterNames), std::end(identity::kParameterNames));
    id.bypassName = bridge::kMasterBypassName;
    std::string xml, error;
    if (!pagexml::WritePageTableXml(layouts, id, xml, error)) {
        std::fprintf(stderr, "%s: %s\n", sourcePath, error.c_str());
        return 1;
    }
    if (!WriteFile(outputPath, xml)) {
        std::fprintf(stderr, "mkpagexml: cannot write %s\n", outputPath);
        return 1;
    }
    return 0;
}

// Rewrites the object in place: it is read whole, changed in memory and written back to the same
// path.
int CodePage(const char* objectPath, const char* number) {
    char* end = nullptr;
    const unsigned long codePage = std::strtoul(number, &end, 10);
    // `end` must reach the terminator, so "1252x" is refused, and so is an empty argument. The
    // upper limit matters where unsigned long has 64 bits, because the value is narrowed to 32
    // bits below.
    if (*number == 0 || *end != 0 || codePage > 0xFFFFFFFFul) {
        std::fprintf(stderr, "mkpagexml: '%s' is not a code page\n", number);
        return 2;
    }
    std::string bytes;
    if (!ReadFile(objectPath, bytes)) {
        std::fprintf(stderr, "mkpagexml: cannot read %s\n", objectPath);
        return 1;
    }
    std::vector<uint8_t> object(bytes.begin(), bytes.end());
    std::string error;
    // Success answers the number of entries set, which is at least 1, so only a negative value is
    // an error.
    if (pagexml::SetObjectResourceCodePage(object, uint32_t(codePage), error) < 0) {
        std::fprintf(stderr, "%s: %s\n", objectPath, error.c_str());
        return 1;
    }
    if (!WriteFile(objectPath, std::string(object.begin(), object.end()))) {
        std::fprintf(stderr, "mkpagexml: cannot write %s\n", objectPath);
        return 1;
    }
    return 0;
}

}  // namespace

// Each command takes exactly two arguments. Exit status 2 means a wrong command line, including a
// bad code page number; 1 means that the work itself failed.
int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc == 4 && command == "xml") return Xml(argv[2], argv[3]);
    if (argc == 4 && command == "codepage") return CodePage(argv[2], argv[3]);
    std::fprintf(stderr, "usage: mkpagexml xml SOURCE OUTPUT\n       mkpagexml codepage OBJECT NUMBER\n");
    return 2;
}
