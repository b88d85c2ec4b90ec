#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

namespace kelvora {

// The settings window: one window, made when first asked for, sized to its
// content, brought forward when asked for again; closing it only hides it
// away until the next request.
class SettingsScene {
public:
    static constexpr auto identifier = "settings";
    static constexpr auto title = "kelvora 設定";

    // makeContent builds the window's content each time a new window is made.
    explicit SettingsScene(std::function<QWidget*()> makeContent);
    ~SettingsScene();

    void open();
    QWidget* window() const { return window_; }

private:
    std::function<QWidget*()> makeContent_;
    QPointer<QWidget> window_;
};

}  // namespace kelvora
