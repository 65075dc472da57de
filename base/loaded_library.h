#pragma once
// Libraries that only a later step of the program uses are loaded when that step comes, so that start-up neither
// maps them nor relocates them (nor the libraries they bring along).
#include <dlfcn.h>

#include <array>
#include <cstddef>

namespace base {

// Every library the program opens itself. A library loaded on first use is not among the binary's links, from
// which the packages' other dependencies are found, so cmake/packaging.cmake reads the sonames below and both
// packages declare each one; the package test fails for a library the binary opens that they do not declare.
enum class OpenedLibrary : std::size_t { kCurl, kZip };

// The sonames, in the order of OpenedLibrary: the runtimes of the development packages the build compiles against.
inline constexpr std::array<const char*, 2> kOpenedLibrarySonames = {
    "libcurl.so.4",  // HTTPS of the update check (libcurl4-openssl-dev)
    "libzip.so.4",   // the archive of an update (libzip-dev)
};

constexpr const char* soname(OpenedLibrary library) { return kOpenedLibrarySonames[static_cast<std::size_t>(library)]; }

// Sets `slot` to the library's function `name`; false when the library has none.
template <class Fn>
bool bind_symbol(void* library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(dlsym(library, name));
  return slot != nullptr;
}

// The functions of `library`, as `bind` sets them (with bind_symbol) and readies the library: loaded on the first
// call and kept for the life of the process; null when the library, one of its functions or `bind` fails. One
// library an Api type.
template <class Api>
const Api* loaded_library(OpenedLibrary library, bool (*bind)(void* library, Api& api)) {
  static const Api* const loaded = [&]() -> const Api* {
    void* handle = dlopen(soname(library), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static Api api;
    return bind(handle, api) ? &api : nullptr;
  }();
  return loaded;
}

}  // namespace base
