#pragma once
// The updates pages were told of, by resource id, each held for the web view that asked, with its package once
// downloaded and verified.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/http/byte_buffer.h"
#include "base/result.h"
#include "shell/plugins/updater/check.h"

namespace shell::updater {

class PageUpdates {
 public:
  static constexpr const char* kStateName = "the updates of pages (shell::updater::PageUpdates)";

  struct Entry {
    Update update;
    std::shared_ptr<const base::http::ByteBuffer> package;  // set once downloaded and verified
  };

  std::int64_t add(std::string webview_label, Update update);
  // The update for a step on it: an error for an id this web view was not given, or one that another step uses.
  base::Result<Entry> begin(std::string_view webview_label, std::int64_t rid);
  // Ends the step; a verified package is kept for a later install.
  void end(std::int64_t rid, std::shared_ptr<const base::http::ByteBuffer> package = nullptr);

 private:
  struct Held {
    std::string webview_label;
    Entry entry;
    bool busy = false;
  };
  std::mutex mutex_;
  std::map<std::int64_t, Held> held_;
  std::int64_t next_rid_ = 1;
};

}  // namespace shell::updater
