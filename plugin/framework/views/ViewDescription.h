// The view description language: a dialog item's text that names a view class and its argument
// lists, for example
//
//     ! Background ( ('Gain' plate 2) )
//
// CViewDescription parses a text into element records in its own 4,096-byte parse buffer and
// evaluates the functions in it; ReadViewDescription tells a description from a plain label; and
// CArgumentReader walks one argument list for a view class's configuration.
//
// Errors are CORBError: kMalformed (-7400) for malformed text, an element of the wrong kind or an
// extra element, and err::kMissing (-7053) for no room left for an element, a missing resource
// or a missing element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/CORBError.h"
#include "framework/views/ViewKeywords.h"

namespace views {

using err::kMalformed;

// The resource type of the host's string lists: a 16-bit count in machine order, then that many
// length-prefixed strings.
constexpr uint32_t kStringListType = 0x53545223;  // 'STR#'

class CViewDescription {
public:
    static constexpr size_t kBufferSize = 4096;
    static constexpr size_t kRecordSize = 10;  // next element, kind, value
    // An element is its record's offset in the parse buffer.
    using Element = uint32_t;
    static constexpr Element kNone = 0xFFFFFFFFu;

    CViewDescription() = default;
    CViewDescription(const CViewDescription&) = delete;
    CViewDescription& operator=(const CViewDescription&) = delete;

    // Parses the text (up to `length` characters or a NUL), then evaluates its functions.
    // Throws CORBError; the parse is left incomplete then.
    void Parse(const char* text, size_t length);

    // The first element of the whole text; kNone when empty.
    Element First() const { return fFirst; }
    Element Next(Element element) const;
    int16_t Kind(Element element) const;
    // The raw 32-bit value (for a list, its first element; for a string, its offset).
    int32_t Value(Element element) const;
    float Real(Element element) const;
    // A string element's length-prefixed string.
    const unsigned char* String(Element element) const;
    std::string_view Text(Element element) const;
    // A list element's first element; kNone for an empty list.
    Element FirstOf(Element list) const { return Element(Value(list)); }

    // Bytes of the parse buffer taken so far.
    size_t Used() const { return fUsed; }

    // True when the parsed text is a view description: "!", a view-class keyword, a list whose
    // every element is a list, and nothing after it.
    bool IsDescription() const;

private:
    friend class CParser;

    Element NewElement(int16_t kind, int32_t value);
    // Copies a length-prefixed string of `length` characters into the buffer; its offset.
    uint32_t NewString(const char* characters, size_t length);
    void SetNext(Element element, Element next);
    void SetKindAndValue(Element element, int16_t kind, int32_t value);
    void Evaluate(Element first);

    alignas(4) unsigned char fBuffer[kBufferSize] = {};
    size_t fUsed = 0;
    Element fFirst = kNone;
};

// Reads one list of elements in order, for the argument lists of the view classes.
class CArgumentReader {
public:
    using Element = CViewDescription::Element;

    CArgumentReader(const CViewDescription& description, Element first) : fDescription(&description), fAt(first) {}

    bool AtEnd() const { return fAt == CViewDescription::kNone; }
    // The next element's kind, or -1 at the end.
    int16_t PeekKind() const;
    // True when the next element has this kind (false at the end).
    bool NextIs(int16_t kind) const { return PeekKind() == kind; }

    // Takes the next element, which must be of this kind: -7053 at the end, -7400 for another kind.
    Element Take(int16_t kind);
    int32_t TakeInteger() { return fDescription->Value(Take(kInteger)); }
    float TakeReal() { return fDescription->Real(Take(kReal)); }
    uint32_t TakeFourCC() { return uint32_t(fDescription->Value(Take(kFourCC))); }
    int32_t TakeCharacter() { return fDescription->Value(Take(kCharacter)); }
    int32_t TakeEnumeration() { return fDescription->Value(Take(kEnumeration)); }
    const unsigned char* TakeString() { return fDescription->String(Take(kString)); }
    // The next element, a list, as a reader of its own.
    CArgumentReader TakeList() { return CArgumentReader(*fDescription, fDescription->FirstOf(Take(kList))); }
    // -7400 unless the list is read to its end.
    void ExpectEnd() const;

private:
    const CViewDescription* fDescription;
    Element fAt;
};

// The outcome of offering an item's text to the parser.
struct SViewDescription {
    ViewFactory factory = nullptr;
    // The description's lists, one per class level that reads arguments.
    CViewDescription::Element arguments = CViewDescription::kNone;
};

// Parses the text into `parsed`; true with the class and its argument lists when the text is a
// view description. Any error makes the text a plain label (false, not reported).
bool ReadViewDescription(const char* text, size_t length, CViewDescription& parsed, SViewDescription* description);

}  // namespace views
