#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "link/cloud/cloud_account.h"
#include "link/cloud/mac_link_records.h"
#include "link/wire/symmetric_key.h"
#include "model/time_point.h"
#include "platform/database_connection.h"

namespace kelvora {

// Why the phone's account could not be used; the message is one line for the
// user of the command line, userText the computer's short Japanese text for
// the same failure.
class PhoneCloudFailure : public std::runtime_error {
public:
    explicit PhoneCloudFailure(const std::string& message, std::string userText = {});

    const std::string& userText() const { return userText_; }

private:
    std::string userText_;
};

// The phone signed in to the computer's account: one blocking connection
// that logs in with the server password, each statement bounded by the
// timeout, and the account key derived as the computer derives it.
class PhoneCloud {
public:
    static constexpr std::chrono::seconds operationTimeout{30};

    // The status record as the phone reads it, with the alerts the computer
    // adds: the text of the encrypted string field "alerts", none when it is
    // missing or does not open.
    struct Status : MacLinkRecords::StatusReading {
        std::optional<std::string> alerts;
    };
    struct Computer {
        std::string macID;
        Status status;
    };

    // Logs in. Throws PhoneCloudFailure when the server cannot be reached or
    // refuses the login, or the role is not in kelvora_users.
    explicit PhoneCloud(const CloudAccount::Login& login);

    // The computers whose status records the account holds, by macID.
    std::vector<Computer> computers();
    // The computer's status record; none when the account holds none for it.
    std::optional<Status> status(const std::string& macID);
    // Writes the viewer record for the computer, with "until" the given time;
    // a connection that was lost is opened again first.
    void writeViewer(const std::string& macID, TimePoint until);

private:
    Status read(std::string_view fieldsText, const std::string& macID) const;
    platform::DatabaseConnection& connection(platform::DatabaseConnection::Deadline deadline);

    platform::DatabaseAccount account_;
    std::unique_ptr<platform::DatabaseConnection> connection_;
    SymmetricKey key_;
};

}  // namespace kelvora
