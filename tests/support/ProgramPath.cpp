/*
 * Tries the PATH folders in order and gives the first entry that access() says this process may
 * execute, or an empty string.
 */
#include "tests/support/ProgramPath.h"

#include <cstdlib>
#include <unistd.h>

namespace testsupport {

std::string FindInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = folders.find(':', start);
        const std::string folder =
            folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH entry means the current folder, so "/bin::/usr/bin" tries "./" plus the
        // program second.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

} // namespace testsupport
