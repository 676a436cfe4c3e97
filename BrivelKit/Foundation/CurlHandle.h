#pragma once
// An owned libcurl easy handle, cleaned up once when it goes out of scope, and the one way to
// make one: libcurl's process-wide set-up runs once, before the first handle, whichever module
// asks first. Header-only: a module that uses it links libcurl.

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace brivel {

struct CurlEasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyCleanup>;

// A new easy handle, or none when libcurl cannot make one. Any thread.
inline CurlEasyPtr makeCurlEasy() {
    static std::once_flag ready;
    std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlEasyPtr(curl_easy_init());
}

}  // namespace brivel
