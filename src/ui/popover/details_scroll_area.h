#pragma once

#include <QScrollArea>

namespace kelvora {

// The popover's detail block inside a vertical scroller: as high as the
// details when there is room, shorter when the panel must fit a small
// screen, the rest then reached by scrolling. Its gauges and buttons stay in
// view because only this part gives way.
class DetailsScrollArea : public QScrollArea {
    Q_OBJECT

public:
    static constexpr auto name = "details";

    explicit DetailsScrollArea(QWidget* details, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kelvora
