#pragma once
// Single processor steps for the CPU tests: a step that fails fails the test
// with the step's own error text.

#include <gtest/gtest.h>

#include "emulator-core/cpu/step.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane::testing {

inline void run_steps(TestMachine& m, int steps) {
    for (int s = 0; s < steps; ++s) {
        auto r = cpu_step(m.cpu, m.bus);
        ASSERT_TRUE(r) << step_error_text(r.error());
    }
}

}  // namespace corvane::testing
