/*
 * Writes and reads JSON text. The writer appends straight to a string: a key or value first passes
 * through Separate, which decides on a comma from a stack with one entry per open container and
 * from the mark a key leaves. Reading is a recursive descent with one cursor over the text,
 * building a tree of Value objects that own their strings. The first failure ends the parse and is
 * reported with an offset. Lookups on Value answer a fallback when a member is absent or of
 * another kind.
 */
#include "Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pihost::json {

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                // Module texts are single bytes, not UTF-8: bytes from 0x80 are written as the
                // characters of the same code (Latin-1), so the document stays valid.
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

// Runs before a key or value is written. A value right after its key takes no comma, and neither
// does one at the top level, where no container is open. Otherwise the entry of the innermost
// container tells whether this is its first member, so 1 and 2 in an array come out as [1,2].
void Writer::Separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (first_.empty()) return;
    if (!first_.back()) text_ += ',';
    first_.back() = false;
}

Writer& Writer::BeginObject() {
    Separate();
    text_ += '{';
    first_.push_back(true);
    return *this;
}

// Needs an open container, since popping an empty stack is undefined. There is no Separate here:
// BeginObject already counted this object as a member of the container around it, whose entry is
// on top again after the pop.
Writer& Writer::EndObject() {
    first_.pop_back();
    text_ += '}';
    return *this;
}

Writer& Writer::BeginArray() {
    Separate();
    text_ += '[';
    first_.push_back(true);
    return *this;
}

Writer& Writer::EndArray() {
    first_.pop_back();
    text_ += ']';
    return *this;
}

Writer& Writer::Key(std::string_view key) {
    Separate();
    text_ += Quote(key);
    text_ += ':';
    afterKey_ = true;
    return *this;
}

Writer& Writer::String(std::string_view text) {
    Separate();
    text_ += Quote(text);
    return *this;
}

Writer& Writer::Number(int64_t value) {
    Separate();
    text_ += std::to_string(value);
    return *this;
}

Writer& Writer::Bool(bool value) {
    Separate();
    text_ += value ? "true" : "false";
    return *this;
}

Writer& Writer::Null() {
    Separate();
    text_ += "null";
    return *this;
}

Writer& Writer::Strings(const std::vector<std::string>& texts) {
    BeginArray();
    for (const std::string& text : texts) String(text);
    return EndArray();
}

}  // namespace pihost::json

namespace pihost::json {

// Tries 6 to 17 significant digits and stops at the first text that strtod turns back into the
// same value: 0.1 is done at 6, while 1.0/3 goes on to 16. Seventeen digits are enough for an IEEE
// double, so the last try reads back exactly too.
Writer& Writer::Real(double value) {
    Separate();
    // JSON has no text for infinity or NaN. Read back, the null makes Value::Number answer its
    // fallback.
    if (!std::isfinite(value)) {
        text_ += "null";
        return *this;
    }
    char text[40];
    for (int precision = 6; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    text_ += text;
    return *this;
}

// Searches in document order, so the first of two equal keys wins. The pointer leads into members
// and holds only until that vector changes.
const Value* Value::Find(std::string_view key) const {
    for (const auto& member : members)
        if (member.first == key) return &member.second;
    return nullptr;
}

double Value::Number(std::string_view key, double fallback) const {
    const Value* v = Find(key);
    return v != nullptr && v->kind == Kind::Number ? v->number : fallback;
}

std::string Value::String(std::string_view key) const {
    const Value* v = Find(key);
    return v != nullptr && v->kind == Kind::String ? v->text : std::string();
}

bool Value::Bool(std::string_view key) const {
    const Value* v = Find(key);
    return v != nullptr && v->kind == Kind::Bool && v->boolean;
}

namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    // Parse stops right after the value, so the blanks behind it are skipped before checking that
    // the text is used up. With "1 2" the parse itself succeeds and error_ is still empty, which
    // gives "unexpected text at offset 2".
    bool Document(Value& value, std::string& error) {
        if (!Parse(value, 0) || (Blank(), at_ != s_.size())) {
            if (error_.empty()) error_ = "unexpected text";
            error = error_ + " at offset " + std::to_string(at_);
            return false;
        }
        return true;
    }

private:
    // The outermost value has depth 0. The limit bounds the recursion through Array and Object,
    // and so the stack that a deeply nested text can use.
    static constexpr int kDeepest = 64;

    void Blank() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
    }
    bool Fail(const char* what) {
        if (error_.empty()) error_ = what;
        return false;
    }
    bool Literal(std::string_view word) {
        if (s_.substr(at_, word.size()) != word) return Fail("unknown word");
        at_ += word.size();
        return true;
    }

