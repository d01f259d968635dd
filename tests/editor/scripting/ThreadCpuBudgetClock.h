// Script budgets counted on the constructing thread's CPU clock while the
// object lives: a pause of a busy machine is not script work, so an honest
// call near its budget is never stopped for one.
#pragma once

#include "scripting/LuaCallWatch.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

namespace qel::test {

class ThreadCpuBudgetClock
{
public:
    ThreadCpuBudgetClock()
    {
        clockid_t cpu{};
        EXPECT_EQ(pthread_getcpuclockid(pthread_self(), &cpu), 0);
        UseBudgetClock(cpu);
    }
    ~ThreadCpuBudgetClock() { UseBudgetClock(CLOCK_MONOTONIC); }
    ThreadCpuBudgetClock(const ThreadCpuBudgetClock&) = delete;
    ThreadCpuBudgetClock& operator=(const ThreadCpuBudgetClock&) = delete;
};

} // namespace qel::test
