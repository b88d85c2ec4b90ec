#include "platform/linux/desktop/secret_service_credential_store.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include <libsecret/secret.h>

#include "build_info.h"
#include "platform/diagnostics.h"

namespace kelvora::platform {

namespace {

constexpr const char* serviceName = "org.freedesktop.secrets";
constexpr const char* servicePath = "/org/freedesktop/secrets";
constexpr const char* serviceInterface = "org.freedesktop.Secret.Service";
constexpr const char* itemAttribute = "item";

const SecretSchema* itemSchema() {
    static const std::string name = std::string(build_info::productIdentifier) + ".mac";
    static const SecretSchema schema = [] {
        SecretSchema built{};
        built.name = name.c_str();
        built.flags = SECRET_SCHEMA_NONE;
        built.attributes[0] = {itemAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return &schema;
}

// Attribute values are D-Bus strings.
// What the user can do where nothing could be written, besides mending the keyring.
constexpr const char* fileStoreWay =
    "; or sign in where no keyring answers on the session bus, and the secret is kept in a private file";

bool storableName(const std::string& name) {
    return !name.empty() && name.find('\0') == std::string::npos &&
           g_utf8_validate(name.data(), gssize(name.size()), nullptr);
}

GHashTable* attributesFor(const std::string& name) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>(itemAttribute), const_cast<char*>(name.c_str()));
    return attributes;
}

struct CancellableUnref {
    void operator()(GCancellable* cancellable) const { g_object_unref(cancellable); }
};

// Cancels every call made with its cancellable once the time is up. The
// synchronous calls run a main loop of their own, so the time is kept on a
// thread beside them.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds limit)
        : cancellable_(g_cancellable_new()),
          watcher_([cancellable = cancellable_.get(), limit](const std::stop_token& done) {
              std::mutex mutex;
              std::condition_variable_any woken;
              std::unique_lock lock(mutex);
              woken.wait_for(lock, done, limit, [] { return false; });
              if (!done.stop_requested()) g_cancellable_cancel(cancellable);
          }) {}

    GCancellable* cancellable() const { return cancellable_.get(); }

private:
    // Declared first, so it outlives the watcher.
    std::unique_ptr<GCancellable, CancellableUnref> cancellable_;
    std::jthread watcher_;
};

}  // namespace

struct SecretServiceCredentialStore::Service {
    GDBusConnection* bus;
    SecretService* secrets;

    Service(GDBusConnection* bus, SecretService* secrets) : bus(bus), secrets(secrets) {}
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    ~Service() {
        g_object_unref(secrets);
        g_object_unref(bus);
    }
};

SecretServiceCredentialStore::SecretServiceCredentialStore(std::unique_ptr<Service> service,
                                                           std::chrono::milliseconds deadline)
    : service_(std::move(service)), deadline_(deadline) {}

SecretServiceCredentialStore::~SecretServiceCredentialStore() = default;

std::unique_ptr<SecretServiceCredentialStore> SecretServiceCredentialStore::connect(
    std::chrono::milliseconds deadline) {
    const Deadline limit(deadline);
    // GLib's connection to the session bus, shared by everything in the
    // process that uses GLib; libsecret talks over it.
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, limit.cancellable(), nullptr);
    if (!bus) return nullptr;
    // By default the process would end when the session bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);

    // Every Secret Service has collections; asking starts one that the bus can start.
    g_autoptr(GVariant) collections =
        g_dbus_connection_call_sync(bus, serviceName, servicePath, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", serviceInterface, "Collections"), G_VARIANT_TYPE("(v)"),
                                    G_DBUS_CALL_FLAGS_NONE, int(deadline.count()), limit.cancellable(), nullptr);
    if (!collections) return nullptr;
    // A service of the store's own, not libsecret's process-wide one.
    SecretService* secrets =
        secret_service_open_sync(SECRET_TYPE_SERVICE, serviceName, SECRET_SERVICE_NONE, limit.cancellable(), nullptr);
    if (!secrets) return nullptr;
    auto service = std::make_unique<Service>(static_cast<GDBusConnection*>(g_object_ref(bus)), secrets);
    return std::unique_ptr<SecretServiceCredentialStore>(
        new SecretServiceCredentialStore(std::move(service), deadline));
}

