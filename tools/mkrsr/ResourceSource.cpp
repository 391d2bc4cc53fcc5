/*
 * Turns resource source text into a list of resources, one line at a time. Compile splits each
 * line into tokens and feeds them to a Compiler, which keeps the open block between lines and adds
 * finished resources to the caller's list when a block ends. Helpers check and convert single
 * tokens, and Encode lays out the binary form of a surface. Errors at any depth are thrown as a
 * Failure and caught in Compile, which adds the line number and empties the outputs.
 */
#include "ResourceSource.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>

#include "host/HostTypes.h"

namespace mkrsr {
namespace {

// The quote is kept because it changes the meaning: a quoted word is not taken as a keyword or a
// number, and the text alone could not tell them apart.
struct Token {
    std::string text;
    char quote = 0;  // '\'' for a code, '"' for a name, 0 for a bare word
};

// Carries only the message. The helpers do not know the line they work on, so Compile supplies it
// when it catches this.
struct Failure {
    std::string message;
};

[[noreturn]] void Fail(std::string message) { throw Failure{std::move(message)}; }

// Blanks, tabs and carriage returns separate tokens, so sources with CRLF line ends work as well.
// A '#' starts a comment and also ends a bare word, but inside quotes it is ordinary text.
std::vector<Token> Tokenize(const std::string& line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '\'' || c == '"') {
            // The closing quote must be the same character on the same line. There is no escape,
            // so a double quote cannot appear inside a double-quoted name.
            const size_t close = line.find(c, i + 1);
            if (close == std::string::npos) Fail(std::string("unterminated ") + (c == '"' ? "name" : "code"));
            tokens.push_back(Token{line.substr(i + 1, close - i - 1), c});
            i = close + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#')
                ++end;
            tokens.push_back(Token{line.substr(i, end - i), 0});
            i = end;
        }
    }
    return tokens;
}

// Accepts decimal or 0x digits with an optional minus. `value` is written only on success. A
// leading zero does not mean octal: "010" is 10.
bool ParseInteger(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    const bool negative = text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    int base = 10;
    std::string body = digits;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        body = digits.substr(2);
    }
    // With at most 10 digits even 0xFFFFFFFFFF fits int64_t, so strtoll cannot overflow. Leading
    // zeros count towards the limit.
    if (body.empty() || body.size() > 10) return false;
    for (char c : body)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    value = std::strtoll(body.c_str(), nullptr, base);
    if (negative) value = -value;
    return true;
}

// Packs the first character into the highest byte: 'abcd' becomes 0x61626364. A bare
// four-character word is accepted as well as one in single quotes.
uint32_t Code(const Token& token) {
    if (token.quote == '"' || token.text.size() != 4) Fail("'" + token.text + "' is not a four-character code");
    uint32_t code = 0;
    for (char c : token.text) code = (code << 8) | uint8_t(c);
    return code;
}

int64_t Number(const Token& token, int64_t min, int64_t max, const char* what) {
    int64_t value = 0;
    if (token.quote != 0 || !ParseInteger(token.text, value)) Fail("'" + token.text + "' is not a number");
    if (value < min || value > max)
        Fail(std::string(what) + " " + token.text + " is out of range " + std::to_string(min) + " to " +
             std::to_string(max));
    return value;
}

// A value of a literal field: a number, or a code in single quotes.
int64_t Value(const Token& token, int64_t min, int64_t max) {
    // A code bypasses min and max and may fill 32 bits, so callers with narrower fields must
    // refuse codes themselves.
    if (token.quote == '\'') return Code(token);
    return Number(token, min, max, "value");
}

// 255 is the largest length that the single count byte of a pstring can hold.
std::string Name(const Token& token) {
    if (token.text.size() > 255) Fail("name is longer than 255 bytes");
    return token.text;
}

// Appends the low `bytes` bytes of `v`. Negative numbers arrive in two's complement: -2 in 2 bytes
// gives FF FE big-endian and FE FF little-endian.
void Put(std::vector<uint8_t>& out, uint64_t v, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out.push_back(uint8_t(v >> shift));
    }
}

