#pragma once
// The update check that runs once at every start, on the async run time.
#include "shell/app/app_handle.h"

namespace vandrelith {

void check_for_updates(const shell::AppHandle& app);

}  // namespace vandrelith
