#pragma once

#include <memory>

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

class QSystemTrayIcon;

namespace kelvora {

class LabelWindow;
class StatusNotifierItem;

// The menu-bar item on this desktop: a status notifier item with a text label
// where the panel hosts them, else a tray icon with the text as its tooltip,
// else a label window at the top-right of the screen.
class StatusItem : public QObject {
    Q_OBJECT

public:
    enum class Kind { statusNotifier, trayIcon, labelWindow };

    StatusItem(const QString& id, const QImage& icon, QObject* parent = nullptr);
    ~StatusItem() override;

    Kind kind() const { return kind_; }
    const QString& text() const { return text_; }
    void setText(const QString& text);
    // Where the item sits on screen, for a popover opened without a click. A
    // notifier host tells that only with a click: the top-right corner then.
    QRect anchor() const;

signals:
    // The user clicked the item; anchor is where it sits on screen.
    void activated(QRect anchor);

private:
    Kind kind_ = Kind::labelWindow;
    QString text_;
    std::unique_ptr<StatusNotifierItem> notifier_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<LabelWindow> label_;
};

}  // namespace kelvora