using Table = PageTableTable;
using Surface = PageTableSurface;

// Writes each table as width, page count, slot count and then the slots, all 16-bit little-endian.
// A table of width 4 with 2 pages starts with 4, 2, 8 and takes 6 + 16 bytes. Pages shorter than
// the width are filled up with 0, the empty slot. The first page is not part of this data.
std::vector<uint8_t> Encode(const Surface& surface) {
    std::vector<uint8_t> out;
    for (const Table& table : surface.tables) {
        Put(out, uint64_t(table.width), 2, false);
        Put(out, table.pages.size(), 2, false);
        Put(out, uint64_t(table.width) * table.pages.size(), 2, false);
        for (const auto& page : table.pages)
            for (int slot = 0; slot < table.width; ++slot)
                Put(out, size_t(slot) < page.size() ? page[size_t(slot)] : 0, 2, false);
    }
    // A zero in the place of a width ends the list; it cannot be mistaken for a table because
    // widths start at 1.
    Put(out, 0, 2, false);
    return out;
}

// Maps a slot word to its control index: "-" is 0, "bypass" is 1, and "p5" is 7. A bare number is
// taken as the index itself, without the shift by 2.
uint16_t Slot(const Token& token) {
    if (token.quote == 0 && token.text == "-") return 0;
    if (token.quote == 0 && token.text == "bypass") return 1;
    if (token.quote == 0 && token.text.size() > 1 && token.text[0] == 'p') {
        int64_t n = 0;
        // 65533 is the last parameter whose index, 65535, still fits 16 bits.
        if (!ParseInteger(token.text.substr(1), n) || n < 0 || n > 65533)
            Fail("'" + token.text + "' is not a parameter slot");
        return uint16_t(n + 2);
    }
    return uint16_t(Number(token, 0, 65535, "control index"));
}

// A state machine over lines: block_ tells which statements are valid, and the members below it
// hold the unfinished block. The caller sets `line` before each call of Line and calls Finish
// after the last one.
class Compiler {
public:
    Compiler(std::vector<resfork::Resource>& out, std::vector<PageTableLayout>* layouts)
            : out_(out), layouts_(layouts) {}

    void Line(const std::vector<Token>& t) {
        if (t.empty()) return;
        // A quoted first token gives an empty word, which matches no statement, so it ends in the
        // "unknown statement" error of the current block.
        const std::string& word = t[0].quote == 0 ? t[0].text : std::string();
        switch (block_) {
            case Block::None: TopLevel(word, t); break;
            case Block::PageTables: PageTables(word, t); break;
            case Block::Literal: Literal(word, t); break;
        }
    }

    // Needed because a source that stops inside a block would otherwise lose that block without an
    // error; nothing is added to the output before "end".
    void Finish() {
        if (block_ != Block::None)
            Fail("missing \"end\" of the block that starts on line " + std::to_string(blockLine_));
    }

    int line = 0;

private:
    enum class Block { None, PageTables, Literal };

    void Expect(const std::vector<Token>& t, size_t min, size_t max, const char* usage) {
        if (t.size() < min || t.size() > max) Fail(std::string("usage: ") + usage);
    }

    void TopLevel(const std::string& word, const std::vector<Token>& t) {
        if (word == "pagetables") {
            if (t.size() < 3) Fail("usage: pagetables FIRST-ID NAME...");
            firstId_ = Number(t[1], -32768, 32767, "resource id");
            names_.clear();
            for (size_t i = 2; i < t.size(); ++i) names_.push_back(Name(t[i]));
            // The last id is first + count - 1: from 32766 two names fit, three do not. Checking
            // here keeps the narrowing to int16_t at "end" exact.
            if (firstId_ + int64_t(names_.size()) - 1 > 32767) Fail("resource ids run past 32767");
            surfaces_.clear();
            Begin(Block::PageTables);
        } else if (word == "resource") {
            Expect(t, 3, 4, "resource TYPE ID [NAME]");
            // Starts from a fresh resource, since the previous one was moved out at its "end".
            literal_ = resfork::Resource{};
            literal_.type = Code(t[1]);
            literal_.id = int16_t(Number(t[2], -32768, 32767, "resource id"));
            if (t.size() == 4) {
                literal_.hasName = true;
                literal_.name = Name(t[3]);
            }
            Begin(Block::Literal);
        } else {
            Fail("unknown statement '" + t[0].text + "' (expected pagetables or resource)");
        }
    }

