// The mappings between natural values and control values, the value formatter and the value
// parsers of the control classes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "base/CORBError.h"
#include "framework/controls/ExactMath.h"
#include "framework/controls/PluginControl.h"

namespace {

// The powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Index of the last entry of kExactPowersOfTen. ReadDecimal and TenToTheMinus check an exponent
// against it before they index the table, so table and constant must change together.
constexpr int32_t kLargestExactPower = 22;
constexpr uint64_t kIntegerPowersOfTen[] = {1ull,
                                            10ull,
                                            100ull,
                                            1000ull,
                                            10000ull,
                                            100000ull,
                                            1000000ull,
                                            10000000ull,
                                            100000000ull,
                                            1000000000ull,
                                            10000000000ull,
                                            100000000000ull,
                                            1000000000000ull,
                                            10000000000000ull,
                                            100000000000000ull,
                                            1000000000000000ull,
                                            10000000000000000ull};
// Above this limit a conversion of the mantissa to double may round, which would add a second
// rounding to the quick paths of ReadDecimal.
constexpr uint64_t kExactMantissaLimit = uint64_t(1) << 53;  // every integer up to it is a double
constexpr int32_t kMantissaDigits = 19;                      // decimal digits that always fit 64 bits

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Stops at the terminator at the latest, because a zero byte is not a blank; the text must
// therefore be terminated.
const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// Both ends are inclusive, so first == last is a table of one record, not an empty one.
bool HasTable(const SUnitPrefix* first, const SUnitPrefix* last) {
    return first != nullptr && last != nullptr && first <= last;
}

// A record with a null text counts as one with an empty text; a string_view must not be built from
// a null pointer.
std::string_view PrefixText(const SUnitPrefix* record) {
    return record->text ? std::string_view(record->text) : std::string_view();
}

// The correctly rounded double nearest 10^-n, n >= 0.
CONTROLS_EXACT_MATH double TenToTheMinus(int32_t n) {
    // Both operands are exact here, so the single division gives the correctly rounded result.
    // Larger n go through ReadDecimal as text, for example "1e-23".
    if (n <= kLargestExactPower) return 1.0 / kExactPowersOfTen[n];
    char text[16];
    std::snprintf(text, sizeof text, "1e-%d", int(n));
    double value = 0.0;
    controls::ReadDecimal(text, &value, nullptr);
    return value;
}

// x in fixed notation with `digits` digits after the point, rounded to nearest (the output of
// "%.*f" in the C locale, produced without the C library, so it is the same on every build).
std::string FormatFixed(double x, int32_t digits) {
    std::string text(size_t(digits) + 330, '\0');  // sign, 309 integer digits, point, digits
    const std::to_chars_result r =
        std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed, int(digits));
    // to_chars writes no terminator, so the end pointer it returns gives the length. A failed
    // conversion leaves an empty string.
    text.resize(r.ec == std::errc() ? size_t(r.ptr - text.data()) : 0);
    return text;
}

}  // namespace

// The ascending order matters: FormatContinuous stops its search at the first factor that is not
// below the value. The record with factor 1 must stay at index kUnitPrefixOne. Texts are matched
// with their letter case, which keeps "m" (0.001) apart from "M" (1e6).
const SUnitPrefix kUnitPrefixes[12] = {
    {"f", 1e-15}, {"p", 1e-12}, {"n", 1e-9}, {"u", 1e-6}, {"m", 0.001}, {"", 1.0},
    {"k", 1000.0}, {"M", 1e6},  {"G", 1e9},  {"T", 1e12}, {"P", 1e15},  {"E", 1e18},
};

