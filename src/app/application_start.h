#pragma once

#include <memory>

#include "core/collector.h"
#include "link/mac_link_uploader.h"
#include "platform/credential_store.h"
#include "platform/preferences_store.h"
#include "store/system_store.h"

// Where the program meets this machine and session: the one place that makes
// the real services and hands them to the collector, the store, the link and
// the views. Everything below takes what it uses.
namespace kelvora::application_start {

// This machine's collector, reading under KELVORA_SYSROOT when it is set.
std::unique_ptr<Collector> makeCollector();

// The phone link on the account's PostgreSQL server, this session's
// preferences, keyring, wake notifications and DNS-SD; made on first use.
MacLinkUploader& uploader();

// The store of a normal start: the user's settings, this machine's
// collector, the uploader and the real clock.
std::unique_ptr<SystemStore> makeStore();

// Where the command-line sign-in keeps the account.
std::shared_ptr<platform::PreferencesStore> preferences();
std::shared_ptr<platform::CredentialStore> credentials();

// The menu-bar application on the desktop, until it quits: 0, or 1 with a line
// on standard error when there is no display or another instance is silent.
int runApplication(int argc, char** argv);

}  // namespace kelvora::application_start
