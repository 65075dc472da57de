#pragma once
// Where the shell serves packaged pages: a private URI scheme of ours.
#include <string_view>

namespace shell {

inline constexpr std::string_view kLocalContentScheme = "vandrelith-app";
inline constexpr std::string_view kLocalContentHost = "localhost";
inline constexpr std::string_view kLocalContentUrl = "vandrelith-app://localhost/";
// The message channel of the page-to-native bridge.
inline constexpr std::string_view kBridgeChannel = "vandrelith";

}  // namespace shell
