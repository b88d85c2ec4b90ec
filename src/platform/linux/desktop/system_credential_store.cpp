/*
 * Settles once per process which store holds the secrets: the first systemCredentialStore call
 * checks for a bus and makes the store, and later calls share it, so a bus appearing afterwards
 * does not change the choice.
 */
#include "platform/linux/desktop/system_credential_store.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/linux/desktop/private_file_credential_store.h"
#include "platform/linux/desktop/session_credential_store.h"

namespace kelvora::platform {

std::shared_ptr<CredentialStore> chooseCredentialStore(const std::filesystem::path& fileFolder) {
    if (sessionHasBus()) return std::make_shared<SessionCredentialStore>(fileFolder);
    return std::make_shared<PrivateFileCredentialStore>(fileFolder);
}

bool sessionHasBus() {
    // An empty variable counts as unset. The fallback only stats the path and never connects: with
    // XDG_RUNTIME_DIR=/run/user/1000, /run/user/1000/bus must exist and be a socket.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/') return false;
    struct stat info {};
    return ::stat((std::filesystem::path(runtime) / "bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::shared_ptr<CredentialStore> systemCredentialStore() {
    // One for the process: every part of it sees the same secrets.
    static const std::shared_ptr<CredentialStore> chosen =
        chooseCredentialStore(PrivateFileCredentialStore::standardFolder());
    return chosen;
}

}  // namespace kelvora::platform
