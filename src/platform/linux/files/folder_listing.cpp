/*
 * Keeps the last listing of a folder and renews it by age, on a clock passed in.
 */
#include "platform/linux/files/folder_listing.h"

namespace kelvora::platform {

FolderListing::FolderListing(const Sysroot& root, std::string machinePath, Clock clock)
    : root_(root), machinePath_(std::move(machinePath)), clock_(std::move(clock)) {}

const std::vector<std::string>& FolderListing::names() {
    const auto now = clock_();
    // A listing 59 seconds old is reused and one of 60 is renewed, as is one dated later than now.
    if (!listedAt_ || now - *listedAt_ >= relistAfter || now < *listedAt_) {
        names_ = root_.list(machinePath_);
        listedAt_ = now;
    }
    return names_;
}

}  // namespace kelvora::platform
