/*
 * Builds the popover's column of widgets once and then updates them in place from each new state.
 * refresh shows a state directly or, when the processes section reports an answer to come, holds
 * it in awaiting_ so that both appear together. The answer and a timer both lead to showAwaited,
 * which shows the held state once. The phone line alone is made and deleted as the link is
 * switched on and off.
 */
#include "ui/popover/popover_content.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/popover/detail_sections.h"
#include "ui/popover/detail_sections_view.h"
#include "ui/popover/details_scroll_area.h"
#include "ui/popover/gauge_row.h"
#include "ui/popover/history_section.h"
#include "ui/popover/phone_status_text.h"
#include "ui/popover/popover_texts.h"
#include "ui/popover/processes_section.h"
#include "ui/text_style.h"

namespace kelvora {

namespace {

QWidget* divider(const Theme& theme) {
    auto* line = new QFrame;
    line->setObjectName("divider");
    line->setFixedHeight(1);
    // The line is nothing but the frame's background in the Window colour, so without this it
    // would not be seen.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, theme.separator);
    line->setPalette(p);
    return line;
}

QPushButton* button(const QString& title, const std::function<void()>& action) {
    auto* b = new QPushButton(title);
    b->setFont(font(TextStyle::callout));
    // Reached with Tab and pressed with Enter as well as Space.
    b->setAutoDefault(true);
    b->setFocusPolicy(Qt::StrongFocus);
    // The action is copied into the slot, so it does not depend on the caller's Actions living on.
    // An empty one makes the click do nothing.
    QObject::connect(b, &QPushButton::clicked, [action] {
        if (action) action();
    });
    return b;
}

}  // namespace

PopoverContent::PopoverContent(const PopoverState& state, const Theme& theme, const Actions& actions, QWidget* parent)
    : QWidget(parent), theme_(theme), stack_(new QVBoxLayout(this)) {
    setFixedWidth(width);
    setAutoFillBackground(true);
    setPalette(theme.palette());

    stack_->setContentsMargins(padding, padding, padding, padding);
    stack_->setSpacing(spacing);
    gauges_ = new GaugeRow(state.snapshot, state.alerts, theme);
    stack_->addWidget(gauges_);
    stack_->addWidget(divider(theme));
    history_ = new HistorySection(state.history, state.unit, theme, actions.keptHistory);
    stack_->addWidget(history_);
    stack_->addWidget(divider(theme));
    details_ = new DetailSectionsView(detailSections(state.snapshot, state.unit), theme);
    if (actions.processes) {
        // Below the details, scrolled with them on a small screen.
        auto* below = new QWidget;
        auto* column = new QVBoxLayout(below);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(DetailSectionsView::sectionSpacing);
        column->addWidget(details_);
        processes_ = new ProcessesSection(actions.processes, theme);
        column->addWidget(processes_);
        auto* scroller = new DetailsScrollArea(below);
        // Scrolled into view, the rows come at once rather than at the next sample.
        connect(scroller->verticalScrollBar(), &QScrollBar::valueChanged, processes_, &ProcessesSection::refresh);
        // Limits the wait for the processes: if no answer comes in time, the held state is shown
        // without it. The timer exists only along with processes_, which is why refresh tests that
        // pointer first.
        answerAwaited_ = new QTimer(this);
        answerAwaited_->setSingleShot(true);
        answerAwaited_->setInterval(answerAwaitedMs);
        connect(answerAwaited_, &QTimer::timeout, this, &PopoverContent::showAwaited);
        connect(processes_, &ProcessesSection::answered, this, &PopoverContent::showAwaited);
        // Only the scroll area stretches, so it takes the height the other parts leave over.
        stack_->addWidget(scroller, 1);
    } else {
        stack_->addWidget(new DetailsScrollArea(details_), 1);
    }
    stack_->addWidget(divider(theme));
    auto* buttons = new QHBoxLayout;
    QPushButton* settings = button(popover_texts::settingsButton, actions.openSettings);
    settings->setObjectName("settingsButton");
    QPushButton* quit = button(popover_texts::quitButton, actions.quit);
    quit->setObjectName("quitButton");
    buttons->addWidget(settings);
    buttons->addStretch(1);
    buttons->addWidget(quit);
    stack_->addLayout(buttons);
    // Must follow the buttons: a new phone line is inserted before the last item of the stack,
    // which has to be their layout.
    refreshPhoneLine(state);
}

void PopoverContent::refresh(const PopoverState& state) {
    // The processes come from another thread a little after the figures:
    // shown apart, each sample would be painted and sent to the screen twice.
    if (processes_ && processes_->refresh()) {
        // A newer state replaces one still held, so only the latest is shown.
        awaiting_ = state;
        // A running timer is not started again; otherwise refreshes closer together than its
        // interval could put off the display for as long as they kept coming.
        if (!answerAwaited_->isActive()) answerAwaited_->start();
        return;
    }
    showState(state);
}

void PopoverContent::showAwaited() {
    answerAwaited_->stop();
    // Nothing is held when the answer comes after the timer has run out, or when it belongs to a
    // refresh caused by scrolling.
    if (!awaiting_) return;
    const PopoverState state = std::move(*awaiting_);
    // Moving the state out leaves the optional still engaged; without the reset, the next answer
    // would show the moved-from state.
    awaiting_.reset();
    showState(state);
}

void PopoverContent::showState(const PopoverState& state) {
    gauges_->refresh(state.snapshot, state.alerts);
    history_->refresh(state.history, state.unit);
    details_->refresh(detailSections(state.snapshot, state.unit));
    refreshPhoneLine(state);
}

void PopoverContent::refreshPhoneLine(const PopoverState& state) {
    if (!state.linkEnabled) {
        // Deleting the label also takes it out of the layout, and deleting null does nothing. The
        // pointer is cleared so that switching the link on again makes a new label.
        delete phoneLine_;
        phoneLine_ = nullptr;
        return;
    }
    const QString text = QString::fromStdString(phoneStatusText(state.account, state.lastUpload, state.now));
    if (phoneLine_) {
        phoneLine_->setText(text);
        return;
    }
    phoneLine_ = styledLabel(text, TextStyle::caption2, theme_.secondary);
    phoneLine_->setObjectName("phoneStatus");
    phoneLine_->setAutoFillBackground(true);                // repainted alone when its text changes
    stack_->insertWidget(stack_->count() - 1, phoneLine_);  // just above the buttons
    phoneLine_->show();                                     // at once: a layout would show it only later
}

}  // namespace kelvora
