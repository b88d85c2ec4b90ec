#pragma once

#include <memory>

#include "platform/linux/files/sysroot.h"
#include "platform/process_list.h"

namespace kelvora::platform {

// The processes of /proc under root. Under a recording (any root but "/") a
// process is never signalled: its handle refuses.
std::shared_ptr<ProcessList> makeProcessList(const Sysroot& root);

}  // namespace kelvora::platform
