/*
 * Checks where a window is placed on a screen, frame included, from its wished and minimum sizes,
 * the frame margins and the free area.
 */
#include <QRect>
#include <gtest/gtest.h>

#include "ui/settings/window_placement.h"

namespace kelvora {
namespace {

struct Placement {
    const char* what;
    QRect available;
    QMargins frame;
    QRect expected;
};

// A window that wants 420 × 720 and needs at least 380 × 240.
TEST(WindowPlacement, InsideTheFreeAreaFrameAndAll) {
    const QMargins openbox(1, 21, 1, 5);
    // Second case: the frame takes 21 + 5 of the height, so 696 − 26 = 670 remain. Across, (1280 −
    // 422) / 2 = 429 is the frame's left edge, and its 1 px border puts the content at 430. The
    // top is 24 + 21 = 45.
    const Placement cases[] = {
        {"room to spare: its own size, centred", QRect(0, 0, 1920, 1080), QMargins(), QRect(750, 180, 420, 720)},
        {"1280 × 720 with a 24 px panel on top and a frame", QRect(0, 24, 1280, 696), openbox,
         QRect(430, 45, 420, 670)},
        {"1024 × 600 with a 24 px panel", QRect(0, 24, 1024, 576), openbox, QRect(302, 45, 420, 550)},
        {"1024 × 600, no window manager", QRect(0, 0, 1024, 600), QMargins(), QRect(302, 0, 420, 600)},
        {"a panel at the bottom", QRect(0, 0, 1024, 568), QMargins(), QRect(302, 0, 420, 568)},
        {"the second screen, right of the first", QRect(1920, 0, 1024, 600), openbox, QRect(2222, 21, 420, 574)},
        {"narrower than it wants: narrower, down to its minimum", QRect(0, 0, 400, 1000), QMargins(),
         QRect(0, 140, 400, 720)},
        {"smaller than its minimum: the minimum, from the top left corner", QRect(10, 20, 300, 200), openbox,
         QRect(11, 41, 380, 240)},
    };
    for (const Placement& c : cases)
        EXPECT_EQ(placeWindow(QSize(420, 720), QSize(380, 240), c.frame, c.available), c.expected) << c.what;
}

}  // namespace
}  // namespace kelvora
