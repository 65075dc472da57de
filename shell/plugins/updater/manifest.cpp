/*
 * Reads the update manifest's JSON and fills in the endpoint URL's placeholders. The reader takes
 * the version, optional notes and an RFC 3339 publication date, then either one top-level package
 * or a map of per-platform packages. choose_package picks the entry for this target, architecture
 * and package kind. The first bad field ends the read with an "invalid update manifest" error.
 */
#include "shell/plugins/updater/manifest.h"

#include "base/url/url.h"

#include "base/http/http_client.h"

namespace shell::updater {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains the pattern
  // is not expanded again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string encode_version(const std::string& version) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : version) {
    // Control bytes, bytes from 0x7F up and "+" are percent-encoded, since a "+" in a query reads
    // as a space: "1.0.0+build" becomes "1.0.0%2Bbuild".
    if (c < 0x20 || c >= 0x7F || c == '+') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

base::Error manifest_error(const std::string& what) { return base::make_error("invalid update manifest: " + what); }

// A member that may be absent (or null); present, it must be a text.
base::Result<std::optional<std::string>> optional_text(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  // A JSON null counts as absent, so {"notes": null} reads like a manifest without notes.
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return manifest_error(std::string("\"") + key + "\" is not a text");
  return std::optional<std::string>(it->get<std::string>());
}

base::Result<std::string> required_text(const nlohmann::json& object, const char* key) {
  auto text = optional_text(object, key);
  if (!text) return text.error();
  if (!*text) return manifest_error(std::string("\"") + key + "\" is missing");
  return std::move(**text);
}

base::Result<std::string> required_url(const nlohmann::json& object) {
  auto url = required_text(object, "url");
  if (!url) return url.error();
  // The text is only checked to parse; the URL is returned as written.
  if (!base::Url::parse(*url)) return manifest_error("\"url\" is not a URL");
  return url;
}

base::Result<PlatformEntry> read_platform_entry(const nlohmann::json& value) {
  if (!value.is_object()) return manifest_error("a platform entry is not an object");
  auto url = required_url(value);
  if (!url) return url.error();
  auto signature = required_text(value, "signature");
  if (!signature) return signature.error();
  return PlatformEntry{std::move(url).value(), std::move(signature).value()};
}

bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  // Bounds come first, so a short text fails instead of being read past its end.
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 1900 is not a leap year, 2000 is. The month must already lie in 1 to 12, which
  // is_rfc3339_date_time checks before calling.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::string fill_endpoint_template(std::string_view endpoint, const base::SemVer& current_version,
                                   std::string_view package_kind) {
  const std::string values[] = {encode_version(current_version.to_string()), std::string(kTarget), std::string(kArch),
                                std::string(package_kind)};
  const char* names[] = {"current_version", "target", "arch", "bundle_type"};
  std::string url(endpoint);
  // The percent-encoded forms "%7B%7B" and "%7D%7D" are replaced first, for endpoints whose braces
  // were encoded. Only the version is encoded; the other values go in as they are.
  for (int i = 0; i < 4; ++i) replace_all(url, std::string("%7B%7B") + names[i] + "%7D%7D", values[i]);
  for (int i = 0; i < 4; ++i) replace_all(url, std::string("{{") + names[i] + "}}", values[i]);
  return url;
}

