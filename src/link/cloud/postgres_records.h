#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/database_connection.h"

namespace kelvora {

// The link's zone of kelvora.records over one connection, as the computer and
// the phone read and write it, and the account the connection logged in as.
// Row-level security limits every statement to the connection's own account.
struct PostgresRecords {
    PostgresRecords() = delete;

    using Deadline = platform::DatabaseConnection::Deadline;

    struct Record {
        std::string name;
        std::string fieldsText;
    };

    struct Role {
        std::string name;
        bool member = false;  // of kelvora_users: the account may use the link
    };
    // The role the connection logged in as.
    static Role role(platform::DatabaseConnection& connection, Deadline deadline);

    // Bounds how long any statement of the session runs and waits for a lock, on the server.
    static void limitWaits(platform::DatabaseConnection& connection, std::chrono::milliseconds bound,
                           Deadline deadline);

    // The record's fields as text. Throws CloudServiceError with CloudKit's
    // unknown item (11) when there is no such record, or zone not found (26)
    // when there is no zone yet.
    static std::string fetchFields(platform::DatabaseConnection& connection, const std::string& recordName,
                                   Deadline deadline);
    // One field of the record as JSON text, and nothing else of it: none when
    // the field is missing or the record's fields take more than
    // maxFieldsBytes, which the server checks before sending anything.
    // Throws as fetchFields does.
    static std::optional<std::string> fetchField(platform::DatabaseConnection& connection,
                                                 const std::string& recordName, const std::string& field,
                                                 size_t maxFieldsBytes, Deadline deadline);
    // Every record of the type, by name.
    static std::vector<Record> ofType(platform::DatabaseConnection& connection, const std::string& recordType,
                                      Deadline deadline);
    // Writes the whole record through kelvora.put_record, so one transaction:
    // every field is replaced, and no change tag is compared.
    static void save(platform::DatabaseConnection& connection, const std::string& recordName,
                     const std::string& recordType, const nlohmann::json& fields, Deadline deadline);
};

}  // namespace kelvora
