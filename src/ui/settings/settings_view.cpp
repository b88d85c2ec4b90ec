/*
 * Builds the scrolling settings form and keeps its controls and the stored settings in step. The
 * constructor builds the sections, fills them through the show methods and connects signals last.
 * A user's action writes to the settings; change signals from the settings, the link state and the
 * store call the show methods, which read the current values again and write nothing back. The
 * launch-at-login switch is the exception: it is read when the view is shown and after a click.
 */
#include "ui/settings/settings_view.h"

#include <algorithm>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "store/app_settings.h"
#include "store/link_state.h"
#include "store/system_store.h"
#include "store/temp_unit.h"
#include "ui/settings/about_texts.h"
#include "ui/settings/alerts_section.h"
#include "ui/settings/form_section.h"
#include "ui/settings/last_upload_text.h"
#include "ui/settings/segmented_choice.h"
#include "ui/settings/settings_texts.h"
#include "ui/settings/toggle_switch.h"
#include "ui/theme.h"

namespace kelvora {

namespace {

// Position links a segment to its value in the three option arrays: labels are built in this order
// and a picked index is looked up here. Picking segment 2 of the interval gives 10 seconds.
constexpr std::array intervalSeconds{2, 5, 10};
constexpr std::array linkMinutes{1, 5, 15};
constexpr std::array units{TempUnit::celsius, TempUnit::fahrenheit};
constexpr int maxMenuItems = 3;

// Gives -1 when the value is not among the options, for instance an interval of 3; setCurrentIndex
// then finds no segment and changes nothing.
template <typename Options, typename Value>
int indexOf(const Options& options, Value value) {
    const auto it = std::find(options.begin(), options.end(), value);
    return it == options.end() ? -1 : static_cast<int>(it - options.begin());
}

// One label per option in the same order, so 2, 5 and 10 with the suffix " 秒" become "2 秒", "5 秒"
// and "10 秒".
template <typename Options>
std::vector<QString> numberedLabels(const Options& options, const QString& suffix) {
    std::vector<QString> labels;
    for (int n : options) labels.push_back(QString::number(n) + suffix);
    return labels;
}

ToggleSwitch* namedSwitch(const QString& name) {
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(name);
    return toggle;
}

SegmentedChoice* namedChoice(const std::vector<QString>& labels, const QString& name) {
    auto* choice = new SegmentedChoice(labels);
    choice->setObjectName(name);
    return choice;
}

}  // namespace

SettingsView::SettingsView(SystemStore& store, const LinkState& link, QWidget* parent)
    : QWidget(parent), store_(store), link_(link) {
    setFont(FormSection::bodyFont());

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    column->addWidget(buildIntervalSection());
    column->addWidget(buildLinkSection());
    column->addWidget(buildMenuBarSection());
    column->addWidget(new AlertsSection(store_.settings()));
    column->addWidget(buildDisplaySection());
    column->addWidget(buildAboutSection());
    column->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so long values wrap; with no horizontal bar a
    // wider form would be cut off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroller draws no focus: Tab passes it by (and scrolls to each control it reaches).
    scroll->setFocusPolicy(Qt::ClickFocus);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Narrower than the form would cut its rows: the form wraps its long values instead.
    setMinimumSize(content->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width(),
                   minimumFormHeight);
    resize(defaultSize);

    // The sections must be built by now, since these methods and bind() use their widgets. The
    // minimum width was measured before any row is hidden here, so it leaves room for the link
    // rows even while they are off.
    showInterval();
    showLink();
    showLinkState();
    showMenuItems();
    showUnit();
    showLoginError();
    showSnapshotRows();
    bind();
}

QWidget* SettingsView::buildIntervalSection() {
    auto* section = new FormSection(settings_texts::intervalSection);
    interval_ = namedChoice(numberedLabels(intervalSeconds, settings_texts::secondsSuffix), "interval");
    section->addRow(settings_texts::interval, interval_);
    return section;
}

QWidget* SettingsView::buildLinkSection() {
    auto* section = new FormSection(settings_texts::linkSection, settings_texts::linkExplanation);
    linkEnabled_ = namedSwitch("linkEnabled");
    section->addRow(settings_texts::linkEnabled, linkEnabled_);
    linkInterval_ = namedChoice(numberedLabels(linkMinutes, settings_texts::minutesSuffix), "linkIntervalMinutes");
    // linkRows_ collects the rows that are shown only while the link is on. The LAN row stays out
    // because it also needs an endpoint to show.
    linkRows_[0] = section->addRow(settings_texts::linkInterval, linkInterval_);
    linkStatus_ = section->addValueRow(settings_texts::linkStatus);
    lastUpload_ = section->addValueRow(settings_texts::lastUpload);
    viewer_ = section->addValueRow(settings_texts::viewer);
    lanEndpoints_ = section->addValueRow(settings_texts::lanEndpoints);
    lanEndpoints_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // addValueRow returns the text label; its parent is the whole row, which must be hidden so
    // that the name goes with the value.
    linkRows_[1] = linkStatus_->parentWidget();
    linkRows_[2] = lastUpload_->parentWidget();
    linkRows_[3] = viewer_->parentWidget();
    return section;
}

QWidget* SettingsView::buildMenuBarSection() {
    auto* section = new FormSection(settings_texts::menuBarSection);
    // menuSwitches_ runs parallel to allMenuBarItems; bind() and showMenuItems() rely on the same
    // index meaning the same item.
    for (size_t i = 0; i < allMenuBarItems.size(); ++i) {
        const MenuBarItem item = allMenuBarItems[i];
        menuSwitches_[i] = namedSwitch(QString::fromStdString("menuItem:" + toString(item)));
        section->addRow(QString::fromStdString(label(item)), menuSwitches_[i]);
    }
    return section;
}

QWidget* SettingsView::buildDisplaySection() {
    auto* section = new FormSection(settings_texts::displaySection);
    std::vector<QString> unitLabels;
    for (TempUnit u : units) unitLabels.push_back(QString::fromStdString(label(u)));
    unit_ = namedChoice(unitLabels, "unit");
    section->addRow(settings_texts::temperatureUnit, unit_);
    launchAtLogin_ = namedSwitch("launchAtLogin");
    section->addRow(settings_texts::launchAtLogin, launchAtLogin_);

    loginError_ = new QLabel;
    loginError_->setObjectName("loginError");
    loginError_->setFont(FormSection::captionFont());
    loginError_->setTextFormat(Qt::PlainText);
    loginError_->setWordWrap(true);
    QPalette red = loginError_->palette();
    // A QLabel draws its text in WindowText by default, so changing that role in a copy of the
    // palette colours this label alone.
    red.setColor(QPalette::WindowText, Theme::errorRed());
    loginError_->setPalette(red);
    section->addWide(loginError_);
    return section;
}

QWidget* SettingsView::buildAboutSection() {
    auto* section = new FormSection(settings_texts::aboutSection);
    section->addValueRow(settings_texts::version, QString::fromStdString(buildVersionText()));
    section->addValueRow(settings_texts::dataCollection, settings_texts::noDataCollected);
    section->addValueRow(settings_texts::communication, settings_texts::noOwnServers);
    sources_ = section->addValueRow(settings_texts::temperatureSources);
    thisMac_ = section->addValueRow(settings_texts::thisMac);
    // Kept so that showSnapshotRows() can hide a row that has no text to show.
    sourcesRow_ = sources_->parentWidget();
    thisMacRow_ = thisMac_->parentWidget();
    return section;
}

void SettingsView::bind() {
    AppSettings& settings = store_.settings();

    // What the user does. The interval and the link are only written: the
    // store and the uploader follow their settings however they change.
    connect(interval_, &SegmentedChoice::chosen, this, [this](int index) {
        const int seconds = intervalSeconds[static_cast<size_t>(index)];
        // chosen also fires for the segment already marked; without this check a repeated pick
        // would write the same value again.
        if (seconds == store_.settings().interval()) return;
        store_.settings().setInterval(seconds);
    });
    connect(linkEnabled_, &ToggleSwitch::clicked, this, [this](bool on) {
        if (on == store_.settings().linkEnabled()) return;
        store_.settings().setLinkEnabled(on);
    });
    connect(linkInterval_, &SegmentedChoice::chosen, this, [this](int index) {
        const int minutes = linkMinutes[static_cast<size_t>(index)];
        if (minutes == store_.settings().linkIntervalMinutes()) return;
        store_.settings().setLinkIntervalMinutes(minutes);
    });
    for (size_t i = 0; i < allMenuBarItems.size(); ++i) {
        // The item is captured by value because the handler runs after the loop has ended.
        connect(menuSwitches_[i], &ToggleSwitch::clicked, this, [this, item = allMenuBarItems[i]] {
            store_.settings().toggle(item);
            // Comes after the change, so that the tick runs with the new list; the interval and
            // link handlers need no such call.
            store_.tick();
            // A refused addition leaves the list as it was: show it as it is.
            showMenuItems();
        });
    }
    connect(unit_, &SegmentedChoice::chosen, this, [this](int index) {
        const TempUnit unit = units[static_cast<size_t>(index)];
        if (unit == store_.settings().unit()) return;
        store_.settings().setUnit(unit);
        store_.tick();
    });
    connect(launchAtLogin_, &ToggleSwitch::clicked, this, &SettingsView::changeLaunchAtLogin);

    // What changes elsewhere while the window is open.
    connect(&settings, &AppSettings::intervalChanged, this, &SettingsView::showInterval);
    // The switch governs the LAN row as well, and that row's visibility is set in showLinkState().
    connect(&settings, &AppSettings::linkEnabledChanged, this, [this] {
        showLink();
        showLinkState();
    });
    connect(&settings, &AppSettings::linkIntervalMinutesChanged, this, &SettingsView::showLink);
    connect(&settings, &AppSettings::menuItemsChanged, this, &SettingsView::showMenuItems);
    connect(&settings, &AppSettings::unitChanged, this, &SettingsView::showUnit);
    connect(&settings, &AppSettings::loginErrorChanged, this, &SettingsView::showLoginError);
    // The braced list works because these signals share one pointer type; a signal with different
    // parameters needs its own connect.
    for (auto signal : {&LinkState::accountChanged, &LinkState::lastUploadChanged, &LinkState::viewerActiveChanged,
                        &LinkState::lastErrorChanged, &LinkState::lanEndpointsChanged})
        connect(&link_, signal, this, &SettingsView::showLinkState);
    connect(&store_, &SystemStore::snapshotChanged, this, &SettingsView::showSnapshotRows);
}

// The login state is read at each showing, since no signal connected here reports it; a view
// reopened later picks up a change made meanwhile.
void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadLaunchAtLogin();
}

