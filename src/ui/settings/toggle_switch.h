#pragma once

#include <QAbstractButton>

namespace kelvora {

// An on/off switch: a rounded track with a sliding knob. Checkable; clicked()
// fires only for the user's (or a test's) flip, setChecked() stays silent.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelvora
