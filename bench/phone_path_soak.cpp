// Twenty live cycles of the real application against a private server: each
// time the phone starts watching, gets payloads over the LAN link and stops,
// and the computer leaves live mode. Prints the application's descriptors,
// threads and resident memory after each cycle and fails (exit 1) when the
// descriptors or threads grow, or memory grows by more than 4 MiB after the
// first five cycles. A measurement, not part of scripts/test.
//
//   build/bench/phone_path_soak [CYCLES]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/postgres/phone_path.h"
#include "support/process_figures.h"

using namespace std::chrono_literals;
using namespace kelvora::testing;

namespace {

struct Figures {
    int descriptors = 0;
    long threads = 0;
    long residentKiB = 0;
};

Figures figuresOf(pid_t pid) { return {descriptorsOf(pid), threadsOf(pid), residentKiB(pid)}; }

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 20;
    PhonePath path(KELVORA_EXECUTABLE, KELVORA_PHONE, false);
    path.server().clearData();
    if (!path.signIn()) return std::fprintf(stderr, "sign-in failed\n"), 1;
    const auto computer = path.startComputer();
    const std::string& macID = computer.macID;
    ChildProcess& kelvora = *computer.kelvora;
    if (macID.empty()) return std::fprintf(stderr, "no first upload:\n%s", kelvora.output().c_str()), 1;
    std::printf("cycle\tdescriptors\tthreads\tresident KiB\tpayloads\n");
    Figures first, fifth, last;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        path.writeViewer(macID, "6 seconds");
        std::optional<uint16_t> port;
        if (!eventually([&] { return (port = onlyListeningPort(kelvora.pid())).has_value(); }, 10s)) {
            return std::fprintf(stderr, "cycle %d: the LAN server did not start\n", cycle), 1;
        }
        const auto phone = path.startPhone(macID, 6, port, 3);
        phone->finish(30s);
        if (!eventually([&] { return !onlyListeningPort(kelvora.pid()); }, 30s)) {
            return std::fprintf(stderr, "cycle %d: live mode did not end\n", cycle), 1;
        }
        // The server's thread has closed what it held, and the next viewer
        // write comes past the last check's 2-second spacing.
        std::this_thread::sleep_for(2500ms);
        last = figuresOf(kelvora.pid());
        if (cycle == 1) first = last;
        if (cycle == std::min(5, cycles)) fifth = last;
        std::printf("%d\t%d\t%ld\t%ld\t%zu\n", cycle, last.descriptors, last.threads, last.residentKiB,
                    payloadDates(phone->output()).size());
        std::fflush(stdout);
    }
    const bool grew = last.descriptors > first.descriptors || last.threads > first.threads ||
                      last.residentKiB - fifth.residentKiB > 4096;
    std::printf("%s\n", grew ? "GREW" : "steady");
    return grew ? 1 : 0;
}
