#include "platform/linux/desktop/system_credential_store.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/linux/desktop/private_file_credential_store.h"
#include "platform/linux/desktop/secret_service_credential_store.h"

namespace kelvora::platform {

std::shared_ptr<CredentialStore> chooseCredentialStore(const std::filesystem::path& fileFolder) {
    if (sessionHasBus()) {
        if (auto keyring = SecretServiceCredentialStore::connect()) return keyring;
    }
    return std::make_shared<PrivateFileCredentialStore>(fileFolder);
}

bool sessionHasBus() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/') return false;
    struct stat info {};
    return ::stat((std::filesystem::path(runtime) / "bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::shared_ptr<CredentialStore> systemCredentialStore() {
    // Chosen once: a process keeps its secrets in one place.
    static const std::shared_ptr<CredentialStore> chosen =
        chooseCredentialStore(PrivateFileCredentialStore::standardFolder());
    return chosen;
}

}  // namespace kelvora::platform
