// Lua integers made sizes: a Lua integer has 64 bits everywhere, a size_t
// 64 natively and 32 in the web page, so every conversion is checked
// before the cast and a count too large for the platform fails as it does
// natively instead of wrapping around. Templates over the size type, so
// that the page's 32-bit arithmetic can be run natively too.
#pragma once

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <limits>
#include <optional>

namespace qel {

// Whether n is a value of Size: from 0 to its largest.
template <typename Size = std::size_t>
constexpr bool FitsSize(lua_Integer n)
{
    return n >= 0 && static_cast<lua_Unsigned>(n) <= std::numeric_limits<Size>::max();
}

// An amount of work as a Size: n, or the largest Size beyond it.
template <typename Size = std::size_t>
constexpr Size SaturatedSize(lua_Unsigned n)
{
    return n <= std::numeric_limits<Size>::max() ? static_cast<Size>(n) : std::numeric_limits<Size>::max();
}

// Lua's own limit for a string that string.rep builds; longer is
// "resulting string too large".
template <typename Size = std::size_t>
constexpr Size MaxResultBytes()
{
    return static_cast<Size>(std::min<lua_Unsigned>(INT_MAX, std::numeric_limits<Size>::max()));
}

// The length of count copies of a text of length bytes with a separator of
// separatorLength bytes between each two; 0 for a count below 1, nothing
// when it would exceed MaxResultBytes.
template <typename Size = std::size_t>
constexpr std::optional<Size> RepeatedLength(Size length, Size separatorLength, lua_Integer count)
{
    if (count <= 0) return Size{0};
    // A text and separator whose sum wraps around are too large, not empty.
    if (separatorLength > std::numeric_limits<Size>::max() - length) return std::nullopt;
    const Size unit = length + separatorLength;
    if (unit == 0) return Size{0};
    // Compared as Lua integers: the count may not fit a Size.
    if (unit > MaxResultBytes<Size>() || count > static_cast<lua_Integer>(MaxResultBytes<Size>() / unit))
        return std::nullopt;
    const auto n = static_cast<Size>(count);
    return n * length + (n - 1) * separatorLength;
}

// A 1-based position as find, match and gmatch read it (negative from the
// end, 0 and any place before the start as the start) made a 0-based
// offset; nothing past the end, where nothing can match (length + 1 would
// wrap around for the longest text).
template <typename Size = std::size_t>
constexpr std::optional<Size> StartOffset(lua_Integer position, Size length)
{
    if (position > 0) {
        if (static_cast<lua_Unsigned>(position) - 1u > length) return std::nullopt;
        return static_cast<Size>(position - 1);
    }
    if (position == 0 || position < -static_cast<lua_Integer>(length)) return Size{0};
    return length - static_cast<Size>(-position);
}

} // namespace qel
