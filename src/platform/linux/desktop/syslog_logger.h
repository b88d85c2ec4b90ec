#pragma once

#include <string>

#include "platform/logger.h"

namespace kelvora::platform {

// Error lines to syslog(3) (the journal on systemd machines) under the
// application's bundle identifier, each line led by its category:
// "MacLink: link error: ...".
class SyslogLogger final : public Logger {
public:
    explicit SyslogLogger(std::string category);

    void error(const std::string& line) override;

private:
    std::string category_;
};

}  // namespace kelvora::platform
