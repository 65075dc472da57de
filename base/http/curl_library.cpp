/*
 * Binds the libcurl functions the HTTP client calls and runs libcurl's global initialisation,
 * once, when they are first asked for.
 */
#include "base/http/curl_library.h"

#include "base/loaded_library.h"

namespace base::http {

const CurlLibrary* curl_library() {
  // A missing symbol or a failing global init makes the whole library unavailable, so callers get
  // nullptr rather than a partly bound table.
  return loaded_library<CurlLibrary>(OpenedLibrary::kCurl, [](void* library, CurlLibrary& api) {
    return bind_symbol(library, "curl_global_init", api.global_init) &&
           bind_symbol(library, "curl_easy_init", api.easy_init) &&
           bind_symbol(library, "curl_easy_setopt", api.easy_setopt) &&
           bind_symbol(library, "curl_easy_perform", api.easy_perform) &&
           bind_symbol(library, "curl_easy_getinfo", api.easy_getinfo) &&
           bind_symbol(library, "curl_easy_cleanup", api.easy_cleanup) &&
           bind_symbol(library, "curl_easy_strerror", api.easy_strerror) &&
           bind_symbol(library, "curl_slist_append", api.slist_append) &&
           bind_symbol(library, "curl_slist_free_all", api.slist_free_all) &&
           api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
}

}  // namespace base::http
