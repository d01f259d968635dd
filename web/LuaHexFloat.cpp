// The page's %a and %A, written as glibc writes them: the leading digit
// is the number's own (0 for subnormal numbers and zero, 1 otherwise), the
// thirteen fraction digits lose their trailing zeros unless a precision is
// given, and a precision rounds half to even, carrying into the leading
// digit without normalising again.
#include "LuaHexFloat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// ---- Types --------------------------------------------------------------

struct HexFloatFormat
{
    bool left = false;  // '-'
    bool plus = false;  // '+'
    bool space = false; // ' '
    bool alt = false;   // '#'
    bool zeros = false; // '0'
    int width = 0;
    int precision = -1;  // none given
    bool upper = false;  // 'A'
};

// A double's fraction as hexadecimal digits.
constexpr int kFractionDigits = 13;
constexpr int kFractionBits = 52;
constexpr int kExponentBias = 1023;
constexpr int kSubnormalExponent = 1 - kExponentBias;
constexpr unsigned kExponentMask = 0x7ff;

// ---- Helpers ------------------------------------------------------------

int ReadNumber(const char*& at)
{
    int number = 0;
    while (*at >= '0' && *at <= '9') number = number * 10 + (*at++ - '0');
    return number;
}

HexFloatFormat ParseFormat(const char* at)
{
    HexFloatFormat format;
    if (*at == '%') ++at;
    for (;; ++at) {
        if (*at == '-') format.left = true;
        else if (*at == '+') format.plus = true;
        else if (*at == ' ') format.space = true;
        else if (*at == '#') format.alt = true;
        else if (*at == '0') format.zeros = true;
        else break;
    }
    format.width = ReadNumber(at);
    if (*at == '.') {
        ++at;
        format.precision = ReadNumber(at);
    }
    format.upper = *at == 'A';
    return format;
}

int DigitValue(char digit)
{
    return digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
}

// Adds one in the last place of digits, carrying into leading.
void RoundUp(std::string& digits, char& leading, const char* alphabet)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        const int value = DigitValue(*it);
        if (value < 15) {
            *it = alphabet[value + 1];
            return;
        }
        *it = '0';
    }
    ++leading;  // 0 or 1, never f
}

// The text of a finite value from "0x" on: the sign and the padding a
// width asks for go before it ('0' pads after the "0x").
std::string FiniteText(const HexFloatFormat& format, double value)
{
    const char* alphabet = format.upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << kFractionBits) - 1);
    const unsigned biased = static_cast<unsigned>(bits >> kFractionBits) & kExponentMask;
    char leading = biased == 0 ? '0' : '1';
    const int exponent = biased != 0 ? static_cast<int>(biased) - kExponentBias : fraction != 0 ? kSubnormalExponent : 0;

    std::string digits(kFractionDigits, '0');
    for (int i = 0; i < kFractionDigits; ++i) digits[i] = alphabet[(fraction >> (4 * (kFractionDigits - 1 - i))) & 0xf];
    digits.erase(digits.find_last_not_of('0') + 1);
    int precision = format.precision;
    if (precision < 0) {
        precision = static_cast<int>(digits.size());
    } else if (static_cast<std::size_t>(precision) < digits.size()) {
        const int last = DigitValue(precision > 0 ? digits[precision - 1] : leading);
        const int next = DigitValue(digits[precision]);
        const bool more = (next & 7) != 0 || static_cast<std::size_t>(precision) + 1 < digits.size();
        digits.resize(precision);
        if (next >= 8 && ((last & 1) != 0 || more)) RoundUp(digits, leading, alphabet);
    }
    digits.resize(precision, '0');

    std::string text = format.upper ? "0X" : "0x";
    text += leading;
    if (precision > 0 || format.alt) text += '.';
    text += digits;
    text += format.upper ? 'P' : 'p';
    text += exponent < 0 ? '-' : '+';
    text += std::to_string(std::abs(exponent));
    return text;
}

} // namespace

// ---- Public functions ---------------------------------------------------

int QelFormatHexFloat(char* buffer, std::size_t size, const char* format, double value)
{
    const HexFloatFormat parsed = ParseFormat(format);
    const std::string sign = std::signbit(value) ? "-" : parsed.plus ? "+" : parsed.space ? " " : "";
    std::string body;
    // glibc pads infinities and NaNs with spaces whatever the flags.
    bool zeros = parsed.zeros && !parsed.left;
    if (std::isfinite(value)) {
        body = FiniteText(parsed, value);
    } else {
        body = std::isnan(value) ? "nan" : "inf";
        if (parsed.upper) std::transform(body.begin(), body.end(), body.begin(), [](char c) { return c & ~0x20; });
        zeros = false;
    }
    const std::size_t length = sign.size() + body.size();
    const std::size_t padding = static_cast<std::size_t>(parsed.width) > length ? parsed.width - length : 0;
    std::string text;
    if (parsed.left) text = sign + body + std::string(padding, ' ');
    else if (zeros) text = sign + body.substr(0, 2) + std::string(padding, '0') + body.substr(2);
    else text = std::string(padding, ' ') + sign + body;
    if (size > 0) {
        const std::size_t copied = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return static_cast<int>(text.size());
}
