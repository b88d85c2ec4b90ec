#include "tools/support/lan_key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <stdexcept>

#include <sodium.h>

#include "link/mac_link_crypto.h"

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
    // Non-blocking, so a FIFO in the key's place is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw std::runtime_error("cannot open key file " + path);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw std::runtime_error("key file " + path + " is not a regular file");
    }
    if ((info.st_mode & 077) != 0) {
        ::close(fd);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        throw std::runtime_error("key file " + path + " can be read by others (mode " + mode +
                                 "); make it private with: chmod 600 " + path);
    }
    Wiped buffer;
    const ssize_t length = ::read(fd, buffer.text.data(), buffer.text.size() - 1);
    ::close(fd);
    if (length < 0) throw std::runtime_error("cannot read key file " + path);

    size_t keyLength = 0;
    const char* end = nullptr;
    const bool parsed = sodium_hex2bin(buffer.key.data(), buffer.key.size(), buffer.text.data(), size_t(length),
                                       " \t\r\n", &keyLength, &end) == 0;
    const bool onlySpaceAfter = end && std::string_view(end, buffer.text.data() + length - end)
                                                   .find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (!parsed || keyLength != SymmetricKey::size || !onlySpaceAfter) {
        throw std::runtime_error("key file " + path + " does not hold a key of 64 hexadecimal characters");
    }
    return MacLinkCrypto::makeKey(buffer.key);
}

}  // namespace kelvora
