#include "ui/popover/popover_view.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "store/app_settings.h"
#include "store/link_state.h"
#include "store/system_store.h"
#include "ui/popover/visibility_view.h"

namespace kelvora {

PopoverView::PopoverView(SystemStore& store, const LinkState& link, PopoverContent::Actions actions,
                         std::optional<bool> forcedDark, QWidget* parent)
    : QWidget(parent), store_(store), link_(link), actions_(std::move(actions)), forcedDark_(forcedDark) {
    if (!actions_.keptHistory) {
        actions_.keptHistory = [this](TimePoint since, std::function<void(std::vector<HistoryPoint>)> done) {
            store_.readKeptHistory(since, std::move(done));
        };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Between its content's least and natural size: a panel on a small screen may hold it shorter.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    visibility_ = new VisibilityView([this](bool visible) { store_.setPopoverOpen(visible); }, this);
    refresh();

    connect(&store_, &SystemStore::snapshotChanged, this, &PopoverView::changed);
    connect(&store_, &SystemStore::historyChanged, this, &PopoverView::changed);
    connect(&store_, &SystemStore::alertsChanged, this, &PopoverView::changed);
    connect(&store_.settings(), &AppSettings::unitChanged, this, &PopoverView::changed);
    connect(&store_.settings(), &AppSettings::linkEnabledChanged, this, &PopoverView::changed);
    connect(&link_, &LinkState::accountChanged, this, &PopoverView::changed);
    connect(&link_, &LinkState::lastUploadChanged, this, &PopoverView::changed);
}

// The reader goes first: hiding the window on the way out must not report
// into a view that is half gone.
PopoverView::~PopoverView() { delete visibility_; }

PopoverState PopoverView::state() const {
    PopoverState state;
    state.snapshot = store_.snapshot();
    state.history = store_.history();
    state.alerts = store_.alerts();
    state.unit = store_.settings().unit();
    state.linkEnabled = store_.settings().linkEnabled();
    state.account = link_.account();
    state.lastUpload = link_.lastUpload();
    state.now = std::chrono::system_clock::now();
    return state;
}

Theme PopoverView::theme() const { return forcedDark_ ? Theme::forAppearance(*forcedDark_) : Theme::forDesktop(); }

bool PopoverView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            if (stale_) refresh();
            break;
        case QEvent::ApplicationPaletteChange:
            if (!forcedDark_) {
                themeChanged_ = true;
                changed();
            }
            break;
        default: break;
    }
    return QWidget::event(event);
}

void PopoverView::changed() {
    if (!isVisible() && content_) {
        stale_ = true;
        return;
    }
    // A sample changes several properties at once; they make one refresh.
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        refresh();
    });
}

void PopoverView::refresh() {
    stale_ = false;
    ++refreshes_;
    // The same widgets show the new state: a content built anew on every
    // sample would repaint everything, and each fresh palette would add new
    // entries to the style's pixmap cache.
    if (content_ && !themeChanged_) {
        content_->refresh(state());
        return;
    }
    themeChanged_ = false;
    // The new content is shown in the old one's place before the old one
    // goes: a layout shows a new child only later, and a window left without
    // visible content shrinks to nothing, which reads as hidden.
    auto* next = new PopoverContent(state(), theme(), actions_, this);
    if (content_) {
        delete layout()->replaceWidget(content_, next);
    } else {
        layout()->addWidget(next);
    }
    next->show();
    delete content_;
    content_ = next;
    visibility_->lower();
}

}  // namespace kelvora
