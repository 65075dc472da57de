#pragma once
// The host parser and serializer of URLs: domains, IPv4 and IPv6 addresses, opaque hosts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base::url_detail {

// Parses input (UTF-8) as the host of a URL and appends its serialization to out. is_opaque is
// true for URLs that are not special: their hosts are kept as written, percent-encoded. Returns
// false on failure, with out as it was.
bool append_host(std::string& out, std::string_view input, bool is_opaque);

// The IPv4 parser, for text that ends in a number; nullopt on failure.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);

// True when the last label of an ASCII domain is a number, which makes the domain an IPv4 address.
bool ends_in_a_number(std::string_view domain);

}  // namespace base::url_detail
