// CurlGlobal.cpp - process-wide libcurl set-up.
#include "checks/CurlGlobal.hpp"

#include "platform/SystemLog.hpp"

#include <curl/curl.h>

#include <mutex>
#include <string>

namespace postlark {

// Concurrent first callers wait inside call_once until initialisation ends. A failure is logged
// once and never retried.
void initializeCurl() {
    static std::once_flag once;
    std::call_once(once, [] {
        CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (result != CURLE_OK)
            systemLog(std::string("Unable to initialize libcurl: ") + curl_easy_strerror(result));
    });
}

} // namespace postlark
