/*
 * Checks the text for the last upload: a fixed Japanese phrase while there is none, otherwise the
 * time of day with seconds as the given locale writes it, so 14:05:09 becomes "2:05:09 PM" in US
 * English.
 */
#include <QDateTime>
#include <gtest/gtest.h>

#include "ui/last_upload_text.h"

namespace kelvora {
namespace {

// QDateTime takes the date and time in the machine's own zone, so the expected clock times hold in
// any zone.
TimePoint localTime(int h, int m, int s) {
    const QDateTime at(QDate(2025, 3, 14), QTime(h, m, s));
    return TimePoint(std::chrono::milliseconds(at.toMSecsSinceEpoch()));
}

TEST(LastUploadText, NothingSentYet) { EXPECT_EQ(lastUploadText(std::nullopt).toStdString(), "まだありません"); }

TEST(LastUploadText, TimeOfDayWithSecondsInTheLocalesForm) {
    struct Case {
        QLocale locale;
        const char* expected;
    };
    for (const Case& c : {Case{QLocale(QLocale::Japanese, QLocale::Japan), "14時05分09秒"},
                          Case{QLocale(QLocale::German, QLocale::Germany), "14:05:09"},
                          Case{QLocale(QLocale::English, QLocale::UnitedStates), "2:05:09 PM"},
                          Case{QLocale(QLocale::Chinese, QLocale::China), "14:05:09"}}) {
        const QString text = lastUploadText(localTime(14, 5, 9), c.locale);
        EXPECT_EQ(text.toStdString(), c.expected) << c.locale.name().toStdString();
    }
}

}  // namespace
}  // namespace kelvora
