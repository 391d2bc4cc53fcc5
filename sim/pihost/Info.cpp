/*
 * Loads a module through simdriver::Module, asks its routines for their facts and prints the
 * answers as text or as one JSON document. Answers pass through a Report, which picks the output
 * form and remembers failures, so a failed routine changes the exit code while the remaining
 * questions are still asked. Info covers the module first, then its types through DescribeType,
 * and last creates one process of the first type to learn which core lib gets loaded. The version
 * is read from the resource file beside the module. In JSON mode the document collects in a writer
 * and is printed at the end.
 */
#include "Info.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "CoreLibReport.h"
#include "Json.h"
#include "resfork/ResFork.h"

namespace pihost {
namespace {

// A Pascal string of 63 characters takes 64 bytes with its length byte, so names asked for with
// this limit fit the 256-byte buffers below.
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
    // The first 'thng' resource decides: the loop returns on it, with a version or with the
    // too-short reason, and does not try a later one.
    for (const auto& res : resources) {
        if (res.type != kComponentType) continue;
        // The version occupies bytes 44 to 47, so a resource needs at least 48 bytes; with 47 the
        // last read below would pass the end.
        if (res.data.size() < kVersionOffset + 4) {
            reason = path + ": the 'thng' resource is too short for a version";
            return false;
        }
        const uint8_t* p = res.data.data() + kVersionOffset;
        // Bytes 00 01 02 03 give 0x00010203, which is 66051. Widening to uint32_t before the shift
        // keeps a first byte of 0x80 or more out of the sign bit of a promoted int.
        version = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
        return true;
    }
    reason = path + ": no 'thng' resource";
    return false;
}

// What info prints: lines of text, or members of one JSON document (a routine that failed is
// {"error": CODE} there, a fact that could not be read {"unavailable": WHY}).
class Report {
public:
    Report(std::FILE* out, json::Writer* json) : out_(out), json_(json) {}

