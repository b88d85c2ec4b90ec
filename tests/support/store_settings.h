#pragma once

#include <memory>

#include "store/app_settings.h"
#include "support/fake_login_item.h"
#include "support/in_memory_preferences.h"

namespace kelvora::testing {

// What AppSettings is built on in tests: in-memory preferences and a fake login item.
struct StoreSettingsBackend {
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
};

inline std::unique_ptr<AppSettings> makeSettings(StoreSettingsBackend& backend) {
    return std::make_unique<AppSettings>(backend.preferences, backend.loginItem);
}

}  // namespace kelvora::testing