    void PageTables(const std::string& word, const std::vector<Token>& t) {
        if (word == "surface") {
            Expect(t, 2, 2, "surface CODE");
            // A new surface closes the one before it, so the emptiness checks run before the new
            // entry becomes the last.
            CloseSurface();
            const uint32_t code = Code(t[1]);
            for (const Surface& s : surfaces_)
                if (s.code == code) Fail("surface " + t[1].text + " is given twice");
            surfaces_.push_back(Surface{code, {}});
        } else if (word == "table") {
            if (t.size() != 2 && !(t.size() == 4 && t[2].quote == 0 && t[2].text == "firstpage"))
                Fail("usage: table WIDTH [firstpage PAGE]");
            if (surfaces_.empty()) Fail("table outside a surface");
            CloseTable();
            const int width = int(Number(t[1], 1, 65535, "table width"));
            for (const Table& other : surfaces_.back().tables)
                if (other.width == width) Fail("the surface has a table of width " + t[1].text + " already");
            // Kept for the layouts only.
            const int firstPage = t.size() == 4 ? int(Number(t[3], 0, 65535, "first page")) : -1;
            surfaces_.back().tables.push_back(Table{width, firstPage, {}});
        } else if (word == "page") {
            if (surfaces_.empty() || surfaces_.back().tables.empty()) Fail("page outside a table");
            Table& table = surfaces_.back().tables.back();
            if (t.size() - 1 > size_t(table.width))
                Fail("page has " + std::to_string(t.size() - 1) + " slots, the table " + std::to_string(table.width));
            // Keeps the slot count that Encode writes within 16 bits: at width 8, 8191 pages
            // (65528 slots) pass and one more is refused. As the width is at least 1, the page
            // count fits too.
            if (uint64_t(table.width) * (table.pages.size() + 1) > 65535) Fail("table has more than 65535 slots");
            std::vector<uint16_t> page;
            for (size_t i = 1; i < t.size(); ++i) page.push_back(Slot(t[i]));
            table.pages.push_back(std::move(page));
        } else if (word == "end") {
            Expect(t, 1, 1, "end");
            CloseSurface();
            if (surfaces_.empty()) Fail("page tables without a surface");
            // Must come before the block is left, as the next "pagetables" clears both lists; the
            // layout therefore gets copies.
            if (layouts_) layouts_->push_back(PageTableLayout{names_, surfaces_});
            // Each surface is encoded once and repeated under every name with consecutive ids. Two
            // surfaces with two names from id 128 give four resources: the first surface as 128
            // and 129, then the second as 128 and 129.
            for (const Surface& s : surfaces_) {
                const std::vector<uint8_t> data = Encode(s);
                for (size_t i = 0; i < names_.size(); ++i) {
                    resfork::Resource res;
                    res.type = s.code;
                    res.id = int16_t(firstId_ + int64_t(i));
                    res.hasName = true;
                    res.name = names_[i];
                    res.data = data;
                    out_.push_back(std::move(res));
                }
            }
            block_ = Block::None;
        } else {
            Fail("unknown statement '" + t[0].text + "' in page tables (expected surface, table, page or end)");
        }
    }

    // Checks the last table, if there is one. It runs whenever a table, a surface or the block
    // ends, so each table is checked before another follows it.
    void CloseTable() {
        if (!surfaces_.empty() && !surfaces_.back().tables.empty() && surfaces_.back().tables.back().pages.empty())
            Fail("table of width " + std::to_string(surfaces_.back().tables.back().width) + " has no page");
    }

    void CloseSurface() {
        CloseTable();
        if (!surfaces_.empty() && surfaces_.back().tables.empty()) Fail("surface without a table");
    }