void SettingsView::showInterval() {
    interval_->setCurrentIndex(indexOf(intervalSeconds, store_.settings().interval()));
}

void SettingsView::showLink() {
    const AppSettings& settings = store_.settings();
    linkEnabled_->setChecked(settings.linkEnabled());
    linkInterval_->setCurrentIndex(indexOf(linkMinutes, settings.linkIntervalMinutes()));
    for (QWidget* row : linkRows_) row->setVisible(settings.linkEnabled());
}

void SettingsView::showLinkState() {
    linkStatus_->setText(QString::fromStdString(link_.statusText()));
    lastUpload_->setText(lastUploadText(link_.lastUpload()));
    viewer_->setText(link_.viewerActive() ? settings_texts::viewerWatching : settings_texts::viewerNotWatching);
    QStringList endpoints;
    for (const std::string& endpoint : link_.lanEndpoints()) endpoints << QString::fromStdString(endpoint);
    // One endpoint per line, so two of them make the value two lines high.
    lanEndpoints_->setText(endpoints.join('\n'));
    // Only while the LAN server listens: a phone watching live.
    lanEndpoints_->parentWidget()->setVisible(store_.settings().linkEnabled() && !endpoints.isEmpty());
}

void SettingsView::showMenuItems() {
    const auto& chosen = store_.settings().menuItems();
    // With three chosen, the other switches are disabled while the chosen ones stay usable, so one
    // can be turned off to make room. With two chosen, all are enabled.
    const bool full = chosen.size() >= maxMenuItems;
    for (size_t i = 0; i < allMenuBarItems.size(); ++i) {
        const bool on = std::find(chosen.begin(), chosen.end(), allMenuBarItems[i]) != chosen.end();
        menuSwitches_[i]->setChecked(on);
        menuSwitches_[i]->setEnabled(on || !full);
    }
}

