/*
 * Keeps the table that maps keyword text to a kind and a value, and the numbered list of view
 * factories behind the view-class keywords. Static initialisation fills it with the framework's
 * view classes, the enumeration words and the function words. Registering a class stores its
 * factory and uses its position as the keyword's value, which ViewFactoryOf later turns back into
 * the factory.
 */
#include "framework/views/ViewKeywords.h"

#include "framework/views/ViewClasses.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace views {

namespace {

struct SRegistry {
    // std::less<> allows lookups by string_view without building a std::string for each.
    std::map<std::string, SKeyword, std::less<>> keywords;
    // Only ever appended to, because keyword values are positions in it; removing or reordering
    // entries would make keywords create the wrong class.
    std::vector<ViewFactory> factories;
};

// Built on first use, so that view classes may register from their own static initialisers in
// any order.
SRegistry& Registry() {
    static SRegistry registry;
    return registry;
}

struct SBuiltInKeywords {
    SBuiltInKeywords() {
        // Runs before the words below, so a built-in word with the same text would replace a class
        // keyword.
        RegisterFrameworkViewClasses();
        static constexpr struct {
            const char* text;
            int32_t value;
        } kEnumerations[] = {
            {"default", 5},   {"left", 0},        {"right", 1},      {"top", 2},       {"bottom", 3},
            {"center", 4},    {"reverse", 6},     {"cyclical", 7},   {"plate", 8},     {"inversePlate", 12},
            {"normal", 9},    {"clicked", 10},    {"disabled", 11},  {"editable", 13}, {"horizontal", 14},
            {"vertical", 15}, {"round", 16},      {"square", 17},    {"frame", 18},    {"green", 19},
            {"darkGreen", 20}, {"red", 21},       {"darkRed", 22},   {"blue", 23},     {"darkBlue", 24},
            {"amber", 25},    {"darkAmber", 26},  {"ASCII", 27},
        };
        for (const auto& e : kEnumerations) RegisterKeyword(e.text, kEnumeration, e.value);
        RegisterKeyword("getList", kFunction, kGetList);
        RegisterKeyword("getString", kFunction, kGetString);
        RegisterKeyword("shortVersion", kFunction, kShortVersion);
        RegisterKeyword("longVersion", kFunction, kLongVersion);
    }
};
const SBuiltInKeywords kBuiltIn;

}  // namespace

void RegisterKeyword(std::string_view text, int16_t kind, int32_t value) {
    auto& keywords = Registry().keywords;
    const auto found = keywords.find(text);
    if (found != keywords.end())
        found->second = SKeyword{kind, value};
    else
        keywords.emplace(std::string(text), SKeyword{kind, value});
}

void RegisterViewClass(std::string_view keyword, ViewFactory factory) {
    if (factory == nullptr) return;
    auto& factories = Registry().factories;
    // A factory already listed keeps its number, so two keywords can share one class. A new one
    // gets the next position, the third distinct factory 2.
    auto at = std::find(factories.begin(), factories.end(), factory);
    if (at == factories.end()) at = factories.insert(factories.end(), factory);
    RegisterKeyword(keyword, kViewClass, int32_t(at - factories.begin()));
}

bool FindKeyword(std::string_view text, SKeyword* keyword) {
    const auto& keywords = Registry().keywords;
    const auto found = keywords.find(text);
    if (found == keywords.end()) return false;
    // Left untouched when the text is unknown; a null `keyword` only asks whether it exists.
    if (keyword) *keyword = found->second;
    return true;
}

ViewFactory ViewFactoryOf(int32_t value) {
    const auto& factories = Registry().factories;
    // The sign is tested first, since a negative value would become a huge size_t in the
    // comparison.
    if (value < 0 || size_t(value) >= factories.size()) return nullptr;
    return factories[size_t(value)];
}

}  // namespace views
