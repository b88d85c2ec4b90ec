// kelvora-phone: the phone's side of the link, as an app and for trying and testing it.
//   kelvora-phone [--host HOST --port PORT]
//   kelvora-phone browse [--timeout SECONDS]
//   kelvora-phone watch HOST PORT --key-file FILE [--count N]
//   kelvora-phone cloud list|status|watch URI ...
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/cloud/cloud_account.h"
#include "link/wire/mac_payload.h"
#include "model/time_point.h"
#include "platform/secret_input.h"
#include "platform/utf8_text.h"
#include "tools/kelvora-phone/alert_lines.h"
#include "tools/kelvora-phone/app/phone_app.h"
#include "tools/kelvora-phone/cloud_watch.h"
#include "tools/kelvora-phone/lan_link_connection.h"
#include "tools/kelvora-phone/phone_cloud.h"
#include "tools/kelvora-phone/service_browser.h"
#include "tools/support/lan_key_file.h"

namespace kelvora {
namespace {

// One text serves both outcomes: main prints it on standard output with status 0 for --help, and
// the argument checks append it to their message, which fail() prints on standard error with
// status 1. The defaults and ranges quoted in it are plain text, so a change to minViewSeconds,
// maxViewSeconds or an option has to be repeated here by hand.
constexpr const char* usage =
    "usage:\n"
    "  kelvora-phone [--host HOST --port PORT]\n"
    "      opens the app: sign in to the account, its computers, one computer's figures;\n"
    "      with --host and --port, a computer's LAN link is sought there, not by its name\n"
    "  kelvora-phone browse [--timeout SECONDS]\n"
    "      lists the Macs advertising _kelvora._tcp: name, address and port, tab-separated\n"
    "  kelvora-phone watch HOST PORT --key-file FILE [--count N]\n"
    "      sends the sealed hello, then prints for each payload its snapshot date and\n"
    "      its number of history points; with --count, ends after N payloads\n"
    "  kelvora-phone cloud list URI\n"
    "      lists the Macs of the account, one line each, tab-separated:\n"
    "      macID, name, model (- when it has none) and the last update (RFC 3339, UTC)\n"
    "  kelvora-phone cloud status URI --mac-id ID\n"
    "      prints the Mac's status record in short, one field a line (the LAN key by its length)\n"
    "  kelvora-phone cloud watch URI --mac-id ID [--for SECONDS] [--count N] [--host HOST --port PORT]\n"
    "      writes the viewer record with \"until\" SECONDS ahead (default 30, 2 to 86400),\n"
    "      renews it every SECONDS/2 and at least every 5 minutes, finds the Mac by its\n"
    "      advertised name (the macID) or at HOST PORT, and prints a line per payload as\n"
    "      watch does; connects again after a failure or a drop (said on standard error).\n"
    "      Ends after N payloads, on SIGINT or SIGTERM, or when the Mac's status record is\n"
    "      gone; \"until\" is then left to lapse.\n"
    "\n"
    "The key file holds the 32-byte LAN key as 64 hexadecimal characters and must be\n"
    "readable by its owner only (chmod 600). The key is never taken from the command line.\n"
    "URI is a libpq connection string (URI or key=value) of the account the Mac signed in to.\n"
    "The cloud commands read its password as one line from standard input (not echoed on a\n"
    "terminal); an empty line or no input leaves it to libpq (~/.pgpass).\n";

using platform::escapeForTerminal;

// Bounds of cloud watch's --for, both ends allowed: 2 and 86400 pass, 1 and 86401 end the tool
// with "bad period".
constexpr long minViewSeconds = 2;
constexpr long maxViewSeconds = 86400;

// std::exit does not unwind the stack, so destructors of the callers' local objects do not run.
// Since it never returns, callers use it as the last statement of a path that owes a value, as
// signIn and cloud do.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "kelvora-phone: %s\n", message.c_str());
    std::exit(1);
}

// Accepts base 10 text that is a number to its last character and lies within least and most, both
// included. Anything else ends the tool, so callers need no error path of their own.
long number(const std::string& text, const char* what, long least = 0, long most = std::numeric_limits<long>::max()) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // "12x" leaves end at the x and is refused. An empty text leaves end on its terminator and
    // yields 0, which would pass the other tests, hence the check of its own.
    if (text.empty() || *end != '\0' || value < least || value > most) fail(std::string("bad ") + what + ": " + text);
    return value;
}

