/*
 * Reads and writes the records of one fixed zone with parameterised SQL on a connection the caller
 * owns. Each method sends a single statement under the caller's deadline and keeps nothing between
 * calls. The reads of a single record also ask, in the same statement, whether the zone exists, so
 * that a missing record and a missing zone raise different errors. The session's time limits and
 * the check of the login role are separate calls on the same connection.
 */
#include "link/cloud/postgres_records.h"

#include "link/cloud/cloud_error_code.h"
#include "link/cloud/mac_link_records.h"

namespace kelvora {

namespace {

const std::string zoneName = MacLinkRecords::zone;

}  // namespace

PostgresRecords::Role PostgresRecords::role(platform::DatabaseConnection& connection, Deadline deadline) {
    // PostgreSQL raises an error instead of answering false when kelvora_users does not exist, so
    // false here means the group exists and the account is outside it.
    const auto rows =
        connection.query("SELECT current_user, pg_has_role(current_user, 'kelvora_users', 'MEMBER')", {}, deadline);
    return {rows.at(0).at(0).value_or(""), rows.at(0).at(1) == "t"};
}

std::string PostgresRecords::fetchFields(platform::DatabaseConnection& connection, const std::string& recordName,
                                         Deadline deadline) {
    // Both columns are subqueries of a SELECT without FROM, so one row comes back even when
    // nothing matches, and at(0) relies on that.
    const auto rows = connection.query(
        "SELECT (SELECT r.fields::text FROM kelvora.records r WHERE r.zone_name = $1 AND r.record_name = $2), "
        "EXISTS (SELECT FROM kelvora.zones z WHERE z.zone_name = $1)",
        {zoneName, recordName}, deadline);
    const auto& row = rows.at(0);
    // The fields column is NOT NULL, so a null here means there is no such record; a record
    // without fields still gives the text {}.
    if (row.at(0)) return *row.at(0);
    if (row.at(1) == "t") throw CloudServiceError(CloudErrorCode::unknownItem, "no record " + recordName);
    throw CloudServiceError(CloudErrorCode::zoneNotFound, "no zone " + zoneName);
}

// PostgreSQL keeps both settings in milliseconds and takes 0 as no limit, which is why the range
// starts at 1. With a bound of 5000, a setting of 0 or 60000 becomes 5000, while 2000 stays. The
// bound itself must be positive, since 0 would switch the limits off. The final false makes the
// values last for the session, not just for the transaction.
void PostgresRecords::limitWaits(platform::DatabaseConnection& connection, std::chrono::milliseconds bound,
                                 Deadline deadline) {
    // A tighter limit the administrator set for the role stays.
    connection.query(
        "SELECT set_config(name, CASE WHEN setting::bigint BETWEEN 1 AND $1::bigint THEN setting ELSE $1::text END, "
        "false) "
        "FROM pg_catalog.pg_settings WHERE name IN ('lock_timeout', 'statement_timeout')",
        {std::to_string(bound.count())}, deadline);
}

std::optional<std::string> PostgresRecords::fetchField(platform::DatabaseConnection& connection,
                                                       const std::string& recordName, const std::string& field,
                                                       size_t maxFieldsBytes, Deadline deadline) {
    // The left join from a one-row, column-less select keeps one row even when record_field finds
    // nothing; f.value and f.too_large are then both null.
    const auto rows = connection.query(
        "SELECT f.value, f.too_large, EXISTS (SELECT FROM kelvora.zones z WHERE z.zone_name = $1) "
        "FROM (SELECT) AS one LEFT JOIN kelvora.record_field($1, $2, $3, $4::integer) AS f ON true",
        {zoneName, recordName, field, std::to_string(maxFieldsBytes)}, deadline);
    const auto& row = rows.at(0);
    // A non-null too_large, true or false, means the record was found. The value may still be
    // null, and that is returned as none.
    if (row.at(1)) return row.at(0);
    if (row.at(2) == "t") throw CloudServiceError(CloudErrorCode::unknownItem, "no record " + recordName);
    throw CloudServiceError(CloudErrorCode::zoneNotFound, "no zone " + zoneName);
}

std::vector<PostgresRecords::Record> PostgresRecords::ofType(platform::DatabaseConnection& connection,
                                                             const std::string& recordType, Deadline deadline) {
    const auto rows = connection.query(
        "SELECT record_name, fields::text FROM kelvora.records WHERE zone_name = $1 AND record_type = $2 "
        "ORDER BY record_name",
        {zoneName, recordType}, deadline);
    // No match gives an empty list and no error, even when the zone does not exist.
    std::vector<Record> records;
    for (const auto& row : rows) records.push_back({row.at(0).value_or(""), row.at(1).value_or("")});
    return records;
}

void PostgresRecords::save(platform::DatabaseConnection& connection, const std::string& recordName,
                           const std::string& recordType, const nlohmann::json& fields, Deadline deadline) {
    // dump() throws on strings that are not valid UTF-8, and it does so before anything is sent.
    connection.query("SELECT kelvora.put_record($1, $2, $3, $4::jsonb)",
                     {zoneName, recordName, recordType, fields.dump()}, deadline);
}

}  // namespace kelvora
