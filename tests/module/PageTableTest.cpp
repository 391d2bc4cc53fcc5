// The page-table document as the host finds it: in wrapper.dll the resource "IDR_CXMLPAGETABLE"
// of type "CXMLPAGETABLE" (language 0x0409, code page 1252, no NUL), natively the file the build
// writes. Every control and type it names must be one the real module publishes for the real
// effect, under the names and channel counts the module reports; the shipped identity's document
// is also compared byte for byte with the reference copy.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ResourceDirectory.h"
#include "driver/Driver.h"
#include "host/HostTypes.h"
#include "identity/ModuleIdentity.h"

#ifdef _WIN32
#include <windows.h>
#undef CreateProcess  // the driver's routine, not the system's
#endif

namespace {

using simdriver::Module;

std::string ReadFile(const std::string& path) {
    // Binary mode keeps line endings as they are, which the byte-for-byte comparisons depend on.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The document as the host reads it.
std::string Document() {
#ifdef _WIN32
    // Mapping as a data file gives access to the resources without running the module's entry
    // point.
    HMODULE module = LoadLibraryExA(WRAPPER_MODULE_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(module, nullptr) << GetLastError();
    if (!module) return {};
    std::string bytes;
    if (HRSRC found = FindResourceExA(module, "CXMLPAGETABLE", "IDR_CXMLPAGETABLE",
                                      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US))) {
        const DWORD size = SizeofResource(module, found);
        const HGLOBAL loaded = LoadResource(module, found);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        EXPECT_NE(data, nullptr);
        // The data lies inside the mapped module, so it is copied before FreeLibrary. The length
        // comes from the resource size, as there is no terminating NUL to stop at.
        if (data) bytes.assign(static_cast<const char*>(data), size);
    } else {
        ADD_FAILURE() << "wrapper.dll has no CXMLPAGETABLE resource IDR_CXMLPAGETABLE in language 0x0409";
    }
    FreeLibrary(module);
    return bytes;
#else
    return ReadFile(WRAPPER_PAGETABLE_XML);
#endif
}

// Just enough of XML for the document: elements, single-quoted attributes, text, comments and
// the declaration.
struct Element {
    std::string tag;
    std::map<std::string, std::string> attributes;
    // Only the element's own text, joined across its children: in a<b>c</b>d the outer element
    // gets "ad".
    std::string text;
    std::vector<Element> children;

    // Searches depth first, the element itself before its children, so results come in document
    // order. The pointers refer into this tree and hold only while it is neither changed nor
    // destroyed.
    std::vector<const Element*> All(const std::string& name) const {
        std::vector<const Element*> found;
        if (tag == name) found.push_back(this);
        for (const Element& child : children) {
            auto more = child.All(name);
            found.insert(found.end(), more.begin(), more.end());
        }
        return found;
    }
    // Looks at direct children only and returns the first match, or null when there is none.
    const Element* Child(const std::string& name) const {
        for (const Element& child : children)
            if (child.tag == name) return &child;
        return nullptr;
    }
};

// Makes a single pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and not "<". An
// ampersand that starts none of the five entities is copied as it stands.
std::string Decoded(const std::string& text) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&gt;", '>'}, {"&lt;", '<'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities)
            if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                out += c;
                i += std::char_traits<char>::length(entity);
                replaced = true;
                break;
            }
        if (!replaced) out += text[i++];
    }
    return out;
}

