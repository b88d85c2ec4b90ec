#pragma once

#include <vector>

#include <QString>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace kelvora {

// A row of joined segments of which exactly one is chosen.
class SegmentedChoice : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedChoice(const std::vector<QString>& labels, QWidget* parent = nullptr);

    int currentIndex() const;
    // Marks a segment without emitting chosen().
    void setCurrentIndex(int index);
    QAbstractButton* segment(int index) const;
    int count() const;

signals:
    // The user picked a segment (also the one already chosen).
    void chosen(int index);

private:
    QButtonGroup* group_;
};

}  // namespace kelvora
