#pragma once
// The process's way in and out.
#include <memory>

#include "context/embedded_asset_provider.h"
#include "shell/backend/platform.h"
#include "shell/app/builder.h"
#include "shell/app/generated_context.h"

namespace vandrelith {

// Runs the application assemble_builder makes, on this platform.
void program_entry(std::unique_ptr<shell::backend::Platform> platform = shell::backend::make_platform());
// Calls run; a fatal error that leaves it is reported and ends the process with exit code 101.
void program_entry(shell::Builder builder);
// Has the generated context built, builds and runs the builder's application, and ends the process with the event
// loop's exit code, or with 0 when the launch was handed over to the running instance. Does not return.
[[noreturn]] void run(shell::Builder builder);

// The builder with the six plugins in order, the command handler and the start-up step: the application run builds.
shell::Builder assemble_builder();

// The 32-character name of the thread that builds the generated context.
inline constexpr const char* kContextThreadName = "task: creating generated context";

// Builds the generated context on a thread of its own with an 8 MiB stack and waits for it. A failure there ends
// the process with exit code 101.
shell::GeneratedContext build_context_on_thread(context::EmbeddedAssetProvider provider);

}  // namespace vandrelith
