#pragma once

#include <QString>

namespace kelvora {

// The first figure of a menu-bar text, split into its number and the unit
// written right after it: "CPU 23% 52°" gives 23 and %, "1234rpm 52°" gives
// 1234 and rpm. A text without digits gives the missing-value dash alone.
struct LeadingFigure {
    QString number;
    QString unit;

    bool operator==(const LeadingFigure&) const = default;
};

LeadingFigure leadingFigure(const QString& text);

}  // namespace kelvora
