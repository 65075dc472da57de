#pragma once
// libcurl, loaded the first time a request is made. Requests are made only by the update check, on a worker thread,
// so the program's start-up does not load libcurl and the dozen libraries it brings along.
#include <curl/curl.h>

namespace base::http {

struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_perform)(CURL* handle);
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
  void (*easy_cleanup)(CURL* handle);
  const char* (*easy_strerror)(CURLcode code);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
};

// The loaded and initialised library, or nullptr when it cannot be loaded. Thread-safe; loads once.
const CurlLibrary* curl_library();

}  // namespace base::http
