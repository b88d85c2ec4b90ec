#pragma once

#include <string_view>

namespace kelvora {

// The SQL that prepares a PostgreSQL server (13 or later) for the cloud link:
// schema "kelvora", the group role "kelvora_users", the zones, records and
// subscriptions with row-level security per login role, the server-kept change
// tag and modification time, the change notifications and the optional
// per-account byte quota. An administrator runs it once; running it again
// changes nothing but the definitions of the functions, triggers and policies.
std::string_view cloudSchemaSql();

}  // namespace kelvora
