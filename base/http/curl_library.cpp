#include "base/http/curl_library.h"

#include "base/loaded_library.h"

namespace base::http {
namespace {

CurlLibrary* load() {
  // The runtime of the libcurl development package the build compiled against (soname 4).
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static CurlLibrary api;
  const bool complete = bind_symbol(library, "curl_global_init", api.global_init) &&
                        bind_symbol(library, "curl_easy_init", api.easy_init) &&
                        bind_symbol(library, "curl_easy_setopt", api.easy_setopt) &&
                        bind_symbol(library, "curl_easy_perform", api.easy_perform) &&
                        bind_symbol(library, "curl_easy_getinfo", api.easy_getinfo) &&
                        bind_symbol(library, "curl_easy_cleanup", api.easy_cleanup) &&
                        bind_symbol(library, "curl_easy_strerror", api.easy_strerror) &&
                        bind_symbol(library, "curl_slist_append", api.slist_append) &&
                        bind_symbol(library, "curl_slist_free_all", api.slist_free_all);
  if (!complete || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  // Kept loaded for the life of the process.
  return &api;
}

}  // namespace

const CurlLibrary* curl_library() {
  static const CurlLibrary* const library = load();
  return library;
}

}  // namespace base::http
