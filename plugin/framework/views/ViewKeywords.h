// The keywords of the view description language: keyword text (case-sensitive, exact) to a
// kind and a value.
//
// The enumeration keywords (kind 3) and the function keywords (kind 5) are registered by a static
// initialiser when the module loads. Each view class registers its own keyword (kind 4) with its
// factory; the keyword's value is then the factory's number, which ViewFactoryOf turns back into
// the factory (a code pointer does not fit the 32-bit value on every build).
#pragma once

#include <cstdint>
#include <string_view>

class CPlugInView;

namespace views {

// Creates a default-constructed view of one class.
using ViewFactory = CPlugInView* (*)();

// Element and keyword kinds.
enum EElementKind : int16_t {
    kBang = 0,         // "!"
    kCharacter = 1,    // a character constant of 0 or 1 characters: the character code
    kFourCC = 2,       // a character constant of 4 characters: first character most significant
    kEnumeration = 3,  // an enumeration keyword: its value
    kViewClass = 4,    // a view-class keyword: its factory's number
    kFunction = 5,     // a function keyword: the function number
    kString = 6,       // a length-prefixed string in the parse buffer
    kInteger = 7,      // signed 32 bits
    kReal = 8,         // 32-bit floating point
    kList = 9,         // the first element of a sub-list
};

// Function numbers of the function keywords.
enum EFunction : int32_t { kGetList = 0, kGetString = 1, kShortVersion = 2, kLongVersion = 3 };

struct SKeyword {
    int16_t kind = 0;
    int32_t value = 0;
};

// Registers a keyword; an existing keyword's pair is replaced.
void RegisterKeyword(std::string_view text, int16_t kind, int32_t value);
// Registers a view class under its keyword (kind 4). A null factory is ignored.
void RegisterViewClass(std::string_view keyword, ViewFactory factory);
// The keyword's pair; false when the text is not registered.
bool FindKeyword(std::string_view text, SKeyword* keyword);
// The factory behind the value of a view-class keyword; null for a value no class was given.
ViewFactory ViewFactoryOf(int32_t value);

}  // namespace views
