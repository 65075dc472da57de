// Fuzzes the URL parser: any bytes, alone and against fixed bases. A URL that parses must
// serialize consistently with its components and parse again to the same serialization.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/url/url.h"

namespace {

using base::Url;

[[noreturn]] void fail(const char* what, const Url& url) {
  std::fprintf(stderr, "%s: %s\n", what, url.href().c_str());
  std::abort();
}

void check(const Url& url) {
  // The components put together give the serialization back.
  std::string rebuilt(url.protocol());
  if (url.has_host()) {
    rebuilt += "//";
    if (!url.username().empty() || !url.password().empty()) {
      rebuilt += url.username();
      if (!url.password().empty()) {
        rebuilt += ':';
        rebuilt += url.password();
      }
      rebuilt += '@';
    }
    rebuilt += url.host();
    if (url.port()) rebuilt += ':' + std::to_string(*url.port());
  } else if (!url.has_opaque_path() && url.pathname().substr(0, 2) == "//") {
    rebuilt += "/.";
  }
  rebuilt += url.pathname();
  if (url.query()) {
    rebuilt += '?';
    rebuilt += *url.query();
  }
  if (url.fragment()) {
    rebuilt += '#';
    rebuilt += *url.fragment();
  }
  if (rebuilt != url.href()) fail("components do not make the serialization", url);
  if (url.host_with_port().substr(0, url.host().size()) != url.host()) {
    fail("host with port does not start with the host", url);
  }
  for (char c : url.href()) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      fail("serialization holds a control or non-ASCII byte", url);
    }
  }
  (void)url.origin();

  const std::optional<Url> again = Url::parse(url.href());
  if (!again) fail("serialization does not parse again", url);
  if (again->href() != url.href()) fail("serialization parses again differently", url);
}

const Url& fixed_base(int which) {
  static const Url bases[] = {
      *Url::parse("https://user:pass@example.com:8080/dir/sub/file.html?q=1#frag"),
      *Url::parse("file:///C:/dir/file.txt"),
      *Url::parse("vandrelithcloud://conversation/abc-123?x=1"),
      *Url::parse("sc:/.//opaque-looking/path"),
  };
  return bases[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const std::optional<Url> url = Url::parse(input)) check(*url);
  for (int i = 0; i < 4; ++i) {
    if (const std::optional<Url> url = Url::parse(input, &fixed_base(i))) check(*url);
  }
  return 0;
}