    // Every statement appends to the data of the open resource, so the order of the lines is the
    // order of the bytes.
    void Literal(const std::string& word, const std::vector<Token>& t) {
        auto& data = literal_.data;
        if (word == "be32" || word == "le32" || word == "be16" || word == "le16") {
            if (t.size() < 2) Fail("usage: " + word + " VALUE...");
            // The third character tells the width, '3' for 32 bits and '1' for 16, and the first
            // one the byte order.
            const bool wide = word[2] == '3';
            for (size_t i = 1; i < t.size(); ++i) {
                // The range runs from the signed minimum to the unsigned maximum, so -1 and 65535
                // are both valid 16-bit values and give the same bytes.
                const int64_t v = wide ? Value(t[i], INT32_MIN, UINT32_MAX) : Value(t[i], INT16_MIN, UINT16_MAX);
                if (!wide && t[i].quote == '\'') Fail("a code does not fit 16 bits");
                Put(data, uint64_t(v), wide ? 4 : 2, word[0] == 'b');
            }
        } else if (word == "byte") {
            if (t.size() < 2) Fail("usage: byte VALUE...");
            for (size_t i = 1; i < t.size(); ++i) {
                if (t[i].quote == '\'') Fail("a code does not fit 8 bits");
                Put(data, uint64_t(Value(t[i], INT8_MIN, UINT8_MAX)), 1, true);
            }
        } else if (word == "pstring") {
            Expect(t, 2, 2, "pstring \"TEXT\"");
            if (t[1].quote != '"') Fail("pstring takes its text in double quotes");
            const std::string text = Name(t[1]);
            Put(data, text.size(), 1, true);
            data.insert(data.end(), text.begin(), text.end());
        } else if (word == "even") {
            Expect(t, 1, 1, "even");
            // Pads to an even size counted from the start of this resource's data; data that is
            // already even stays as it is.
            if (data.size() % 2 != 0) data.push_back(0);
        } else if (word == "zero") {
            Expect(t, 2, 2, "zero COUNT");
            data.resize(data.size() + size_t(Number(t[1], 0, 1 << 20, "count")), 0);
        } else if (word == "end") {
            Expect(t, 1, 1, "end");
            out_.push_back(std::move(literal_));
            block_ = Block::None;
        } else {
            Fail("unknown statement '" + t[0].text +
                 "' in a resource (expected be32, be16, le32, le16, byte, pstring, even, zero or end)");
        }
    }

    // Remembers the opening line for the message in Finish, where `line` has already moved on to
    // the end of the source.
    void Begin(Block block) {
        block_ = block;
        blockLine_ = line;
    }

    std::vector<resfork::Resource>& out_;
    std::vector<PageTableLayout>* layouts_;
    Block block_ = Block::None;
    int blockLine_ = 0;
    int64_t firstId_ = 0;
    std::vector<std::string> names_;
    std::vector<Surface> surfaces_;
    resfork::Resource literal_;
};

}  // namespace

// Both outputs are cleared at the start and again on each failure, so a caller never sees part of
// a result.
bool Compile(const std::string& text, std::vector<resfork::Resource>& out, SourceError& error,
             std::vector<PageTableLayout>* layouts) {
    out.clear();
    if (layouts) layouts->clear();
    Compiler compiler(out, layouts);
    std::istringstream lines(text);
    std::string line;
    try {
        while (std::getline(lines, line)) {
            // Counted before the line is split, so that an error from Tokenize also gets the right
            // number.
            ++compiler.line;
            compiler.Line(Tokenize(line));
        }
        compiler.Finish();
    } catch (const Failure& failure) {
        error.line = compiler.line;
        error.message = failure.message;
        out.clear();
        if (layouts) layouts->clear();
        return false;
    }
    // Ids must be unique within a type; the writer checks that too, but here the line is known.
    std::set<std::pair<uint32_t, int16_t>> seen;
    for (const auto& res : out)
        if (!seen.insert({res.type, res.id}).second) {
            error.line = 0;
            error.message = "two resources of type '" + FourCCText(res.type) + "' have id " + std::to_string(res.id);
            out.clear();
            if (layouts) layouts->clear();
            return false;
        }
    return true;
}

}  // namespace mkrsr
