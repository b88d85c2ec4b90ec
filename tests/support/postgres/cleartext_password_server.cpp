/*
 * Plays the server side of a PostgreSQL login to record the password a client gives up, and checks
 * whether that password would open a sealed field. The constructor starts a thread in serve(),
 * which takes one client at a time and passes it to answer() for a single login attempt. The two
 * threads share passwords_ under mutex_ and the atomic stopping_, which the destructor sets before
 * it joins.
 */
#include "support/postgres/cleartext_password_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <stdexcept>

#include "link/cloud/cloud_field.h"
#include "link/wire/mac_link_crypto.h"

namespace kelvora::testing {

namespace {

// Limits each wait for more bytes, not the whole message: every piece that arrives starts it anew.
constexpr int waitMs = 10'000;
constexpr uint32_t sslRequest = 80877103;
constexpr uint32_t gssEncRequest = 80877104;

// TCP may deliver a message in pieces, so this loops until size bytes are in. It gives false on a
// timeout, an error or a closed connection; a size of 0 succeeds without reading.
bool readExactly(int socket, char* into, size_t size) {
    size_t got = 0;
    while (got < size) {
        pollfd ready{socket, POLLIN, 0};
        if (::poll(&ready, 1, waitMs) <= 0) return false;
        const ssize_t n = ::recv(socket, into + got, size - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

void send(int socket, const std::string& bytes) {
    // Without MSG_NOSIGNAL, a client that has already hung up would end the test process with
    // SIGPIPE.
    [[maybe_unused]] const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string int32(uint32_t value) {
    const uint32_t network = htonl(value);
    return std::string(reinterpret_cast<const char*>(&network), 4);
}

// A message of the given type: the type, the length counting itself, the body.
std::string message(char type, const std::string& body) {
    std::string bytes(1, type);
    // The type byte is not counted: a 4-byte body gives a length of 8 in a message of 9 bytes.
    bytes += int32(static_cast<uint32_t>(body.size() + 4));
    bytes.append(body);
    return bytes;
}

std::optional<uint32_t> readInt32(int socket) {
    char bytes[4];
    if (!readExactly(socket, bytes, 4)) return std::nullopt;
    uint32_t network = 0;
    std::memcpy(&network, bytes, 4);
    return ntohl(network);
}

// The body of a message whose length (counting itself) comes first; bounded.
std::optional<std::string> readBody(int socket) {
    const auto length = readInt32(socket);
    // A length below 4 would wrap around in the subtraction below; a length of exactly 4 is an
    // empty body.
    if (!length || *length < 4 || *length > 65536) return std::nullopt;
    std::string body(*length - 4, '\0');
    if (!readExactly(socket, body.data(), body.size())) return std::nullopt;
    return body;
}

bool opens(const Bytes& box, const SymmetricKey& key, ByteView place) {
    try {
        MacLinkCrypto::open(box, key, place);
        return true;
    } catch (const MacLinkCryptoError&) {
        return false;
    }
}

}  // namespace

bool serverPasswordOpensSealedFields(const std::string& serverPassword, const SymmetricKey& accountKey,
                                     const std::string& roleName) {
    const ByteView place = byteView("MacLink/MAC-1/lanKey");
    const Bytes box = MacLinkCrypto::seal(byteView("the LAN key"), accountKey, place);
    // Shows that the box can be opened at all; otherwise a false result would prove nothing.
    if (!opens(box, accountKey, place)) throw std::logic_error("the box does not open with its own key");
    const auto asKey = CloudField::fromBase64(serverPassword);
    // The size is checked before makeKey(), so a password that is no base64 or has another length
    // goes on to the derivation.
    if (asKey && asKey->size() == SymmetricKey::size && opens(box, MacLinkCrypto::makeKey(*asKey), place)) return true;
    return opens(box, MacLinkCrypto::deriveAccountKey(serverPassword, roleName), place);
}

// thread_ is the last member declared, so everything serve() uses is built before the thread
// starts. Keep it last.
CleartextPasswordServer::CleartextPasswordServer() : thread_([this] { serve(); }) {}

CleartextPasswordServer::~CleartextPasswordServer() {
    stopping_ = true;
    // Waits for the client being answered, if there is one, before the listener goes away.
    thread_.join();
}

std::string CleartextPasswordServer::connectionString(const std::string& roleName) const {
    return "host=127.0.0.1 port=" + std::to_string(port()) + " dbname=kelvora user=" + roleName + " connect_timeout=10";
}

std::vector<std::string> CleartextPasswordServer::passwords() const {
    const std::lock_guard lock(mutex_);
    return passwords_;
}

void CleartextPasswordServer::serve() {
    while (!stopping_) {
        pollfd ready{listener_.descriptor(), POLLIN, 0};
        // The short timeout brings the loop back to stopping_ about ten times a second when nobody
        // connects.
        if (::poll(&ready, 1, 100) <= 0) continue;
        const int client = ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        answer(client);
        ::close(client);
    }
}

void CleartextPasswordServer::answer(int client) {
    // SSLRequest and GSSENCRequest are declined until the startup message comes.
    for (;;) {
        // Startup packets carry no type byte and begin with their length, so readBody() can take
        // them directly.
        const auto startup = readBody(client);
        if (!startup || startup->size() < 4) return;
        uint32_t code = 0;
        std::memcpy(&code, startup->data(), 4);
        code = ntohl(code);
        if (code == sslRequest || code == gssEncRequest) {
            // The refusal is a single bare byte, not a framed message; the client may then carry
            // on unencrypted on the same socket.
            send(client, "N");
            continue;
        }
        break;
    }
    send(client, message('R', int32(3)));  // AuthenticationCleartextPassword
    char type = 0;
    if (!readExactly(client, &type, 1) || type != 'p') return;
    const auto password = readBody(client);
    if (!password) return;
    {
        const std::lock_guard lock(mutex_);
        // Stored before the refusal is sent, so a client that has seen its login fail finds its
        // password in passwords().
        passwords_.emplace_back(password->c_str());  // up to its terminating NUL
    }
    std::string fields;
    // Each field is a letter for its kind (severity, code, message), its text and a NUL; one more
    // NUL ends the list.
    for (const char* field : {"SFATAL", "C28P01", "Mpassword authentication failed for the impostor"}) {
        fields.append(field);
        fields.push_back('\0');
    }
    fields.push_back('\0');
    send(client, message('E', fields));
}

}  // namespace kelvora::testing
