// The undo history keeps its own rules: every step decodes against the
// baseline, undo and redo walk the same texts back and forth, a new step
// drops the redo steps, the step count stays within its limit, and the
// generation moves with every change of the baseline.
#include "editor/UndoHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::UndoHistory;

std::string Text(int i) { return "{\"level\": " + std::to_string(i) + "}\n"; }

TEST(UndoHistory, UndoAndRedoWalkTheRecordedTextsBackAndForth)
{
    UndoHistory history;
    history.Reset(Text(0));
    std::uint64_t version = 0;
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(history.Record(Text(i), ++version));
    ASSERT_EQ(history.UndoSteps().size(), 5u);
    for (int i = 4; i >= 0; --i) {
        ASSERT_TRUE(history.Undo());
        EXPECT_EQ(history.Baseline(), Text(i));
    }
    EXPECT_FALSE(history.Undo());
    EXPECT_EQ(history.RedoSteps().size(), 5u);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(history.Redo());
        EXPECT_EQ(history.Baseline(), Text(i));
    }
    EXPECT_FALSE(history.Redo());
}

TEST(UndoHistory, ANewStepDropsTheRedoStepsAndAnEqualPrintAddsNone)
{
    UndoHistory history;
    history.Reset(Text(0));
    history.Record(Text(1), 1);
    history.Record(Text(2), 2);
    history.Undo();
    ASSERT_EQ(history.RedoSteps().size(), 1u);
    EXPECT_FALSE(history.Record(Text(1), 3));  // the same text as the baseline
    EXPECT_EQ(history.RedoSteps().size(), 1u);
    EXPECT_TRUE(history.Record(Text(7), 4));
    EXPECT_TRUE(history.RedoSteps().empty());
    history.Undo();
    history.Undo();
    EXPECT_EQ(history.Baseline(), Text(0));
}

TEST(UndoHistory, APrintAlreadyMatchedIsNotComparedAgain)
{
    UndoHistory history;
    history.Reset(Text(0));
    EXPECT_TRUE(history.Record(Text(1), 5));
    // The same printer version with the baseline unchanged: the text is
    // known to equal the baseline, whatever is passed.
    EXPECT_FALSE(history.Record(Text(1), 5));
    EXPECT_EQ(history.UndoSteps().size(), 1u);
    // A new baseline makes the next print count again, same version or not.
    history.Undo();
    EXPECT_TRUE(history.Record(Text(1), 5));
}

TEST(UndoHistory, KeepsAtMostItsStepLimitDroppingTheOldest)
{
    UndoHistory history;
    history.Reset(Text(0));
    const int recorded = static_cast<int>(UndoHistory::kMaxSteps) + 20;
    for (int i = 1; i <= recorded; ++i) history.Record(Text(i), static_cast<std::uint64_t>(i));
    EXPECT_EQ(history.UndoSteps().size(), UndoHistory::kMaxSteps);
    while (history.Undo()) {
    }
    EXPECT_EQ(history.Baseline(), Text(recorded - static_cast<int>(UndoHistory::kMaxSteps)));
}

TEST(UndoHistory, ReplacingTheBaselineKeepsTheNeighbouringStepsTrue)
{
    UndoHistory history;
    history.Reset(Text(0));
    history.Record(Text(1), 1);
    history.Record(Text(2), 2);
    history.Undo();  // baseline 1, undo -> 0, redo -> 2
    const std::uint64_t generation = history.Generation();
    history.ReplaceBaseline(Text(9));
    EXPECT_GT(history.Generation(), generation);
    EXPECT_EQ(history.Baseline(), Text(9));
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(history.Baseline(), Text(2));
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(history.Baseline(), Text(9));
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(history.Baseline(), Text(0));
    // The same text again changes nothing, not even the generation.
    const std::uint64_t before = history.Generation();
    history.ReplaceBaseline(Text(0));
    EXPECT_EQ(history.Generation(), before);
}

TEST(UndoHistory, EveryBaselineChangeMovesTheGeneration)
{
    UndoHistory history;
    std::vector<std::uint64_t> seen{history.Generation()};
    history.Reset(Text(0));
    seen.push_back(history.Generation());
    history.Record(Text(1), 1);
    seen.push_back(history.Generation());
    history.Undo();
    seen.push_back(history.Generation());
    history.Redo();
    seen.push_back(history.Generation());
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << i;
    // A print equal to the baseline leaves it.
    history.Record(Text(1), 2);
    EXPECT_EQ(history.Generation(), seen.back());
}

} // namespace
