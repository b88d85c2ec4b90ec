/*
 * Reads and writes the account's database records over one connection that is opened when first
 * needed and replaced when lost. Each public operation sets a single deadline and runs its
 * PostgresRecords step inside reporting(), which turns database failures into PhoneCloudFailure.
 * Status records then pass through read(), which opens their fields with the account key.
 */
#include "tools/kelvora-phone/phone_cloud.h"

#include "link/cloud/cloud_error_code.h"
#include "link/cloud/cloud_field.h"
#include "link/cloud/cloud_texts.h"
#include "link/cloud/postgres_records.h"
#include "platform/one_line.h"
#include "platform/utf8_text.h"

namespace kelvora {

namespace {

using Deadline = platform::DatabaseConnection::Deadline;

// Taken once per operation and handed to every step, so connecting and querying share the 30
// seconds instead of getting 30 each.
Deadline operationDeadline() { return std::chrono::steady_clock::now() + PhoneCloud::operationTimeout; }

// Runs one database step, turning its failure into the user's one line.
template <typename Step>
auto reporting(Step step) {
    try {
        // Only DatabaseFailure is converted. Other exceptions pass through, which status() needs
        // in order to catch CloudServiceError outside this call.
        return step();
    } catch (const platform::DatabaseFailure& failure) {
        throw PhoneCloudFailure(oneLine(failure.what()),
                                MacLinkCloud::message(std::make_exception_ptr(CloudErrorCode::error(failure))));
    }
}

}  // namespace

// An empty userText, which is also the default, is replaced by the general cloud failure text.
PhoneCloudFailure::PhoneCloudFailure(const std::string& message, std::string userText)
    : std::runtime_error(message), userText_(userText.empty() ? cloud_texts::cloudFailed : std::move(userText)) {}

PhoneCloud::PhoneCloud(const CloudAccount::Login& login) : account_(login.account), key_(login.key) {
    const Deadline deadline = operationDeadline();
    // connection() is called inside the step, so a failure to connect is reported like a failed
    // query. A login that succeeds is still refused when the role is no member.
    const auto [role, member] = reporting([&] { return PostgresRecords::role(connection(deadline), deadline); });
    if (!member)
        throw PhoneCloudFailure("the role " + platform::escapeForTerminal(role) + " is not a member of kelvora_users",
                                cloud_texts::iCloudRestricted);
}

std::vector<PhoneCloud::Computer> PhoneCloud::computers() {
    const Deadline deadline = operationDeadline();
    const auto records =
        reporting([&] { return PostgresRecords::ofType(connection(deadline), MacLinkRecords::statusType, deadline); });
    std::vector<Computer> found;
    for (const auto& record : records) {
        found.push_back({record.name, read(record.fieldsText, record.name)});
    }
    return found;
}

std::optional<PhoneCloud::Status> PhoneCloud::status(const std::string& macID) {
    const Deadline deadline = operationDeadline();
    try {
        const std::string fields =
            reporting([&] { return PostgresRecords::fetchFields(connection(deadline), macID, deadline); });
        return read(fields, macID);
    } catch (const CloudServiceError&) {
        return std::nullopt;  // no such record, or no zone yet
    }
}

void PhoneCloud::writeViewer(const std::string& macID, TimePoint until) {
    const Deadline deadline = operationDeadline();
    reporting([&] {
        PostgresRecords::save(connection(deadline), MacLinkRecords::viewerRecordName(macID), MacLinkRecords::viewerType,
                              MacLinkRecords::viewerFields(until), deadline);
    });
}

PhoneCloud::Status PhoneCloud::read(std::string_view fieldsText, const std::string& macID) const {
    Status status{MacLinkRecords::readStatus(fieldsText, macID, key_), std::nullopt};
    const nlohmann::json fields = MacLinkRecords::parseFields(fieldsText);
    if (fields.is_object() && fields.contains("alerts")) {
        // StatusReading has no alerts, so the field is opened separately here. If it does not open
        // or holds something other than a string, alerts stays none and the rest of the status is
        // kept.
        const auto value =
            CloudField::readEncrypted(fields["alerts"], key_, CloudField::place(MacLinkRecords::zone, macID, "alerts"));
        if (value && std::holds_alternative<std::string>(*value)) status.alerts = std::get<std::string>(*value);
    }
    return status;
}

platform::DatabaseConnection& PhoneCloud::connection(Deadline deadline) {
    if (!connection_ || !connection_->usable()) {
        // The dead connection is closed before its successor is opened, so the two never exist
        // side by side.
        connection_.reset();
        connection_ = platform::connectToDatabase(account_, deadline);
        // The wait limits are set anew on each connection, since a replacement does not inherit
        // them.
        PostgresRecords::limitWaits(*connection_, operationTimeout, deadline);
    }
    return *connection_;
}

}  // namespace kelvora
