#pragma once

#include <QObject>

namespace kelvora {

// Light or dark as the desktop chose: dark when the palette's window colour
// is, which the platform theme sets from the desktop's colour scheme. Told
// again whenever the palette changes.
class Appearance : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)

public:
    explicit Appearance(QObject* parent = nullptr);

    bool dark() const { return dark_; }

signals:
    void darkChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool paletteIsDark();

    bool dark_;
};

}  // namespace kelvora
