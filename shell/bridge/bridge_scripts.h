#pragma once
// The two halves of the page's way to the native side.
//
// The bridge half runs in a script world of its own, which page scripts cannot reach: it alone can post to the
// bridge channel, it holds the invoke key, and it tags every call with the origin of its document as the engine
// reports it there. It is given to the top document only, so a frame of another origin has no way in at all.
// The page half runs in the page's world, before the page's own scripts: it defines the page's `invoke` and
// hands each call to the bridge half as a DOM event whose detail is one string (strings cross worlds as they are).
#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// A page call's text beyond this is refused before it is read: the 32 MiB an image may take, as Base64, and room
// for the rest of the call.
inline constexpr std::size_t kMaxPageMessageBytes = 48u << 20;

// The refusal of a call whose text is over kMaxPageMessageBytes (bytes here, UTF-16 units in the page).
inline constexpr std::string_view kPageMessageTooLarge = "invalid page call: the call is larger than 48 MiB";

// The page half: defines window.__VANDRELITH_INTERNALS__ = {invoke(cmd, args)}.
std::string page_bridge_script();

// The bridge half, for a run whose invoke key is `invoke_key`, posting to the channel `channel`. Each message it
// posts is "<origin>\n<invoke key>\n<call JSON>".
std::string bridge_world_script(std::string_view channel, std::string_view invoke_key);

}  // namespace shell
