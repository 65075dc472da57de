#pragma once
// Where the shell serves packaged pages: a private URI scheme of ours, and the one rule that tells a packaged page
// from any other.
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view kLocalContentScheme = "vandrelith-app";
inline constexpr std::string_view kLocalContentHost = "localhost";
inline constexpr std::string_view kLocalContentUrl = "vandrelith-app://localhost/";
// The hosts of kLocalContentScheme whose pages are packaged pages: the content host, and "<scheme>.localhost", the
// host of the one URI-scheme protocol the shell registers.
inline constexpr std::string_view kLocalPageHosts[] = {kLocalContentHost, "vandrelith-app.localhost"};
// The message channel of the page-to-native bridge.
inline constexpr std::string_view kBridgeChannel = "vandrelith";

// Whether a page at this URL is served by the shell itself: a page of kLocalContentScheme on one of kLocalPageHosts.
// An http(s) page of "localhost" is not: it comes from a web server that anyone on this machine can run.
bool is_local_page(std::string_view page_url);

// The same rule as a JavaScript expression over the page's own `location`, for start scripts that act only on
// packaged pages.
std::string local_page_script_condition();

}  // namespace shell
