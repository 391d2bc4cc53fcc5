/*
 * Turns a text into a linked set of 10-byte element records inside the fixed buffer of a
 * CViewDescription, then decides whether that text describes a view. ReadViewDescription drives
 * it: Parse resets the buffer, CParser appends records and strings, and Evaluate rewrites function
 * elements as strings in the same buffer. IsDescription then checks the shape of the result. Links
 * are buffer offsets, so elements and string pointers mean something only until the next Parse.
 * Syntax and evaluation errors travel as CORBError up to ReadViewDescription, which answers false
 * for them.
 */
#include "framework/views/ViewDescription.h"

#include <cstdio>
#include <cstring>

#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "host/Extension.h"
#include "os/Os.h"

namespace views {

namespace {

// Being noreturn, it can end a function that must answer a value, as in Escaped, without a dummy
// return after it.
[[noreturn]] void Fail(int32_t code) { throw CORBError(code); }

// A comma counts as blank space, so "(1,,2)" reads the same as "(1 2)".
bool IsSeparator(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ','; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The -1 for any other character is what stops the digit loop in ParseNumber.
int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character that a backslash escape stands for; -7400 for any other.
char Escaped(char c) {
    // The double quote has no case here, so a \" inside a string is malformed and a string cannot
    // contain its own quote.
    switch (c) {
        case '\'': return '\'';
        case '\\': return '\\';
        case 'a': return 7;
        case 'b': return 8;
        case 'f': return 12;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        case 'v': return 11;
        default: Fail(kMalformed);
    }
}

// Reads quoted text from just after its opening quote up to the closing one (consumed), with
// escapes, into `out` (at most `capacity` characters; more is -7400). Reaching the end first is
// -7400. Answers the number of characters.
size_t ReadQuoted(const char* text, size_t length, size_t* at, char quote, char* out, size_t capacity) {
    size_t count = 0;
    size_t i = *at;
    for (;;) {
        // A NUL ends the text even when `length` reaches further, as AtTextEnd also has it.
        if (i >= length || text[i] == '\0') Fail(kMalformed);
        char c = text[i++];
        // The quote is tested before escapes are decoded, so an escaped \' becomes a character and
        // does not close the constant.
        if (c == quote) break;
        if (c == '\\') {
            if (i >= length || text[i] == '\0') Fail(kMalformed);
            c = Escaped(text[i++]);
        }
        // Checked only once a further character has been read, so exactly `capacity` characters
        // followed by the closing quote are accepted.
        if (count >= capacity) Fail(kMalformed);
        out[count++] = c;
    }
    *at = i;
    return count;
}

// The string at a 1-based index of a string list of the current resource file; false when the
// list or the string is not there.
bool FetchListString(int16_t listID, int32_t index, unsigned char (&out)[256]) {
    Handle list = nullptr;
    // Indices are 1-based and searched from the highest down. If two lists had the same ID, the
    // one with the higher index would be used.
    for (int16_t i = CorvCount1Resources(kStringListType); list == nullptr && i >= 1; --i) {
        Handle candidate = CorvGet1IndResource(kStringListType, i);
        if (candidate == nullptr) continue;
        int16_t id = 0;
        ResType type = 0;
        unsigned char name[256] = {};
        CorvGetResInfo(candidate, &id, &type, name);
        if (id == listID)
            list = candidate;
        else
            CorvReleaseResource(candidate);
    }
    if (list == nullptr) return false;
    CorvLoadResource(list);
    bool found = false;
    // The handle's master pointer can still be null after the load request, so it is tested before
    // the data is read.
    if (*list != nullptr && index >= 1) {
        const auto* data = reinterpret_cast<const unsigned char*>(*list);
        const int32_t size = CorvGetHandleSize(list);
        if (size >= 2) {
            uint16_t count = 0;
            std::memcpy(&count, data, 2);
            int32_t offset = 2;
            // Strings have varying lengths, so the only way to the n-th is over those before it.
            // With "ab" and "c" the first length byte is at offset 2 and the second at 2 + 1 + 2 =
            // 5.
            for (int32_t n = 1; n <= int32_t(count) && offset < size; ++n) {
                const int32_t stringLength = data[offset];
                // A string that would run past the resource's size ends the search, whatever the
                // count claims.
                if (offset + 1 + stringLength > size) break;
                if (n == index) {
                    // The length byte is copied too, at most 256 bytes in all, which is just the
                    // size of `out`.
                    std::memcpy(out, data + offset, size_t(stringLength) + 1);
                    found = true;
                    break;
                }
                offset += 1 + stringLength;
            }
        }
    }
    // Released only after the copy, because `data` points into the resource.
    CorvReleaseResource(list);
    return found;
}

}  // namespace

// Reads one text into the elements of a CViewDescription.
class CParser {
public:
    // The text is borrowed, not copied, and must outlive the parser. A null text is allowed only
    // with length 0, as Parse arranges.
    CParser(CViewDescription& target, const char* text, size_t length) : fTarget(target), fText(text), fLength(length) {}

