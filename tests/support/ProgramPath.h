#pragma once
#include <string>

namespace testsupport {

// The full path of a program found in PATH; empty when it is not there.
std::string FindInPath(const std::string& program);

} // namespace testsupport