    // Prints "label value" or, for a failed routine, "label error CODE" and notes the failure.
    // `value` writes the member's value to the JSON document.
    void Line(const char* label, const char* key, int32_t result, const std::string& text,
              const std::function<void(json::Writer&)>& value) {
        // On failure the text and the callback are ignored, so callers may pass whatever the
        // routine left in its outputs without testing the result first.
        if (result != 0) {
            failed_ = true;
            if (json_ != nullptr)
                json_->Key(key).BeginObject().Key("error").Number(result).EndObject();
            else
                std::fprintf(out_, "%-15s error %d\n", label, int(result));
        } else if (json_ != nullptr) {
            // The key goes first and the callback must then write exactly one value, be it a
            // string, a number or a complete object or array; otherwise the document loses its key
            // and value pairing.
            json_->Key(key);
            value(*json_);
        } else {
            std::fprintf(out_, "%-15s %s\n", label, text.c_str());
        }
    }
    void Line(const char* label, const char* key, int32_t result, const std::string& text) {
        // The lambda can capture text by reference because the other overload runs it before
        // returning and does not keep it.
        Line(label, key, result, text, [&](json::Writer& w) { w.String(text); });
    }
    void Line(const char* label, const char* key, int32_t result, int64_t number) {
        Line(label, key, result, std::to_string(number), [&](json::Writer& w) { w.Number(number); });
    }
    void Plain(const char* label, const char* key, const std::string& value) { Line(label, key, 0, value); }
    void Failed(const char* label, const char* key, const std::string& why) {
        failed_ = true;
        if (json_ != nullptr) {
            // A null key records the failure but writes nothing to the document. It suits a caller
            // that has already written a member of its own, as DescribeType does for
            // capability_errors.
            if (key != nullptr) json_->Key(key).BeginObject().Key("unavailable").String(why).EndObject();
        } else
            std::fprintf(out_, "%-15s %s\n", label, why.c_str());
    }
    bool failed() const { return failed_; }
    json::Writer* json() const { return json_; }

private:
    std::FILE* out_;
    json::Writer* json_;
    // Once set it is not cleared again, so a single failure anywhere decides both the "failed"
    // member and the exit code of Info.
    bool failed_ = false;
};

// Describes one type, addressed by index only until its identity is known. In JSON it writes one
// complete object, so the caller must have an array open. If the identity fails, the object holds
// just the index and the error, because there is no type ID to ask further with.
void DescribeType(const simdriver::Module& m, int16_t index, Report& r, std::FILE* out) {
    json::Writer* w = r.json();
    if (w != nullptr)
        w->BeginObject().Key("index").Number(index);
    else
        std::fprintf(out, "type %d\n", int(index));
    uint32_t manufacturer = 0, product = 0, type = 0;
    const int32_t identity = m.GetTypeIdentity(index, &manufacturer, &product, &type);
    r.Line("  type id:", "type", identity, Quoted(type), [&](json::Writer& j) { j.String(FourCCText(type)); });
    if (identity == 0) {  // the remaining routines are addressed by the type ID
        r.Line("  product id:", "product_id", 0, Quoted(product),
               [&](json::Writer& j) { j.String(FourCCText(product)); });
        r.Line("  manufacturer:", "manufacturer_id", 0, Quoted(manufacturer),
               [&](json::Writer& j) { j.String(FourCCText(manufacturer)); });

        // Each routine runs before its value is formatted (argument order is unspecified).
        unsigned char name[256] = {};
        const int32_t named = m.GetTypeName(type, kNameLength, name);
        r.Line("  name:", "name", named, simdriver::FromPascal(name));

        int32_t enableCode = 0;
        const int32_t enable = m.GetEnableCode(type, &enableCode);
        r.Line("  enable code:", "enable_code", enable, enableCode);

        int16_t inputs = 0, outputs = 0;
        const int32_t in = m.GetInputChannelCount(type, &inputs);
        r.Line("  inputs:", "inputs", in, inputs);
        const int32_t outResult = m.GetOutputChannelCount(type, &outputs);
        r.Line("  outputs:", "outputs", outResult, outputs);

        SFicPlugInStemFormats formats{};
        const int32_t stems = m.GetStemFormats(type, &formats);
        r.Line("  stem formats:", "stem_formats", stems,
               "input " + std::to_string(formats.input) + ", output " + std::to_string(formats.output) + ", third " +
                   std::to_string(formats.third),
               [&](json::Writer& j) {
                   j.BeginObject().Key("input").Number(formats.input).Key("output").Number(formats.output);
                   j.Key("third").Number(formats.third).EndObject();
               });

        // Capabilities the module answers non-zero for; a value other than 1 is shown after '='.
        std::string supported, errors;
        // Both lists repeat the words of the strings above as numbers: the strings serve the text
        // output, the pairs the JSON document.
        std::vector<std::pair<int32_t, int32_t>> values, failures;
        for (int32_t code = 0; code < 64; ++code) {
            int32_t value = 0;
            const int32_t result = m.IsCapabilitySupported(type, code, &value);
            if (result != 0) {
                AddWord(errors, std::to_string(code) + ":" + std::to_string(result));
                failures.emplace_back(code, result);
            } else if (value != 0) {
                // Code 5 with value 1 adds "5", code 7 with value 3 adds "7=3". In the error list,
                // code 9 failing with -4 reads "9:-4".
                AddWord(supported,
                        value == 1 ? std::to_string(code) : std::to_string(code) + "=" + std::to_string(value));
                values.emplace_back(code, value);
            }
        }
        auto pairs = [](json::Writer& j, const std::vector<std::pair<int32_t, int32_t>>& list, const char* second) {
            j.BeginArray();
            for (const auto& [code, value] : list)
                j.BeginObject().Key("code").Number(code).Key(second).Number(value).EndObject();
            j.EndArray();
        };
        // Result 0 is passed even if some codes failed, so the capabilities that did answer are
        // still shown; the failures follow as a separate entry.
        r.Line("  capabilities:", "capabilities", 0, supported.empty() ? "none" : supported,
               [&](json::Writer& j) { pairs(j, values, "value"); });
        if (!errors.empty()) {
            if (w != nullptr) {
                w->Key("capability_errors");
                pairs(*w, failures, "error");
            }
            // In text mode this prints the errors; in JSON mode the null key leaves it only the
            // task of noting the failure.
            r.Failed("  capability errors:", nullptr, errors);
        }
    }
    if (w != nullptr) w->EndObject();
}

}  // namespace

