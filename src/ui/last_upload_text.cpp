#include "ui/last_upload_text.h"

#include <chrono>

#include <QDateTime>
#include <QRegularExpression>

namespace kelvora {

QString lastUploadText(const std::optional<TimePoint>& lastUpload, const QLocale& locale) {
    if (!lastUpload) return QStringLiteral("まだありません");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(lastUpload->time_since_epoch()).count();
    const QTime time = QDateTime::fromMSecsSinceEpoch(ms).time();
    // The long form is the one with seconds; it also names the time zone, which
    // a time of day does not need.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?\\s*$|^\\s*\\(?t+\\)?\\s*")));
    return locale.toString(time, format.trimmed());
}

}  // namespace kelvora