    // The list that ends at `terminator` (consumed), or for the whole text at its end or a NUL
    // (terminator 0). Answers its first element.
    CViewDescription::Element ParseList(char terminator) {
        CViewDescription::Element first = CViewDescription::kNone;
        CViewDescription::Element last = CViewDescription::kNone;
        // Links each new element behind the previous one of this list. `first` and `last` belong
        // to one call, so a nested ParseList builds its own chain.
        auto append = [&](CViewDescription::Element element) {
            if (last == CViewDescription::kNone)
                first = element;
            else
                fTarget.SetNext(last, element);
            last = element;
        };
        for (;;) {
            while (fAt < fLength && IsSeparator(fText[fAt])) ++fAt;
            if (AtTextEnd()) break;
            const char c = fText[fAt];
            if (IsLetter(c)) {
                const size_t start = fAt;
                while (fAt < fLength && (IsLetter(fText[fAt]) || IsDigit(fText[fAt]))) ++fAt;
                SKeyword keyword;
                // An unregistered identifier adds nothing and ends the list here.
                if (!FindKeyword(std::string_view(fText + start, fAt - start), &keyword)) break;
                append(fTarget.NewElement(keyword.kind, keyword.value));
            } else if (IsDigit(c) || c == '-' || c == '.') {
                append(ParseNumber());
            } else if (c == '(' || c == '[') {
                ++fAt;
                // The list's record is made and linked before its contents are parsed, and gets
                // its first element afterwards. An empty list keeps kNone. Since each level takes
                // a record, the buffer size also limits how deep the recursion can go.
                const CViewDescription::Element list = fTarget.NewElement(kList, int32_t(CViewDescription::kNone));
                append(list);
                const CViewDescription::Element inner = ParseList(c == '(' ? ')' : ']');
                fTarget.SetKindAndValue(list, kList, int32_t(inner));
            } else if (c == '!') {
                ++fAt;
                append(fTarget.NewElement(kBang, 0));
            } else if (c == '\'') {
                ++fAt;
                char characters[4];
                const size_t count = ReadQuoted(fText, fLength, &fAt, '\'', characters, 4);
                // Only 0, 1 or 4 characters make a constant; a fifth is already refused by
                // ReadQuoted's capacity.
                if (count == 2 || count == 3) Fail(kMalformed);
                if (count == 4) {
                    uint32_t code = 0;
                    // The cast to uint8_t keeps characters above 127 from spreading their sign bit
                    // over the earlier ones. 'Gain' gives 0x4761696E.
                    for (char ch : characters) code = (code << 8) | uint8_t(ch);
                    append(fTarget.NewElement(kFourCC, int32_t(code)));
                } else {
                    append(fTarget.NewElement(kCharacter, count == 0 ? 0 : int32_t(uint8_t(characters[0]))));
                }
            } else if (c == '"') {
                ++fAt;
                const CViewDescription::Element element = fTarget.NewElement(kString, 0);
                // 255 is the most a one-byte length prefix can express.
                char characters[255];
                const size_t count = ReadQuoted(fText, fLength, &fAt, '"', characters, sizeof characters);
                fTarget.SetKindAndValue(element, kString, int32_t(fTarget.NewString(characters, count)));
                append(element);
            } else {
                // Any other character ends the list, including a closing bracket. The checks below
                // decide whether it was the expected one.
                break;
            }
        }
        // The position must now be exactly at the end or the terminator; no separators are skipped
        // here. After an unregistered word, "(foo)" therefore gives an empty list, but "(foo 3)"
        // fails.
        if (terminator == 0) {
            if (!AtTextEnd()) Fail(kMalformed);
        } else {
            // Brackets must pair by type, so "(1]" is refused.
            if (fAt >= fLength || fText[fAt] != terminator) Fail(kMalformed);
            ++fAt;
        }
        return first;
    }

private:
    bool AtTextEnd() const { return fAt >= fLength || fText[fAt] == '\0'; }

