/*
 * Performs blocking GET requests through the lazily loaded libcurl. get sets up one easy handle
 * and a Transfer on its own stack, which libcurl's header and body callbacks share. Header lines
 * accumulate the final response's headers. The first body chunk, or the end of a bodiless
 * transfer, delivers the head to the caller once. Chunks then go either to the caller's callback
 * or into the response body. A callback returning false stops the transfer, and get then returns
 * the partial response rather than an error.
 */
#include "base/http/http_client.h"

#include <memory>

#include "base/http/curl_library.h"

namespace base::http {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Leading spaces and tabs go, and trailing CR and LF as well, since libcurl passes header lines
// with their line end: " text/html\r\n" becomes "text/html".
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Deleters for handles of the loaded library, which exists whenever such a handle does.
struct EasyCleanup {
  void operator()(CURL* curl) const { curl_library()->easy_cleanup(curl); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_library()->slist_free_all(list); }
};

// What the libcurl callbacks share during one transfer.
struct Transfer {
  CURL* curl = nullptr;
  const Request* request = nullptr;
  Response response;
  // Set on the first delivery so the head reaches on_head at most once, whether delivered from the
  // body callback or from get after the transfer.
  bool head_delivered = false;

  // Hands the head over once; false when the caller asked to stop.
  bool deliver_head() {
    if (head_delivered) return true;
    head_delivered = true;
    // The status is read only now, when the final response of any redirect chain is the current
    // one.
    long code = 0;
    curl_library()->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    response.head.status = static_cast<int>(code);
    if (request->on_head && !request->on_head(response.head)) {
      response.stopped = true;
      return false;
    }
    return true;
  }
};

// libcurl calls this for each header line of each response, the status line and the blank closing
// line included; the blank line and any other line without a colon add nothing.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // Every response of a redirect chain starts with a status line; keep the last one's headers.
  if (line.substr(0, 5) == "HTTP/") {
    transfer->response.head.headers.clear();
  } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    transfer->response.head.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                                 std::string(trim(line.substr(colon + 1))));
  }
  // Returning anything but the full length makes libcurl abort the transfer.
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  // The head goes to the caller before the first chunk; if on_head declines, no body byte is
  // passed on.
  if (!transfer->deliver_head()) return CURL_WRITEFUNC_ERROR;
  if (transfer->request->on_chunk) {
    if (!transfer->request->on_chunk(std::string_view(data, length))) {
      transfer->response.stopped = true;
      // CURL_WRITEFUNC_ERROR makes easy_perform fail; get sees response.stopped and returns the
      // response instead of that error.
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    transfer->response.body.append(data, length);
  }
  return length;
}

}  // namespace

// A linear scan, so the first match wins when a name repeats; the returned view refers into
// headers and is valid only while that entry is.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (equal_ignoring_case(key, name)) return std::string_view(value);
  return std::nullopt;
}

Result<Response> get(const Request& request) {
  const CurlLibrary* curl_api = curl_library();
  if (!curl_api) return make_error("cannot start an HTTP request: libcurl cannot be loaded");
  // EasyCleanup releases the handle on every return path below.
  std::unique_ptr<CURL, EasyCleanup> curl(curl_api->easy_init());
  if (!curl) return make_error("cannot start an HTTP request");
  CURL* h = curl.get();

  std::unique_ptr<curl_slist, ListCleanup> header_list;
  for (const auto& [name, value] : request.headers) {
    // libcurl treats "Name:" with nothing after it as a request to drop that header, so an empty
    // value is sent in its "Name;" form.
    std::string line = value.empty() ? name + ";" : name + ": " + value;  // "Name;" sends an empty value
    curl_slist* grown = curl_api->slist_append(header_list.get(), line.c_str());
    if (!grown) return make_error("cannot build request headers");
    // slist_append returns the list's head, which is the same pointer once the list exists;
    // releasing first keeps reset from freeing the list it just grew, and on failure header_list
    // still owns and frees the old list.
    header_list.release();
    header_list.reset(grown);
  }

  // Lives on this stack frame for the whole of easy_perform, the only time the callbacks run with
  // its address.
  Transfer transfer;
  transfer.curl = h;
  transfer.request = &request;
  // Used for the first URL and every redirect target alike, so a redirect to plain http fails
  // unless allowed.
  const char* protocols = request.allow_plain_http ? "http,https" : "https";

  curl_api->easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_api->easy_setopt(h, CURLOPT_HTTPGET, 1L);
  // Keeps libcurl from using signals, which requests on a worker thread need.
  curl_api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_api->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_api->easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // A null list, when no headers were given, adds none.
  curl_api->easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  if (!request.user_agent.empty()) curl_api->easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
  // libcurl keeps its built-in CA folder when only the file is replaced, so
  // the extra file is trusted beside the system's store.
  if (!request.extra_ca_file.empty()) curl_api->easy_setopt(h, CURLOPT_CAINFO, request.extra_ca_file.c_str());
  curl_api->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, request.accept_invalid_certs ? 0L : 1L);
  // 2 makes libcurl check that the certificate names the host; 0 skips that check.
  curl_api->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, request.accept_invalid_hostnames ? 0L : 2L);
  curl_api->easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_api->easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_api->easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_api->easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  // Must outlive easy_perform, which writes a message here on failure; zero-filled so that an
  // empty message can be told apart.
  char error_text[CURL_ERROR_SIZE] = {};
  curl_api->easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

  CURLcode code = curl_api->easy_perform(h);
  // Checked before the result code, since a stop from a callback makes easy_perform report a write
  // error.
  if (transfer.response.stopped) return std::move(transfer.response);
  if (code != CURLE_OK)
    return make_error(std::string("request failed: ") + (error_text[0] ? error_text : curl_api->easy_strerror(code)));
  // A response without a body never reached the body callback.
  transfer.deliver_head();
  return std::move(transfer.response);
}

