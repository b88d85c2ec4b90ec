#pragma once

#include <functional>
#include <vector>

#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace kelvora {

// An invisible widget placed behind a panel's content that reports whether
// the window it sits in is visible. Moving into a window reports at once;
// after that every exposure change (shown, hidden, covered as far as the
// platform tells), and the window becoming active, reports again, changed or
// not. Taking it out of its window reports nothing and ends the observation.
class VisibilityView : public QWidget {
    Q_OBJECT

public:
    using OnChange = std::function<void(bool visible)>;

    explicit VisibilityView(OnChange onChange = {}, QWidget* parent = nullptr);

    // Replaces the callback; makes no report.
    void setOnChange(OnChange onChange) { onChange_ = std::move(onChange); }
    // The window observed now; nullptr when the view is in none.
    QWidget* observedWindow() const { return window_; }
    // Whether the observed window is shown and exposed.
    bool windowVisible() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Follows a change of the widget tree above the view.
    void hierarchyChanged();
    void observe(QWidget* window);
    void attachHandle();
    void changed();

    OnChange onChange_;
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    std::vector<QPointer<QWidget>> ancestors_;
};

}  // namespace kelvora
