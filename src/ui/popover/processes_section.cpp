#include "ui/popover/processes_section.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/main_thread.h"
#include "store/value_format.h"
#include "ui/popover/detail_sections_view.h"
#include "ui/popover/figure_label.h"
#include "ui/popover/name_label.h"
#include "ui/popover/popover_texts.h"
#include "ui/popover/process_ending.h"
#include "ui/popover/value_blocks.h"
#include "ui/text_style.h"

namespace kelvora {

namespace {

// Room for a name beside the value and the row's buttons, in a 308-point row.
constexpr int nameWidth = 140;

// A button as small as its words, framed only under the pointer or in focus,
// so that a column of them does not outweigh the figures.
QToolButton* rowButton(const char* title, const char* objectName) {
    auto* b = new QToolButton;
    b->setText(title);
    b->setObjectName(objectName);
    b->setFont(font(TextStyle::caption2));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->hide();
    return b;
}

QString valueText(const TopProcess& process, bool cpu) {
    return QString::fromStdString(cpu ? formatPercent(process.cpu) : formatMemory(process.bytes));
}

}  // namespace

ProcessesSection::ProcessesSection(std::shared_ptr<ProcessTable> table, const Theme& theme, QWidget* parent)
    : QWidget(parent),
      table_(std::move(table)),
      theme_(theme),
      nameLayouts_(std::make_shared<NameLayouts>(nameWidth)),
      reader_(std::make_unique<platform::SerialExecutor>()) {
    setObjectName(name);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(DetailSectionsView::itemSpacing);
    auto* header = styledLabel(popover_texts::processesHeader, TextStyle::caption, theme_.secondary);
    header->setObjectName("sectionHeader");
    stack->addWidget(header);
    makeRows(cpu_, stack, popover_texts::processesByCPU);
    measuring_ = styledLabel(popover_texts::processesMeasuring, TextStyle::subheadline, theme_.secondary);
    stack->insertWidget(2, measuring_);
    makeRows(memory_, stack, popover_texts::processesByMemory);
}

ProcessesSection::~ProcessesSection() = default;

void ProcessesSection::makeRows(Rows& rows, QVBoxLayout* stack, const char* title) {
    stack->addWidget(styledLabel(title, TextStyle::caption2, theme_.secondary));
    for (Row& row : rows) {
        // The name of a fixed size, as the figures are: a new process's name
        // then repaints the name alone, unless it needs another height (a fallback font's).
        row.name = new NameLabel(nameLayouts_);
        const ValueBlock block = valueRow(row.name, {}, std::nullopt, theme_);
        row.widget = block.widget;
        row.widget->setObjectName("processRow");
        row.value = block.value;
        auto* line = static_cast<QHBoxLayout*>(row.widget->layout());
        row.outcome = styledLabel({}, TextStyle::caption2, theme_.secondary);
        row.outcome->setObjectName("processOutcome");
        row.outcome->hide();
        row.end = rowButton(popover_texts::endProcess, "endProcess");
        row.confirm = rowButton(popover_texts::endProcessConfirm, "confirmEndProcess");
        row.cancel = rowButton(popover_texts::endProcessCancel, "cancelEndProcess");
        row.force = rowButton(popover_texts::forceEndProcess, "forceEndProcess");
        for (QWidget* w :
             {static_cast<QWidget*>(row.outcome), static_cast<QWidget*>(row.end), static_cast<QWidget*>(row.confirm),
              static_cast<QWidget*>(row.cancel), static_cast<QWidget*>(row.force)})
            line->addWidget(w, 0, Qt::AlignVCenter);
        Row* shown = &row;
        connect(row.end, &QToolButton::clicked, this, [this, shown] { startEnding(*shown); });
        connect(row.confirm, &QToolButton::clicked, this, [this] {
            if (ending_) ending_->confirm();
        });
        connect(row.cancel, &QToolButton::clicked, this, [this] { stopEnding(); });
        connect(row.force, &QToolButton::clicked, this, [this] {
            if (ending_) ending_->force();
        });
        // A row is as high with its buttons as without, and a list that is
        // shorter this time keeps its height: what lies below stays put, and a
        // repaint covers the rows that changed, not the panel.
        row.widget->setMinimumHeight(row.end->sizeHint().height());
        QSizePolicy policy = row.widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        row.widget->setSizePolicy(policy);
        row.widget->hide();
        stack->addWidget(row.widget);
    }
}

void ProcessesSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    unseen_ = true;
    refresh();
}

bool ProcessesSection::inView() const { return isVisible() && !visibleRegion().isEmpty(); }

bool ProcessesSection::refresh() {
    // Scrolled out of sight on a small screen, nobody looks at the rows.
    if (!inView()) {
        unseen_ = true;
        return false;
    }
    if (unseen_) {
        // The time since the last look is not an interval anyone saw: CPU shares start afresh.
        unseen_ = false;
        read(false);
    } else if (!lastRead_.isValid() || lastRead_.elapsed() >= shortestIntervalMs) {
        read(true);
    }
    return reading_;
}

void ProcessesSection::read(bool cpuCovered) {
    lastRead_.start();
    if (reading_) return;  // the read under way answers for this one too
    reading_ = true;
    reader_->post([this, table = table_, alive = std::weak_ptr<int>(alive_), cpuCovered] {
        auto top = std::make_shared<TopProcesses>(table->sample());
        platform::postToMainThread([this, alive, top, cpuCovered] {
            if (alive.lock()) present(std::move(*top), cpuCovered);
        });
    });
}

