#include "platform/linux/desktop/private_file_credential_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <string.h>

#include "platform/diagnostics.h"
#include "platform/linux/files/private_folder.h"
#include "platform/linux/files/regular_file.h"
#include "platform/linux/files/small_file.h"
#include "platform/linux/xdg/xdg_config_home.h"

namespace kelvora::platform {

namespace {

// Far more than any password or key; a larger file is not one of ours.
constexpr size_t maxItemBytes = size_t{64} * 1024;
// NAME_MAX less the ".tmp-XXXXXX" the atomic replacement adds while it writes.
constexpr size_t maxFileName = 255 - 11;

bool isKeptAsItIs(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// '.' is always escaped, so no file name is "." or "..", and none looks like
// the temporaries beside the files.
std::optional<std::string> fileNameFor(const std::string& name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string file;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (isKeptAsItIs(c)) {
            file += c;
        } else {
            file += '%';
            file += hex[byte >> 4];
            file += hex[byte & 15];
        }
    }
    if (file.empty() || file.size() > maxFileName) return std::nullopt;
    return file;
}

// What fileNameFor makes: never a '.', never empty.
bool isItemFileName(std::string_view file) {
    return !file.empty() && std::all_of(file.begin(), file.end(), [](char c) { return isKeptAsItIs(c) || c == '%'; });
}

// Wipes what it holds however the read ends.
struct WipedText {
    std::string text;
    ~WipedText() { ::explicit_bzero(text.data(), text.size()); }
};

}  // namespace

PrivateFileCredentialStore::PrivateFileCredentialStore(std::filesystem::path folder) : folder_(std::move(folder)) {
    // A write killed in an earlier run may have left a secret in a temporary; the store is made before its first use.
    if (usableFolder(MissingFolder::leave)) removeLeftoverTemporariesIn(folder_, isItemFileName);
}

bool PrivateFileCredentialStore::usableFolder(MissingFolder missing) const {
    const auto refusal = privateFolderRefusal(folder_, missing);
    if (refusal) {
        diagnostics::report(DiagnosticArea::platform, [&] {
            return "credentials: " + folder_.string() + " " + *refusal + "; no secret is read or kept there";
        });
    }
    return !refusal;
}

std::filesystem::path PrivateFileCredentialStore::standardFolder() { return xdgDataHome() / "kelvora"; }

CredentialRead PrivateFileCredentialStore::read(const std::string& name) {
    const auto fileName = fileNameFor(name);
    if (!fileName) return {};  // never stored
    if (!usableFolder(MissingFolder::leave)) return {CredentialRead::Outcome::unavailable, {}};
    const RegularFile file((folder_ / *fileName).c_str(), RegularFile::Links::refuse);
    switch (file.state()) {
        case RegularFile::State::missing: return {};
        case RegularFile::State::notRegular: return {CredentialRead::Outcome::refused, {}};
        case RegularFile::State::unopenable: return {CredentialRead::Outcome::unavailable, {}};
        case RegularFile::State::open: break;
    }
    if (!file.privateToOwner()) return {CredentialRead::Outcome::refused, {}};
    WipedText contents;
    if (!file.readAll(contents.text, maxItemBytes)) return {CredentialRead::Outcome::refused, {}};
    return {CredentialRead::Outcome::found, {contents.text.begin(), contents.text.end()}};
}

bool PrivateFileCredentialStore::write(const std::string& name, const std::vector<uint8_t>& value) {
    const auto fileName = fileNameFor(name);
    if (!fileName || value.size() > maxItemBytes || !usableFolder(MissingFolder::make)) return false;
    const std::filesystem::path file = folder_ / *fileName;
    // A write killed in an earlier run may have left the secret in a temporary.
    removeLeftoverTemporaries(file);
    return replaceFileAtomically(file, std::string_view(reinterpret_cast<const char*>(value.data()), value.size()),
                                 0600);
}

bool PrivateFileCredentialStore::remove(const std::string& name) {
    const auto fileName = fileNameFor(name);
    if (!fileName) return true;
    if (!usableFolder(MissingFolder::leave)) return false;
    const std::filesystem::path file = folder_ / *fileName;
    removeLeftoverTemporaries(file);
    return ::unlink(file.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR;
}

}  // namespace kelvora::platform
