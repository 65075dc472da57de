#pragma once
// Puts the generated context together from the constants of the build.
#include "context/embedded_asset_provider.h"
#include "shell/app/generated_context.h"

namespace context {

// Fills `out` and moves `provider` into it. A failure is a panic (base::Panic), thrown before
// `out` is touched, so no partial record is ever handed on.
void build_generated_context(shell::GeneratedContext& out, EmbeddedAssetProvider& provider);

}  // namespace context
