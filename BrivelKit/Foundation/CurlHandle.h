#pragma once
// An owned libcurl easy handle, cleaned up once when it goes out of scope.
// Header-only: a module that uses it links libcurl.

#include <curl/curl.h>

#include <memory>

namespace brivel {

struct CurlEasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlEasyPtr = std::unique_ptr<CURL, CurlEasyCleanup>;

}  // namespace brivel
