#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "model/mac_snapshot.h"
#include "model/time_point.h"
#include "readers/process_table.h"
#include "store/alert_monitor.h"
#include "store/history_point.h"
#include "store/link_state.h"
#include "store/temp_unit.h"
#include "ui/popover/history_section.h"
#include "ui/theme.h"

class QLabel;
class QTimer;
class QVBoxLayout;

namespace kelvora {

class DetailSectionsView;
class GaugeRow;
class ProcessesSection;

// Everything the popover shows, read from the store at one moment.
struct PopoverState {
    std::optional<MacSnapshot> snapshot;
    std::vector<HistoryPoint> history;
    std::vector<Alert> alerts;  // active
    TempUnit unit = TempUnit::celsius;
    bool linkEnabled = false;
    LinkState::Account account = LinkState::Account::unknown;
    std::optional<TimePoint> lastUpload;
    TimePoint now;
};

// The popover's stack, 340 points wide and as high as its content: gauges,
// history, details, the phone line while the link is on, and the buttons.
class PopoverContent : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 340;
    static constexpr int padding = 16;
    static constexpr int spacing = 10;
    static constexpr int detailSpacing = 9;

    struct Actions {
        std::function<void()> openSettings;
        std::function<void()> quit;
        // Where the history's longer spans come from; without it the charts show only the ten minutes.
        HistorySection::KeptHistory keptHistory = {};
        // The processes section reads with it while shown; without one there is no section.
        std::shared_ptr<ProcessTable> processes;
    };

    PopoverContent(const PopoverState& state, const Theme& theme, const Actions& actions, QWidget* parent = nullptr);

    // Shows another state in the same widgets: values change in place, and
    // only what changed repaints. The theme stays the one it was built with.
    // While the processes are read for it, the new figures wait for their
    // answer, at most answerAwaitedMs, so that one repaint shows them all.
    void refresh(const PopoverState& state);
    static constexpr int answerAwaitedMs = 100;

private:
    void showState(const PopoverState& state);
    void showAwaited();
    void refreshPhoneLine(const PopoverState& state);

    Theme theme_;
    QVBoxLayout* stack_;
    GaugeRow* gauges_ = nullptr;
    HistorySection* history_ = nullptr;
    DetailSectionsView* details_ = nullptr;
    ProcessesSection* processes_ = nullptr;
    QLabel* phoneLine_ = nullptr;           // while the link is on
    std::optional<PopoverState> awaiting_;  // shown with the processes' answer
    QTimer* answerAwaited_ = nullptr;
};

}  // namespace kelvora