bool SecretServiceCredentialStore::presentOnBus(std::chrono::milliseconds deadline) {
    const Deadline limit(deadline);
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, limit.cancellable(), nullptr);
    if (!bus) return false;
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    const auto askBus = [&](const char* method, GVariant* arguments, const GVariantType* replyType, GError** error) {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           method, arguments, replyType, G_DBUS_CALL_FLAGS_NONE, int(deadline.count()),
                                           limit.cancellable(), error);
    };
    g_autoptr(GVariant) owned =
        askBus("NameHasOwner", g_variant_new("(s)", serviceName), G_VARIANT_TYPE("(b)"), nullptr);
    if (!owned) return false;
    gboolean hasOwner = FALSE;
    g_variant_get(owned, "(b)", &hasOwner);
    if (hasOwner) return true;
    // A start the bus refuses at once means there is none; one still under
    // way when the time is up is a keyring that comes late.
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) started =
        askBus("StartServiceByName", g_variant_new("(su)", serviceName, 0U), G_VARIANT_TYPE("(u)"), &error);
    if (started) return true;
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

CredentialRead SecretServiceCredentialStore::read(const std::string& name) {
    if (!storableName(name)) return {};  // never stored
    const Deadline limit(deadline_);
    g_autoptr(GHashTable) attributes = attributesFor(name);
    g_autoptr(GError) error = nullptr;
    // Without SECRET_SEARCH_UNLOCK a locked item is found locked, with no
    // secret, and nobody is asked to unlock it. Unlocked items come first.
    GList* items = secret_service_search_sync(service_->secrets, itemSchema(), attributes, SECRET_SEARCH_LOAD_SECRETS,
                                              limit.cancellable(), &error);
    if (error) return {CredentialRead::Outcome::unavailable, {}};
    if (!items) return {};
    CredentialRead result{CredentialRead::Outcome::unavailable, {}};
    if (g_autoptr(SecretValue) secret = secret_item_get_secret(SECRET_ITEM(items->data))) {
        gsize length = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(secret_value_get(secret, &length));
        result = {CredentialRead::Outcome::found, std::vector<uint8_t>(bytes, bytes + length)};
    }
    g_list_free_full(items, g_object_unref);
    return result;
}

bool SecretServiceCredentialStore::write(const std::string& name, const std::vector<uint8_t>& value) {
    if (!storableName(name)) return false;
    const Deadline limit(deadline_);
    // Storing into a locked default collection, or where there is none yet,
    // would ask the user to unlock or to make a keyring.
    g_autoptr(SecretCollection) collection = secret_collection_for_alias_sync(
        service_->secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, limit.cancellable(), nullptr);
    if (!collection || secret_collection_get_locked(collection)) {
        diagnostics::report(DiagnosticArea::platform, [&] {
            return std::string(collection ? "credentials: the keyring's default collection is locked: unlock it "
                                            "(the login keyring, in the keyring's manager or by logging in to the "
                                            "desktop), then try again"
                                          : "credentials: the keyring has no default collection: create one (a "
                                            "keyring set as the default, in the keyring's manager), then try again") +
                   fileStoreWay;
        });
        return false;
    }
    g_autoptr(GHashTable) attributes = attributesFor(name);
    g_autoptr(SecretValue) secret = secret_value_new(reinterpret_cast<const gchar*>(value.data()), gssize(value.size()),
                                                     "application/octet-stream");
    const std::string label = "kelvora: " + name;
    return secret_service_store_sync(service_->secrets, itemSchema(), attributes,
                                     g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection)), label.c_str(), secret,
                                     limit.cancellable(), nullptr);
}

bool SecretServiceCredentialStore::remove(const std::string& name) {
    if (!storableName(name)) return true;  // never stored
    const Deadline limit(deadline_);
    g_autoptr(GHashTable) attributes = attributesFor(name);
    g_autoptr(GError) error = nullptr;
    GList* items = secret_service_search_sync(service_->secrets, itemSchema(), attributes, SECRET_SEARCH_ALL,
                                              limit.cancellable(), &error);
    if (error) return false;
    bool removed = true;
    for (GList* each = items; each; each = each->next) {
        auto* item = SECRET_ITEM(each->data);
        // A locked item stays: deleting it would ask for the keyring's password.
        if (secret_item_get_locked(item) || !secret_item_delete_sync(item, limit.cancellable(), nullptr))
            removed = false;
    }
    g_list_free_full(items, g_object_unref);
    return removed;
}

}  // namespace kelvora::platform
