#pragma once

#include <memory>
#include <string>

namespace kelvora::platform {

// The system's diagnostic log for one part of the application. Only failures
// are logged, each as one error-level line.
class Logger {
public:
    virtual ~Logger() = default;

    virtual void error(const std::string& line) = 0;
};

// The application's log (under its bundle identifier) for the part named by category.
std::shared_ptr<Logger> applicationLog(const std::string& category);

}  // namespace kelvora::platform
