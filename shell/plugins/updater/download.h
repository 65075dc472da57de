#pragma once
// Fetching the update package whole into memory.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/http/byte_buffer.h"
#include "base/result.h"
#include "shell/plugins/updater/client.h"

namespace shell::updater {

// Each chunk's length and the expected total, when the server announced one.
using ProgressHandler = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> total)>;
using FinishHandler = std::function<void()>;

// Decimal digits with an optional leading "+"; nothing for any other text.
std::optional<std::uint64_t> parse_content_length(std::string_view text);

// "Download request failed with status: 404 Not Found"
std::string download_status_error(int status);

base::Result<base::http::ByteBuffer> download_package(const Updater& updater, std::string_view url,
                                                      const ProgressHandler& on_progress,
                                                      const FinishHandler& on_finish);

}  // namespace shell::updater