int browse(const std::vector<std::string>& args) {
    // The mDNS poll loop counts its timeout in unsigned milliseconds.
    constexpr long maxSeconds = std::numeric_limits<unsigned>::max() / 1000;
    long seconds = 3;
    for (size_t i = 0; i < args.size(); ++i) {
        // The size test guards the args[++i] below. An option that comes last without its value
        // therefore lands in the else branch and is reported as an unknown argument.
        if (args[i] == "--timeout" && i + 1 < args.size()) {
            seconds = number(args[++i], "timeout");
            // With a 32-bit unsigned the limit is 4294967 seconds: times 1000 that is 4294967000,
            // which still fits below 4294967295, while one second more does not. The test stands
            // apart from number() so that the message can name the limit.
            if (seconds > maxSeconds) {
                fail("bad timeout: " + args[i] + " (at most " + std::to_string(maxSeconds) + " seconds)");
            }
        } else {
            fail("unknown argument " + args[i] + "\n" + usage);
        }
    }
    try {
        // The name is chosen by whoever advertises the service, so it is escaped before it reaches
        // the terminal. The address is text formatted from a binary address by the browser's
        // resolver callback.
        for (const auto& s : ServiceBrowser::browse("_kelvora._tcp", std::chrono::seconds(seconds))) {
            std::printf("%s\t%s\t%u\n", escapeForTerminal(s.name).c_str(), s.address.c_str(), unsigned(s.port));
        }
    } catch (const std::exception& e) {
        fail(e.what());
    }
    return 0;
}

// HOST and PORT are recognised by position only, so options may stand before, between or after
// them. When an option is repeated, the last value counts.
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

    try {
        LanLinkConnection link(positional[0], positional[1], LanKeyFile::read(*keyFile));
        // Without --count the loop has no end of its own: it leaves through an exception, which
        // becomes status 1, or through a signal. With --count 0 the link is still constructed, but
        // nothing is received and the status is 0.
        for (long received = 0; !count || received < *count;) {
            // One receive() can yield several payloads, so the count is checked after each. With
            // --count 3 and two batches of two, the second batch stops after its first payload,
            // and the outer condition 3 < 3 then ends the loop.
            for (const MacPayload& payload : link.receive()) {
                std::printf("%s\n", LanLinkConnection::line(payload).c_str());
                // Standard output is fully buffered when it goes to a pipe or file; without the
                // flush a reader there would see the lines late and in blocks.
                std::fflush(stdout);
                // This compares a long with an optional: an empty count equals no number, so the
                // break never happens when --count was not given.
                if (++received == count) break;
            }
        }
    } catch (const std::exception& e) {
        fail(e.what());
    }
    return 0;
}

// The account named on the command line, signed in with the account password
// read from standard input, as the computer signs in: the server sees only
// the server password.
PhoneCloud signIn(const std::string& connection) {
    auto account = CloudAccount::fromCommandLine(connection, platform::readSecretLine());
    if (!account) fail("the connection string is not one libpq accepts");
    // A password left to libpq might be enough for the server, but the record key is derived from
    // the password itself, so a missing or empty one has to stop here.
    if (!account->password || account->password->empty())
        fail("not signed in: the records' fields open only with the key derived from the account password");
    // The password is moved out of account here, so account->password must not be read after this
    // line.
    const auto login = CloudAccount::login(account->connection, std::move(*account->password));
    if (!login) fail("the connection string is not one libpq accepts");
    try {
        // The constructor already connects and checks the role, so a refused login surfaces here
        // and not at the first query.
        return PhoneCloud(*login);
    } catch (const PhoneCloudFailure& e) {
        fail(std::string("not signed in: ") + e.what());
    }
}

// A record's text as the tool shows it.
std::string orUnreadable(const std::optional<std::string>& text) {
    return text ? escapeForTerminal(*text) : "(unreadable)";
}

// An absent model prints as "-" and not as "(unreadable)", since the usage allows for a Mac that
// has none.
std::string modelOrDash(const std::optional<std::string>& model) { return model ? escapeForTerminal(*model) : "-"; }

