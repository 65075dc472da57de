#pragma once
// Libraries that only a later step of the program uses are loaded when that step comes, so that start-up neither
// maps them nor relocates them (nor the libraries they bring along).
#include <dlfcn.h>

namespace base {

// Sets `slot` to the library's function `name`; false when the library has none.
template <class Fn>
bool bind_symbol(void* library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(dlsym(library, name));
  return slot != nullptr;
}

// The functions of the library `soname`, as `bind` sets them (with bind_symbol) and readies the library: loaded on
// the first call and kept for the life of the process; null when the library, one of its functions or `bind` fails.
// One library an Api type.
template <class Api>
const Api* loaded_library(const char* soname, bool (*bind)(void* library, Api& api)) {
  static const Api* const loaded = [&]() -> const Api* {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Api api;
    return bind(library, api) ? &api : nullptr;
  }();
  return loaded;
}

}  // namespace base
