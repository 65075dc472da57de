#include "src/commands.h"

namespace vandrelith {

bool invoke_handler(shell::Invoke&) { return false; }

}  // namespace vandrelith