void ProcessesSection::present(TopProcesses top, bool cpuCovered) {
    reading_ = false;
    // A row being ended stays where it is until its outcome has been read.
    if (!ending_) {
        if (!cpuCovered) top.cpu.clear();
        measuring_->setVisible(top.cpu.empty());
        fill(cpu_, top.cpu, true);
        fill(memory_, top.memory, false);
    }
    emit answered();
}

void ProcessesSection::fill(Rows& rows, const std::vector<TopProcess>& processes, bool cpu) {
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        const bool wasUsed = row.used;
        row.used = i < processes.size();
        if (row.used != wasUsed) row.widget->setVisible(row.used);  // a show or hide of what is so already still costs
        if (!row.used) continue;
        // Most rows show the process they showed a sample ago: only its figure moves.
        const bool sameProcess = wasUsed && row.process.pid == processes[i].pid &&
                                 row.process.startTime == processes[i].startTime &&
                                 row.process.name == processes[i].name && row.process.own == processes[i].own;
        row.process = processes[i];
        row.value->setFigure(valueText(row.process, cpu));
        if (sameProcess) continue;
        row.widget->setProperty("pid", row.process.pid);  // which process a row shows, for a test or a screen reader
        row.name->setName(QString::fromStdString(row.process.name));
        showRow(row);
    }
}

// The buttons and words of a row, from whether it is being ended and how far.
void ProcessesSection::showRow(Row& row) {
    const bool ending = ending_ && row.process.pid == endingPid_ && row.process.startTime == endingStart_;
    using Step = ProcessEnding::Step;
    const Step step = ending ? ending_->step() : Step::confirming;
    // In the order the focus goes to them when a focused one goes.
    const std::array<std::pair<QToolButton*, bool>, 4> buttons{{
        {row.confirm, ending && step == Step::confirming},
        {row.cancel, ending && (step == Step::confirming || step == Step::forceOffered)},
        {row.force, ending && step == Step::forceOffered},
        {row.end, !ending && row.process.own && !ending_},
    }};
    for (const auto& [button, shown] : buttons)
        if (shown) button->show();
    // A focused button that goes would hand the focus on down the rows, and
    // the details would scroll away after it: the focus stays in the row, on
    // a button that is there now, or leaves the rows.
    QWidget* focused = QApplication::focusWidget();
    const auto going = [&](const auto& button) { return button.first == focused && !button.second; };
    if (std::any_of(buttons.begin(), buttons.end(), going)) {
        const auto stays = std::find_if(buttons.begin(), buttons.end(), [](const auto& b) { return b.second; });
        if (stays != buttons.end()) {
            stays->first->setFocus(Qt::OtherFocusReason);
        } else {
            focused->clearFocus();
        }
    }
    for (const auto& [button, shown] : buttons)
        if (!shown) button->hide();
    const char* outcome = nullptr;
    if (ending) {
        switch (step) {
            case Step::waiting:
            case Step::forcing: outcome = popover_texts::processEnding; break;
            case Step::ended: outcome = popover_texts::processEnded; break;
            case Step::refused: outcome = popover_texts::processRefused; break;
            case Step::gone: outcome = popover_texts::processGone; break;
            case Step::confirming:
            case Step::forceOffered: break;
        }
    }
    row.outcome->setText(outcome ? outcome : "");
    row.outcome->setVisible(outcome != nullptr);
    row.value->setVisible(!ending);
}

void ProcessesSection::startEnding(const Row& row) {
    if (ending_ || !row.process.own) return;
    endingPid_ = row.process.pid;
    endingStart_ = row.process.startTime;
    ending_ = std::make_unique<ProcessEnding>(table_->processes().open(endingPid_, endingStart_));
    connect(ending_.get(), &ProcessEnding::stepChanged, this, &ProcessesSection::endingChanged);
    for (Rows* rows : {&cpu_, &memory_})
        for (Row& shown : *rows)
            if (shown.used) showRow(shown);
}

void ProcessesSection::endingChanged() {
    for (Rows* rows : {&cpu_, &memory_})
        for (Row& row : *rows)
            if (row.used) showRow(row);
    if (!ending_->finished()) return;
    QTimer::singleShot(outcomeShownMs, this, [this, said = ending_.get()] {
        if (ending_.get() == said) stopEnding();
    });
}

void ProcessesSection::stopEnding() {
    const bool finished = ending_ && ending_->finished();
    const bool left = finished && ending_->step() != ProcessEnding::Step::refused;
    ending_.reset();
    if (left) {
        // A process ended leaves the rows at once, and the rows below move up,
        // whether or not a read is due yet.
        for (const auto& [rows, cpu] : {std::pair(&cpu_, true), std::pair(&memory_, false)}) {
            std::vector<TopProcess> staying;
            for (const Row& row : *rows)
                if (row.used && (row.process.pid != endingPid_ || row.process.startTime != endingStart_))
                    staying.push_back(row.process);
            fill(*rows, staying, cpu);
        }
    }
    for (Rows* rows : {&cpu_, &memory_})
        for (Row& row : *rows)
            if (row.used) showRow(row);
    if (finished) refresh();
}

}  // namespace kelvora
