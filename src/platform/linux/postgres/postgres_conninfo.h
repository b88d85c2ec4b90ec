#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelvora::platform {

// The settings a libpq connection string gives explicitly (URI or key=value),
// as libpq itself parses them.
class ConnectionSettings {
public:
    // None for a string libpq does not accept.
    static std::optional<ConnectionSettings> parse(const std::string& connection);

    std::optional<std::string> password() const;
    // The user it logs in as: the one it names, else libpq's default.
    std::string user() const;
    // Where it connects, as libpq chooses: each host with its port, a socket
    // folder by its path alone, joined by ", ".
    std::string server() const;
    bool hasPassword() const { return settings_.contains("password"); }
    // The host names libpq will look up (not sockets, not numeric addresses,
    // none where hostaddr is given).
    std::vector<std::string> hostNames() const;
    // Every host is a name under .invalid (RFC 6761), which never resolves.
    bool onlyReservedInvalidHosts() const;
    // The settings libpq keeps from being shown (the password, sslpassword, ...).
    const std::set<std::string>& secrets() const { return secrets_; }
    // The same settings as key=value text, leaving out those named.
    std::string without(const std::set<std::string>& left) const;

    // A value as key=value text quotes it.
    static std::string quoted(const std::string& value);

private:
    std::map<std::string, std::string> settings_;
    std::set<std::string> secrets_;
};

}  // namespace kelvora::platform
