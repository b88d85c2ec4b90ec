/*
 * Takes a libpq connection string apart with libpq's own parser and answers questions about what
 * it leads to. ConnectionSettings::parse fills a map of the values given and a set of the keywords
 * to keep hidden, and the other methods work from these two. Where the string is silent, user and
 * server also ask libpq for its defaults, so their answers can depend on the environment.
 * splitConnection parses once and assembles its result from those methods.
 */
#include "platform/linux/postgres/postgres_conninfo.h"

#include <arpa/inet.h>

#include <cctype>
#include <memory>
#include <string_view>

#include <pg_config_manual.h>

#include "platform/database_connection.h"
#include "platform/linux/postgres/libpq_library.h"

namespace kelvora::platform {

namespace {

// Empty items are kept, so that a host and its port stay at the same index: "a,,b" gives "a", ""
// and "b". An empty list gives one empty item, so the result has at least one element, which
// server() relies on when it takes ports[0].
std::vector<std::string> commaSeparated(const std::string& list) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        items.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// Only the success of the conversion matters; the buffer has the size of an IPv6 address and so
// holds either form.
bool isNumericAddress(const std::string& host) {
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// As libpq chooses it where the string names none: its environment
// variable (PGUSER, PGHOST, ...), else its built-in default.
std::optional<std::string> libpqDefault(std::string_view keyword) {
    const LibPq* library = libpq();
    if (!library) return std::nullopt;
    // libpq allocates this array, so libpq's own function must free it. It is null when memory
    // runs out, which the loop's condition covers.
    const std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> defaults(library->PQconndefaults(),
                                                                                  library->PQconninfoFree);
    for (const PQconninfoOption* option = defaults.get(); option && option->keyword; ++option)
        if (option->keyword == keyword && option->val) return option->val;
    return std::nullopt;
}

// The name is a copy, changed in place: "DB.Invalid." becomes "db.invalid" and matches. The dot in
// the suffix keeps out a name such as "notinvalid".
bool isUnderInvalid(std::string name) {
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.ends_with('.')) name.pop_back();
    return name == "invalid" || name.ends_with(".invalid");
}

}  // namespace

// Quoting even plain values lets empty ones and those with spaces survive: it's becomes 'it\'s'.
std::string ConnectionSettings::quoted(const std::string& value) {
    std::string text = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') text += '\\';
        text += c;
    }
    return text + "'";
}

std::optional<ConnectionSettings> ConnectionSettings::parse(const std::string& connection) {
    // Without libpq nothing can connect: no string is one to connect with.
    const LibPq* library = libpq();
    if (!library) return std::nullopt;
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(
        library->PQconninfoParse(connection.c_str(), &error), library->PQconninfoFree);
    // The message is libpq's allocation too; its text is dropped, and the caller learns only that
    // there is no result.
    if (error) library->PQfreemem(error);
    if (!options) return std::nullopt;
    ConnectionSettings settings;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        // libpq lists every keyword it knows, with a null value where the string gives none.
        // Skipping those keeps the map to explicit settings, while a value given as empty is
        // stored.
        if (!option->val) continue;
        settings.settings_[option->keyword] = option->val;
        // libpq marks every setting that must not be shown, as it does the password.
        if (option->dispchar && std::string_view(option->dispchar).find('*') != std::string_view::npos)
            settings.secrets_.insert(option->keyword);
    }
    return settings;
}

std::vector<std::string> ConnectionSettings::hostNames() const {
    const auto host = settings_.find("host");
    if (host == settings_.end() || settings_.contains("hostaddr")) return {};
    std::vector<std::string> names;
    for (const auto& name : commaSeparated(host->second)) {
        // An empty item stands for the default host, '/' starts a socket folder and '@' an
        // abstract socket; none of these is looked up.
        if (name.empty() || name.starts_with('/') || name.starts_with('@') || isNumericAddress(name)) continue;
        names.push_back(name);
    }
    return names;
}

bool ConnectionSettings::onlyReservedInvalidHosts() const {
    const auto host = settings_.find("host");
    // With hostaddr libpq connects to that address without resolving the name, so a reserved name
    // proves nothing.
    if (host == settings_.end() || settings_.contains("hostaddr")) return false;
    for (const auto& name : commaSeparated(host->second)) {
        if (!isUnderInvalid(name)) return false;
    }
    return true;
}

// The map orders the text by keyword, not as the string had it: port 5432 and host db give
// "host='db' port='5432'".
std::string ConnectionSettings::without(const std::set<std::string>& left) const {
    std::string text;
    for (const auto& [keyword, value] : settings_) {
        if (left.contains(keyword)) continue;
        if (!text.empty()) text += ' ';
        text += keyword + "=" + quoted(value);
    }
    return text;
}

std::optional<std::string> ConnectionSettings::password() const {
    const auto password = settings_.find("password");
    // An empty password that was given is returned as an empty string, distinct from none.
    if (password == settings_.end()) return std::nullopt;
    return password->second;
}

std::string ConnectionSettings::user() const {
    const auto user = settings_.find("user");
    if (user != settings_.end() && !user->second.empty()) return user->second;
    // PGUSER, else the name of the system user.
    return libpqDefault("user").value_or("");
}

std::string ConnectionSettings::server() const {
    // An empty value counts as not given, so the default applies to it as well.
    const auto given = [&](const char* keyword) -> std::optional<std::string> {
        const auto setting = settings_.find(keyword);
        if (setting != settings_.end() && !setting->second.empty()) return setting->second;
        return libpqDefault(keyword);
    };
    auto host = given("host");
    if (!host) host = given("hostaddr");
    const auto hosts = commaSeparated(host.value_or(DEFAULT_PGSOCKET_DIR));
    // One port for every host, or one each; libpq always has a default.
    const auto ports = commaSeparated(given("port").value_or(""));
    std::string text;
    for (size_t i = 0; i < hosts.size(); ++i) {
        const std::string host = hosts[i].empty() ? DEFAULT_PGSOCKET_DIR : hosts[i];
        // With as many ports as hosts they pair by index: hosts "a,b" with ports "1,2" give "a:1,
        // b:2". A single port 5433 serves both.
        const std::string& port = ports[ports.size() == hosts.size() ? i : 0];
        if (!text.empty()) text += ", ";
        if (host.starts_with('/') || host.starts_with('@')) {
            text += host;
            continue;
        }
        // Brackets keep the address apart from the port: "::1" with 5432 becomes "[::1]:5432".
        const bool bracketed = host.find(':') != std::string::npos;  // IPv6
        if (bracketed) text += '[';
        text += host;
        if (bracketed) text += ']';
        text += ':';
        text += port;
    }
    return text;
}

std::optional<SplitConnection> splitConnection(const std::string& connection) {
    const auto settings = ConnectionSettings::parse(connection);
    if (!settings) return std::nullopt;
    // The members are set by position, so this order must follow their declaration. The first text
    // drops only the password, the last one every secret; the empty list is filled below.
    SplitConnection split{
        settings->without({"password"}),       settings->password(), settings->user(), settings->server(), {},
        settings->without(settings->secrets())};
    for (const auto& secret : settings->secrets()) {
        if (secret != "password") split.otherSecrets.push_back(secret);
    }
    return split;
}

}  // namespace kelvora::platform
