#pragma once

#include <optional>

#include <QLocale>
#include <QString>

#include "model/time_point.h"

namespace kelvora {

// The time of the last upload as a local time of day with hours, minutes and
// seconds in the locale's own form (its short time with seconds), with no date
// and no time zone; "まだありません" before the first.
QString lastUploadText(const std::optional<TimePoint>& lastUpload, const QLocale& locale = QLocale::system());

}  // namespace kelvora
