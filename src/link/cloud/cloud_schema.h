#pragma once

#include <string_view>

namespace kelvora {

// The SQL that prepares a PostgreSQL server (13 or later) for the cloud link:
// schema "kelvora", the group role "kelvora_users", the zones, records and
// subscriptions with row-level security per login role (accounts read and add
// rows; the kelvora.put_* and kelvora.delete_* functions replace and delete
// the caller's own), the server-kept change tag and modification time, the
// change notifications on a channel only the account can name and the
// optional per-account byte quota. An administrator runs it once; running it
// again keeps every row and renews the grants and the definitions of the
// functions, triggers and policies.
std::string_view cloudSchemaSql();

}  // namespace kelvora
