#include "Json.h"

#include <cstdio>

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

Writer& Writer::Strings(const std::vector<std::string>& texts) {
    BeginArray();
    for (const std::string& text : texts) String(text);
    return EndArray();
}

}  // namespace pihost::json
