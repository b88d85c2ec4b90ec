#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kelvora {

// One section of a grouped form: a header above, rows on a rounded plate (a
// label on the left, a control or value on the right, hairlines between the
// rows that are shown) and an optional footer below.
class FormSection : public QWidget {
    Q_OBJECT

public:
    explicit FormSection(const QString& header, const QString& footer = {}, QWidget* parent = nullptr);

    // The row is named after its label, so it can be found and hidden.
    QWidget* addRow(const QString& label, QWidget* control);
    // A row whose value is text in the secondary colour; returns the value label.
    QLabel* addValueRow(const QString& label, const QString& value = {});
    // A widget across the whole plate, below the rows so far.
    void addWide(QWidget* widget);

    static QFont bodyFont();
    static QFont captionFont();

private:
    // stretchControl: the control takes the room the label leaves.
    QWidget* addRow(const QString& label, QWidget* control, bool stretchControl);

    QWidget* plate_;
    QVBoxLayout* rows_;
};

}  // namespace kelvora
