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

}  // namespace base
