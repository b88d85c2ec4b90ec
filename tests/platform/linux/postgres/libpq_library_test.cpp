#include <gtest/gtest.h>

#include "platform/linux/postgres/libpq_library.h"

namespace kelvora::platform {
namespace {

// libpq is loaded when the cloud first needs it; a library that is missing,
// or is not libpq, is refused with why, and nothing is half bound.
TEST(LibPq, LoadsEveryCallOrRefusesWithWhy) {
    struct Case {
        const char* file;
        bool loads;
        const char* why;  // part of the refusal
    };
    for (const Case& c : {Case{"libpq.so.5", true, ""}, Case{"libkelvora-missing.so.1", false, "libkelvora-missing"},
                          Case{"libc.so.6", false, "has no PQ"}}) {
        std::string error;
        const auto library = LibPq::load(c.file, error);
        EXPECT_EQ(library.has_value(), c.loads) << c.file;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.file << ": " << error;
        if (library) {
            EXPECT_NE(library->PQconnectStartParams, nullptr);
            EXPECT_NE(library->PQuser, nullptr);
        }
    }
    ASSERT_NE(libpq(), nullptr);
    EXPECT_EQ(libpq(), libpq()) << "loaded once";
}

}  // namespace
}  // namespace kelvora::platform
