// lan_host: a real LAN server fed by this machine, for the integration tests.
//   lan_host --key-file FILE --mac-id NAME
// Prints "port N" once listening and "admitted N" whenever the server reports
// its count of admitted phones; while there are any, broadcasts a payload
// every 2 seconds. SIGTERM or SIGINT stops the server and ends it.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "core/collector.h"
#include "link/lan/mac_link_lan_server.h"
#include "link/wire/mac_history_builder.h"
#include "link/wire/mac_payload.h"
#include "platform/machine.h"
#include "tools/support/lan_key_file.h"

namespace kelvora {
namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "lan_host: %s\n", message.c_str());
    return 1;
}

}  // namespace
}  // namespace kelvora

int main(int argc, char** argv) {
    using namespace kelvora;
    // Blocked before any thread starts, so every thread leaves them to the signalfd.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    std::optional<std::string> keyFile, macID;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--key-file")
            keyFile = argv[i + 1];
        else if (flag == "--mac-id")
            macID = argv[i + 1];
        else
            return fail("unknown argument " + flag);
    }
    if (!keyFile || !macID || argc % 2 == 0) {
        return fail("usage: lan_host --key-file FILE --mac-id NAME (FILE: 64 hex characters, mode 0600)");
    }
    std::optional<SymmetricKey> key;
    try {
        key = LanKeyFile::read(*keyFile);
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    Collector collector(platform::currentMachine());
    MacHistoryBuilder history;
    int admitted = 0;
    MacLinkLANServer server(*macID, *key, [&app, &admitted](int n) {
        QMetaObject::invokeMethod(
            &app,
            [&admitted, n] {
                admitted = n;
                std::printf("admitted %d\n", n);
                std::fflush(stdout);
            },
            Qt::QueuedConnection);
    });
    server.start();

    QTimer waitForPort;
    int waited = 0;
    QObject::connect(&waitForPort, &QTimer::timeout, [&] {
        if (server.port() != 0) {
            std::printf("port %u\n", unsigned(server.port()));
            std::fflush(stdout);
            waitForPort.stop();
        } else if (++waited > 500) {
            std::fputs("lan_host: the server could not listen\n", stderr);
            QCoreApplication::exit(1);
        }
    });
    waitForPort.start(10);

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (admitted == 0) return;
        collector.sample(SampleParts::all, [&app, &history, &server](MacSnapshot snapshot) {
            QMetaObject::invokeMethod(
                &app,
                [&history, &server, snapshot = std::move(snapshot)] {
                    std::optional<double> cpuTemperature;
                    if (snapshot.temperatures) cpuTemperature = snapshot.temperatures->cpuAverage;
                    history.add(snapshot.date, snapshot.cpuUsage, cpuTemperature, snapshot.swapUsed,
                                snapshot.memoryFraction());
                    const MacPayload payload{snapshot, history.payloadHistory(snapshot.date)};
                    server.broadcast(payload.jsonData());
                },
                Qt::QueuedConnection);
        });
    });
    tick.start(2000);

    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    QSocketNotifier stopNotifier(stopFd, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
        server.stop();  // withdrawn and closed before the server goes
        QCoreApplication::quit();
    });
    const int status = QCoreApplication::exec();
    ::close(stopFd);
    return status;
}
