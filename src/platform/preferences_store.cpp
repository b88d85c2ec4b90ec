#include "platform/preferences_store.h"

#include <algorithm>

namespace kelvora::platform {

PreferencesStore::Observation PreferencesStore::observeOutsideChanges(std::function<void()> changed) {
    auto observation = std::make_shared<const std::function<void()>>(std::move(changed));
    std::erase_if(observers_, [](const auto& observer) { return observer.expired(); });
    observers_.push_back(observation);
    if (observers_.size() == 1) startWatching();
    return observation;
}

void PreferencesStore::notifyOutsideChange() const {
    // A copy: an observer may drop its handle, or add another, while told.
    const auto observers = observers_;
    for (const auto& observer : observers)
        if (const auto changed = observer.lock()) (*changed)();
}

}  // namespace kelvora::platform
