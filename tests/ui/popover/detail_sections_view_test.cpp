/*
 * Checks the popover's widgets after real layout: where labels and dots land, which dots are
 * drawn, and what an update rebuilds. Widgets are given a width of 308 and rendered or shown
 * first, because positions mean nothing before the layout has run. Some tests feed hand-made
 * sections to the view, others go through detailSections to cover the path from snapshot to
 * screen. Updates are judged by what they leave alone: a same-width figure must cause no new
 * layout, and sections of the same shape must keep their labels.
 */
#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include "support/layout_requests.h"
#include "ui/popover/detail_sections_view.h"
#include "ui/popover/figure_label.h"
#include "ui/popover/severity_dot.h"
#include "ui/popover/value_blocks.h"
#include "ui/render_probe.h"
#include "ui/text_style.h"

namespace kelvora {
namespace {

// Lists the texts in the order of the widget tree, which the tests take as reading order. Figure
// labels are included, since they are QLabels too.
QStringList texts(const QWidget& root) {
    QStringList out;
    for (const QLabel* label : root.findChildren<QLabel*>()) out << label->text();
    return out;
}

TEST(SeverityDot, YellowForWarningRedForCriticalNoneOtherwise) {
    const Theme theme = Theme::dark();
    // A severity without a dot gives no widget at all, so there is nothing to take up room in a
    // layout.
    EXPECT_EQ(severityDot(std::nullopt, 6, theme), nullptr);
    EXPECT_EQ(severityDot(MemoryPressure::normal, 6, theme), nullptr);
    // Made without a parent, so the test has to own the dots itself.
    std::unique_ptr<SeverityDot> warning(severityDot(MemoryPressure::warning, 6, theme));
    std::unique_ptr<SeverityDot> critical(severityDot(MemoryPressure::critical, 7, theme));
    EXPECT_EQ(warning->color(), theme.yellow);
    EXPECT_EQ(warning->size(), QSize(6, 6));
    EXPECT_EQ(critical->color(), theme.red);
    EXPECT_EQ(critical->size(), QSize(7, 7));
}

TEST(ValueBlocks, RowPutsTheLabelLeadingAndTheDottedValueTrailing) {
    const Theme theme = Theme::light();
    std::unique_ptr<QWidget> row(valueRow("CPU", "52°C（最高 80°C）", MemoryPressure::warning, theme).widget);
    testing::renderAt(*row, {308, row->sizeHint().height()});
    const auto labels = row->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    const auto dots = row->findChildren<SeverityDot*>();
    ASSERT_EQ(dots.size(), 1);
    EXPECT_EQ(labels[0]->x(), 0);
    // QRect::right() is the last pixel inside, so 307 is flush with the edge of a row 308 wide.
    EXPECT_EQ(labels[1]->geometry().right(), 307);
    EXPECT_LT(dots[0]->geometry().right(), labels[1]->x());
    // Rows use a dot of 7 pixels; the cells in the next test use 6.
    EXPECT_EQ(dots[0]->width(), 7);
}

TEST(ValueBlocks, CellsOfARowShareItsWidthWithoutReservingRoomForAbsentDots) {
    const Theme theme = Theme::light();
    DetailSection section{"温度",
                          {{DetailLine::Kind::cells,
                            {{"GPU", "48°C", MemoryPressure::normal}, {"SSD", "96°C", MemoryPressure::critical}}}}};
    DetailSectionsView view({section}, theme);
    testing::renderAt(view, {308, view.sizeHint().height()});
    const auto cells = view.findChildren<QWidget*>("valueCell");
    ASSERT_EQ(cells.size(), 2);
    // The width is split evenly although the dot makes one cell's content wider.
    EXPECT_EQ(cells[0]->width(), cells[1]->width());
    EXPECT_EQ(cells[0]->x(), 0);
    // Index 0 is the cell's title and index 1 its value.
    const auto values = cells[0]->findChildren<QLabel*>();
    EXPECT_EQ(values[1]->text(), "48°C");
    EXPECT_EQ(values[1]->x(), 0);  // no dot, no gap
    const auto dots = view.findChildren<SeverityDot*>();
    ASSERT_EQ(dots.size(), 1);
    EXPECT_EQ(dots[0]->color(), theme.red);
    EXPECT_EQ(dots[0]->width(), 6);
}

// A new figure as wide as the last is repainted in place; a wider one, or a
// new font, gives the label its new size and lays the row out again.
TEST(ValueBlocks, AFigureOfTheSameWidthLaysNothingOutAgain) {
    const Theme theme = Theme::light();
    std::unique_ptr<QWidget> row(valueRow("使用中", "12 GB", std::nullopt, theme).widget);
    FigureLabel* value = row->findChild<FigureLabel*>();
    ASSERT_NE(value, nullptr);
    row->resize(308, row->sizeHint().height());
    row->show();
    QCoreApplication::processEvents();
    // The counter is attached once the row has been shown and laid out, so the first layout is not
    // counted; the idle pass below confirms a start from zero.
    testing::LayoutRequests requests;
    row->installEventFilter(&requests);
    const QSize before = value->size();
    QCoreApplication::processEvents();
    ASSERT_EQ(requests.count, 0);
    ASSERT_EQ(value->geometry().right(), 307);

    // The same characters as "12 GB" in another order, so the width stays equal without relying on
    // a particular font.
    value->setFigure("21 GB");
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(value->text(), "21 GB");

    // One digit more needs exactly one new layout. The label grows to the left, since its right
    // edge stays at 307.
    value->setFigure("121 GB");
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.count, 1);
    EXPECT_GT(value->width(), before.width());
    EXPECT_EQ(value->geometry().right(), 307) << "still at the trailing edge";

