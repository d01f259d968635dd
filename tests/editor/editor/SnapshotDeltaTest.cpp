// Undo snapshots kept as deltas: every pair of texts comes back byte for
// byte, and a small edit of a large text costs few bytes.
#include "editor/SnapshotDelta.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A long text of distinct records, like a level's scene text.
std::string Records(int count, int changed = -1)
{
    std::string text = "{\n  \"entities\": [\n";
    for (int i = 0; i < count; ++i)
        text += "    {\"id\": " + std::to_string(i) + ", \"x\": " + std::to_string(i == changed ? -1 : i * 3) + "},\n";
    return text + "  ]\n}\n";
}

TEST(SnapshotDelta, EveryPairOfTextsComesBackByteForByte)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string neighbour;
    };
    const std::string big = Records(2000);
    const Case cases[] = {
        {"same", big, big},
        {"both empty", "", ""},
        {"from empty", big, ""},
        {"to empty", "", big},
        {"one record changed", Records(2000, 700), big},
        {"a record added at the end", Records(2001), big},
        {"a record removed", big, Records(2001)},
        {"the first byte", "X" + big.substr(1), big},
        {"the last byte", big.substr(0, big.size() - 1) + "X", big},
        {"a prefix of the other", big.substr(0, 100), big},
        {"the other is its prefix", big, big.substr(0, 100)},
        {"repeats at the seam", "aaaaaaaaab", "aaaaab"},
        {"nothing shared", std::string(5000, '\0') + "tail", std::string(7000, '\xff')},
    };
    for (const Case& c : cases) {
        const qel::SnapshotDelta delta = qel::EncodeSnapshot(c.text, c.neighbour);
        EXPECT_EQ(qel::DecodeSnapshot(delta, c.neighbour), c.text) << c.name;
    }
}

TEST(SnapshotDelta, ASmallEditOfALargeTextCostsFewBytes)
{
    const std::string before = Records(20000);
    const std::string after = Records(20000, 12345);
    const qel::SnapshotDelta delta = qel::EncodeSnapshot(before, after);
    EXPECT_LT(delta.Bytes(), 200u) << before.size();
    // Scattered edits are found against the neighbour's middle too.
    std::string scattered = before;
    scattered[100] = 'Y';
    scattered[before.size() - 100] = 'Z';
    const qel::SnapshotDelta far = qel::EncodeSnapshot(scattered, before);
    EXPECT_LT(far.Bytes(), before.size() / 50);
    EXPECT_EQ(qel::DecodeSnapshot(far, before), scattered);
}

} // namespace
