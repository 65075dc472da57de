/*
 * Builds the shell's platform as a simulated desktop, handed to the caller as its owner.
 */
#include "shell/backend/simulated/simulated_platform.h"

namespace shell::backend {

std::unique_ptr<Platform> make_platform() { return std::make_unique<sim::SimulatedPlatform>(); }

}  // namespace shell::backend