bool is_rfc3339_date_time(std::string_view t) {
  int year, month, day, hour, minute, second;
  // Any text shorter than 19 characters fails here without being read past its end.
  if (!digits(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !digits(t, 5, 2, month) || t[7] != '-' ||
      !digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't') || !digits(t, 11, 2, hour) || t[13] != ':' ||
      !digits(t, 14, 2, minute) || t[16] != ':' || !digits(t, 17, 2, second))
    return false;
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  if (hour > 23 || minute > 59 || second > 60) return false;  // 60: a leap second
  std::size_t at = 19;
  // A fraction after the seconds needs at least one digit; a lone "." fails.
  if (at < t.size() && t[at] == '.') {
    std::size_t start = ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    if (at == start) return false;
  }
  // A time zone is required: nothing after the seconds is refused.
  if (at == t.size()) return false;
  if (t[at] == 'Z' || t[at] == 'z') return at + 1 == t.size();
  if (t[at] != '+' && t[at] != '-') return false;
  int offset_hour, offset_minute;
  // A numeric offset must be exactly "+HH:MM" or "-HH:MM" and end the text, with hours up to 23
  // and minutes up to 59.
  return at + 6 == t.size() && digits(t, at + 1, 2, offset_hour) && t[at + 3] == ':' &&
         digits(t, at + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

base::Result<UpdateManifest> read_update_manifest(const nlohmann::json& value) {
  if (!value.is_object()) return manifest_error("not an object");
  UpdateManifest manifest;

  // "name" is another spelling of "version"; the two together are ambiguous.
  auto version_it = value.find("version");
  auto name_it = value.find("name");
  if (version_it != value.end() && name_it != value.end()) return manifest_error("both \"version\" and \"name\"");
  const char* version_key = version_it != value.end() ? "version" : "name";
  auto version_text = required_text(value, version_key);
  if (!version_text) return manifest_error("\"version\" is missing or not a text");
  std::string_view version = *version_text;
  while (!version.empty() && version.front() == 'v') version.remove_prefix(1);
  auto parsed = base::SemVer::parse(version);
  if (!parsed) return manifest_error(parsed.error().message);
  manifest.version = std::move(parsed).value();

  auto notes = optional_text(value, "notes");
  if (!notes) return notes.error();
  manifest.notes = std::move(notes).value();
  auto date = optional_text(value, "pub_date");
  if (!date) return date.error();
  // A date that is present but not a full RFC 3339 date-time rejects the manifest; a missing one
  // is fine.
  if (*date && !is_rfc3339_date_time(**date)) return manifest_error("\"pub_date\" is not an RFC 3339 date-time");
  manifest.pub_date = std::move(date).value();

  auto platforms = value.find("platforms");
  // With a non-null "platforms" the top-level url and signature are not read at all; without it,
  // both are required.
  if (platforms != value.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return manifest_error("\"platforms\" is not an object");
    std::map<std::string, PlatformEntry> entries;
    for (const auto& [key, entry] : platforms->items()) {
      auto read = read_platform_entry(entry);
      // One bad entry fails the whole manifest, even if it is for another platform.
      if (!read) return read.error();
      entries.emplace(key, std::move(read).value());
    }
    manifest.platforms = std::move(entries);
  } else {
    auto url = required_url(value);
    if (!url) return url.error();
    auto signature = required_text(value, "signature");
    if (!signature) return signature.error();
    manifest.url = std::move(url).value();
    manifest.signature = std::move(signature).value();
  }
  return manifest;
}

std::vector<std::string> platform_keys(std::string_view package_kind) {
  std::string key = std::string(kTarget) + "-" + std::string(kArch);
  // The kind-specific key comes first, so "<target>-<arch>-msi" is preferred over the plain
  // "<target>-<arch>"; other kinds try only the plain key.
  if (package_kind == "nsis" || package_kind == "msi") return {key + "-" + std::string(package_kind), key};
  return {key};
}

base::Result<PlatformEntry> choose_package(const UpdateManifest& manifest, std::string_view package_kind) {
  // Without a platforms map, the top-level url and signature are used as they are.
  if (!manifest.platforms) return PlatformEntry{manifest.url, manifest.signature};
  for (const auto& key : platform_keys(package_kind)) {
    if (auto it = manifest.platforms->find(key); it != manifest.platforms->end()) return it->second;
  }
  // The error names the plain key, the last one tried.
  return base::make_error("the update manifest has no package for " + platform_keys(package_kind).back());
}

// Strictly greater by SemVer's ordering: an equal version is no update.
bool is_update(const base::SemVer& offered, const base::SemVer& current) { return offered > current; }

}  // namespace shell::updater