bool Parse(const std::string& xml, Element& root) {
    // The bottom entry is a nameless holder for the root. An opening tag pushes an element, and
    // its closing tag pops it and moves it into the children of the one below.
    std::vector<Element> stack(1);
    for (size_t i = 0; i < xml.size();) {
        if (xml[i] != '<') {
            const size_t next = xml.find('<', i);
            stack.back().text += xml.substr(i, next - i);
            i = next == std::string::npos ? xml.size() : next;
            continue;
        }
        // Comments and declarations need their own terminators, or a '>' inside a comment would
        // end it early.
        const std::string closer = xml.compare(i, 4, "<!--") == 0 ? "-->" : xml.compare(i, 2, "<?") == 0 ? "?>" : ">";
        const size_t end = xml.find(closer, i);
        if (end == std::string::npos) return false;
        const std::string tag = xml.substr(i + 1, end - i - 1);
        i = end + closer.size();
        if (closer != ">") continue;
        if (tag[0] == '/') {
            // A closing tag must match the innermost open element; the size check stops a stray
            // one from popping the holder.
            if (stack.size() < 2 || stack.back().tag != tag.substr(1)) return false;
            Element done = std::move(stack.back());
            stack.pop_back();
            // Decoding waits for the closing tag, when all pieces of the text have been joined.
            done.text = Decoded(done.text);
            stack.back().children.push_back(std::move(done));
            continue;
        }
        Element element;
        std::istringstream words(tag);
        words >> element.tag;
        // Here at stands on the space before an attribute. In "Plugin manID='X' plugID='Y'" it
        // starts at 6, equals is 12 and close is 15, giving manID the value X; at then moves to
        // 16, the next space.
        size_t at = tag.find(' ');
        while (at != std::string::npos && at < tag.size()) {
            const size_t equals = tag.find("='", at);
            const size_t close = equals == std::string::npos ? equals : tag.find('\'', equals + 2);
            if (close == std::string::npos) break;
            element.attributes[tag.substr(at + 1, equals - at - 1)] =
                Decoded(tag.substr(equals + 2, close - equals - 2));
            at = close + 1;
        }
        stack.push_back(std::move(element));
    }
    // Anything left above the holder was never closed, and there must be exactly one top-level
    // element. The caller's root is written only after this check.
    if (stack.size() != 1 || stack[0].children.size() != 1) return false;
    root = std::move(stack[0].children[0]);
    return true;
}

TEST(PageTableDocument, IsTheReferenceDocumentForTheShippedIdentity) {
#ifndef PAGETABLE_REFERENCE
    GTEST_SKIP() << "the reference document is that of the shipped identity";
#else
    const std::string document = Document();
    EXPECT_EQ(document.size(), 9713u);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both documents in full.
    EXPECT_TRUE(document == ReadFile(PAGETABLE_REFERENCE)) << "the document differs from " << PAGETABLE_REFERENCE;
#endif
}

