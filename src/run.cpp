/*
 * Starts and ends the process: program_entry assembles the builder with its plugins and handlers,
 * then run builds the generated context on a thread of its own, builds the application from it and
 * drives the event loop. Every way out of run goes through end_process, so run never returns to
 * its caller. The context thread and its caller share one ContextSlot on the caller's stack, and
 * the caller joins before reading it, which keeps the pointer the thread holds valid for the
 * thread's whole life.
 */
#include "src/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "context/generated_context_builder.h"
#include "shell/services/fatal.h"
#include "shell/plugins/deep_link/deep_link_plugin.h"
#include "shell/plugins/notification/notification_plugin.h"
#include "shell/plugins/opener/opener_plugin.h"
#include "shell/plugins/process/process_plugin.h"
#include "shell/plugins/single_instance/single_instance_plugin.h"
#include "shell/plugins/updater/updater_plugin.h"
#include "shell/services/process_exit.h"
#include "src/commands.h"
#include "src/deep_links.h"
#include "src/setup.h"

namespace vandrelith {
namespace {

// 8 * 1024 * 1024 = 8,388,608 bytes.
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// What the context thread hands back through the join.
struct ContextSlot {
  context::EmbeddedAssetProvider provider;
  std::optional<shell::GeneratedContext> context;
  bool failed = false;
};

void* context_thread_main(void* argument) {
  auto* slot = static_cast<ContextSlot*>(argument);
  // The system keeps at most 15 characters of a thread's name.
  char short_name[16] = {};
  // Copies only the first 15 of the name's 32 characters, so the thread is named "task: creating "
  // with its trailing space, and the sixteenth byte stays zero as the terminator.
  std::memcpy(short_name, kContextThreadName, sizeof short_name - 1);
  pthread_setname_np(pthread_self(), short_name);
  // Moved out of the slot so the provider is used and destroyed on this thread rather than left in
  // the caller's slot.
  context::EmbeddedAssetProvider provider = std::move(slot->provider);
  try {
    shell::GeneratedContext context;
    context::build_generated_context(context, provider);
    slot->context = std::move(context);
  } catch (const std::bad_alloc&) {
    throw;  // running out of memory ends the process at once
  } catch (const std::exception& error) {
    std::fprintf(stderr, "thread '%s' panicked: %s\n", kContextThreadName, error.what());
    // Only the flag crosses back to the caller, which prints its own line and ends the process.
    slot->failed = true;
  }
  return nullptr;
}

}  // namespace

shell::Builder assemble_builder() {
  shell::Builder builder = shell::Builder::default_builder();
  // The single-instance plugin is registered first, with on_second_instance as its callback.
  builder.plugin(std::make_unique<shell::SingleInstancePlugin>(on_second_instance));
  builder.plugin(std::make_unique<shell::UpdaterPlugin>());
  builder.plugin(std::make_unique<shell::ProcessPlugin>());
  builder.plugin(std::make_unique<shell::OpenerPlugin>());
  builder.plugin(std::make_unique<shell::DeepLinkPlugin>());
  auto notification = std::make_unique<shell::NotificationPlugin>();
  notification->fill_start_script(shell::kWindowsTemplatePlaceholder, "true");
  builder.plugin(std::move(notification));
  builder.invoke_handler(invoke_handler);
  builder.setup(setup);
  return builder;
}

shell::GeneratedContext build_context_on_thread(context::EmbeddedAssetProvider provider) {
  ContextSlot slot{std::move(provider), std::nullopt, false};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  // The slot is passed by address; the join below keeps it alive until the thread has finished
  // with it.
  const int error = pthread_create(&thread, &attributes, context_thread_main, &slot);
  pthread_attr_destroy(&attributes);
  if (error != 0) shell::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_join(thread, nullptr);
  if (slot.failed || !slot.context) {
    std::fprintf(stderr, "the generated context failed during its creation\n");
    shell::end_process(shell::kFatalExitCode);
  }
  return std::move(*slot.context);
}

void run(shell::Builder builder) {
  shell::GeneratedContext context = build_context_on_thread(context::EmbeddedAssetProvider());
  auto application = builder.build(std::move(context));
  if (!application) shell::fatal("error while running the application: " + application.error().message);
  // The running instance has this launch's arguments; the shell's clean-up has run.
  if (application->handed_over()) shell::end_process(0);
  // The run-event callback does nothing; the loop's return value becomes the exit code.
  const int code = application->run([](const shell::AppHandle&, const shell::RunEvent&) {});
  shell::end_process(code);
}

void program_entry(std::unique_ptr<shell::backend::Platform> platform) {
  shell::Builder builder = assemble_builder();
  builder.platform(std::move(platform));
  program_entry(std::move(builder));
}

void program_entry(shell::Builder builder) {
  try {
    run(std::move(builder));
  } catch (const std::bad_alloc&) {
    // Running out of memory is rethrown rather than reported, as on the context thread.
    throw;
  } catch (const std::exception& error) {
    shell::report_fatal(error.what());
    shell::end_process(shell::kFatalExitCode);
  }
}

}  // namespace vandrelith
