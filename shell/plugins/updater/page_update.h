#pragma once
// An update a page was told of, held in the resource table under the id the page got, with its package once
// downloaded and verified. One step (download, install) at a time works on it.
#include <memory>
#include <mutex>

#include "base/http/byte_buffer.h"
#include "base/result.h"
#include "shell/plugins/updater/check.h"

namespace shell::updater {

class PageUpdate {
 public:
  explicit PageUpdate(Update update) : update_(std::move(update)) {}

  const Update& update() const { return update_; }
  // Starts a step: the verified package so far (null before a download), or an error while another step runs.
  base::Result<std::shared_ptr<const base::http::ByteBuffer>> begin();
  // Ends the step; a verified package is kept for a later install.
  void end(std::shared_ptr<const base::http::ByteBuffer> package = nullptr);

 private:
  const Update update_;
  std::mutex mutex_;
  std::shared_ptr<const base::http::ByteBuffer> package_;
  bool busy_ = false;
};

}  // namespace shell::updater
