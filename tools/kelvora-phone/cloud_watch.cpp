/*
 * Keeps a watch going in a single-threaded loop around a few deadlines: renewing the viewer
 * record, reading the status record, connecting and, with a fallback, the end of the allowed
 * silence. Each pass does what is due, then sleeps in poll until the nearest deadline, the stop
 * signal or data on the LAN link. After the first look at the status record, cloud and LAN
 * failures are reported and tried again, while a record found missing on connecting or on a
 * fallback read ends the watch.
 */
#include "tools/kelvora-phone/cloud_watch.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "link/wire/mac_link_crypto.h"
#include "tools/kelvora-phone/alert_lines.h"
#include "tools/kelvora-phone/lan_link_connection.h"
#include "tools/kelvora-phone/service_browser.h"

namespace kelvora {

namespace {

using Clock = std::chrono::steady_clock;

// A browse this short leaves the renewals on time.
constexpr std::chrono::seconds browseTimeout{1};
// Look-ups that fail before the address is suggested: one may miss a Mac that is just starting to advertise.
constexpr int lookupsBeforeHint = 3;

// The Mac could not be found by its advertised name.
class LookupFailure : public LanLinkFailure {
public:
    using LanLinkFailure::LanLinkFailure;
};

// The computer's LAN link, with the key its status record holds now; none
// when the record is gone. Throws LanLinkFailure or PhoneCloudFailure when
// the connection cannot be made now.
struct Connecting {
    // True only together with a null connection. The caller has to test it first: a missing record
    // ends the watch, whereas an exception leads to another try.
    bool computerGone = false;
    std::unique_ptr<LanLinkConnection> connection;
};

std::string goneMessage(const std::string& macID) { return "the Mac " + macID + " has no status record any more"; }

Connecting connect(PhoneCloud& cloud, const CloudWatch::Options& options, const CloudWatch::Sink& sink) {
    const auto status = cloud.status(options.macID);
    if (!status) return {true, nullptr};
    // Handed on before the key is checked and the Mac looked up, so the sink gets the record even
    // when no LAN link can be made.
    if (sink.record) sink.record(*status);
    if (!status->lanKey || status->lanKey->size() != SymmetricKey::size)
        throw LanLinkFailure("the status record holds no readable LAN key");
    const SymmetricKey key = MacLinkCrypto::makeKey(*status->lanKey);
    CloudWatch::Address address;
    if (options.address) {
        address = *options.address;
    } else {
        std::optional<ServiceBrowser::Service> found;
        try {
            for (const auto& service : ServiceBrowser::browse("_kelvora._tcp", browseTimeout)) {
                // Goes through the whole result, so of several services with this name the last
                // one is used.
                if (service.name == options.macID) found = service;
            }
        } catch (const std::runtime_error& e) {
            // Turned into its own type so that run can count failed look-ups apart from other
            // failures.
            throw LookupFailure(e.what());
        }
        // It advertises only once it has seen the viewer record.
        if (!found) throw LookupFailure("the Mac is not advertising on this network yet");
        address = {found->address, std::to_string(found->port)};
    }
    return {false, std::make_unique<LanLinkConnection>(address.host, address.port, key)};
}
}  // namespace

// Each line is flushed at once, so a program reading the output through a pipe sees it without
// delay.
CloudWatch::Sink CloudWatch::printing() {
    return {[](const MacPayload& payload) {
                std::printf("%s\n", LanLinkConnection::line(payload).c_str());
                std::fflush(stdout);
            },
            [](const std::string& what) {
                std::fprintf(stderr, "kelvora-phone: %s\n", what.c_str());
                std::fflush(stderr);
            },
            // The alerts, whenever they change.
            [shown = std::make_shared<std::vector<std::string>>()](const PhoneCloud::Status& status) {
                // The last lines sit behind a shared pointer, so the lambda can replace them and
                // copies of the sink share them. They start empty, so a first record without
                // alerts prints nothing. Alerts that end print nothing either, but are forgotten,
                // so the same alert coming back is printed again.
                std::vector<std::string> lines = alertLines(status.alerts);
                if (lines == *shown) return;
                for (const std::string& line : lines) std::printf("%s\n", line.c_str());
                std::fflush(stdout);
                *shown = std::move(lines);
            }};
}

int CloudWatch::run(PhoneCloud& cloud, const Options& options, int stopDescriptor, const Sink& sink) {
    const auto report = [&](const std::string& what) {
        if (sink.failure) sink.failure(what);
    };
    // No viewer record for a computer the account does not hold.
    try {
        if (!cloud.status(options.macID)) {
            report(goneMessage(options.macID));
            return 1;
        }
    } catch (const PhoneCloudFailure& e) {
        report(e.what());
        return 1;
    }
    // With viewFor at 30 s this is 15 s; at 20 minutes the half would be 10 minutes, and the limit
    // makes it 5.
    const auto renewEvery = std::chrono::duration_cast<Clock::duration>(renewalPeriod(options.viewFor));
    // Every deadline starts at now, so the first pass writes the viewer record before it tries to
    // connect, the order the Mac's advertising depends on.
    Clock::time_point renewAt = Clock::now();
    const auto& fallback = options.fallback;
    Clock::time_point lastPayload = renewAt;
    Clock::time_point recordAt = renewAt;
    // Without a fallback this is false, and a quiet link is kept for as long as it stays open.
    const auto lanSilent = [&] { return fallback && Clock::now() - lastPayload >= fallback->lanSilence; };
    Clock::time_point connectAt = renewAt;
    Clock::duration retry = firstRetry;
    std::unique_ptr<LanLinkConnection> link;
    long received = 0;
    int failedLookups = 0;
    // The active alerts travel in the status record, not the LAN payloads: it is read at each renewal.
    const auto readRecord = [&] {
        // A missing record is passed over here; connecting and the fallback read are what end the
        // watch for it.
        try {
            const auto status = cloud.status(options.macID);
            if (status && sink.record) sink.record(*status);
        } catch (const PhoneCloudFailure& e) {
            report(std::string("the alerts could not be read: ") + e.what());
        }
    };

    // Drops the link and reports the wait before doubling it, so failures in a row wait 1, 2, 4, 8
    // and then 8 s each.
    const auto retryLater = [&](const std::string& why) {
        report(why + "; trying again in " + std::to_string(std::chrono::ceil<std::chrono::seconds>(retry).count()) +
               " s");
        link.reset();
        connectAt = Clock::now() + retry;
        retry = std::min<Clock::duration>(retry * 2, lastRetry);
    };

    for (;;) {
        if (Clock::now() >= renewAt) {
            try {
                // The end of viewing is a wall-clock date, as it is read on another machine. The
                // loop's own deadlines use the steady clock, which setting the time does not move.
                cloud.writeViewer(options.macID, std::chrono::system_clock::now() + options.viewFor);
            } catch (const PhoneCloudFailure& e) {
                report(std::string("the viewer record could not be renewed: ") + e.what());
            }
            readRecord();
            // Moves on after a failure too, so that an unreachable cloud is asked once a period
            // and not on every pass.
            renewAt = Clock::now() + renewEvery;
        }
        if (link && lanSilent()) retryLater("the LAN link went silent");
        if (fallback && Clock::now() >= recordAt) {
            // While payloads keep coming over the LAN the record is not read here, and only its
            // deadline moves on.
            if (!link || lanSilent()) {
                try {
                    const auto status = cloud.status(options.macID);
                    if (!status) {
                        report(goneMessage(options.macID));
                        return 1;
                    }
                    if (sink.record) sink.record(*status);
                } catch (const PhoneCloudFailure& e) {
                    report(e.what());
                }
            }
            recordAt = Clock::now() + fallback->recordPeriod;
        }
        if (!link && Clock::now() >= connectAt) {
            try {
                Connecting connecting = connect(cloud, options, sink);
                if (connecting.computerGone) {
                    report(goneMessage(options.macID));
                    return 1;
                }
                link = std::move(connecting.connection);
                // A new link counts as heard from. With the old time left in place, a link made
                // after a long silence would be dropped on the next pass.
                lastPayload = Clock::now();
                // The waits start over as soon as a connection is made, before any payload has
                // come.
                retry = firstRetry;
            } catch (const LookupFailure& e) {
                retryLater(e.what());
                // The count runs over the whole watch and is compared for equality, so the hint
                // appears once, at the third failed look-up, even if others succeeded in between.
                if (++failedLookups == lookupsBeforeHint) {
                    report(
                        "where the network carries no mDNS, give the Mac's address with --host HOST --port PORT "
                        "(its settings window shows them while a phone watches)");
                }
            } catch (const std::runtime_error& e) {  // LanLinkFailure, PhoneCloudFailure
                retryLater(e.what());
            }
        }

        // With a link up connectAt lies in the past; counting it in would make every wait zero and
        // keep the loop spinning.
        Clock::time_point wakeAt = link ? renewAt : std::min(renewAt, connectAt);
        if (fallback) wakeAt = std::min({wakeAt, recordAt, link ? lastPayload + fallback->lanSilence : wakeAt});
        // Rounded up, so that 0.4 ms left waits 1 ms. Rounded down it would be 0, and the loop
        // would spin until the deadline came.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - Clock::now());
        // poll skips a negative descriptor and leaves its revents at 0, so without a link only the
        // stop descriptor can wake the loop.
        pollfd waits[2] = {{stopDescriptor, POLLIN, 0}, {link ? link->descriptor() : -1, POLLIN, 0}};
        // A deadline already past gives 0, since a negative time-out would wait without end. A
        // time-out or an interrupted call goes round again to see what is due.
        if (::poll(waits, 2, int(std::max<std::chrono::milliseconds::rep>(wait.count(), 0))) <= 0) continue;
        // Looked at before the link, so that a steady flow of payloads cannot put off stopping.
        if (waits[0].revents != 0) return 0;
        if (waits[1].revents == 0) continue;
        try {
            for (const MacPayload& payload : link->receive()) {
                // Only a complete payload counts against the silence; a read that brings part of a
                // frame yields none and leaves the time as it was.
                lastPayload = Clock::now();
                if (sink.payload) sink.payload(payload);
                // Payloads of the same read beyond the count are not handed on.
                if (options.count && ++received >= *options.count) return 0;
            }
        } catch (const LanLinkFailure& e) {
            retryLater(e.what());
        }
    }
}

}  // namespace kelvora
