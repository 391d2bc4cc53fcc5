// A small hand-written JSON writer for the command-line host's --json output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pihost::json {

// The text as a JSON string literal, quotes included: quotes, backslashes and control characters
// are escaped, and so are bytes from 0x80 (as the Latin-1 characters of the same code, since
// module texts are single bytes); other characters are copied as they are.
std::string Quote(std::string_view text);

// Builds one JSON document. Values are added in order; the writer places the commas.
class Writer {
public:
    Writer& BeginObject();
    Writer& EndObject();
    Writer& BeginArray();
    Writer& EndArray();
    Writer& Key(std::string_view key);  // inside an object, before its value
    Writer& String(std::string_view text);
    Writer& Number(int64_t value);
    Writer& Real(double value);  // shortest text that reads back as the same double; null when not finite
    Writer& Bool(bool value);
    Writer& Null();
    Writer& Strings(const std::vector<std::string>& texts);  // an array of strings

    const std::string& Text() const { return text_; }

private:
    void Separate();

    std::string text_;
    std::vector<bool> first_;  // per open container: no member written yet
    bool afterKey_ = false;
};

// A parsed JSON document (what Writer writes, read back). Strings keep \u00XX escapes as the
// single bytes of those codes, as Quote writes module texts; other escapes up to \u07ff become UTF-8.
struct Member;

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Value> items;     // Array
    std::vector<Member> members;  // Object, in document order

    const Value* Find(std::string_view key) const;  // an object's member, or null
    double Number(std::string_view key, double fallback = 0.0) const;
    std::string String(std::string_view key) const;
    bool Bool(std::string_view key) const;
};

struct Member {
    std::string first;  // the key
    Value second;
};

// Parses one whole document (blanks around it allowed): true, or false and the reason.
bool Parse(std::string_view text, Value& value, std::string& error);

}  // namespace pihost::json
