// Drag payloads are read within their size.
#include "editor/DragPayloads.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qel {
namespace {

// The place payload is one four-byte int: a buffer of exactly 4 bytes gives its kind. A shorter or
// longer buffer gives no kind, and so does a null pointer, even when its size is right.
TEST(DragPayloads, PlaceKindOnlyFromExactlyFourBytes)
{
    const std::int32_t kind = 7;
    const char eight[8] = {7, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(ReadPlacePayload(&kind, 4), 7);
    EXPECT_FALSE(ReadPlacePayload(&kind, 2));
    EXPECT_FALSE(ReadPlacePayload(eight, 8));
    EXPECT_FALSE(ReadPlacePayload(nullptr, 4));
}

// The path ends at the first NUL inside the size, or at the size itself. Zero, a negative size or
// a null pointer give an empty string. For example, withNul with size 6 reads only "Models".
TEST(DragPayloads, PathStopsAtTheNulOrTheSize)
{
    const char withNul[] = "Models/Tree.qelmesh\0junk";
    const char noNul[5] = {'a', 'b', 'c', 'd', 'e'};
    const struct
    {
        const void* data;
        int size;
        std::string path;
    } cases[] = {
        {withNul, static_cast<int>(sizeof(withNul)), "Models/Tree.qelmesh"},
        {withNul, 6, "Models"},
        {noNul, 5, "abcde"},
        {noNul, 0, ""},
        {noNul, -3, ""},
        {nullptr, 10, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadPathPayload(c.data, c.size), c.path);
}

} // namespace
} // namespace qel