#ifdef _WIN32
// Reads past the end give 0. Going through uint8_t stops bytes of 0x80 and above from being
// sign-extended where char is signed.
uint32_t Le32(const std::string& b, size_t at) {
    return at + 4 > b.size() ? 0
                             : uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                                   uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) {
    return at + 2 > b.size() ? 0 : uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// The resource entry as it stands in the file: one language, code page 1252, exactly the
// document's bytes (no NUL).
TEST(PageTableDocument, ResourceEntryOfWrapperDll) {
    const std::string file = ReadFile(WRAPPER_MODULE_PATH);
    const uint32_t pe = Le32(file, 0x3C);
    ASSERT_EQ(file.compare(pe, 4, std::string("PE\0\0", 4)), 0);
    const size_t optional = pe + 24;
    ASSERT_EQ(Le16(file, optional), 0x10B) << "a PE32 image";
    // In a PE32 optional header the data directories start at 96 and take 8 bytes each; index 2 is
    // the resource directory.
    const uint32_t directoryRva = Le32(file, optional + 96 + 2 * 8);
    const uint16_t sections = Le16(file, pe + 6);
    const size_t table = optional + Le16(file, pe + 20);
    // File offset of an RVA, and the bytes of its section from there.
    auto at = [&](uint32_t rva, size_t& available) -> size_t {
        for (uint16_t s = 0; s < sections; ++s) {
            const size_t h = table + 40u * s;
            const uint32_t va = Le32(file, h + 12), raw = Le32(file, h + 16), pointer = Le32(file, h + 20);
            // The raw size is the limit because only those bytes exist in the file. With va
            // 0x3000, raw 0x400 and pointer 0x1200, RVA 0x3010 gives offset 0x1210 with 0x3F0
            // bytes available.
            if (rva >= va && rva < va + raw) {
                available = raw - (rva - va);
                return pointer + (rva - va);
            }
        }
        // An unmapped RVA is recognised by available being 0, not by the returned offset, so
        // callers must check available.
        available = 0;
        return 0;
    };
    size_t available = 0;
    const size_t directory = at(directoryRva, available);
    ASSERT_GT(available, 0u) << "wrapper.dll has no resource directory";
    // ReadResourceDirectory gets a bare pointer and length, so the range must lie within the bytes
    // actually read.
    ASSERT_LE(directory + available, file.size());
    std::vector<pagexml::ResourceDataEntry> entries;
    std::string error;
    ASSERT_TRUE(pagexml::ReadResourceDirectory(reinterpret_cast<const uint8_t*>(file.data()) + directory, available,
                                               entries, error))
        << error;
    std::vector<pagexml::ResourceDataEntry> pageTables;
    for (const auto& entry : entries)
        if (!entry.path.empty() && entry.path[0] == "CXMLPAGETABLE") pageTables.push_back(entry);
    ASSERT_EQ(pageTables.size(), 1u);
    const auto& entry = pageTables[0];
    // The third level is the language in decimal: 1033 is 0x0409.
    EXPECT_EQ(entry.path, (std::vector<std::string>{"CXMLPAGETABLE", "IDR_CXMLPAGETABLE", "#1033"}));
    EXPECT_EQ(entry.codePage, 1252u);
    // The entry gives its data as an RVA of the image, not an offset into the resource directory,
    // so it is mapped through the sections again.
    const size_t data = at(entry.dataRva, available);
    ASSERT_GE(available, entry.size);
    const std::string bytes = file.substr(data, entry.size);
    EXPECT_TRUE(bytes == ReadFile(WRAPPER_PAGETABLE_XML)) << "the resource is not the document the build wrote";
    // Checks the bytes found by walking the file against those the Windows resource functions
    // return.
    EXPECT_TRUE(bytes == Document());
}
#endif

class PageTableModule : public ::testing::Test {
protected:
    void SetUp() override {
        sim_reset();
        ASSERT_EQ(module_.Load(WRAPPER_MODULE_PATH), 0) << module_.LastError();
        ASSERT_EQ(module_.SetHostCallback(), 0);
        // Two codes are needed to show all types: 3 enables the mono and stereo types, 1 the
        // offline one.
        ASSERT_EQ(module_.EnableTypes(3), 0);
        ASSERT_EQ(module_.EnableTypes(1), 0);
        ASSERT_TRUE(Parse(Document(), document_)) << "the document is not well formed";
    }
    void TearDown() override {
        module_.Unload();
        sim_reset();
    }

    // The first line of every control name that a process of `type` publishes.
    std::set<std::string> ControlNames(uint32_t type) {
        // Being a set, it collapses controls whose first lines are equal, so its size counts
        // distinct names.
        std::set<std::string> names;
        int32_t ref = 0;
        EXPECT_EQ(module_.CreateProcess(type, &ref), 0) << FourCCText(type);
        int16_t count = 0;
        EXPECT_EQ(module_.Call(sel::kGetControlCount, type, ref, &count), 0);
        for (int32_t index = 1; index <= count; ++index) {
            unsigned char name[256] = {};
            EXPECT_EQ(module_.Call(sel::kGetControlName, type, ref, index, name), 0);
            // Ends the text even if the name filled the whole buffer.
            name[255] = 0;
            const std::string text = reinterpret_cast<const char*>(name);
            // "Gain\ndB" gives "Gain"; without a line break find returns npos and the whole name
            // is kept.
            names.insert(text.substr(0, text.find('\n')));
        }
        EXPECT_EQ(module_.DeleteProcess(type, ref), 0);
        return names;
    }

    Module module_;
    Element document_;
};

TEST_F(PageTableModule, TypesAreThePublishedOnesWithTheirNamesAndChannels) {
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> published;  // type: manufacturer, product
    int16_t count = 0;
    ASSERT_EQ(module_.GetTypeCount(&count), 0);
    for (int16_t index = 1; index <= count; ++index) {
        uint32_t manufacturer = 0, product = 0, type = 0;
        ASSERT_EQ(module_.GetTypeIdentity(index, &manufacturer, &product, &type), 0);
        published[type] = {manufacturer, product};
    }
    unsigned char text[256] = {};
    ASSERT_EQ(module_.GetManufacturerName(255, text), 0);
    const std::string manufacturer = simdriver::FromPascal(text);

    const std::vector<const Element*> plugins = document_.All("Plugin");
    const std::vector<const Element*> menus = document_.All("PluginID");
    ASSERT_EQ(plugins.size(), 2u) << "the two real-time types";
    // Plugin and PluginID elements are paired by position below, so the counts must agree before
    // menus is indexed.
    ASSERT_EQ(menus.size(), plugins.size());
    for (size_t i = 0; i < plugins.size(); ++i) {
        const Element& plugin = *plugins[i];
        const std::string id = plugin.attributes.at("plugID");
        SCOPED_TRACE(id);
        ASSERT_EQ(id.size(), 4u);
        // Code is given an array of five chars, four letters and a NUL, hence the size check above
        // and the appended '\0'. The temporary string lives until the end of this statement, long
        // enough for the call.
        const uint32_t type = identity::Code(*reinterpret_cast<const char(*)[5]>((id + '\0').c_str()));
        // Must come before the lookups below, since operator[] would insert a zero pair for an
        // unknown type.
        ASSERT_EQ(published.count(type), 1u) << "the module publishes no type " << id;
        EXPECT_EQ(plugin.attributes.at("manID"), FourCCText(published[type].first));
        EXPECT_EQ(plugin.attributes.at("prodID"), FourCCText(published[type].second));
        EXPECT_EQ(menus[i]->attributes, plugin.attributes);

        ASSERT_EQ(module_.GetTypeName(type, 255, text), 0);
        const std::string product = simdriver::FromPascal(text);
        int16_t inputs = 0, outputs = 0;
        ASSERT_EQ(module_.GetInputChannelCount(type, &inputs), 0);
        ASSERT_EQ(module_.GetOutputChannelCount(type, &outputs), 0);
        const std::string in = std::to_string(inputs), out = std::to_string(outputs);
        ASSERT_NE(plugin.Child("Desc"), nullptr);
        // For a product P by M with two channels each way, the expected text is "P 2 -> 2 by M".
        EXPECT_EQ(plugin.Child("Desc")->text, product + " " + in + " -> " + out + " by " + manufacturer);
        ASSERT_NE(menus[i]->Child("MenuStr"), nullptr);
        EXPECT_EQ(menus[i]->Child("MenuStr")->text, "NIMB: " + product + ", " + in + " in X " + out + " out");
    }
}

TEST_F(PageTableModule, EveryControlItNamesIsPublished) {
    std::vector<std::string> referred;
    // An ID whose text is a single space refers to no control and is left out.
    for (const Element* slot : document_.All("ID"))
        if (slot->text != " ") referred.push_back(slot->text);
    // All matches whole tag names, so ID, Ctrl and CtrlID elements are gathered separately,
    // without overlap. Ctrl carries the control name in its ID attribute, the other two in their
    // text.
    for (const Element* control : document_.All("Ctrl")) referred.push_back(control->attributes.at("ID"));
    for (const Element* control : document_.All("CtrlID")) referred.push_back(control->text);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(referred.empty());
    const std::vector<const Element*> plugins = document_.All("Plugin");
    ASSERT_FALSE(plugins.empty());
    for (const Element* plugin : plugins) {
        const std::string id = plugin->attributes.at("plugID");
        SCOPED_TRACE(id);
        const std::set<std::string> names =
            ControlNames(identity::Code(*reinterpret_cast<const char(*)[5]>((id + '\0').c_str())));
        for (const std::string& name : referred)
            EXPECT_EQ(names.count(name), 1u) << "'" << name << "' is not published";
        // And every published control has its short names.
        EXPECT_EQ(document_.All("Ctrl").size(), names.size());
    }
}

}  // namespace
