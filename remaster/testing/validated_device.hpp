#pragma once
// A GPU device for pixel tests (any device, a CPU one included) with the
// validation layer on and its every message kept, so a test can fail on any.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gpu/gpu.hpp"

namespace tw::remaster::testing {

struct ValidatedDevice {
    std::vector<std::string> validation;
    std::shared_ptr<gpu::Device> device;
    ValidatedDevice() {
        gpu::DeviceOptions options;
        options.on_validation_message = [this](std::string_view m) { validation.emplace_back(m); };
        auto made = gpu::Device::create(std::move(options));
        EXPECT_TRUE(made) << made.error();
        if (made) device = *made;
    }
    ValidatedDevice(const ValidatedDevice&) = delete;
    ValidatedDevice& operator=(const ValidatedDevice&) = delete;
};

}  // namespace tw::remaster::testing
