#include "src/update_task.h"

namespace vandrelith {

void check_for_updates(const shell::AppHandle&) {}

}  // namespace vandrelith
