/*
 * Turns one parsed page table layout and the plug-in's identity into the text of an XML document.
 * The input is checked and the controls are numbered first, because page slots refer to controls
 * by number and the document names them by their published names. One writer then collects the
 * elements in order: the layouts with their pages, the short names of the controls, and the editor
 * section with its plug-in list and discrete controls. Its open and close calls must pair up,
 * since nesting and indentation come from them alone. A failure returns false with a message, and
 * the caller's XML string is assigned only at the very end.
 */
#include "PageTableXml.h"

#include <algorithm>
#include <utility>

#include "host/HostTypes.h"

namespace pagexml {
namespace {

constexpr char kDocumentVersion[] = "0.0.0.2";
constexpr char kEditorVersion[] = "1.3.7.1";
constexpr char kLayoutName[] = "PageTable 1";
constexpr char kShortNameSurface[] = "SfH8";  // the surface whose displays get the short names
// Zero and the single bits up to 2048. A table that has a first page repeats that page for each of
// these.
constexpr int kCategories[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};

// Attribute values are written between single quotes, so an apostrophe would end them early; in
// element text it can stay as it is.
std::string Escaped(const std::string& text, bool attribute) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += attribute ? "&apos;" : "'"; break;
            default: out += c;
        }
    }
    return out;
}

// An empty name counts as blank too, as the search then finds nothing.
bool Blank(const std::string& name) { return name.find_first_not_of(' ') == std::string::npos; }

// Gives at least one line, even for empty text, and a trailing newline adds an empty last line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        // Without a further newline, end is npos and the length is huge; substr cuts it to the
        // rest of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Lines end with CR LF and are indented by one tab per level. An element with attributes and
// children repeats its attributes in a comment after its end tag.
class Writer {
public:
    void Line(const std::string& text) { out_ += std::string(size_t(depth_), '\t') + text + "\r\n"; }

    void Open(const std::string& tag, const Attributes& attributes = {}) {
        const std::string list = List(attributes);
        Line("<" + tag + (list.empty() ? "" : " " + list) + ">");
        // The list is kept already escaped, so the comment after the end tag repeats the start
        // tag's attributes exactly.
        open_.push_back({tag, list});
        ++depth_;
    }
    void Close() {
        // Lowered before writing, so that the end tag lines up with its start tag. Needs an
        // element still open.
        --depth_;
        // A copy, not a reference: the entry is popped before its tag and list are used.
        const auto [tag, list] = open_.back();
        open_.pop_back();
        Line("</" + tag + ">" + (list.empty() ? "" : "<!--" + list + "-->"));
    }
    void Leaf(const std::string& tag, const std::string& text, const Attributes& attributes = {}) {
        const std::string list = List(attributes);
        Line("<" + tag + (list.empty() ? "" : " " + list) + ">" + Escaped(text, false) + "</" + tag + ">");
    }

    std::string Text() const { return out_; }

private:
    static std::string List(const Attributes& attributes) {
        std::string list;
        for (const auto& [name, value] : attributes)
            list += (list.empty() ? "" : " ") + name + "='" + Escaped(value, true) + "'";
        return list;
    }

    std::string out_;
    int depth_ = 0;
    std::vector<std::pair<std::string, std::string>> open_;
};

struct Control {
    std::string name;                                 // as published: its first name line
    std::vector<std::pair<int, std::string>> short_;  // display size class, text
    bool discrete = false;
};

}  // namespace

