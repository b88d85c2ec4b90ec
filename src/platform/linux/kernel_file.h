#pragma once

#include <string>

#include "platform/linux/sysroot.h"

namespace kelvora::platform {

// A kernel file read on every sample. On the live machine its descriptor stays
// open and each read starts again at offset 0, which makes the kernel produce
// fresh contents without the cost of opening it again. Under a recording the
// files are plain files that may be replaced, so each read opens the path anew.
class KernelFile {
public:
    KernelFile(const Sysroot& root, const std::string& machinePath);
    ~KernelFile();
    KernelFile(const KernelFile&) = delete;
    KernelFile& operator=(const KernelFile&) = delete;

    // The whole file into text (its buffer is reused); false when it cannot be read.
    bool read(std::string& text);

private:
    bool readFrom(int fd, std::string& text);

    std::string path_;
    bool keepOpen_;
    int fd_ = -1;
};

}  // namespace kelvora::platform
