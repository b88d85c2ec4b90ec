// The tray icon's cost per sample: two figures (the CPU's usage and its
// temperature) move, the icon is brought up to date and each new picture is
// shown as a host shows it. An XEmbed tray paints the icon into its embedded
// window, of one size; a notifier host reads the pixmaps of the icon pixmap
// property. The same figures again cost nothing. For instructions per sample,
// count only the step under callgrind (--toggle-collect='*TrayIcon::step*')
// and divide by the calls callgrind_annotate --tree=caller shows.
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "application_bench_main.h"
#include "ui/menu_bar/figure_icon.h"

namespace {

using namespace kelvora;

constexpr int traySide = 22;  // trayer's icons in a 24-pixel panel

std::vector<MenuBarFigure> figures(int n) {
    return {{MenuBarItem::cpu, std::to_string(3 + (n * 7) % 40) + "%", "", false},
            {MenuBarItem::cpuTemp, std::to_string(48 + (n * 3) % 9) + "°", "", false}};
}

struct TrayIcon {
    FigureIcon icon;
    QImage window{traySide, traySide, QImage::Format_ARGB32_Premultiplied};

    // One sample: the figures, then what the host is given of the new pictures.
    // Kept out of line so that a profiler can count it alone.
    [[gnu::noinline]] void step(const std::vector<MenuBarFigure>& next, bool embedded) { show(next, embedded); }
    // The same, once for every sample, before the count: fonts loaded and texts fitted.
    [[gnu::noinline]] void prime(const std::vector<std::vector<MenuBarFigure>>& steps, bool embedded) {
        for (const auto& next : steps) show(next, embedded);
    }
    void show(const std::vector<MenuBarFigure>& next, bool embedded) {
        for (qsizetype picture : icon.setFigures(next)) {
            if (embedded) {
                QPainter p(&window);
                icon.icon(picture).paint(&p, window.rect());
            } else {
                benchmark::DoNotOptimize(icon.images(picture).size());
            }
        }
    }
};

void run(benchmark::State& bench, bool embedded, bool moving) {
    TrayIcon tray;
    std::vector<std::vector<MenuBarFigure>> steps;
    for (int n = 0; n < 64; ++n) steps.push_back(figures(moving ? n : 0));
    tray.prime(steps, embedded);
    size_t i = 0;
    for (auto _ : bench) {
        tray.step(steps[i], embedded);
        i = (i + 1) % steps.size();
    }
}

void BM_XEmbedTrayNewFigures(benchmark::State& bench) { run(bench, true, true); }
BENCHMARK(BM_XEmbedTrayNewFigures);
void BM_NotifierNewFigures(benchmark::State& bench) { run(bench, false, true); }
BENCHMARK(BM_NotifierNewFigures);
void BM_XEmbedTraySameFigures(benchmark::State& bench) { run(bench, true, false); }
BENCHMARK(BM_XEmbedTraySameFigures);

// A number never shown before, as in the first minutes of a run: its text is fitted anew.
void BM_XEmbedTrayUnseenNumbers(benchmark::State& bench) {
    TrayIcon tray;
    tray.prime({figures(0)}, true);
    int n = 0;
    for (auto _ : bench) {
        tray.step({{MenuBarItem::fan, std::to_string(1000 + n++ % 9000), "", false}}, true);
    }
}
BENCHMARK(BM_XEmbedTrayUnseenNumbers);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return kelvora::bench::runWithApplication<QApplication>(argc, argv);
}
