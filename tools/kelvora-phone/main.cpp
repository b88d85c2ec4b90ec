// kelvora-phone: the phone's side of the LAN link, for trying and testing it.
//   kelvora-phone browse [--timeout SECONDS]
//   kelvora-phone watch HOST PORT --key-file FILE [--count N]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <netdb.h>

#include "link/mac_link_crypto.h"
#include "link/mac_link_frame_decoder.h"
#include "link/mac_link_hello.h"
#include "link/mac_payload.h"
#include "model/time_point.h"
#include "tools/kelvora-phone/service_browser.h"
#include "tools/support/lan_key_file.h"

namespace kelvora {
namespace {

constexpr const char* usage =
    "usage:\n"
    "  kelvora-phone browse [--timeout SECONDS]\n"
    "      lists the Macs advertising _kelvora._tcp: name, address and port, tab-separated\n"
    "  kelvora-phone watch HOST PORT --key-file FILE [--count N]\n"
    "      sends the sealed hello, then prints for each payload its snapshot date and\n"
    "      its number of history points; with --count, ends after N payloads\n"
    "\n"
    "The key file holds the 32-byte LAN key as 64 hexadecimal characters and must be\n"
    "readable by its owner only (chmod 600). The key is never taken from the command line.\n";

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "kelvora-phone: %s\n", message.c_str());
    std::exit(1);
}

long number(const std::string& text, const char* what) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0) fail(std::string("bad ") + what + ": " + text);
    return value;
}

int browse(const std::vector<std::string>& args) {
    // The mDNS poll loop counts its timeout in unsigned milliseconds.
    constexpr long maxSeconds = std::numeric_limits<unsigned>::max() / 1000;
    long seconds = 3;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--timeout" && i + 1 < args.size()) {
            seconds = number(args[++i], "timeout");
            if (seconds > maxSeconds) {
                fail("bad timeout: " + args[i] + " (at most " + std::to_string(maxSeconds) + " seconds)");
            }
        } else {
            fail("unknown argument " + args[i] + "\n" + usage);
        }
    }
    try {
        for (const auto& s : ServiceBrowser::browse("_kelvora._tcp", std::chrono::seconds(seconds))) {
            std::printf("%s\t%s\t%u\n", s.name.c_str(), s.address.c_str(), unsigned(s.port));
        }
    } catch (const std::exception& e) {
        fail(e.what());
    }
    return 0;
}

int connectTo(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
        fail("cannot resolve " + host + ": " + gai_strerror(error));
    }
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) fail("cannot connect to " + host + " port " + port);
    return fd;
}

bool sendAll(int fd, ByteView bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes = bytes.subspan(size_t(n));
    }
    return true;
}

int watch(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::optional<std::string> keyFile;
    std::optional<long> count;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--key-file" && i + 1 < args.size()) {
            keyFile = args[++i];
        } else if (args[i] == "--count" && i + 1 < args.size()) {
            count = number(args[++i], "count");
        } else if (args[i].starts_with("--")) {
            fail("unknown argument " + args[i] + "\n" + usage);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2 || !keyFile) fail(std::string("watch needs HOST PORT --key-file FILE\n") + usage);

    std::optional<SymmetricKey> key;
    try {
        key = LanKeyFile::read(*keyFile);
    } catch (const std::exception& e) {
        fail(e.what());
    }

    const int fd = connectTo(positional[0], positional[1]);
    const Bytes hello = MacLinkFrameDecoder::frame(MacLinkHello::make(key->bytes(), std::chrono::system_clock::now()));
    if (!sendAll(fd, hello)) fail("the Mac closed the connection before the hello");

    MacLinkFrameDecoder decoder;
    long received = 0;
    uint8_t chunk[16384];
    while (!count || received < *count) {
        std::optional<Bytes> box;
        try {
            box = decoder.next();
        } catch (const MacLinkFrameError&) {
            fail("the Mac sent a frame over 1,000,000 bytes");
        }
        if (!box) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ::close(fd);
                fail(received == 0 ? "the Mac closed the connection without a payload "
                                     "(wrong key, clock more than 2 minutes off, or four phones already)"
                                   : "the Mac closed the connection");
            }
            decoder.append(ByteView(chunk, size_t(n)));
            continue;
        }
        try {
            const MacPayload payload = MacPayload::fromJsonData(MacLinkCrypto::open(*box, *key));
            std::printf("%s\t%zu history points\n", formatIso8601(payload.snapshot.date).c_str(),
                        payload.history.size());
            std::fflush(stdout);
        } catch (const std::exception& e) {
            fail(std::string("a payload could not be read: ") + e.what());
        }
        ++received;
    }
    ::close(fd);
    return 0;
}

}  // namespace
}  // namespace kelvora

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kelvora::usage, args.empty() ? stderr : stdout);
        return args.empty() ? 1 : 0;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "browse") return kelvora::browse(rest);
    if (args[0] == "watch") return kelvora::watch(rest);
    kelvora::fail("unknown command " + args[0] + "\n" + kelvora::usage);
}
