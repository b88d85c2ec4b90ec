// The open popover's cost per sample: the content shown in a window on the
// offscreen platform, brought up to date with the next sample and repainted
// as the window system would, once per iteration. One case moves every
// figure (usage, temperature and a history one point further on), the other
// brings the same figures again. For instructions per tick, count only the
// tick under callgrind (--toggle-collect='*ShownPopover::tick*') and divide
// by the calls callgrind_annotate --tree=caller shows.
#include <chrono>
#include <cmath>
#include <vector>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "application_bench_main.h"
#include "ui/popover/popover_content.h"
#include "ui/widget_capture.h"

namespace {

using namespace kelvora;
using namespace std::chrono_literals;

constexpr int historyLength = 120;  // ten minutes at 5 s

// The machine at sample n: a usage and a temperature that wander, and the
// ten minutes before it.
PopoverState sample(int n) {
    auto usage = [](int i) { return 0.3 + 0.2 * std::sin(i * 0.7); };
    auto temperature = [](int i) { return 55 + 8 * std::cos(i * 0.3); };
    const TimePoint now = fromSecondsSince1970(1'750'000'000) + n * 5s;
    PopoverState state;
    MacSnapshot s;
    s.date = now;
    s.cpuUsage = usage(n);
    s.gpuUsage = usage(n + 3) / 2;
    s.memoryUsed = 6'000'000'000 + static_cast<uint64_t>(n % 7) * 1'000'000;
    s.memoryTotal = 16'000'000'000;
    s.diskFree = 200'000'000'000;
    s.diskTotal = 500'000'000'000;
    s.powerWatts = 6 + usage(n);
    s.temperatures = TemperatureSummary{};
    s.temperatures->cpuAverage = temperature(n);
    state.snapshot = s;
    for (int i = n - historyLength + 1; i <= n; ++i)
        state.history.push_back({now - (n - i) * 5s, usage(i), temperature(i)});
    state.now = now;
    return state;
}

// The content in a shown window, painted once, as an open popover is.
struct ShownPopover {
    QWidget window{nullptr, Qt::Window | Qt::FramelessWindowHint};
    PopoverContent* content;

    ShownPopover() : content(new PopoverContent(sample(0), Theme::light(), {}, &window)) {
        layOutAtNaturalSize(*content);
        window.resize(content->size());
        window.show();
        QApplication::processEvents();
    }
    // One sample: the new figures in place, then the repaint they ask for.
    // Kept out of line so that a profiler can count it alone.
    [[gnu::noinline]] void tick(const PopoverState& state) {
        content->refresh(state);
        QApplication::processEvents();
    }
};

void BM_PopoverTickNewFigures(benchmark::State& bench) {
    ShownPopover popover;
    std::vector<PopoverState> states;
    for (int n = 1; n <= 64; ++n) states.push_back(sample(n));
    size_t i = 0;
    for (auto _ : bench) {
        popover.tick(states[i]);
        i = (i + 1) % states.size();
    }
}
BENCHMARK(BM_PopoverTickNewFigures);

void BM_PopoverTickSameFigures(benchmark::State& bench) {
    ShownPopover popover;
    const PopoverState state = sample(0);
    for (auto _ : bench) popover.tick(state);
}
BENCHMARK(BM_PopoverTickSameFigures);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return kelvora::bench::runWithApplication<QApplication>(argc, argv);
}
