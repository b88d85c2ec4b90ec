/*
 * Loads a LAN key from a hex text file, refusing the file by type and permissions before reading
 * any of its content. The text and the decoded bytes live in one buffer object that wipes itself
 * on return and on every throw.
 */
#include "tools/support/lan_key_file.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <stdexcept>

#include <sodium.h>

#include "link/wire/mac_link_crypto.h"
#include "platform/linux/files/regular_file.h"

namespace kelvora {

namespace {

// Wipes the key material read from the file however reading ends.
struct Wiped {
    std::array<char, 256> text{};
    std::array<uint8_t, SymmetricKey::size> key{};
    ~Wiped() {
        sodium_memzero(text.data(), text.size());
        sodium_memzero(key.data(), key.size());
    }
};

}  // namespace

SymmetricKey LanKeyFile::read(const std::string& path) {
    const platform::RegularFile file(path.c_str());
    if (file.state() == platform::RegularFile::State::notRegular)
        throw std::runtime_error("key file " + path + " is not a regular file");
    if (!file.isOpen()) throw std::runtime_error("cannot open key file " + path);
    if (!file.privateToOwner()) {
        const mode_t mode = file.info().st_mode;
        char octal[8];
        // The mask keeps the permission bits and drops the file type, so the message shows a mode
        // such as 0644.
        std::snprintf(octal, sizeof octal, "%04o", unsigned(mode & 07777));
        throw std::runtime_error("key file " + path + " can be read by others (mode " + octal +
                                 "); make it private with: chmod 600 " + path);
    }
    Wiped buffer;
    const ssize_t length = ::read(file.descriptor(), buffer.text.data(), buffer.text.size() - 1);
    if (length < 0) throw std::runtime_error("cannot read key file " + path);

    size_t keyLength = 0;
    const char* end = nullptr;
    const bool parsed = sodium_hex2bin(buffer.key.data(), buffer.key.size(), buffer.text.data(), size_t(length),
                                       " \t\r\n", &keyLength, &end) == 0;
    const bool onlySpaceAfter =
        end &&
        std::string_view(end, buffer.text.data() + length - end).find_first_not_of(" \t\r\n") == std::string_view::npos;
    // Each test catches a different text: 66 digits overflow the key buffer and fail to parse, 62
    // digits parse but give 31 bytes, and 64 digits followed by "x" parse fully but leave end at
    // the x.
    if (!parsed || keyLength != SymmetricKey::size || !onlySpaceAfter) {
        throw std::runtime_error("key file " + path + " does not hold a key of 64 hexadecimal characters");
    }
    return MacLinkCrypto::makeKey(buffer.key);
}

}  // namespace kelvora