void SettingsView::showUnit() { unit_->setCurrentIndex(indexOf(units, store_.settings().unit())); }

void SettingsView::showLoginError() {
    const auto& error = store_.settings().loginError();
    // No error clears the text and hides the label, which also removes its hairline from the
    // plate.
    loginError_->setText(error ? QString::fromStdString(*error) : QString());
    loginError_->setVisible(error.has_value());
}

void SettingsView::showSnapshotRows() {
    const auto& snapshot = store_.snapshot();
    // Empty in two cases: there is no snapshot, or the snapshot yields no text. Either one hides
    // the row, and value_or gives setText an empty string instead of reading an empty optional.
    const auto sources = snapshot ? temperatureSourcesText(*snapshot) : std::nullopt;
    const auto mac = snapshot ? thisMacText(*snapshot) : std::nullopt;
    sources_->setText(QString::fromStdString(sources.value_or("")));
    thisMac_->setText(QString::fromStdString(mac.value_or("")));
    sourcesRow_->setVisible(sources.has_value());
    thisMacRow_->setVisible(mac.has_value());
}

void SettingsView::loadLaunchAtLogin() { launchAtLogin_->setChecked(store_.settings().isLaunchAtLoginEnabled()); }

void SettingsView::changeLaunchAtLogin(bool enabled) {
    AppSettings& settings = store_.settings();
    // Skips the write when the state already matches the click, for example after a change made
    // outside this window.
    if (settings.isLaunchAtLoginEnabled() != enabled) settings.setLaunchAtLogin(enabled);
    // Reads the state back instead of relying on the click: if the change did not take, the switch
    // returns to the real state.
    loadLaunchAtLogin();
}

}  // namespace kelvora
