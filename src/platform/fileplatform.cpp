/*
 * Reads the local wall clock as whole seconds past midnight, restarting each day.
 */
#include "platform/fileplatform.h"

#include <ctime>

namespace lw {

double FilePlatform::clock() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // 01:02:03 gives 3600 + 120 + 3 = 3723.
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
}

}  // namespace lw
