// Reading drag-and-drop payloads within their size.
#include "editor/DragPayloads.h"

#include <cstring>

namespace qel {

std::optional<int> ReadPlacePayload(const void* data, int size)
{
    int kind = 0;
    // Accepts only a payload exactly the size of an int; anything else gives no kind.
    if (data == nullptr || size != static_cast<int>(sizeof(kind))) return std::nullopt;
    // Copies rather than casts, since the payload's bytes need not be aligned for an int.
    std::memcpy(&kind, data, sizeof(kind));
    return kind;
}

std::string ReadPathPayload(const void* data, int size)
{
    if (data == nullptr || size <= 0) return {};
    const char* bytes = static_cast<const char*>(data);
    // Stops at the first NUL within size, or takes all size bytes when there is none: "abc\0" with
    // size 8 gives "abc".
    const void* nul = std::memchr(bytes, '\0', static_cast<std::size_t>(size));
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes)
                                   : static_cast<std::size_t>(size);
    return std::string(bytes, length);
}

} // namespace qel
