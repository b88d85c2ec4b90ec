/*
 * Checks that a widget is captured at its size hint times the pixel ratio, and that writing a PNG
 * either replaces the target or returns a reason and leaves the folder as it was.
 */
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "ui/widget_capture.h"

namespace kelvora {
namespace {

class Fixed : public QWidget {
public:
    QSize sizeHint() const override { return {340, 123}; }
};

TEST(WidgetCapture, DrawsAtTheNaturalSizeTimesThePixelRatio) {
    Fixed widget;
    EXPECT_EQ(layOutAtNaturalSize(widget), QSize(340, 123));
    const QImage image = captureWidget(widget, 2);
    EXPECT_EQ(image.size(), QSize(680, 246));
    // The 680×246 pixels come back as 340×123 only if the image carries the ratio of 2 itself.
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(340, 123));
}

TEST(WidgetCapture, WritesAPngAndReplacesAnOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.png");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QImage image(10, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    ASSERT_EQ(writePng(image, path), std::nullopt);
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.read().size(), QSize(10, 20));
}

TEST(WidgetCapture, WritesNothingIntoAMissingFolder) {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/p.png");
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    const auto why = writePng(image, path);
    ASSERT_TRUE(why.has_value());
    EXPECT_FALSE(why->isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    // Looks at the whole folder, so creating the missing subfolder or leaving a temporary file
    // behind fails too.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

}  // namespace
}  // namespace kelvora
