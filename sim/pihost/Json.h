// A small hand-written JSON writer for the command-line host's --json output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
    Writer& Bool(bool value);
    Writer& Strings(const std::vector<std::string>& texts);  // an array of strings

    const std::string& Text() const { return text_; }

private:
    void Separate();

    std::string text_;
    std::vector<bool> first_;  // per open container: no member written yet
    bool afterKey_ = false;
};

}  // namespace pihost::json