    QFont larger = value->font();
    // The size is checked without running the event loop, so the label has to resize during
    // setFont itself.
    larger.setPixelSize(larger.pixelSize() * 2);
    value->setFont(larger);
    EXPECT_EQ(value->size(), value->sizeHint());
}

TEST(DetailSectionsView, DrawsHeadersRowsAndDotsOfASnapshot) {
    MacSnapshot s;
    s.temperatures = TemperatureSummary{};
    // The maximum of 80 is a warning and gives the single dot expected below; the battery's health
    // of 0.8 is still normal and draws none.
    s.temperatures->cpuAverage = 52.4;
    s.temperatures->cpuMax = 80;
    s.fanCount = 0;
    s.battery = BatteryInfo{};
    s.battery->healthPercent = 0.8;
    const Theme theme = Theme::light();
    DetailSectionsView view(detailSections(s, TempUnit::celsius), theme);
    testing::renderAt(view, {308, view.sizeHint().height()});
    EXPECT_EQ(texts(view), (QStringList{"温度", "CPU", "52°C（最高 80°C）", "ファン", "ファンはありません",
                                        "バッテリー", "劣化の状態", "80%"}));
    const auto dots = view.findChildren<SeverityDot*>();
    ASSERT_EQ(dots.size(), 1);
    EXPECT_EQ(dots[0]->color(), theme.yellow);

    const auto headers = view.findChildren<QLabel*>("sectionHeader");
    ASSERT_EQ(headers.size(), 3);
    // 9 points between sections: from the bottom of the fan note to the next header.
    const auto note = view.findChildren<QLabel*>()[4];
    // mapTo brings both labels into the view's coordinates, as they may have different parents.
    // Top plus height is the first pixel below the note, so the difference is the bare gap.
    EXPECT_EQ(headers[2]->mapTo(&view, QPoint()).y() - (note->mapTo(&view, QPoint()).y() + note->height()),
              DetailSectionsView::sectionSpacing);
}

// A figure label draws its kept layout exactly as a plain label draws the text.
TEST(ValueBlocks, AFigureLooksAsAPlainLabelDoes) {
    const Theme theme = Theme::dark();
    // Mixes digits, Latin units and Japanese text, which may draw on different fonts.
    for (const char* text : {"12 %", "1.5 GB", "57 °C", "3.4 MB/s", "使用中", "テキストエディター"}) {
        FigureLabel figure("");
        styleLabel(&figure, TextStyle::subheadline, theme.primary);
        // Set after the style, so the layout that is kept uses the styled font.
        figure.setFigure(QString::fromUtf8(text));
        QLabel plain(QString::fromUtf8(text));
        styleLabel(&plain, TextStyle::subheadline, theme.primary);
        // A label without a parent does not shrink to its text by itself; with a fixed size both
        // grabs cover the same area.
        plain.setFixedSize(plain.sizeHint());
        EXPECT_EQ(figure.size(), plain.size()) << text;
        EXPECT_EQ(figure.grab().toImage(), plain.grab().toImage()) << text;
    }
}

TEST(DetailSectionsView, IsEmptyWithoutASnapshot) {
    DetailSectionsView view(detailSections(std::nullopt, TempUnit::celsius), Theme::light());
    EXPECT_TRUE(view.findChildren<QLabel*>().isEmpty());
}

// A new sample changes the values shown by the same labels; sections that
// come, go or change their lines make the block anew.
TEST(DetailSectionsView, NewValuesChangeInPlaceAndANewShapeRebuilds) {
    auto row = [](std::string label, std::string value) {
        return DetailLine{DetailLine::Kind::row, {{std::move(label), std::move(value), std::nullopt}}};
    };
    const std::vector<DetailSection> before{{"メモリ", {row("使用中", "3.0 GB"), row("スワップ", "0 B")}}};
    DetailSectionsView view(before, Theme::light());
    // The pointers themselves are kept: equal lists after the refresh mean the very same widgets,
    // not just equal texts.
    const QList<QLabel*> labels = view.findChildren<QLabel*>();

    // Same header and same number of lines, so new texts are all that is needed.
    view.refresh({{"メモリ", {row("使用中", "3.5 GB"), row("スワップ", "1 MB")}}});
    EXPECT_EQ(view.findChildren<QLabel*>(), labels);
    EXPECT_EQ(texts(view), (QStringList{"メモリ", "使用中", "3.5 GB", "スワップ", "1 MB"}));

    // One row goes and a section comes. The texts are read without running the event loop, so the
    // old labels must already have left the view.
    view.refresh({{"メモリ", {row("使用中", "3.5 GB")}}, {"ディスク", {row("空き", "10 GB")}}});
    EXPECT_EQ(texts(view), (QStringList{"メモリ", "使用中", "3.5 GB", "ディスク", "空き", "10 GB"}));
    // An empty list clears the view and leaves no labels behind.
    view.refresh({});
    EXPECT_TRUE(view.findChildren<QLabel*>().isEmpty());
}

}  // namespace
}  // namespace kelvora
