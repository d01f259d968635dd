// The entry of every test program: a test's import children start this
// program again, and must run their work rather than the tests.
#include "core/Process.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qel::RunChildWorkIfAsked(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
