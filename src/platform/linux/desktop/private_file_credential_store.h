#pragma once

#include <filesystem>

#include "platform/credential_store.h"
#include "platform/linux/files/private_folder.h"

namespace kelvora::platform {

// Secrets as files only their owner can read, for where no keyring answers:
// one file per item in folder (made with mode 0700), holding the item's bytes
// as they are, mode 0600, replaced atomically. The file's name is the item's
// name with every byte other than a letter, digit, '-' or '_' written as %XX;
// a name whose file name would pass 244 characters cannot be stored.
// A file that others may read, or anything but a regular file in an item's
// place (a link, a FIFO, a folder), is refused when read and never followed
// or waited on; writing the item replaces it. A folder that is not the user's
// own, is a link or that others may write to is not used at all (reads are
// unavailable, writes and removals fail) and a diagnostic says why. The
// temporary files of writes that were killed are removed when it is made.
class PrivateFileCredentialStore final : public CredentialStore {
public:
    explicit PrivateFileCredentialStore(std::filesystem::path folder);

    // The files' folder for the user: $XDG_DATA_HOME/kelvora.
    static std::filesystem::path standardFolder();

    const std::filesystem::path& folder() const { return folder_; }

    CredentialRead read(const std::string& name) override;
    bool write(const std::string& name, const std::vector<uint8_t>& value) override;
    bool remove(const std::string& name) override;

private:
    // Whether folder may be used now; says why not when it may not.
    bool usableFolder(MissingFolder missing) const;

    std::filesystem::path folder_;
};

}  // namespace kelvora::platform
