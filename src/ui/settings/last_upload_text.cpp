#include "ui/settings/last_upload_text.h"

#include <chrono>
#include <vector>

#include <QDateTime>

#include "ui/settings/settings_texts.h"

namespace kelvora {

namespace {

// One field of a Qt time format ("HH", "mm", "AP") with the text that stood
// between it and the field before it, quoted words and other letters left out.
struct TimeField {
    QString pattern;
    QString before;
};

bool isHour(QChar c) { return c == 'h' || c == 'H'; }
bool isMarker(QChar c) { return c == 'A' || c == 'a' || c == 'B'; }

// The hour, minute and AM/PM fields of a format in their order. The time zone,
// any seconds or milliseconds, quoted text ('h', 'Kl') and bare words are dropped.
std::vector<TimeField> timeFields(const QString& format) {
    std::vector<TimeField> fields;
    QString gap;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == '\'') {
            const qsizetype close = format.indexOf('\'', i + 1);
            i = close < 0 ? format.size() : close + 1;
            continue;
        }
        qsizetype end = i + 1;
        while (end < format.size() && format[end] == c) ++end;
        if (isMarker(c)) {
            if (c != 'B' && end < format.size() && format[end].toLower() == 'p') ++end;
            // Qt has no flexible day period ('B'); the locale's AM/PM marker is what it names.
            fields.push_back({c == 'B' ? QStringLiteral("AP") : format.mid(i, end - i), gap});
            gap.clear();
        } else if (isHour(c) || c == 'm') {
            fields.push_back({format.mid(i, end - i), gap});
            gap.clear();
        } else if (!c.isLetter()) {
            gap += format.mid(i, end - i);
        }
        i = end;
    }
    return fields;
}

// Between hour and minute the locale's own separator when it is one mark
// (":" or "."), else ":"; seconds follow the minutes with the same mark.
QString separatorOf(const QString& gap) {
    const QString mark = gap.trimmed();
    return mark.size() == 1 && mark[0].isPunct() ? mark : QStringLiteral(":");
}

// Around the AM/PM marker only the space the locale puts there, if any.
QString spaceOf(const QString& gap) {
    for (const QChar c : gap)
        if (c.isSpace()) return QString(c);
    return {};
}

// The locale's short time with seconds added after the minutes: its hour
// style, separator and AM/PM marker, and nothing that is no part of the time.
QString timeOfDayFormat(const QLocale& locale) {
    const std::vector<TimeField> fields = timeFields(locale.timeFormat(QLocale::ShortFormat));
    QString format;
    bool hasHour = false;
    bool hasMinute = false;
    for (const TimeField& field : fields) {
        if (field.pattern[0] == 'm') {
            const QString separator = separatorOf(field.before);
            format += separator + QStringLiteral("mm") + separator + QStringLiteral("ss");
            hasMinute = true;
            continue;
        }
        if (!format.isEmpty()) format += spaceOf(field.before);
        format += field.pattern;
        hasHour = hasHour || isHour(field.pattern[0]);
    }
    return hasHour && hasMinute ? format : QStringLiteral("HH:mm:ss");
}

}  // namespace

QString lastUploadText(const std::optional<TimePoint>& lastUpload, const QLocale& locale) {
    if (!lastUpload) return QString::fromUtf8(settings_texts::nothingSentYet);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(lastUpload->time_since_epoch()).count();
    const QTime time = QDateTime::fromMSecsSinceEpoch(ms).time();
    return locale.toString(time, timeOfDayFormat(locale));
}

}  // namespace kelvora
