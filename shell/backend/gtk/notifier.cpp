#include "shell/backend/gtk/notifier.h"

#include <libnotify/notify.h>

#include <functional>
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

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// How long a call waits for the server: one that does not answer in this time is taken as absent.
constexpr int kCallTimeoutMs = 3000;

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

void ignore_action(NotifyNotification*, char*, gpointer) {}

// The server reports the picked action itself (ActionInvoked), which the worker hears for every notification.
base::Result<std::optional<NotificationId>> show_now(const NotificationSpec& spec) {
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
  for (const NotificationAction& action : spec.actions) {
    notify_notification_add_action(notification.get(), action.id.c_str(), action.label.c_str(), ignore_action, nullptr,
                                   nullptr);
  }
  GError* raw_error = nullptr;
  const gboolean shown = notify_notification_show(notification.get(), &raw_error);
  GErrorPtr error(raw_error);
  if (!shown) return base::make_error("the notification was not shown: " + error_text(error.get(), "no answer"));
  gint id = 0;
  g_object_get(notification.get(), "id", &id, nullptr);
  if (id <= 0) return std::optional<NotificationId>();
  return std::optional<NotificationId>(static_cast<NotificationId>(id));
}

// A call of the notification server's interface on the session bus; the answer, or why there is none.
base::Result<GVariantPtr> call_server(const char* method, GVariant* parameters) {
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!bus) {
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    GErrorPtr error(raw_error);
    return base::make_error("no session bus: " + error_text(error.get(), "cannot connect"));
  }
  GVariant* answer = g_dbus_connection_call_sync(bus.get(), kBusName, kObjectPath, kInterface, method, parameters,
                                                 nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw_error);
  GErrorPtr error(raw_error);
  if (!answer) {
    if (error) g_dbus_error_strip_remote_error(error.get());
    return base::make_error(std::string("the notification server did not do ") + method + ": " +
                            error_text(error.get(), "no answer"));
  }
  return GVariantPtr(answer);
}

struct Job {
  std::function<void()> task;
};

gboolean run_job(gpointer data) {
  static_cast<Job*>(data)->task();
  return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) { delete static_cast<Job*>(data); }

}  // namespace

// The thread and its main context, where libnotify's D-Bus signals and the server's reports are dispatched too.
// Shared with the thread, which outlives the Notifier when the process ends during a call.
struct Notifier::Worker {
  std::once_flag started;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::mutex mutex;
  NotificationListener listener;
  GDBusConnection* bus = nullptr;  // the thread's, while it runs
  guint subscriptions[2] = {0, 0};

  void start(std::shared_ptr<Worker> self) {
    context = g_main_context_new();
    loop = g_main_loop_new(context, FALSE);
    std::thread([self = std::move(self)] {
      g_main_context_push_thread_default(self->context);
      self->subscribe();
      g_main_loop_run(self->loop);
      self->unsubscribe();
      if (notify_is_initted()) notify_uninit();
      g_main_context_pop_thread_default(self->context);
    }).detach();
  }

  void report(const NotificationEvent& event) {
    NotificationListener current;
    {
      std::lock_guard lock(mutex);
      current = listener;
    }
    if (current) current(event);
  }

  // Every client hears the server's signals; the listener tells its own notifications by their ids.
  void subscribe() {
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    subscriptions[0] = g_dbus_connection_signal_subscribe(bus, nullptr, kInterface, "ActionInvoked", kObjectPath,
                                                          nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
    subscriptions[1] = g_dbus_connection_signal_subscribe(bus, nullptr, kInterface, "NotificationClosed", kObjectPath,
                                                          nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  }

  void unsubscribe() {
    if (!bus) return;
    for (guint& subscription : subscriptions) {
      if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
      subscription = 0;
    }
    g_object_unref(bus);
    bus = nullptr;
  }

  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                        GVariant* parameters, gpointer data) {
    NotificationEvent event;
    if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &event.id, &action);
      event.kind = NotificationEvent::Kind::kActionInvoked;
      event.action = action ? action : "";
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &event.id, &reason);
      event.kind = NotificationEvent::Kind::kClosed;
    } else {
      return;
    }
    static_cast<Worker*>(data)->report(event);
  }

  // Runs task on the thread; when `wait`, returns what it gave, else `handed_over` at once.
  template <class T>
  T run(std::function<T()> task, bool wait, T handed_over, T dropped) {
    auto done = std::make_shared<std::promise<T>>();
    std::future<T> result = done->get_future();
    auto* job = new Job{[task = std::move(task), done] { done->set_value(task()); }};
    g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, run_job, job, delete_job);
    if (!wait) return handed_over;
    try {
      return result.get();
    } catch (const std::future_error&) {
      // The job was dropped unrun: the thread has been told to end.
      return dropped;
    }
  }
};

Notifier::Notifier() : worker_(std::make_shared<Worker>()) {}

Notifier::~Notifier() {
  // The thread is not joined: it may be waiting for a server that does not answer.
  if (worker_->loop) g_main_loop_quit(worker_->loop);
}

Notifier::Worker& Notifier::worker() {
  std::call_once(worker_->started, [this] { worker_->start(worker_); });
  return *worker_;
}

base::Result<std::optional<NotificationId>> Notifier::show(const NotificationSpec& spec, bool wait) {
  using Answer = base::Result<std::optional<NotificationId>>;
  return worker().run<Answer>([spec] { return show_now(spec); }, wait, std::optional<NotificationId>(),
                              base::make_error("the notification service has stopped"));
}

bool Notifier::server_available() {
  auto answer = call_server("GetServerInformation", nullptr);
  return answer && g_variant_is_of_type(answer->get(), G_VARIANT_TYPE("(ssss)"));
}

base::Status Notifier::close(NotificationId id) {
  auto answer = call_server("CloseNotification", g_variant_new("(u)", id));
  if (!answer) return answer.error();
  return {};
}

void Notifier::set_listener(NotificationListener listener) {
  Worker& running = worker();
  std::lock_guard lock(running.mutex);
  running.listener = std::move(listener);
}

}  // namespace shell::backend::gtk