std::string dateOrUnreadable(const std::optional<TimePoint>& date) {
    return date ? formatIso8601(*date) : "(unreadable)";
}

int cloudList(const std::vector<std::string>& args) {
    if (args.size() != 1) fail(std::string("cloud list needs URI\n") + usage);
    PhoneCloud cloud = signIn(args[0]);
    try {
        for (const auto& computer : cloud.computers()) {
            const auto& status = computer.status;
            // A computer whose fields do not open still gets its line with all four columns, the
            // placeholders filling the gaps, so the output can be split by tabs and counted.
            std::printf("%s\t%s\t%s\t%s\n", escapeForTerminal(computer.macID).c_str(),
                        orUnreadable(status.name).c_str(), modelOrDash(status.model).c_str(),
                        dateOrUnreadable(status.updatedAt).c_str());
        }
    } catch (const PhoneCloudFailure& e) {
        fail(e.what());
    }
    return 0;
}

// The payload in short, or why it cannot be read.
std::string payloadSummary(const std::optional<Bytes>& data) {
    if (!data) return "(unreadable)";
    // A payload that does not parse becomes part of the returned text, so cloud status can still
    // print the fields that follow it.
    try {
        const MacPayload payload = MacPayload::fromJsonData(*data);
        const auto& cpu = payload.snapshot.cpuUsage;
        // This local buffer hides the usage text within the function. It keeps "-" when the
        // snapshot has no CPU figure; otherwise the fraction is shown as a percentage, 0.256 as
        // "25.6 %".
        char usage[32] = "-";
        if (cpu) std::snprintf(usage, sizeof usage, "%.1f %%", *cpu * 100);
        return "snapshot " + formatIso8601(payload.snapshot.date) + ", cpu " + usage + ", " +
               std::to_string(payload.history.size()) + " history points";
    } catch (const std::exception& e) {
        return "(unreadable: " + escapeForTerminal(e.what()) + ")";
    }
}

// The value of --mac-id, which the cloud commands need.
std::string macIDOption(const std::vector<std::string>& args, size_t& i) {
    // An empty ID is refused along with a missing one, because cloudWatch takes an empty
    // options.macID to mean that the option was not given. The index is taken by reference and
    // moved onto the value, so the caller's loop goes on after it.
    if (i + 1 >= args.size() || args[i + 1].empty()) fail(std::string("--mac-id needs an ID\n") + usage);
    return args[++i];
}

int cloudStatus(const std::vector<std::string>& args) {
    std::optional<std::string> uri, macID;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--mac-id") {
            macID = macIDOption(args, i);
        } else if (args[i].starts_with("--") || uri) {
            fail("unknown argument " + args[i] + "\n" + usage);
        } else {
            uri = args[i];
        }
    }
    if (!uri || !macID) fail(std::string("cloud status needs URI --mac-id ID\n") + usage);
    PhoneCloud cloud = signIn(*uri);
    std::optional<PhoneCloud::Status> status;
    try {
        status = cloud.status(*macID);
    } catch (const PhoneCloudFailure& e) {
        fail(e.what());
    }
    // An account without this record is not a PhoneCloudFailure: status() returns none for it, and
    // it gets its own message here, though the exit status is 1 as well.
    if (!status) fail("the account holds no status record for " + *macID);
    std::printf("macID: %s\n", escapeForTerminal(*macID).c_str());
    std::printf("name: %s\n", orUnreadable(status->name).c_str());
    std::printf("model: %s\n", modelOrDash(status->model).c_str());
    std::printf("updatedAt: %s\n", dateOrUnreadable(status->updatedAt).c_str());
    // The temporary string behind c_str() lives until the end of the full expression, so it is
    // still there while printf reads it. Moving the choice into a const char* variable first would
    // leave that pointer dangling.
    std::printf("intervalSec: %s\n",
                status->intervalSeconds ? std::to_string(*status->intervalSeconds).c_str() : "(unreadable)");
    std::printf("payload: %s\n", payloadSummary(status->payload).c_str());
    // Its length only: the key itself never leaves the record.
    std::printf("lanKey: %s\n",
                status->lanKey ? (std::to_string(status->lanKey->size()) + " bytes").c_str() : "(unreadable)");
    for (const std::string& line : alertLines(status->alerts)) std::printf("%s\n", line.c_str());
    for (const auto& field : status->unreadable) std::printf("unreadable field: %s\n", field.c_str());
    return 0;
}

