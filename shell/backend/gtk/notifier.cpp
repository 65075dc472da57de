#include "shell/backend/gtk/notifier.h"

#include <libnotify/notify.h>

#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "shell/backend/gtk/g_ptr.h"

namespace shell::backend::gtk {
namespace {

// Short and silent, as the toast it stands for.
constexpr int kTimeoutMs = 5000;

struct Job {
  NotificationSpec spec;
  std::promise<base::Status> done;
};

// Whether the server reads bodies as markup. Asked on the notifier's thread, once it has answered.
bool body_is_markup() {
  static std::optional<bool> markup;
  if (!markup) {
    GList* caps = notify_get_server_caps();
    if (!caps) return true;  // no answer yet: escaping is the safe side
    markup = false;
    for (GList* cap = caps; cap; cap = cap->next) {
      if (g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0) markup = true;
    }
    g_list_free_full(caps, g_free);
  }
  return *markup;
}

// A page's text is shown as text: where the body is read as markup, its "<", "&" and quotes are escaped.
std::string body_text(const std::string& body) {
  if (!body_is_markup()) return body;
  GCharPtr escaped(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
  return escaped ? std::string(escaped.get()) : std::string();
}

base::Status show_now(const NotificationSpec& spec) {
  const std::string& app_name = spec.app_name.empty() ? spec.app_id : spec.app_name;
  const char* current = notify_is_initted() ? notify_get_app_name() : nullptr;
  if (!current || app_name != current) {
    if (notify_is_initted()) notify_uninit();
    if (!notify_init(app_name.c_str())) return base::make_error("cannot reach the notification service");
  }
  const std::string body = body_text(spec.body);
  GObjectPtr<NotifyNotification> notification(notify_notification_new(spec.title.c_str(), body.c_str(), nullptr));
  if (!notification) return base::make_error("cannot make the notification");
  notify_notification_set_timeout(notification.get(), kTimeoutMs);
  notify_notification_set_hint(notification.get(), "suppress-sound", g_variant_new_boolean(TRUE));
  notify_notification_set_hint(notification.get(), "transient", g_variant_new_boolean(TRUE));
  // The installed desktop entry carries the program's name, as the windows' class does.
  const char* entry = g_get_prgname();
  notify_notification_set_hint_string(notification.get(), "desktop-entry", entry ? entry : spec.app_id.c_str());
  GError* raw_error = nullptr;
  const gboolean shown = notify_notification_show(notification.get(), &raw_error);
  GErrorPtr error(raw_error);
  if (!shown) return base::make_error("the notification was not shown: " + error_text(error.get(), "no answer"));
  return {};
}

gboolean run_job(gpointer data) {
  auto* job = static_cast<Job*>(data);
  job->done.set_value(show_now(job->spec));
  return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) { delete static_cast<Job*>(data); }

}  // namespace

// The thread and its main context, where libnotify's D-Bus signals are dispatched too. Shared with the thread, which
// outlives the Notifier when the process ends during a call.
struct Notifier::Worker {
  std::once_flag started;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;

  void start(std::shared_ptr<Worker> self) {
    context = g_main_context_new();
    loop = g_main_loop_new(context, FALSE);
    std::thread([self = std::move(self)] {
      g_main_context_push_thread_default(self->context);
      g_main_loop_run(self->loop);
      if (notify_is_initted()) notify_uninit();
      g_main_context_pop_thread_default(self->context);
    }).detach();
  }
};

Notifier::Notifier() : worker_(std::make_shared<Worker>()) {}

Notifier::~Notifier() {
  // The thread is not joined: it may be waiting for a server that does not answer.
  if (worker_->loop) g_main_loop_quit(worker_->loop);
}

base::Status Notifier::show(const NotificationSpec& spec, bool wait) {
  std::call_once(worker_->started, [this] { worker_->start(worker_); });
  auto* job = new Job{spec, {}};
  std::future<base::Status> result = job->done.get_future();
  g_main_context_invoke_full(worker_->context, G_PRIORITY_DEFAULT, run_job, job, delete_job);
  if (!wait) return {};
  try {
    return result.get();
  } catch (const std::future_error&) {
    // The job was dropped unrun: the thread has been told to end.
    return base::make_error("the notification service has stopped");
  }
}

}  // namespace shell::backend::gtk
