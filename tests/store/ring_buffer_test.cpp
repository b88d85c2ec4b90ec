/*
 * Checks that the ring returns its elements oldest first and gives up the oldest ones when it is
 * full or its capacity is lowered.
 */
#include <gtest/gtest.h>

#include "store/ring_buffer.h"

namespace kelvora {
namespace {

TEST(RingBuffer, AppendPastCapacityDropsTheOldest) {
    RingBuffer<int> ring(3);
    for (int i = 1; i <= 4; ++i) ring.append(i);
    EXPECT_EQ(ring.elements(), (std::vector<int>{2, 3, 4}));
}

TEST(RingBuffer, CapacityIsAtLeastOneAndLoweringKeepsTheNewest) {
    RingBuffer<int> ring(5);
    for (int i = 1; i <= 5; ++i) ring.append(i);
    ring.setCapacity(2);
    EXPECT_EQ(ring.elements(), (std::vector<int>{4, 5}));
    // Zero and negative capacities are both raised to one, so the newest element, 5, survives.
    for (int n : {0, -3}) {
        ring.setCapacity(n);
        EXPECT_EQ(ring.capacity(), 1u);
        EXPECT_EQ(ring.elements(), (std::vector<int>{5}));
    }
    // Growing brings back nothing already dropped; it only makes room for 6.
    ring.setCapacity(10);
    ring.append(6);
    EXPECT_EQ(ring.elements(), (std::vector<int>{5, 6}));
}

}  // namespace
}  // namespace kelvora