    CViewDescription::Element ParseNumber() {
        bool negative = false;
        // Separators may stand between the sign and the digits, so "- 5" is -5. A sign with no
        // digit or point after it is malformed.
        if (fText[fAt] == '-') {
            negative = true;
            ++fAt;
            while (fAt < fLength && IsSeparator(fText[fAt])) ++fAt;
            if (fAt >= fLength || !(IsDigit(fText[fAt]) || fText[fAt] == '.')) Fail(kMalformed);
        }
        // Integers that do not fit 32 bits are refused rather than wrapped: decimal magnitudes up
        // to 2^31 (the minimum when negated), hexadecimal up to eight digits (the bits as they
        // stand).
        uint64_t integer = 0;
        if (fText[fAt] == '0' && fAt + 1 < fLength && (fText[fAt + 1] == 'x' || fText[fAt + 1] == 'X')) {
            fAt += 2;
            int digits = 0;
            for (int d; fAt < fLength && (d = HexDigit(fText[fAt])) >= 0; ++fAt) {
                integer = (integer << 4) | uint64_t(d);
                // Counting starts at the first non-zero digit, so leading zeros are free:
                // "0x00000000FF" is 255, while nine significant digits fail.
                if (integer != 0 && ++digits > 8) Fail(kMalformed);
            }
            uint32_t bits = uint32_t(integer);
            // Negated in unsigned arithmetic, which wraps by definition, so "-0x1" becomes
            // 0xFFFFFFFF, that is -1.
            if (negative) bits = 0u - bits;
            return fTarget.NewElement(kInteger, int32_t(bits));
        }
        bool tooLarge = false;
        double whole = 0;  // the same digits as the whole part of a real, without the limit
        while (fAt < fLength && IsDigit(fText[fAt])) {
            const int digit = fText[fAt++] - '0';
            whole = whole * 10 + digit;
            integer = integer * 10 + uint64_t(digit);
            // The number may still prove to be a real, so an oversized integer is only noted here.
            // Resetting it to just above the limit keeps the 64-bit value from overflowing however
            // many digits follow.
            if (integer > 0x80000000ull) {
                tooLarge = true;
                integer = 0x80000001ull;
            }
        }
        // A point makes the number a real, with digits optional on either side: "5." is 5.0 and
        // ".5" is 0.5.
        if (fAt < fLength && fText[fAt] == '.') {
            ++fAt;
            double real = whole;
            double scale = 0.1;
            while (fAt < fLength && IsDigit(fText[fAt])) {
                real += (fText[fAt++] - '0') * scale;
                scale *= 0.1;
            }
            const float value = float(negative ? -real : real);
            int32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            return fTarget.NewElement(kReal, bits);
        }
        // "-2147483648" passes because its magnitude is exactly 2^31, while the same digits
        // without the sign fail.
        if (tooLarge || (!negative && integer > 0x7FFFFFFFull)) Fail(kMalformed);
        uint32_t bits = uint32_t(integer);
        if (negative) bits = 0u - bits;
        return fTarget.NewElement(kInteger, int32_t(bits));
    }

