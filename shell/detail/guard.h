#pragma once
// Every entry from the event loop into the shell's and the program's code goes through here: a fatal error is held,
// the loop is told to stop once the current task is done, and Application::run carries the error out.
#include <exception>
#include <string>
#include <utility>

#include "base/panic.h"
#include "shell/detail/app_state.h"

namespace shell::detail {

void hold_fatal(AppState& state, std::string message);

template <class Fn, class R = decltype(std::declval<Fn>()())>
R guarded(AppState& state, Fn&& fn, R fallback = R()) {
  try {
    return std::forward<Fn>(fn)();
  } catch (const std::exception& error) {
    hold_fatal(state, error.what());
  } catch (...) {
    hold_fatal(state, "unknown error");
  }
  return fallback;
}

template <class Fn>
void guarded_void(AppState& state, Fn&& fn) {
  try {
    std::forward<Fn>(fn)();
  } catch (const std::exception& error) {
    hold_fatal(state, error.what());
  } catch (...) {
    hold_fatal(state, "unknown error");
  }
}

}  // namespace shell::detail
