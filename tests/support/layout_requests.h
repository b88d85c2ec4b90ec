#pragma once

#include <QEvent>
#include <QObject>

namespace kelvora::testing {

// Counts the layout requests a widget receives, once installed as its event filter.
struct LayoutRequests : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++count;
        return false;
    }
};

}  // namespace kelvora::testing
