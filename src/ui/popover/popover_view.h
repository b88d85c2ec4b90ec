#pragma once

#include <optional>

#include <QWidget>

#include "ui/popover/popover_content.h"
#include "ui/theme.h"

namespace kelvora {

class LinkState;
class SystemStore;
class VisibilityView;

// The popover: its content brought up to date from the store and the phone
// link's state whenever a property it shows changes (in place; built anew only for a new appearance),
// with the visibility reader behind it writing whether the panel is on screen
// into the store. Hidden, it defers the refresh until it is shown again, so a
// closed popover costs nothing per sample.
class PopoverView : public QWidget {
    Q_OBJECT

public:
    // forcedDark chooses the appearance; without it the desktop's is followed.
    PopoverView(SystemStore& store, const LinkState& link, PopoverContent::Actions actions,
                std::optional<bool> forcedDark = std::nullopt, QWidget* parent = nullptr);
    ~PopoverView() override;

    // What the content shows, read from the store and the link now.
    PopoverState state() const;
    PopoverContent* content() const { return content_; }
    // How often the content has been brought up to date, for the redraw budget.
    int refreshes() const { return refreshes_; }

protected:
    bool event(QEvent* event) override;

private:
    void changed();
    void refresh();
    Theme theme() const;

    SystemStore& store_;
    const LinkState& link_;
    PopoverContent::Actions actions_;
    std::optional<bool> forcedDark_;
    VisibilityView* visibility_ = nullptr;
    PopoverContent* content_ = nullptr;
    bool stale_ = false;
    bool queued_ = false;
    bool themeChanged_ = false;
    int refreshes_ = 0;
};

}  // namespace kelvora
