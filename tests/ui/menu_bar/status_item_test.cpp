#include <set>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <gtest/gtest.h>

#include "support/wait_for.h"
#include "ui/menu_bar/label_window.h"
#include "ui/menu_bar/status_item.h"
#include "ui/popover/popover_panel.h"
#include "ui/theme.h"

namespace kelvora {
namespace {

LabelWindow* labelWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* label = qobject_cast<LabelWindow*>(w)) return label;
    }
    return nullptr;
}

TEST(StatusItem, WithoutAnyTrayALabelWindowStandsInAtTheTopRight) {
    StatusItem item("kelvora");
    ASSERT_EQ(item.kind(), StatusItem::Kind::labelWindow);
    item.setText("CPU 12% 52°");
    LabelWindow* label = labelWindow();
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(testing::waitFor([&] { return label->isVisible(); }));
    EXPECT_EQ(label->text(), "CPU 12% 52°");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(label->geometry().right(), screen.right());
    EXPECT_EQ(label->geometry().top(), screen.top());

    std::vector<QRect> anchors;
    QObject::connect(&item, &StatusItem::activated, [&](QRect anchor) { anchors.push_back(anchor); });
    const QPointF inside(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, inside, label->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0], label->geometry());
}

// The label has one colour: the warning one while a figure in it has an alert.
TEST(StatusItem, TheLabelWindowTurnsToTheWarningColourWithAnAlertedFigure) {
    StatusItem item("kelvora-test");
    ASSERT_EQ(item.kind(), StatusItem::Kind::labelWindow);
    LabelWindow* label = labelWindow();
    ASSERT_NE(label, nullptr);
    item.setText("CPU 12% 97°");
    const auto colours = [&] {
        std::set<QRgb> seen;
        const QImage image = label->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
        return seen;
    };
    const QRgb warning = Theme::forDesktop().yellow.rgb();
    item.setFigures({{MenuBarItem::cpu, "12%", "", false}, {MenuBarItem::cpuTemp, "97°", "", false}});
    EXPECT_FALSE(label->warning());
    EXPECT_FALSE(colours().contains(warning));
    item.setFigures({{MenuBarItem::cpu, "12%", "", false}, {MenuBarItem::cpuTemp, "97°", "", true}});
    EXPECT_TRUE(label->warning());
    EXPECT_TRUE(colours().contains(warning));
    item.setFigures({{MenuBarItem::cpu, "12%", "", false}, {MenuBarItem::cpuTemp, "84°", "", false}});
    EXPECT_FALSE(label->warning());
}

TEST(LabelWindow, KeepsItsWidthWhenAFigureChanges) {
    LabelWindow label;
    label.setText("CPU 12% 52°");
    const int width = label.width();
    label.setText("CPU 98% 47°");
    EXPECT_EQ(label.width(), width);
    label.setText("CPU 100% 47°");
    EXPECT_GT(label.width(), width);
}

TEST(PopoverPanel, DropsDownCentredBelowTheItemInsideTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(340, 600);
    const struct {
        QRect anchor;
        QPoint at;
    } cases[] = {
        {QRect(800, 0, 100, 24), QPoint(680, 28)},     // centred under the item
        {QRect(1820, 0, 100, 24), QPoint(1580, 28)},   // kept inside the right edge
        {QRect(0, 0, 40, 24), QPoint(0, 28)},          // and the left edge
        {QRect(900, 1056, 40, 24), QPoint(750, 452)},  // an item at the bottom opens upwards
        {QRect(900, 5, 1, 1), QPoint(730, 10)},        // a click point from the panel
    };
    for (const auto& c : cases) EXPECT_EQ(PopoverPanel::placement(c.anchor, size, screen), c.at) << c.anchor.x();
}

TEST(PopoverPanel, StaysOffAPanelThatHoldsTheItem) {
    const QSize size(340, 600);
    const struct {
        QRect available;
        QRect anchor;
        QPoint at;
    } cases[] = {
        // A click in the middle of a 26-pixel bottom panel: the popover ends at the panel's top edge.
        {QRect(0, 0, 1920, 1054), QRect(900, 1067, 1, 1), QPoint(730, 454)},
        // The same at the top: it starts below the panel.
        {QRect(0, 26, 1920, 1054), QRect(900, 13, 1, 1), QPoint(730, 26)},
        // An icon in a bottom panel: a gap above it.
        {QRect(0, 0, 1920, 1054), QRect(900, 1056, 22, 22), QPoint(741, 452)},
    };
    for (const auto& c : cases) {
        const QPoint at = PopoverPanel::placement(c.anchor, size, c.available);
        EXPECT_EQ(at, c.at) << c.anchor.y();
        EXPECT_TRUE(c.available.contains(QRect(at, size))) << c.anchor.y();
    }
}

TEST(PopoverPanel, NeverTallerThanTheRoomOnScreen) {
    const QRect screen(0, 24, 1280, 696);  // below a 24-pixel strip
    const struct {
        QRect anchor;
        int limit;
    } cases[] = {
        {QRect(1200, 0, 80, 24), 692},   // an item in the strip: everything below the gap
        {QRect(1200, 24, 80, 24), 668},  // an item inside the area
        {QRect(600, 696, 40, 24), 668},  // an item at the bottom: the room above
        {QRect(600, 380, 1, 1), 352},    // a click in the middle: the larger side
        {QRect(0, 0, 1280, 720), 696},   // an anchor over everything: the area at most
    };
    for (const auto& c : cases) EXPECT_EQ(PopoverPanel::heightLimit(c.anchor, screen), c.limit) << c.anchor.y();
}

TEST(PopoverPanel, OpensWithItsContentAndTogglesClosed) {
    PopoverPanel panel;
    auto* content = new QWidget;
    content->setFixedSize(340, 200);
    panel.setContent(content);
    panel.toggle(QRect(100, 0, 50, 24));
    ASSERT_TRUE(testing::waitFor([&] { return panel.isVisible(); }));
    EXPECT_EQ(panel.size(), QSize(340, 200));
    panel.toggle(QRect(100, 0, 50, 24));
    EXPECT_FALSE(panel.isVisible());
    // The click that closed it does not reopen it straight away.
    panel.toggle(QRect(100, 0, 50, 24));
    EXPECT_FALSE(panel.isVisible());
}

TEST(PopoverPanel, ContentThatGrowsOnceOpenKeepsAnUpwardPanelAboveTheItem) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect anchor(screen.center().x(), screen.bottom() - 23, 40, 24);
    PopoverPanel panel;
    auto* content = new QWidget;
    content->setFixedSize(340, 100);
    panel.setContent(content);
    panel.openBelow(anchor);
    ASSERT_TRUE(testing::waitFor([&] { return panel.isVisible(); }));
    content->setFixedSize(340, 300);
    ASSERT_TRUE(testing::waitFor([&] { return panel.height() == 300; }));
    testing::settle();
    EXPECT_EQ(panel.geometry().bottom() + 1 + 4, anchor.top());
    panel.hide();
}

}  // namespace
}  // namespace kelvora
