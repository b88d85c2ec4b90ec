/*
 * Builds the settings window on the first open() and reuses it while it lives. Closing deletes the
 * window with its content, which clears the QPointer, so the next open() calls the factory again.
 */
#include "ui/settings_scene.h"

#include <QLayout>
#include <QVBoxLayout>

namespace kelvora {

SettingsScene::SettingsScene(std::function<QWidget*()> makeContent) : makeContent_(std::move(makeContent)) {}

SettingsScene::~SettingsScene() { delete window_.data(); }

void SettingsScene::open() {
    if (!window_) {
        window_ = new QWidget(nullptr, Qt::Window);
        window_->setObjectName(identifier);
        window_->setWindowTitle(QString::fromUtf8(title));
        window_->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window is as large as its content allows, no larger or smaller.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        // Without a factory, or when it returns null, the window is shown empty.
        if (QWidget* content = makeContent_ ? makeContent_() : nullptr) layout->addWidget(content);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace kelvora
