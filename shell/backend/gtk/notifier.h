#pragma once
// Desktop notifications over D-Bus (libnotify), shown from a thread of their own: libnotify is not thread-safe and
// its calls wait for the notification server, which the UI thread must not do.
#include <memory>
#include <optional>

#include "base/result.h"
#include "shell/backend/platform.h"

namespace shell::backend::gtk {

class Notifier {
 public:
  Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;
  ~Notifier();

  // Any thread. Waits for the server's answer unless `wait` is false, and then reports only the hand-over.
  base::Result<std::optional<NotificationId>> show(const NotificationSpec& spec, bool wait);
  // Any thread; each waits for the server on the session bus.
  bool server_available();
  base::Status close(NotificationId id);
  // Called on the notifier's thread with the server's reports.
  void set_listener(NotificationListener listener);

 private:
  struct Worker;
  Worker& worker();
  std::shared_ptr<Worker> worker_;
};

}  // namespace shell::backend::gtk
