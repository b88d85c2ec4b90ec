#pragma once

#include <array>
#include <memory>

#include <QElapsedTimer>
#include <QWidget>

#include "platform/serial_executor.h"
#include "readers/process_table.h"
#include "ui/theme.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kelvora {

class FigureLabel;
class NameLabel;
class NameLayouts;
class ProcessEnding;

// The popover's processes: the five using the most CPU over the last
// interval and the five holding the most memory, under the details. It reads
// only while it is in view: when it comes into view and at each refresh then,
// on a thread of its own (thousands of processes take a tenth of a second).
// A row of the user's own process offers to end it; the outcome is said in the row.
class ProcessesSection : public QWidget {
    Q_OBJECT

public:
    static constexpr auto name = "processes";
    // How long an outcome stays in its row before the rows follow the samples again.
    static constexpr int outcomeShownMs = 3000;
    // Shares over a shorter time are mostly the clock ticks' rounding (10 ms at 100 Hz).
    static constexpr int shortestIntervalMs = 1000;

    ProcessesSection(std::shared_ptr<ProcessTable> table, const Theme& theme, QWidget* parent = nullptr);
    ~ProcessesSection() override;

    // Reads the processes anew when in view; hidden or scrolled away, it
    // does nothing. True when a read's answer is on its way: answered() then follows.
    bool refresh();

signals:
    // A read's answer has come, and the rows show it (or keep still while a process is ended).
    void answered();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        NameLabel* name = nullptr;
        FigureLabel* value = nullptr;
        QLabel* outcome = nullptr;
        QToolButton* end = nullptr;
        QToolButton* confirm = nullptr;
        QToolButton* cancel = nullptr;
        QToolButton* force = nullptr;
        TopProcess process;
        bool used = false;
    };
    using Rows = std::array<Row, ProcessTable::shown>;

    bool inView() const;
    void read(bool cpuCovered);
    void present(TopProcesses top, bool cpuCovered);
    void makeRows(Rows& rows, QVBoxLayout* stack, const char* title);
    void fill(Rows& rows, const std::vector<TopProcess>& processes, bool cpu);
    void showRow(Row& row);
    void startEnding(const Row& row);
    void endingChanged();
    void stopEnding();

    std::shared_ptr<ProcessTable> table_;
    Theme theme_;
    QElapsedTimer lastRead_;
    bool reading_ = false;
    bool unseen_ = true;                                    // out of view since the last read
    std::shared_ptr<int> alive_ = std::make_shared<int>();  // a read's answer finds the section gone without it
    QLabel* measuring_ = nullptr;
    std::shared_ptr<NameLayouts> nameLayouts_;  // the rows' names, laid out once
    Rows cpu_;
    Rows memory_;
    std::unique_ptr<ProcessEnding> ending_;
    int32_t endingPid_ = 0;
    uint64_t endingStart_ = 0;
    std::unique_ptr<platform::SerialExecutor> reader_;  // declared last: joined before the rest goes
};

}  // namespace kelvora