    bool Parse(Value& v, int depth) {
        if (depth > kDeepest) return Fail("nested too deeply");
        Blank();
        if (at_ >= s_.size()) return Fail("unexpected end");
        const char c = s_[at_];
        if (c == '{') return Object(v, depth);
        if (c == '[') return Array(v, depth);
        if (c == '"') {
            v.kind = Value::Kind::String;
            return Text(v.text);
        }
        if (c == 't' || c == 'f') {
            v.kind = Value::Kind::Bool;
            v.boolean = c == 't';
            return Literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            v.kind = Value::Kind::Null;
            return Literal("null");
        }
        return Number(v);
    }

    // Gathers the characters a number may contain and lets strtod judge the run: "1-2" is taken
    // whole, strtod stops at the minus, and the number is refused. The copy is needed because
    // strtod wants a terminated string.
    bool Number(Value& v) {
        const size_t start = at_;
        while (at_ < s_.size() && std::strchr("+-0123456789.eE", s_[at_]) != nullptr) ++at_;
        if (at_ == start) return Fail("unexpected character");
        const std::string text(s_.substr(start, at_ - start));
        char* end = nullptr;
        v.kind = Value::Kind::Number;
        v.number = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size()) return Fail("bad number");
        return true;
    }

    bool Text(std::string& out) {
        ++at_;  // the opening quote
        while (at_ < s_.size() && s_[at_] != '"') {
            char c = s_[at_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) return Fail("unexpected end");
            c = s_[at_++];
            switch (c) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    if (at_ + 4 > s_.size()) return Fail("bad escape");
                    const std::string hex(s_.substr(at_, 4));
                    char* end = nullptr;
                    const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
                    if (end != hex.c_str() + 4) return Fail("bad escape");
                    at_ += 4;
                    if (code < 0x100) {
                        out += char(code);
                    } else if (code < 0x800) {
                        out += char(0xC0 | (code >> 6));
                        out += char(0x80 | (code & 0x3F));
                    } else {
                        return Fail("unsupported escape");
                    }
                    break;
                }
                default: out += c;  // '"', '\\', '/'
            }
        }
        if (at_ >= s_.size()) return Fail("unterminated string");
        ++at_;
        return true;
    }

    bool Array(Value& v, int depth) {
        v.kind = Value::Kind::Array;
        ++at_;
        Blank();
        if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
        for (;;) {
            // The element is added first and parsed in place, which saves copying its subtree.
            // After a comma another value must follow: in "[1,]" Parse meets the bracket and fails
            // with "unexpected character".
            v.items.emplace_back();
            if (!Parse(v.items.back(), depth + 1)) return false;
            Blank();
            if (at_ < s_.size() && s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
            return Fail("expected ',' or ']'");
        }
    }

    bool Object(Value& v, int depth) {
        v.kind = Value::Kind::Object;
        ++at_;
        Blank();
        if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
        for (;;) {
            Blank();
            if (at_ >= s_.size() || s_[at_] != '"') return Fail("expected a key");
            std::string key;
            if (!Text(key)) return false;
            Blank();
            if (at_ >= s_.size() || s_[at_] != ':') return Fail("expected ':'");
            ++at_;
            v.members.push_back(Member{std::move(key), Value()});
            if (!Parse(v.members.back().second, depth + 1)) return false;
            Blank();
            if (at_ < s_.size() && s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
            return Fail("expected ',' or '}'");
        }
    }

    std::string_view s_;
    size_t at_ = 0;
    std::string error_;
};

}  // namespace

// Clears what an earlier parse left, as arrays, objects and strings are built by appending. After
// a failure the value may hold the part read so far.
bool Parse(std::string_view text, Value& value, std::string& error) {
    value = Value();
    return Parser(text).Document(value, error);
}

}  // namespace pihost::json
