/*
 * The constructor swaps the calling thread into a new network namespace and raises lo there; the
 * destructor swaps it back through a descriptor saved beforehand. Both act on the calling thread
 * alone, so the object must be destroyed on the thread that made it. Failures are kept as text,
 * not thrown.
 */
#include "private_loopback.h"

#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QProcess>
#include <sched.h>

namespace kelvora::testing {

namespace {

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

PrivateLoopback::PrivateLoopback() {
    // Namespaces belong to threads, so thread-self is opened; /proc/self would give the main
    // thread's.
    original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ < 0) {
        failure_ = systemError("open /proc/thread-self/ns/net");
        return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        failure_ = systemError("unshare(CLONE_NEWNET), which needs root");
        return;
    }
    // Set before lo is touched, so that the destructor moves the thread back even when a step
    // below fails.
    inside_ = true;
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (control < 0 || ::ioctl(control, SIOCGIFFLAGS, &request) != 0) {
        failure_ = systemError("reading the flags of lo");
    } else {
        // SIOCSIFFLAGS replaces the whole set, hence the flags read first and IFF_UP added to
        // them.
        request.ifr_flags |= IFF_UP;
        if (::ioctl(control, SIOCSIFFLAGS, &request) != 0) failure_ = systemError("bringing lo up");
    }
    if (control >= 0) ::close(control);
}

PrivateLoopback::~PrivateLoopback() {
    if (inside_) (void)::setns(original_, CLONE_NEWNET);
    if (original_ >= 0) ::close(original_);
}

std::string PrivateLoopback::dropTcpFrom(uint16_t port) {
    const QByteArray rules =
        "table inet kelvora_test {\n"
        "  chain input {\n"
        "    type filter hook input priority 0; policy accept;\n"
        "    tcp sport " +
        QByteArray::number(port) +
        " drop\n"
        "  }\n"
        "}\n";
    QProcess nft;
    nft.setProcessChannelMode(QProcess::MergedChannels);
    nft.start(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")});
    if (!nft.waitForStarted(5000)) return "nft could not be started (Debian package nftables)";
    nft.write(rules);
    // With -f - nft reads its rules up to end of file, so it would wait forever with this channel
    // open.
    nft.closeWriteChannel();
    if (!nft.waitForFinished(10000)) {
        nft.kill();
        nft.waitForFinished(1000);
        return "nft did not finish";
    }
    if (nft.exitStatus() != QProcess::NormalExit || nft.exitCode() != 0) {
        return "nft failed: " + nft.readAll().toStdString();
    }
    return {};
}

}  // namespace kelvora::testing
