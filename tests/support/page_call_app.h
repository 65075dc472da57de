#pragma once
// The program's page commands on a shell of their own, without the rest of start-up: the generated context, the
// notification plugin and the program's dispatcher. For the page-call benchmark and fuzz target, each with the
// platform it links.
#include <memory>
#include <stdexcept>

#include "context/generated_context_builder.h"
#include "shell/app/builder.h"
#include "shell/plugins/notification/notification_plugin.h"
#include "src/commands.h"

namespace test_support {

inline shell::Application make_page_call_app(const char* program_name,
                                             std::unique_ptr<shell::backend::Platform> platform = nullptr) {
  shell::GeneratedContext context;
  context::EmbeddedAssetProvider provider;
  context::build_generated_context(context, provider);
  auto builder = shell::Builder::default_builder();
  builder.plugin(std::make_unique<shell::NotificationPlugin>());
  builder.invoke_handler(vandrelith::invoke_handler);
  builder.arguments({program_name});
  if (platform) builder.platform(std::move(platform));
  auto app = builder.build(std::move(context));
  if (!app) throw std::runtime_error("the application cannot be built: " + app.error().message);
  return std::move(*app);
}

}  // namespace test_support
