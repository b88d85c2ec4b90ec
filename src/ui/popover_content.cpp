/*
 * Builds the popover from one state: gauges, history, details, an optional phone line and two
 * buttons, in a column with dividers between the groups. The work is done in the constructor,
 * which reads the state once and hands each part what it needs. Parts are made without a parent
 * and become children of this widget through its layout.
 */
#include "ui/popover_content.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/detail_sections.h"
#include "ui/detail_sections_view.h"
#include "ui/details_scroll_area.h"
#include "ui/gauge_row.h"
#include "ui/history_section.h"
#include "ui/phone_status_text.h"
#include "ui/popover_texts.h"
#include "ui/text_style.h"

namespace kelvora {

namespace {

QWidget* divider(const Theme& theme) {
    auto* line = new QFrame;
    line->setObjectName("divider");
    line->setFixedHeight(1);
    // A plain QFrame draws no line of its own; the one-point height filled with the Window colour
    // is the line.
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
    // The action is copied into the lambda, because the reference may be gone by the time of a
    // click. An empty std::function throws when called, so it is tested first and the click then
    // does nothing.
    QObject::connect(b, &QPushButton::clicked, [action] {
        if (action) action();
    });
    return b;
}

}  // namespace

PopoverContent::PopoverContent(const PopoverState& state, const Theme& theme, const Actions& actions, QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(width);
    setAutoFillBackground(true);
    setPalette(theme.palette());

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(spacing);
    stack->addWidget(new GaugeRow(state.snapshot, theme));
    stack->addWidget(divider(theme));
    stack->addWidget(new HistorySection(state.history, state.unit, theme));
    stack->addWidget(divider(theme));
    // The only item added with a stretch factor, so the details take up spare height before the
    // other parts do.
    stack->addWidget(new DetailsScrollArea(new DetailSectionsView(detailSections(state.snapshot, state.unit), theme)), 1);
    stack->addWidget(divider(theme));
    if (state.linkEnabled) {
        // The text is worked out against state.now, so it doesn't age by itself while the popover
        // stays open.
        auto* line = styledLabel(QString::fromStdString(phoneStatusText(state.account, state.lastUpload, state.now)),
                                 TextStyle::caption2, theme.secondary);
        line->setObjectName("phoneStatus");
        stack->addWidget(line);
    }
    auto* buttons = new QHBoxLayout;
    QPushButton* settings = button(popover_texts::settingsButton, actions.openSettings);
    settings->setObjectName("settingsButton");
    QPushButton* quit = button(popover_texts::quitButton, actions.quit);
    quit->setObjectName("quitButton");
    buttons->addWidget(settings);
    // Keeps the two buttons at opposite edges whatever the width of their titles.
    buttons->addStretch(1);
    buttons->addWidget(quit);
    stack->addLayout(buttons);
}

}  // namespace kelvora
