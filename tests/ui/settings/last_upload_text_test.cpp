/*
 * Checks the text for the time of the last upload: a fixed phrase when there is none, otherwise
 * the time of day in a locale's form. A few locales are compared with exact strings; after that
 * every locale Qt knows is checked by rule, by reading the numbers back and looking at what
 * remains.
 */
#include <QDateTime>
#include <gtest/gtest.h>

#include "ui/settings/last_upload_text.h"

namespace kelvora {
namespace {

// Built in the machine's own time zone, so the expected hours hold wherever the test runs.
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
    // 14:05:09 tells a 12-hour clock from a 24-hour one, and its single-digit minutes and seconds
    // show whether zeros are padded.
    for (const Case& c :
         {Case{QLocale(QLocale::Japanese, QLocale::Japan), "14:05:09"},
          Case{QLocale(QLocale::German, QLocale::Germany), "14:05:09"},
          Case{QLocale(QLocale::English, QLocale::UnitedStates), "2:05:09 PM"},
          Case{QLocale(QLocale::Chinese, QLocale::China), "14:05:09"},
          Case{QLocale(QLocale::Chinese, QLocale::Taiwan), "下午2:05:09"},
          Case{QLocale(QLocale::Chinese, QLocale::HongKong), "下午2:05:09"},
          Case{QLocale(QLocale::Korean, QLocale::SouthKorea), "오후 2:05:09"},
          Case{QLocale(QLocale::Finnish, QLocale::Finland), "14.05.09"}, Case{QLocale::c(), "14:05:09"}}) {
        const QString text = lastUploadText(localTime(14, 5, 9), c.locale);
        EXPECT_EQ(text.toStdString(), c.expected) << c.locale.name().toStdString();
    }
}

// The numbers of each run of digits in the text, read in the locale's digits
// (some lie beyond the basic plane).
QList<int> digitRuns(const QString& text) {
    QList<int> runs;
    bool inRun = false;
    // Whole code points are needed: a digit beyond the basic plane is two QChars, neither of which
    // has a digit value.
    for (const char32_t c : text.toUcs4()) {
        const int digit = QChar::digitValue(c);
        if (digit < 0) {
            inRun = false;
            continue;
        }
        if (!inRun) runs << 0;
        // Leading zeros drop out: "2:05:09 PM" gives 2, 5 and 9.
        runs.back() = runs.back() * 10 + digit;
        inRun = true;
    }
    return runs;
}

// Every locale shows the time of day and nothing else: no time zone, no
// brackets, no words, only the locale's own afternoon marker on a 12-hour clock.
TEST(LastUploadText, EveryLocaleShowsHoursMinutesAndSecondsOnly) {
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GT(locales.size(), 100);
    for (const QLocale& locale : locales) {
        const QString text = lastUploadText(localTime(19, 13, 20), locale);
        const std::string where = locale.name().toStdString() + ": " + text.toStdString();

        const QList<int> numbers = digitRuns(text);
        EXPECT_TRUE(numbers == QList<int>({19, 13, 20}) || numbers == QList<int>({7, 13, 20})) << where;

        QString rest = text;
        // value(0) gives 0 for an empty list, so a text without digits is reported above and does
        // not stop the loop.
        if (numbers.value(0) == 7) {
            EXPECT_TRUE(text.contains(locale.pmText(), Qt::CaseInsensitive)) << where;
            rest.remove(locale.pmText(), Qt::CaseInsensitive);
        }
        for (const char32_t c : rest.toUcs4()) {
            const bool separator = QChar::isSpace(c) || c == U':' || c == U'.';
            // The code point is printed in hex because an unexpected character may be invisible in
            // the text.
            EXPECT_TRUE(QChar::isDigit(c) || separator) << where << " has U+" << std::hex << int(c);
        }
    }
}

}  // namespace
}  // namespace kelvora
