/*
 * Checks that readGPUUsage gives the highest utilization among the accelerator services as a
 * fraction from 0 to 1. The fixture's helpers append services to a fake registry, so a test can
 * build up several before reading. Services without a usable figure are passed over, and with none
 * left the result is empty.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "readers/gpu_reader.h"
#include "support/fake_machine.h"

namespace kelvora {
namespace {

using platform::RegistryDictionary;
using platform::RegistryValue;

class GPUReaderTest : public ::testing::Test {
protected:
    void accelerator(RegistryDictionary properties) {
        registry.services.push_back({"IOAccelerator", std::move(properties)});
    }
    void utilization(RegistryValue percent) {
        accelerator({{"PerformanceStatistics", RegistryDictionary{{"Device Utilization %", percent}}}});
    }

    testing::FakeRegistry registry;
};

TEST_F(GPUReaderTest, BusiestAcceleratorWins) {
    utilization(30);
    utilization(70.0);
    EXPECT_DOUBLE_EQ(*readGPUUsage(registry), 0.7);
    EXPECT_EQ(registry.released, registry.handedOut);
}

TEST_F(GPUReaderTest, FiguresAreClamped) {
    utilization(150);
    EXPECT_EQ(readGPUUsage(registry), 1.0);
    // Without this the 150 would remain the highest figure and hide the clamping of -5.
    registry.services.clear();
    utilization(-5);
    EXPECT_EQ(readGPUUsage(registry), 0.0);
}

TEST_F(GPUReaderTest, ServicesWithoutAFigureAreSkipped) {
    accelerator({});
    accelerator({{"PerformanceStatistics", RegistryDictionary{{"Other", 50}}}});
    accelerator({{"PerformanceStatistics", 50}});  // not a dictionary
    utilization("50");                             // not a number
    // NaN is a number by type, but comparisons with it are false, so it has to be dropped before
    // figures are compared or clamped.
    utilization(std::nan(""));
    EXPECT_FALSE(readGPUUsage(registry));
    utilization(20);
    // This service holds a higher figure under the same keys but has another class, so the 20 must
    // win.
    registry.services.push_back(
        {"AppleSmartBattery", {{"PerformanceStatistics", RegistryDictionary{{"Device Utilization %", 90}}}}});
    EXPECT_DOUBLE_EQ(*readGPUUsage(registry), 0.2);
    EXPECT_EQ(registry.released, registry.handedOut);
}

TEST_F(GPUReaderTest, NoServicesOrAFailedLookupGiveNothing) {
    EXPECT_FALSE(readGPUUsage(registry));
    utilization(40);
    // The service with 40 is still there, so the empty result comes from the lookup alone.
    registry.lookupFails = true;
    EXPECT_FALSE(readGPUUsage(registry));
}

}  // namespace
}  // namespace kelvora
