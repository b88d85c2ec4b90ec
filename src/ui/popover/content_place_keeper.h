#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>

class QAbstractScrollArea;
class QWidget;

namespace kelvora {

// Keeps the user's place in a window whose content is rebuilt while it is
// shown: the keyboard focus goes back to the new widget of the same name, and
// the new scrolling part is scrolled as far as the old one was.
class ContentPlaceKeeper {
public:
    explicit ContentPlaceKeeper(QWidget& window);
    ~ContentPlaceKeeper();
    ContentPlaceKeeper(const ContentPlaceKeeper&) = delete;
    ContentPlaceKeeper& operator=(const ContentPlaceKeeper&) = delete;

    // The content may have been replaced: pick up its scrolling part.
    void contentChanged();
    // A window opened afresh starts at the top, with no focus kept.
    void forget();

private:
    void focusChanged(QWidget* old, QWidget* now);
    void restoreFocus();
    void follow(QAbstractScrollArea* area);

    QWidget& window_;
    QString focusName_;
    QPointer<QAbstractScrollArea> area_;
    int offset_ = 0;
    bool restoring_ = false;
    QMetaObject::Connection focusConnection_;
};

}  // namespace kelvora
