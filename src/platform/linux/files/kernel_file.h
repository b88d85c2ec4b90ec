#pragma once

#include <string>

#include "platform/linux/files/regular_file.h"
#include "platform/linux/files/sysroot.h"

namespace kelvora::platform {

// A kernel file read on every sample. On the live machine its descriptor stays
// open and each read starts again at offset 0, which makes the kernel produce
// fresh contents without the cost of opening it again. Under a recording the
// files are plain files that may be replaced, so each read opens the path anew.
// Only a regular file is read, and no more of it than Sysroot::readLimit allows.
// When the root shares its reads, a file already read in this sample is not read again.
class KernelFile {
public:
    KernelFile(const Sysroot& root, const std::string& machinePath);
    KernelFile(const KernelFile&) = delete;
    KernelFile& operator=(const KernelFile&) = delete;

    // The whole file into text (its buffer is reused); false when it cannot be read.
    bool read(std::string& text);
    // Where it is read from, under the sysroot.
    const std::string& path() const { return path_; }

private:
    bool readFile(std::string& text);

    std::string path_;
    size_t limit_;
    RegularFile::End end_;
    bool keepOpen_;
    RegularFile open_;
    std::shared_ptr<SampleReads> reads_;
};

}  // namespace kelvora::platform