    CViewDescription& fTarget;
    const char* fText;
    size_t fLength;
    // The one read position, shared by all nested ParseList calls, so an outer list resumes where
    // the inner one stopped. It only moves forward.
    size_t fAt = 0;
};

CViewDescription::Element CViewDescription::NewElement(int16_t kind, int32_t value) {
    // Rounds up to an even offset, since a string may have left fUsed odd. After one record and
    // the string "ab", fUsed is 13 and the next record starts at 14.
    const size_t at = (fUsed + 1) & ~size_t(1);
    if (at + kRecordSize > kBufferSize) Fail(err::kMissing);
    fUsed = at + kRecordSize;
    SetNext(Element(at), kNone);
    SetKindAndValue(Element(at), kind, value);
    return Element(at);
}

uint32_t CViewDescription::NewString(const char* characters, size_t length) {
    // fUsed never exceeds kBufferSize, so the subtraction cannot wrap. The extra byte is the
    // length prefix.
    if (length > 255 || length + 1 > kBufferSize - fUsed) Fail(kMalformed);
    const size_t at = fUsed;
    fBuffer[at] = uint8_t(length);
    std::memcpy(fBuffer + at + 1, characters, length);
    fUsed += length + 1;
    return uint32_t(at);
}

// A record holds the next offset at byte 0, the kind at 4 and the value at 6. Records are only
// 2-byte aligned, hence memcpy for every access.
void CViewDescription::SetNext(Element element, Element next) { std::memcpy(fBuffer + element, &next, 4); }

// Leaves the link alone, so an element can change kind in place without leaving its list.
void CViewDescription::SetKindAndValue(Element element, int16_t kind, int32_t value) {
    std::memcpy(fBuffer + element + 4, &kind, 2);
    std::memcpy(fBuffer + element + 6, &value, 4);
}

// The element must be a real record offset. kNone is not tested here, so callers compare with it
// first.
CViewDescription::Element CViewDescription::Next(Element element) const {
    Element next = kNone;
    std::memcpy(&next, fBuffer + element, 4);
    return next;
}

int16_t CViewDescription::Kind(Element element) const {
    int16_t kind = 0;
    std::memcpy(&kind, fBuffer + element + 4, 2);
    return kind;
}

int32_t CViewDescription::Value(Element element) const {
    int32_t value = 0;
    std::memcpy(&value, fBuffer + element + 6, 4);
    return value;
}

float CViewDescription::Real(Element element) const {
    const int32_t bits = Value(element);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Meaningful only for a kString element, whose value is an offset into this buffer.
const unsigned char* CViewDescription::String(Element element) const { return fBuffer + uint32_t(Value(element)); }

// The length comes from the prefix byte; the characters are not followed by a NUL.
std::string_view CViewDescription::Text(Element element) const {
    const unsigned char* text = String(element);
    return std::string_view(reinterpret_cast<const char*>(text + 1), text[0]);
}

void CViewDescription::Parse(const char* text, size_t length) {
    // Discards the previous parse, so offsets and string pointers obtained from it must not be
    // used any more.
    fUsed = 0;
    fFirst = kNone;
    if (text == nullptr) length = 0;
    CParser parser(*this, text, length);
    fFirst = parser.ParseList(0);
    Evaluate(fFirst);
}

// Replaces every function element, in every list and sub-list in order, by its result.
void CViewDescription::Evaluate(Element first) {
    for (Element e = first; e != kNone; e = Next(e)) {
        const int16_t kind = Kind(e);
        if (kind == kList) {
            Evaluate(FirstOf(e));
            continue;
        }
        if (kind != kFunction) continue;
        const int32_t function = Value(e);
        if (function == kGetString) {
            // A list of exactly two integers: the string list's ID and the string's index.
            const Element arguments = Next(e);
            if (arguments == kNone || Kind(arguments) != kList) Fail(kMalformed);
            // The arguments are read as parsed, not evaluated first, so a function among them
            // fails as a wrong kind.
            CArgumentReader reader(*this, FirstOf(arguments));
            const int32_t listID = reader.TakeInteger();
            const int32_t index = reader.TakeInteger();
            reader.ExpectEnd();
            // Checked before narrowing to 16 bits, where 40000 would turn into -25536 and name a
            // different list.
            if (listID < INT16_MIN || listID > INT16_MAX) Fail(err::kMissing);
            unsigned char fetched[256] = {};
            if (!FetchListString(int16_t(listID), index, fetched)) Fail(err::kMissing);
            // Read as a quoted string: with its two quotes below 256 characters.
            if (fetched[0] + 2 >= 256) Fail(kMalformed);
            char quoted[256];
            std::memcpy(quoted, fetched + 1, fetched[0]);
            // ReadQuoted stops at a closing quote, so one is added. Escapes in the resource string
            // are thus decoded as in typed text.
            quoted[fetched[0]] = '"';
            size_t at = 0;
            char characters[255];
            const size_t count = ReadQuoted(quoted, size_t(fetched[0]) + 1, &at, '"', characters, sizeof characters);
            if (at != size_t(fetched[0]) + 1) Fail(kMalformed);  // a double quote inside
            SetKindAndValue(e, kString, int32_t(NewString(characters, count)));
            // Takes the argument list out of the chain, so the result stands in its place and the
            // loop goes on behind it. The old records stay in the buffer as used space.
            SetNext(e, Next(arguments));
        } else if (function == kShortVersion || function == kLongVersion) {
            const os::SFileVersion version = os::ModuleFileVersion(ModuleInstance());
            char text[256] = {};
            std::snprintf(text, sizeof text, "%d.%d.%d.%d", version.major, version.minor, version.build,
                          version.revision);
            CorvCToPStr(text);
            const auto* converted = reinterpret_cast<const unsigned char*>(text);
            size_t at = 0;
            char characters[255];
            // Room for the 255 characters a length byte can announce, plus the closing quote.
            char quoted[257];
            std::memcpy(quoted, converted + 1, converted[0]);
            quoted[converted[0]] = '"';
            const size_t count = ReadQuoted(quoted, size_t(converted[0]) + 1, &at, '"', characters, sizeof characters);
            SetKindAndValue(e, kString, int32_t(NewString(characters, count)));
        } else {
            Fail(kMalformed);
        }
    }
}

// Looks at the elements as Evaluate left them. An empty outer list is accepted, so "! Background
// ()" qualifies if that keyword names a view class.
bool CViewDescription::IsDescription() const {
    const Element bang = fFirst;
    if (bang == kNone || Kind(bang) != kBang) return false;
    const Element viewClass = Next(bang);
    if (viewClass == kNone || Kind(viewClass) != kViewClass) return false;
    const Element lists = Next(viewClass);
    if (lists == kNone || Kind(lists) != kList || Next(lists) != kNone) return false;
    for (Element e = FirstOf(lists); e != kNone; e = Next(e))
        if (Kind(e) != kList) return false;
    return true;
}

// -1 equals no element kind, which makes NextIs false at the end without a test of its own.
int16_t CArgumentReader::PeekKind() const { return AtEnd() ? int16_t(-1) : fDescription->Kind(fAt); }

CArgumentReader::Element CArgumentReader::Take(int16_t kind) {
    if (AtEnd()) Fail(err::kMissing);
    if (fDescription->Kind(fAt) != kind) Fail(kMalformed);
    const Element taken = fAt;
    // Advances only after both checks, so a failed Take leaves the reader where it was.
    fAt = fDescription->Next(fAt);
    return taken;
}

void CArgumentReader::ExpectEnd() const {
    if (!AtEnd()) Fail(kMalformed);
}

bool ReadViewDescription(const char* text, size_t length, CViewDescription& parsed, SViewDescription* description) {
    try {
        // A one-word label that is no keyword parses without error into an empty list and is
        // turned away by IsDescription instead.
        parsed.Parse(text, length);
    } catch (const CORBError&) {
        return false;
    }
    if (!parsed.IsDescription()) return false;
    // IsDescription has just established the order "!", class, list, so these links need no test
    // for kNone.
    const auto viewClass = parsed.Next(parsed.First());
    const ViewFactory factory = ViewFactoryOf(parsed.Value(viewClass));
    if (factory == nullptr) return false;
    // Written only on success; a null `description` merely asks whether the text qualifies.
    // `arguments` is an offset into `parsed`, which must be kept, and not parsed again, while it
    // is in use.
    if (description) {
        description->factory = factory;
        description->arguments = parsed.FirstOf(parsed.Next(viewClass));
    }
    return true;
}

}  // namespace views