namespace controls {

// The range is tested before the cast because converting a NaN or an out-of-range double to an
// integer is undefined in C++. Values inside the range lose their fraction: -1.5 becomes -1.
// Callers that want rounding apply floor(x + 0.5) first.
CONTROLS_EXACT_MATH int32_t SaturateToInt32(double value) {
    if (std::isnan(value)) return std::numeric_limits<int32_t>::min();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

// The end lo always lands on the minimum control value, also in a reversed range: with lo = 10 and
// hi = 0, x = 10 gives -2147483648 and x = 0 gives 2147483647.
CONTROLS_EXACT_MATH int32_t LinearToValue(double lo, double hi, double x) {
    if (std::isnan(x)) x = lo;
    if (lo < hi) {
        if (x < lo) x = lo;
        if (x > hi) x = hi;
    } else {
        if (x < hi) x = hi;
        if (x > lo) x = lo;
    }
    // Must precede the division, which would otherwise be 0 / 0.
    if (lo == hi) return std::numeric_limits<int32_t>::min();
    // Adding 0.5 before floor rounds to the nearest control value. For 0 ... 1 and x = 0.5:
    // 2147483647.5 - 2147483648 + 0.5 = 0.
    return SaturateToInt32(std::floor((x - lo) / (hi - lo) * kValueSpan - kValueOffset + 0.5));
}

// Inverse of LinearToValue up to its rounding. The smallest q makes the second term 0 and so gives
// lo itself; nothing is clamped, as every 32-bit q already lies within the span.
CONTROLS_EXACT_MATH double LinearToContinuous(double lo, double hi, int32_t q) {
    return lo + (hi - lo) * (double(q) + kValueOffset) / kValueSpan;
}

CONTROLS_EXACT_MATH int32_t LinearStepCount(double minimum, double maximum, double step) {
    // An empty range holds its one value, whatever the step.
    if (maximum == minimum) return 1;
    // No step: as many as the range's sign says (the limit of the quotient), without dividing.
    if (step == 0.0) return SaturateToInt32((maximum - minimum) * std::numeric_limits<double>::infinity());
    // The quotient is truncated, so a last partial step does not count: 0 ... 1 with step 0.3
    // gives 3.33 + 1, hence 4.
    return SaturateToInt32((maximum - minimum) / step + 1.0);
}

CONTROLS_EXACT_MATH int32_t DiscreteIndexToValue(int32_t m, int32_t M, int32_t index) {
    if (index > M) index = M;
    if (index < m) index = m;
    if (M == m) return std::numeric_limits<int32_t>::min();
    // The differences are taken in double because M - m can exceed 32 bits. The result is
    // truncated, not floored: for 0 ... 2, index 1 gives -0.5 and so the control value 0.
    return SaturateToInt32(-kValueOffset + kValueSpan * (double(index) - double(m)) / (double(M) - double(m)));
}

// Rounds to the nearest index, which absorbs the truncation in DiscreteIndexToValue: for 0 ... 2,
// q = 0 gives just over 1, plus 0.5, floored to 1. With m == M the middle term is 0 and every q
// gives m.
CONTROLS_EXACT_MATH int32_t DiscreteValueToIndex(int32_t m, int32_t M, int32_t q) {
    return SaturateToInt32(std::floor(double(m) + (double(M) - double(m)) * (double(q) + kValueOffset) / kValueSpan + 0.5));
}

int32_t DiscreteStepCount(int32_t m, int32_t M) {
    // Counted in 64 bits, since the full 32-bit range holds 4294967296 values. A reversed range
    // gives zero or a negative count.
    const int64_t count = int64_t(M) - int64_t(m) + 1;
    if (count > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (count < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(count);
}

void CopyText(char* destination, int32_t maxLength, std::string_view text) {
    if (destination == nullptr) return;
    // A maximum length of zero or less is caught before the conversion to size_t, which would turn
    // a negative one into a huge length.
    const size_t length = maxLength <= 0 ? 0 : std::min(text.size(), size_t(maxLength));
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (length > 0) std::memcpy(destination, text.data(), length);
    destination[length] = 0;
}

CONTROLS_EXACT_MATH void FormatContinuous(char* destination, int32_t maxLength, double x, int32_t precision,
                                          const std::string& units, const SUnitPrefix* first,
                                          const SUnitPrefix* last) {
    if (destination == nullptr) return;
    const int32_t digitsWanted = std::max(precision, 0);
    const bool finite = std::isfinite(x);

    // The prefix: the last record whose factor is below |x|, else the first record.
    std::string_view prefix;
    double divisor = 1.0;
    // Zero and non-finite values keep the empty prefix and the divisor 1, since they have no
    // magnitude to pick a record by.
    if (finite && x != 0.0 && HasTable(first, last)) {
        const double magnitude = std::fabs(x);
        prefix = PrefixText(first);
        divisor = first->factor;
        for (const SUnitPrefix* record = first; record <= last; ++record) {
            // The comparison is strict about equality: with the whole table 1500 becomes 1.5 with
            // "k", but exactly 1000 stays 1000 with the empty prefix. When no factor is below the
            // magnitude, the first record chosen above remains in force.
            if (record->factor >= magnitude) break;
            prefix = PrefixText(record);
            divisor = record->factor;
        }
    }

    // No negative zero: a value that would show as zero in the wanted digits shows as 0.
    if (x == 0.0 || (x < 0.0 && x > -TenToTheMinus(digitsWanted))) x = 0.0;

    // The number, with digits dropped while it and the prefix do not fit. More digits than the
    // maximum length never fit, so the search starts there.
    const int64_t limit = maxLength;
    std::string number;
    if (!finite) {
        prefix = {};
        number = std::isnan(x) ? "nan" : (x < 0 ? "-inf" : "inf");
    } else {
        const double shown = x / divisor;
        // Each round of the loop below formats the same unrounded value again, so roundings do not
        // add up. For 123.456 with three digits and a maximum length of 5 it tries "123.456", then
        // "123.46", and keeps "123.5". The units are not counted here; they are given up before
        // the number is.
        int32_t digits = std::min(digitsWanted, std::max(maxLength, 0));
        number = FormatFixed(shown, digits);
        while (int64_t(number.size() + prefix.size()) > limit && digits > 0) number = FormatFixed(shown, --digits);
    }

    const bool showUnits = !units.empty();
    // Signed 64-bit lengths let a negative limit compare as smaller than any length, so it falls
    // through to the last branch.
    const int64_t n = int64_t(number.size()), p = int64_t(prefix.size()), u = int64_t(units.size());
    std::string text;
    // The branches run from the fullest layout to the barest. For "1.5", "k" and "Hz", a maximum
    // length of 7 gives "1.5 kHz", 6 gives "1.5kHz" and 4 gives "1.5k"; at 3 the loop above has
    // already shortened the number, giving "2k".
    if (showUnits && n + p + u + 1 <= limit) {
        text.append(number).append(" ").append(prefix).append(units);
    } else if (n + p + u <= limit) {
        text.append(number).append(prefix).append(units);
    } else if (n + p <= limit) {
        text.append(number).append(prefix);
    } else if (2 + p + u <= limit) {
        // From here on the number itself does not fit and a star stands in for it: 123456 with
        // units "Hz" and no prefix gives "* Hz" at length 4 and "*Hz" at 3.
        text.append("* ").append(prefix).append(units);
    } else if (1 + p + u <= limit) {
        text.append("*").append(prefix).append(units);
    } else if (1 + p <= limit) {
        text.append("*").append(prefix);
    } else {
        text = "*";
    }
    CopyText(destination, maxLength, text);
}

CONTROLS_EXACT_MATH bool ReadDecimal(const char* text, double* value, const char** end) {
    if (text == nullptr) return false;
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The sign is left out of the range passed to from_chars, which rejects a leading '+'; it is
    // applied to the finished magnitude at the end.
    const char* numberStart = p;

    // The digits as mantissa x 10^exponent; the mantissa is exact while it has at most 19
    // significant digits.
    uint64_t mantissa = 0;
    int64_t significant = 0, exponent = 0, digitCount = 0;
    // Leading zeros count as digits, so "0" is a number, but not as significant ones. "0.05" ends
    // with mantissa 5 and exponent -2. Digits past the nineteenth are counted but not stored.
    auto takeDigit = [&](char c) {
        ++digitCount;
        if (significant == 0 && c == '0') return;
        if (++significant <= kMantissaDigits) mantissa = mantissa * 10 + uint64_t(c - '0');
    };
    for (; IsDigit(*p); ++p) takeDigit(*p);
    if (*p == '.') {
        for (++p; IsDigit(*p); ++p) {
            takeDigit(*p);
            --exponent;
        }
    }
    if (digitCount == 0) return false;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (*q == '+' || *q == '-') negativeExponent = *q++ == '-';
        // Without a digit after it the letter is not an exponent and stays unread. Thus "1E" reads
        // as 1 and leaves "E" for ParseContinuous to match as a prefix, while "1E3" reads as 1000.
        if (IsDigit(*q)) {
            int64_t written = 0;
            // The written exponent stops growing once it reaches 1000000, so it cannot overflow;
            // its remaining digits are still consumed.
            for (; IsDigit(*q); ++q)
                if (written < 1000000) written = written * 10 + (*q - '0');
            exponent += negativeExponent ? -written : written;
            p = q;
        }
    }
    if (significant > kMantissaDigits) exponent += significant - kMantissaDigits;  // digits not in the mantissa

    // Exact operands and one rounding where that suffices; the library's integer-only conversion
    // otherwise.
    double result;
    if (significant == 0) {
        result = 0.0;
    } else if (significant <= kMantissaDigits && mantissa <= kExactMantissaLimit && exponent >= -kLargestExactPower &&
               exponent <= kLargestExactPower) {
        // "12.5" arrives as mantissa 125 and exponent -1 and becomes 125 / 10.
        result = exponent < 0 ? double(mantissa) / kExactPowersOfTen[-exponent]
                              : double(mantissa) * kExactPowersOfTen[exponent];
    } else if (significant <= kMantissaDigits && exponent > kLargestExactPower && exponent <= kLargestExactPower + 16 &&
               mantissa <= kExactMantissaLimit / kIntegerPowersOfTen[exponent - kLargestExactPower]) {
        // Part of the power moves into the integer mantissa, which the condition keeps within the
        // exact limit: 1e30 is computed as 100000000 * 1e22, again with one rounding.
        result = double(mantissa * kIntegerPowersOfTen[exponent - kLargestExactPower]) *
                 kExactPowersOfTen[kLargestExactPower];
    } else {
        double converted = 0.0;
        const std::from_chars_result r = std::from_chars(numberStart, p, converted, std::chars_format::general);
        if (r.ec == std::errc()) {
            result = converted;
        } else if (r.ec == std::errc::result_out_of_range) {
            // The magnitude lies in [10^(significant - 1 + exponent), 10^(significant + exponent)).
            const int64_t magnitude = std::min(significant, int64_t(kMantissaDigits)) - 1 + exponent;
            // from_chars reports overflow and underflow with the same code and leaves its output
            // unchanged, so the decimal magnitude tells them apart: 400 for "1e400" gives
            // infinity, -400 for "1e-400" gives zero.
            result = magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
        } else {
            return false;
        }
    }
    // The outputs are written only here, after every failing return. This also lets
    // ParseContinuous pass its own cursor both as the text and as the end.
    if (value) *value = negative ? -result : result;
    if (end) *end = p;
    return true;
}

CONTROLS_EXACT_MATH double ParseContinuous(const char* text, const std::string& units, const SUnitPrefix* first,
                                           const SUnitPrefix* last) {
    if (text == nullptr) throw CORBError(err::kUnexpected);
    const char* p = SkipBlanks(text);
    double number = 0.0;
    if (!ReadDecimal(p, &number, &p)) throw CORBError(err::kUnexpected);

    // For "1.5 kHz" with units "Hz", the word is "kHz", the units come off, and "k" multiplies 1.5
    // to 1500. The blank before the word is optional.
    p = SkipBlanks(p);
    const char* word = p;
    while (*p != 0 && !IsBlank(*p)) ++p;
    std::string_view suffix(word, size_t(p - word));
    if (*SkipBlanks(p) != 0) throw CORBError(err::kUnexpected);  // a second word

    // The units are removed before the prefix is looked up, and only once. With units "m", "5 m"
    // therefore leaves an empty prefix, while "5 mm" leaves the prefix "m".
    if (!units.empty() && suffix.ends_with(units)) suffix.remove_suffix(units.size());
    double factor = 1.0;
    if (HasTable(first, last)) {
        const SUnitPrefix* record = first;
        while (record <= last && PrefixText(record) != suffix) ++record;
        // A number without a prefix also needs a match, so a table accepts it only if it has a
        // record with an empty text.
        if (record > last) throw CORBError(err::kUnexpected);
        factor = record->factor;
    } else if (!suffix.empty()) {
        throw CORBError(err::kUnexpected);
    }
    return number * factor;
}

int32_t ParseDiscrete(const char* text) {
    if (text == nullptr) throw CORBError(err::kUnexpected);
    const char* p = SkipBlanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!IsDigit(*p)) throw CORBError(err::kUnexpected);
    // Digits stop accumulating once the magnitude exceeds 2^31, which keeps it far inside 64 bits
    // yet still out of range for the clamps below. The value 2^31 itself must be representable,
    // because -2147483648 is a valid index.
    int64_t magnitude = 0;
    for (; IsDigit(*p); ++p)
        if (magnitude <= int64_t(1) << 31) magnitude = magnitude * 10 + (*p - '0');
    const int64_t index = negative ? -magnitude : magnitude;
    if (index > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (index < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(index);
}

// Judges one character without its position, so an accepted sequence can still be refused by
// ParseContinuous.
bool IsContinuousChar(char character, const std::string& units, const SUnitPrefix* first, const SUnitPrefix* last) {
    if (IsDigit(character) || character == '.' || character == 8 || character == 28 || character == 29 ||
        character == '+' || character == '-')
        return true;
    if (character == 0) return false;
    if (units.find(character) != std::string::npos) return true;
    if (HasTable(first, last)) {
        for (const SUnitPrefix* record = first; record <= last; ++record)
            if (PrefixText(record).find(character) != std::string_view::npos) return true;
    }
    return false;
}

// Accepts more than ParseDiscrete reads: that parser stops at the first character after the
// digits, so "3.7" gives 3.
bool IsDiscreteChar(char character) {
    return IsDigit(character) || character == 28 || character == 29 || character == '+' || character == '-' ||
           character == '.' || character == ':' || character == '|' || character == 8;
}

}  // namespace controls