// On false, error holds the reason and xml keeps its old content, even when a bad slot turns up
// halfway through the pages.
bool WritePageTableXml(const std::vector<mkrsr::PageTableLayout>& layouts, const Identity& identity, std::string& xml,
                       std::string& error) {
    if (layouts.size() != 1) {
        error = "the source must hold exactly one pagetables statement, it holds " + std::to_string(layouts.size());
        return false;
    }
    const mkrsr::PageTableLayout& layout = layouts[0];

    // The controls: the master bypass (control 1), then parameter N as control N + 2.
    std::vector<Control> controls;
    const std::vector<std::string> bypass = Lines(identity.bypassName);
    if (bypass.size() < 3) {
        error = "the master bypass name needs three lines";
        return false;
    }
    // Line one is the published name, line three the shortest text for size 1, line two the text
    // for size 8.
    controls.push_back(Control{bypass[0], {{1, bypass[2]}, {8, bypass[1]}}, true});
    for (size_t i = 0; i < identity.parameterNames.size(); ++i) {
        const std::string& name = identity.parameterNames[i];
        Control control{std::to_string(i) + ": " + name, {}, Blank(name)};
        if (control.discrete) {
            control.short_ = {{1, " "}};
        } else {
            // Parameter 2 named "Ratio" gets "2:" for size 1, "Rat" for size 3 and "Ratio" for
            // size 5. A name of up to four characters, such as "Time", goes whole into size 3 and
            // needs no size 5.
            control.short_ = {{1, std::to_string(i) + ":"}, {3, name.size() <= 4 ? name : name.substr(0, 3)}};
            if (name.size() > 4) control.short_.push_back({5, name.substr(0, 5)});
        }
        controls.push_back(std::move(control));
    }
    // Slot 0 is an empty place, written as a space. Other slots count controls from 1: with 11
    // parameters there are 12 controls, so slot 12 is parameter 10 and slot 13 is refused.
    const auto slotName = [&](uint16_t slot, std::string& name) {
        if (slot == 0) {
            name = " ";
            return true;
        }
        if (size_t(slot) > controls.size()) {
            error = "a page slot names control " + std::to_string(slot) + ", beyond the " +
                    std::to_string(identity.parameterNames.size()) + " parameters";
            return false;
        }
        name = controls[slot - 1].name;
        return true;
    };

    struct Type {
        std::string code;
        int channels;
    };
    std::vector<Type> types;
    for (const std::string& name : layout.names) {
        if (name != identity.monoType && name != identity.stereoType) {
            error = "the page tables are for type '" + name + "', which is neither real-time type";
            return false;
        }
        // The channel count serves for both inputs and outputs in the texts below.
        types.push_back(Type{name, name == identity.monoType ? 1 : 2});
    }
    const auto typeAttributes = [&](const Type& type) {
        return Attributes{{"manID", identity.manufacturerID}, {"prodID", identity.productID}, {"plugID", type.code}};
    };

    Writer w;
    w.Line("<?xml version='1.0' encoding='US-ASCII' standalone='yes'?>");
    w.Open("PageTables", {{"vers", kDocumentVersion}});

    w.Open("PageTableLayouts");
    for (const Type& type : types) {
        const std::string n = std::to_string(type.channels);
        w.Open("Plugin", typeAttributes(type));
        w.Leaf("Desc", identity.productName + " " + n + " -> " + n + " by " + identity.manufacturerName);
        w.Leaf("Layout", kLayoutName);
        w.Close();
    }
    // Pointers into the caller's layout, so sorting moves no tables and leaves the source order
    // untouched.
    std::vector<std::pair<uint32_t, const mkrsr::PageTableTable*>> tables;
    for (const auto& surface : layout.surfaces)
        for (const auto& table : surface.tables) tables.push_back({surface.code, &table});
    // Ordered by surface code, then by width; tables equal in both keep their source order.
    std::stable_sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->width < b.second->width;
    });
    w.Open("PTLayout", {{"name", kLayoutName}});
    for (const auto& [code, table] : tables) {
        w.Open("PageTable", {{"type", FourCCText(code)}, {"pgsz", std::to_string(table->width)}});
        for (size_t p = 0; p < table->pages.size(); ++p) {
            // Works on a copy, from which only trailing empty slots are dropped: 3, 0, 5, 0, 0
            // becomes 3, 0, 5, as the inner gap holds the position of what follows. A page with no
            // controls still gets its element, which keeps the page numbers in step.
            std::vector<uint16_t> slots = table->pages[p];
            while (!slots.empty() && slots.back() == 0) slots.pop_back();
            w.Open("Page", {{"num", std::to_string(p + 1)}});
            for (uint16_t slot : slots) {
                std::string name;
                if (!slotName(slot, name)) return false;
                w.Leaf("ID", name);
            }
            w.Close();
        }
        // A negative first page means none, and no entries are written.
        if (table->firstPage >= 0)
            for (int category : kCategories)
                w.Leaf("FirstPg", std::to_string(table->firstPage), {{"cat", std::to_string(category)}});
        w.Close();
    }
    w.Close();
    w.Close();

    // Points into controls, which must not grow from here on.
    std::vector<const Control*> sorted;
    for (const Control& control : controls) sorted.push_back(&control);
    // Plain character order, not numeric: "10: Mix" comes before "2: Ratio", and names starting
    // with a letter follow those starting with a digit.
    std::sort(sorted.begin(), sorted.end(), [](const Control* a, const Control* b) { return a->name < b->name; });
    w.Open("ControlNamesVariations");
    for (const Control* control : sorted) {
        w.Open("Ctrl", {{"ID", control->name}});
        for (const auto& [size, text] : control->short_)
            w.Leaf("name", text, {{"typ", kShortNameSurface}, {"sz", std::to_string(size)}});
        w.Close();
    }
    w.Close();

    w.Open("Editor", {{"vers", kEditorVersion}});
    w.Open("PluginList");
    w.Open("QDL");
    w.Close();
    w.Open("NIMB");
    for (const Type& type : types) {
        const std::string n = std::to_string(type.channels);
        w.Open("PluginID", typeAttributes(type));
        w.Leaf("MenuStr", "NIMB: " + identity.productName + ", " + n + " in X " + n + " out");
        w.Close();
    }
    w.Close();
    w.Close();
    // Lists the master bypass and the parameters with blank names, in the same sorted order.
    w.Open("DiscCtrls");
    for (const Control* control : sorted)
        if (control->discrete) w.Leaf("CtrlID", control->name);
    w.Close();
    w.Close();

    // Ends the root element, leaving none open before the text is taken.
    w.Close();
    xml = w.Text();
    return true;
}

}  // namespace pagexml