int cloudWatch(const std::vector<std::string>& args) {
    std::optional<std::string> uri, host, port;
    CloudWatch::Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--mac-id") {
            options.macID = macIDOption(args, i);
        } else if (args[i] == "--for" && hasValue) {
            options.viewFor = std::chrono::seconds(number(args[++i], "period", minViewSeconds, maxViewSeconds));
        } else if (args[i] == "--count" && hasValue) {
            // The least value is 1 here, so --count 0 is refused, whereas the plain watch command
            // accepts it.
            options.count = number(args[++i], "count", 1);
        } else if (args[i] == "--host" && hasValue) {
            host = args[++i];
        } else if (args[i] == "--port" && hasValue) {
            port = args[++i];
        } else if (args[i].starts_with("--") || uri) {
            fail("unknown argument " + args[i] + "\n" + usage);
        } else {
            uri = args[i];
        }
    }
    if (!uri || options.macID.empty()) fail(std::string("cloud watch needs URI --mac-id ID\n") + usage);
    if (host.has_value() != port.has_value()) fail(std::string("--host and --port go together\n") + usage);
    if (host) options.address = CloudWatch::Address{*host, *port};

    // Blocked before anything else starts, so that a stop ends the loop
    // through the descriptor and the viewer record is simply left to lapse.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // A signalfd receives only signals that are blocked; otherwise their default action would end
    // the process first. Threads started later inherit this mask, so the block has to come before
    // anything that may start one.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // The -1 asks for a new descriptor. SFD_NONBLOCK makes a read return at once when no signal is
    // pending, and SFD_CLOEXEC keeps the descriptor out of executed programs.
    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (stopFd < 0) fail("cannot wait for signals");

    // Sign-in runs with the signals already blocked, so a stop that arrives during it stays
    // pending and is there to read from stopFd when run() starts.
    PhoneCloud cloud = signIn(*uri);
    const int status = CloudWatch::run(cloud, options, stopFd);
    ::close(stopFd);
    return status;
}

// The app, with the LAN address it may be given.
int app(char** argv, const std::vector<std::string>& args) {
    std::optional<std::string> host, port;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--host" && i + 1 < args.size()) {
            host = args[++i];
        } else if (args[i] == "--port" && i + 1 < args.size()) {
            port = args[++i];
            // Called for its check alone: the port stays text for the address, but 0, 65536 or
            // "80a" ends the tool before any window opens.
            number(*port, "port", 1, 65535);
        } else {
            fail("unknown argument " + args[i] + "\n" + usage);
        }
    }
    // Either both are given or neither; one alone would leave half an address.
    if (host.has_value() != port.has_value()) fail(std::string("--host and --port go together\n") + usage);
    std::optional<CloudWatch::Address> address;
    if (host) address = CloudWatch::Address{*host, *port};
    // Qt reads its own options from what it is given; ours are taken out.
    return runPhoneApp(1, argv, address);
}

int cloud(const std::vector<std::string>& args) {
    if (args.empty()) fail(std::string("cloud needs list, status or watch\n") + usage);
    // The empty case has ended above, so begin() + 1 is valid here; with the subcommand as the
    // only argument, rest is simply empty.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "list") return cloudList(rest);
    if (args[0] == "status") return cloudStatus(rest);
    if (args[0] == "watch") return cloudWatch(rest);
    fail("unknown cloud command " + args[0] + "\n" + usage);
}

}  // namespace
}  // namespace kelvora

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The empty test must come first, as it guards args[0]. The app gets all of args and not rest,
    // because here the first argument is already one of its options and not a command.
    if (args.empty() || args[0] == "--host" || args[0] == "--port") return kelvora::app(argv, args);
    // Help is recognised only as the first argument; after browse, for example, --help is reported
    // as an unknown argument, with the usage text following.
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kelvora::usage, stdout);
        return 0;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "browse") return kelvora::browse(rest);
    if (args[0] == "watch") return kelvora::watch(rest);
    if (args[0] == "cloud") return kelvora::cloud(rest);
    kelvora::fail("unknown command " + args[0] + "\n" + kelvora::usage);
}
