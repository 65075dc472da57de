/*
 * Downloads the update package into memory through streaming callbacks. The response head records
 * the status and expected length, and each body chunk is appended and reported as progress. The
 * result is judged only after the request returns.
 */
#include "shell/plugins/updater/download.h"

#include <limits>

namespace shell::updater {

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Empty text, or "+" alone, gives nothing; "-1" and " 1" fail at the digit check.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // value*10+digit fits exactly when value is at most (max-digit)/10, so a number above the
    // 64-bit maximum is refused rather than wrapped.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string download_status_error(int status) {
  return "Download request failed with status: " + base::http::status_text(status);
}

base::Result<base::http::ByteBuffer> download_package(const Updater& updater, std::string_view url,
                                                      const ProgressHandler& on_progress,
                                                      const FinishHandler& on_finish) {
  auto request = make_request(updater, url, "application/octet-stream");
  if (!request) return request.error();

  int status = 0;
  std::optional<std::uint64_t> total;
  base::http::ByteBuffer body;
  bool out_of_memory = false;
  // The announced length only feeds progress: nothing is reserved on its word.
  request->on_head = [&](const base::http::ResponseHead& head) {
    status = head.status;
    // Returning false for a non-2xx head stops the transfer before any body is taken; status still
    // keeps the code for the message below.
    if (status < 200 || status > 299) return false;
    if (auto length = base::http::find_header(head.headers, "Content-Length")) total = parse_content_length(*length);
    return true;
  };
  request->on_chunk = [&](std::string_view chunk) {
    if (!body.append(chunk)) {
      out_of_memory = true;
      return false;
    }
    if (on_progress) on_progress(chunk.size(), total);
    return true;
  };

  auto response = base::http::get(*request);
  // A transport error is returned before the status check, so it wins over the status message.
  if (!response) return response.error();
  if (status < 200 || status > 299) return base::make_error(download_status_error(status));
  // A partial body is never returned: running out of memory turns the whole download into an
  // error.
  if (out_of_memory) return base::make_error("not enough memory for the update package");
  if (on_finish) on_finish();
  return body;
}

}  // namespace shell::updater
