#pragma once

#include <filesystem>
#include <memory>

#include "platform/credential_store.h"

namespace kelvora::platform {

// Where this session has a bus, the keyring whenever a Secret Service answers
// on it and the private files in fileFolder while none runs there; without a
// bus, the private files.
std::shared_ptr<CredentialStore> chooseCredentialStore(const std::filesystem::path& fileFolder);

// Whether this login session names a bus as D-Bus clients find it:
// $DBUS_SESSION_BUS_ADDRESS, else the user's bus socket $XDG_RUNTIME_DIR/bus.
// Where it names none, no bus is started to answer.
bool sessionHasBus();

}  // namespace kelvora::platform
