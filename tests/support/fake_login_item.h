#pragma once

#include "platform/login_item.h"

namespace kelvora::testing {

// A login item whose changes succeed unless told to fail.
struct FakeLoginItem : platform::LoginItem {
    bool enabled = false;
    bool fails = false;
    int changes = 0;

    bool isEnabled() const override { return enabled; }
    bool registerItem() override { return change(true); }
    bool unregisterItem() override { return change(false); }

private:
    bool change(bool to) {
        ++changes;
        if (fails) return false;
        enabled = to;
        return true;
    }
};

}  // namespace kelvora::testing