int Info(const std::string& modulePath, const simdriver::Options& options, bool json, std::FILE* out, std::FILE* err) {
    simdriver::Module m;
    const int32_t loaded = m.Load(modulePath, options);
    if (loaded != 0) {
        std::fprintf(err, "pihost: %s (code %d)\n", m.LastError().c_str(), int(loaded));
        return kExitLoadFailed;
    }
    json::Writer document;
    // A null writer stands for text mode throughout, here as well as in Report and DescribeType.
    json::Writer* w = json ? &document : nullptr;
    if (w != nullptr) w->BeginObject().Key("command").String("info");
    Report r(out, w);
    r.Plain("module:", "module", modulePath);
    r.Plain("engine:", "engine", std::string(simdriver::ModeName(options.mode)) + " (" + m.EnginePath() + ")");

    // These setup calls leave a line only when they fail. The run goes on after that, but ends
    // with kExitRoutineFailed.
    if (const int32_t result = m.SetHostCallback(); result != 0) r.Line("host callback:", "host_callback", result, "");
    for (int32_t code : {3, 1})
        if (const int32_t result = m.EnableTypes(code); result != 0)
            r.Line(("enable " + std::to_string(code) + ":").c_str(), code == 3 ? "enable_3" : "enable_1", result, "");

    unsigned char text[256] = {};
    const int32_t manufacturer = m.GetManufacturerName(kNameLength, text);
    r.Line("manufacturer:", "manufacturer", manufacturer, simdriver::FromPascal(text));
    // Clears the length byte of the Pascal string, so the manufacturer's name cannot show up as
    // the product if the next routine leaves the buffer alone.
    text[0] = 0;
    const int32_t product = m.GetTypeName(kAnyType, kNameLength, text);
    r.Line("product:", "product", product, simdriver::FromPascal(text));

    uint32_t version = 0;
    std::string reason;
    if (ReadVersion(modulePath + ".rsr", version, reason))
        r.Line("version:", "version", 0, int64_t(version));
    else
        r.Failed("version:", "version", "unavailable (" + reason + ")");

    int16_t count = 0;
    const int32_t counted = m.GetTypeCount(&count);
    // In JSON "types" is an array of objects, or an error object if the count failed; the number
    // itself is not written. Text prints the count first and then the types. Indexes run from 1 to
    // count inclusive.
    if (w != nullptr) {
        if (counted != 0) {
            r.Line("types:", "types", counted, "");
        } else {
            w->Key("types").BeginArray();
            for (int16_t index = 1; index <= count; ++index) DescribeType(m, index, r, out);
            w->EndArray();
        }
    } else {
        r.Line("types:", "types", counted, count);
        if (counted == 0)
            for (int16_t index = 1; index <= count; ++index) DescribeType(m, index, r, out);
    }

    // The module loads its core lib for a process: one of the first type shows which.
    uint32_t manufacturerCode = 0, productCode = 0, firstType = 0;
    CoreLibReport coreLib;
    // The order of the conditions matters: type 1 is asked for only once the count succeeded and
    // is above zero. Otherwise coreLib stays as constructed.
    if (counted == 0 && count > 0 && m.GetTypeIdentity(1, &manufacturerCode, &productCode, &firstType) == 0) {
        // The watch brackets just the creation of the process, and Finish runs whether or not that
        // succeeded, before the result is examined.
        CoreLibWatch watch;
        watch.Start();
        int32_t process = 0;
        const int32_t created = m.CreateProcess(firstType, &process);
        coreLib = watch.Finish(err);
        if (created == 0) {
            if (w == nullptr) PrintCoreLib(coreLib, out);
            m.DeleteProcess(firstType, process);
            // A refusal counts as a failed load even though the process was created; the process
            // is deleted and the module unloaded before leaving.
            if (!coreLib.refusal.empty()) {
                m.Unload();
                return kExitLoadFailed;
            }
        } else {
            r.Line("process:", "process", created, "");
        }
    }

    m.Unload();
    // The close result is asked for after Unload, and a failure is reported in time to count in
    // the "failed" member and the exit code.
    if (m.CloseResult() != 0) r.Line("close:", "close", m.CloseResult(), "");
    if (w != nullptr) {
        JsonCoreLib(*w, coreLib);
        w->Key("failed").Bool(r.failed());
        w->EndObject();
        std::fprintf(out, "%s\n", w->Text().c_str());
    }
    return r.failed() ? kExitRoutineFailed : kExitOk;
}

}  // namespace pihost
