#include "Info.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "CoreLibReport.h"
#include "resfork/ResFork.h"

namespace pihost {
namespace {

constexpr int32_t kNameLength = 63;
constexpr uint32_t kAnyType = FourCC("????");
constexpr uint32_t kComponentType = FourCC("thng");
constexpr size_t kVersionOffset = 44;

std::string Quoted(uint32_t code) {
    std::string text(1, '\'');
    text += FourCCText(code);
    text += '\'';
    return text;
}

// Appends a word to a space-separated list.
void AddWord(std::string& list, const std::string& word) {
    if (!list.empty()) list += ' ';
    list += word;
}

// The component version of the module's resource file: its 'thng' resource holds it big-endian
// at offset 44. Answers false with the reason when it cannot be read.
bool ReadVersion(const std::string& path, uint32_t& version, std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "cannot read " + path;
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<resfork::Resource> resources;
    const resfork::Error error = resfork::Read(bytes.data(), bytes.size(), resources);
    if (error != resfork::Error::None) {
        reason = path + ": " + resfork::ErrorText(error);
        return false;
    }
    for (const auto& res : resources) {
        if (res.type != kComponentType) continue;
        if (res.data.size() < kVersionOffset + 4) {
            reason = path + ": the 'thng' resource is too short for a version";
            return false;
        }
        const uint8_t* p = res.data.data() + kVersionOffset;
        version = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
        return true;
    }
    reason = path + ": no 'thng' resource";
    return false;
}

class Report {
public:
    Report(std::FILE* out) : out_(out) {}

    // Prints "label value" or, for a failed routine, "label error CODE" and notes the failure.
    void Line(const char* label, int32_t result, const std::string& value) {
        if (result != 0) {
            failed_ = true;
            std::fprintf(out_, "%-15s error %d\n", label, int(result));
        } else {
            std::fprintf(out_, "%-15s %s\n", label, value.c_str());
        }
    }
    void Plain(const char* label, const std::string& value) { std::fprintf(out_, "%-15s %s\n", label, value.c_str()); }
    void Failed(const char* label, const std::string& why) {
        failed_ = true;
        std::fprintf(out_, "%-15s %s\n", label, why.c_str());
    }
    bool failed() const { return failed_; }

private:
    std::FILE* out_;
    bool failed_ = false;
};

void DescribeType(const simdriver::Module& m, int16_t index, Report& r, std::FILE* out) {
    std::fprintf(out, "type %d\n", int(index));
    uint32_t manufacturer = 0, product = 0, type = 0;
    const int32_t identity = m.GetTypeIdentity(index, &manufacturer, &product, &type);
    r.Line("  type id:", identity, Quoted(type));
    if (identity != 0) return;  // the remaining routines are addressed by the type ID
    r.Plain("  product id:", Quoted(product));
    r.Plain("  manufacturer:", Quoted(manufacturer));

    // Each routine runs before its value is formatted (argument order is unspecified).
    unsigned char name[256] = {};
    const int32_t named = m.GetTypeName(type, kNameLength, name);
    r.Line("  name:", named, simdriver::FromPascal(name));

    int32_t enableCode = 0;
    const int32_t enable = m.GetEnableCode(type, &enableCode);
    r.Line("  enable code:", enable, std::to_string(enableCode));

    int16_t inputs = 0, outputs = 0;
    const int32_t in = m.GetInputChannelCount(type, &inputs);
    r.Line("  inputs:", in, std::to_string(inputs));
    const int32_t outResult = m.GetOutputChannelCount(type, &outputs);
    r.Line("  outputs:", outResult, std::to_string(outputs));

    SFicPlugInStemFormats formats{};
    const int32_t stems = m.GetStemFormats(type, &formats);
    r.Line("  stem formats:", stems,
           "input " + std::to_string(formats.input) + ", output " + std::to_string(formats.output) + ", third " +
               std::to_string(formats.third));

    // Capabilities the module answers non-zero for; a value other than 1 is shown after '='.
    std::string supported, errors;
    for (int32_t code = 0; code < 64; ++code) {
        int32_t value = 0;
        const int32_t result = m.IsCapabilitySupported(type, code, &value);
        if (result != 0) {
            AddWord(errors, std::to_string(code) + ":" + std::to_string(result));
        } else if (value != 0) {
            AddWord(supported, value == 1 ? std::to_string(code) : std::to_string(code) + "=" + std::to_string(value));
        }
    }
    r.Plain("  capabilities:", supported.empty() ? "none" : supported);
    if (!errors.empty()) r.Failed("  capability errors:", errors);
}

}  // namespace

int Info(const std::string& modulePath, const simdriver::Options& options, std::FILE* out, std::FILE* err) {
    simdriver::Module m;
    const int32_t loaded = m.Load(modulePath, options);
    if (loaded != 0) {
        std::fprintf(err, "pihost: %s (code %d)\n", m.LastError().c_str(), int(loaded));
        return kExitLoadFailed;
    }
    Report r(out);
    r.Plain("module:", modulePath);
    r.Plain("engine:", std::string(simdriver::ModeName(options.mode)) + " (" + m.EnginePath() + ")");

    if (const int32_t result = m.SetHostCallback(); result != 0) r.Line("host callback:", result, "");
    for (int32_t code : {3, 1})
        if (const int32_t result = m.EnableTypes(code); result != 0)
            r.Line(("enable " + std::to_string(code) + ":").c_str(), result, "");

    unsigned char text[256] = {};
    const int32_t manufacturer = m.GetManufacturerName(kNameLength, text);
    r.Line("manufacturer:", manufacturer, simdriver::FromPascal(text));
    text[0] = 0;
    const int32_t product = m.GetTypeName(kAnyType, kNameLength, text);
    r.Line("product:", product, simdriver::FromPascal(text));

    uint32_t version = 0;
    std::string reason;
    if (ReadVersion(modulePath + ".rsr", version, reason))
        r.Plain("version:", std::to_string(version));
    else
        r.Failed("version:", "unavailable (" + reason + ")");

    int16_t count = 0;
    const int32_t counted = m.GetTypeCount(&count);
    r.Line("types:", counted, std::to_string(count));
    if (counted == 0)
        for (int16_t index = 1; index <= count; ++index) DescribeType(m, index, r, out);

    // The module loads its core lib for a process: one of the first type shows which.
    uint32_t manufacturerCode = 0, productCode = 0, firstType = 0;
    if (counted == 0 && count > 0 && m.GetTypeIdentity(1, &manufacturerCode, &productCode, &firstType) == 0) {
        CoreLibWatch watch;
        watch.Start();
        int32_t process = 0;
        const int32_t created = m.CreateProcess(firstType, &process);
        const CoreLibReport coreLib = watch.Finish(err);
        if (created == 0) {
            PrintCoreLib(coreLib, out);
            m.DeleteProcess(firstType, process);
            if (!coreLib.refusal.empty()) {
                m.Unload();
                return kExitLoadFailed;
            }
        } else {
            r.Line("process:", created, "");
        }
    }

    m.Unload();
    if (m.CloseResult() != 0) r.Line("close:", m.CloseResult(), "");
    return r.failed() ? kExitRoutineFailed : kExitOk;
}

}  // namespace pihost