std::string status_text(int status) {
  const char* phrase = nullptr;
  switch (status) {
    case 100: phrase = "Continue"; break;
    case 101: phrase = "Switching Protocols"; break;
    case 102: phrase = "Processing"; break;
    case 103: phrase = "Early Hints"; break;
    case 200: phrase = "OK"; break;
    case 201: phrase = "Created"; break;
    case 202: phrase = "Accepted"; break;
    case 203: phrase = "Non-Authoritative Information"; break;
    case 204: phrase = "No Content"; break;
    case 205: phrase = "Reset Content"; break;
    case 206: phrase = "Partial Content"; break;
    case 207: phrase = "Multi-Status"; break;
    case 208: phrase = "Already Reported"; break;
    case 226: phrase = "IM Used"; break;
    case 300: phrase = "Multiple Choices"; break;
    case 301: phrase = "Moved Permanently"; break;
    case 302: phrase = "Found"; break;
    case 303: phrase = "See Other"; break;
    case 304: phrase = "Not Modified"; break;
    case 305: phrase = "Use Proxy"; break;
    case 307: phrase = "Temporary Redirect"; break;
    case 308: phrase = "Permanent Redirect"; break;
    case 400: phrase = "Bad Request"; break;
    case 401: phrase = "Unauthorized"; break;
    case 402: phrase = "Payment Required"; break;
    case 403: phrase = "Forbidden"; break;
    case 404: phrase = "Not Found"; break;
    case 405: phrase = "Method Not Allowed"; break;
    case 406: phrase = "Not Acceptable"; break;
    case 407: phrase = "Proxy Authentication Required"; break;
    case 408: phrase = "Request Timeout"; break;
    case 409: phrase = "Conflict"; break;
    case 410: phrase = "Gone"; break;
    case 411: phrase = "Length Required"; break;
    case 412: phrase = "Precondition Failed"; break;
    case 413: phrase = "Content Too Large"; break;
    case 414: phrase = "URI Too Long"; break;
    case 415: phrase = "Unsupported Media Type"; break;
    case 416: phrase = "Range Not Satisfiable"; break;
    case 417: phrase = "Expectation Failed"; break;
    case 418: phrase = "I'm a teapot"; break;
    case 421: phrase = "Misdirected Request"; break;
    case 422: phrase = "Unprocessable Content"; break;
    case 423: phrase = "Locked"; break;
    case 424: phrase = "Failed Dependency"; break;
    case 425: phrase = "Too Early"; break;
    case 426: phrase = "Upgrade Required"; break;
    case 428: phrase = "Precondition Required"; break;
    case 429: phrase = "Too Many Requests"; break;
    case 431: phrase = "Request Header Fields Too Large"; break;
    case 451: phrase = "Unavailable For Legal Reasons"; break;
    case 500: phrase = "Internal Server Error"; break;
    case 501: phrase = "Not Implemented"; break;
    case 502: phrase = "Bad Gateway"; break;
    case 503: phrase = "Service Unavailable"; break;
    case 504: phrase = "Gateway Timeout"; break;
    case 505: phrase = "HTTP Version Not Supported"; break;
    case 506: phrase = "Variant Also Negotiates"; break;
    case 507: phrase = "Insufficient Storage"; break;
    case 508: phrase = "Loop Detected"; break;
    case 510: phrase = "Not Extended"; break;
    case 511: phrase = "Network Authentication Required"; break;
    default: break;
  }
  std::string out = std::to_string(status);
  // The phrase follows a single space, as in "503 Service Unavailable"; an unlisted code such as
  // 299 stays "299".
  if (phrase) (out += ' ') += phrase;
  return out;
}

}  // namespace base::http
