#include "platform/linux/desktop/syslog_logger.h"

#include <syslog.h>

#include "build_info.h"

namespace kelvora::platform {

namespace {

// syslog keeps the ident pointer, so it lives as long as the process.
void openApplicationLog() {
    static const std::string ident = std::string(build_info::productIdentifier) + ".mac";
    static const bool opened = (::openlog(ident.c_str(), LOG_PID, LOG_USER), true);
    (void)opened;
}

}  // namespace

SyslogLogger::SyslogLogger(std::string category) : category_(std::move(category)) { openApplicationLog(); }

void SyslogLogger::error(const std::string& line) {
    // The line is an argument, never the format: an error text may hold '%'.
    ::syslog(LOG_ERR, "%s: %s", category_.c_str(), line.c_str());
}

std::shared_ptr<Logger> applicationLog(const std::string& category) { return std::make_shared<SyslogLogger>(category); }

}  // namespace kelvora::platform
