/*
 * Exercises the HTTP client against a local test server: responses, redirects, streaming,
 * transport failures, certificate checks and plain HTTP, along with the status-text helper and the
 * growable byte buffer. Each fixture test starts its own server from routes() and builds requests
 * that trust the test CA, and the server records what it received so the sent headers can be
 * checked.
 */
#include "base/http/http_client.h"

#include <gtest/gtest.h>

#include "base/http/byte_buffer.h"
#include "support/update_test_server.h"

namespace {

namespace http = base::http;
using test_support::ServerOptions;
using test_support::TestServer;

class HttpClient : public ::testing::Test {
 protected:
  // Each path maps to what the server answers: a status, a body, extra headers, an overriding
  // Content-Length, or a fault that breaks the connection.
  static nlohmann::json routes() {
    return {{"/hello", {{"body", "hello"}, {"headers", {{"X-Test", "yes"}}}}},
            {"/missing", {{"status", 404}, {"body", "nope"}}},
            {"/empty", {{"status", 204}}},
            {"/reset", {{"body", std::string(100000, 'r')}, {"fault", "reset"}}},
            {"/short", {{"body", "abc"}, {"content_length", "1000000000000000"}, {"fault", "short"}}},
            {"/big", {{"body", std::string(300000, 'b')}}},
            {"/moved", {{"status", 302}, {"headers", {{"Location", "/hello"}, {"X-Old", "1"}}}, {"body", "moved"}}},
            {"/to-plain", {{"status", 302}, {"headers", {{"Location", "http://127.0.0.1:1/hello"}}}}}};
  }
  http::Request request(const TestServer& server, const std::string& path) {
    http::Request r;
    r.url = server.url(path);
    // Trusts the test CA for this request only; the system store alone does not, as
    // ChecksCertificatesUnlessTold shows.
    r.extra_ca_file = test_support::test_certificates().ca;
    return r;
  }
  test_support::NoProxy no_proxy_;
};

TEST_F(HttpClient, GetsBodyStatusAndHeadersAndSendsOurs) {
  TestServer server(routes());
  http::Request r = request(server, "/hello");
  // An empty header value is still sent, as the recorded request below shows.
  r.headers = {{"Accept", "application/json"}, {"X-Empty", ""}};
  r.user_agent = "vandrelith-test/1.0";
  auto response = http::get(r);
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->body, "hello");
  // Header lookup ignores case: "x-TEST" finds X-Test, and Content-Length is 5, the length of
  // "hello".
  EXPECT_EQ(http::find_header(response->head.headers, "x-TEST"), "yes");
  EXPECT_EQ(http::find_header(response->head.headers, "content-length"), "5");

  // The recorded header names are lower-case.
  auto sent = server.requests().at(0)["headers"];
  EXPECT_EQ(sent["accept"], "application/json");
  EXPECT_EQ(sent["user-agent"], "vandrelith-test/1.0");
  EXPECT_EQ(sent["x-empty"], "");

  auto missing = http::get(request(server, "/missing"));
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->head.status, 404);
  auto empty = http::get(request(server, "/empty"));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->head.status, 204);
  EXPECT_EQ(empty->body, "");
}

TEST_F(HttpClient, FollowsRedirectsWithinHttps) {
  TestServer server(routes());
  auto response = http::get(request(server, "/moved"));
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->body, "hello");  // the redirect's own body is not part of it
  EXPECT_EQ(http::find_header(response->head.headers, "X-Test"), "yes");
  // Only the final response's headers are kept; X-Old came with the 302.
  EXPECT_FALSE(http::find_header(response->head.headers, "X-Old"));
  // A Location leading from https to plain http is not followed, and the call fails.
  auto downgraded = http::get(request(server, "/to-plain"));
  ASSERT_FALSE(downgraded.ok());
  EXPECT_NE(downgraded.error().message.find("not supported or disabled"), std::string::npos)
      << downgraded.error().message;  // refused before any connection is tried
}

TEST_F(HttpClient, DeliversHeadThenChunksAndCanStop) {
  TestServer server(routes());
  http::Request r = request(server, "/big");
  std::vector<std::string> events;
  std::size_t received = 0;
  r.on_head = [&](const http::ResponseHead& head) {
    events.push_back("head " + std::to_string(head.status));
    return true;
  };
  r.on_chunk = [&](std::string_view chunk) {
    // Only the first chunk is logged, so the expectation holds however the 300000 bytes are split.
    if (received == 0) events.push_back("chunk");
    received += chunk.size();
    return true;
  };
  auto response = http::get(r);
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(events, (std::vector<std::string>{"head 200", "chunk"}));
  EXPECT_EQ(received, 300000u);
  // With on_chunk set, the body is handed over in chunks and not gathered.
  EXPECT_TRUE(response->body.empty());

  // Returning false from on_head ends the request without an error; stopped is set and the status
  // is kept.
  r.on_head = [](const http::ResponseHead&) { return false; };
  auto stopped = http::get(r);
  ASSERT_TRUE(stopped.ok());
  EXPECT_TRUE(stopped->stopped);
  EXPECT_EQ(stopped->head.status, 200);
}

TEST_F(HttpClient, TransportFailuresAreErrors) {
  TestServer server(routes());
  // /reset breaks off a 100000-byte body, and /short claims 10^15 bytes but sends only three.
  EXPECT_FALSE(http::get(request(server, "/reset")).ok());
  EXPECT_FALSE(http::get(request(server, "/short")).ok());
  http::Request closed = request(server, "/hello");
  // Port 1 on the loopback address, where the test expects no server.
  closed.url = "https://127.0.0.1:1/hello";
  EXPECT_FALSE(http::get(closed).ok());
}

TEST_F(HttpClient, ChecksCertificatesUnlessTold) {
  const auto& certs = test_support::test_certificates();
  {
    TestServer server(routes());
    http::Request system_store_only = request(server, "/hello");
    system_store_only.extra_ca_file.clear();
    EXPECT_FALSE(http::get(system_store_only).ok()) << "the test CA is trusted by the test's request alone";
  }
  {
    TestServer untrusted(routes(), ServerOptions::with_certificate(certs.untrusted_cert, certs.untrusted_key));
    http::Request r = request(untrusted, "/hello");
    EXPECT_FALSE(http::get(r).ok());
    // A hostname exemption alone does not get past an untrusted certificate; only
    // accept_invalid_certs does.
    r.accept_invalid_hostnames = true;
    EXPECT_FALSE(http::get(r).ok());
    r.accept_invalid_certs = true;
    EXPECT_TRUE(http::get(r).ok());
  }
  {
    TestServer other_host(routes(), ServerOptions::with_certificate(certs.other_host_cert, certs.other_host_key));
    http::Request r = request(other_host, "/hello");
    EXPECT_FALSE(http::get(r).ok());
    // Here the certificate is trusted but issued for another host, so the hostname exemption is
    // enough.
    r.accept_invalid_hostnames = true;
    auto response = http::get(r);
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response->body, "hello");
  }
}

TEST_F(HttpClient, SpeaksPlainHttpOnlyWhenAllowed) {
  TestServer plain(routes(), ServerOptions::plain_http());
  http::Request r = request(plain, "/hello");
  EXPECT_FALSE(http::get(r).ok());
  // Without allow_plain_http the request fails before it reaches the server.
  EXPECT_EQ(plain.requests().size(), 0u);
  r.allow_plain_http = true;
  auto response = http::get(r);
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->body, "hello");
}

TEST(HttpText, StatusTexts) {
  EXPECT_EQ(http::status_text(404), "404 Not Found");
  EXPECT_EQ(http::status_text(500), "500 Internal Server Error");
  EXPECT_EQ(http::status_text(418), "418 I'm a teapot");
  // A code with no known reason phrase comes back as the bare number.
  EXPECT_EQ(http::status_text(299), "299");
}

TEST(HttpByteBuffer, GrowsAndMoves) {
  http::ByteBuffer buffer;
  std::string expected;
  // 200 chunks of 1000 to 1199 bytes, 219900 bytes in all, with letters cycling from a to z.
  for (int i = 0; i < 200; ++i) {
    std::string chunk(1000 + i, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(buffer.append(chunk));
    expected += chunk;
  }
  ASSERT_TRUE(buffer.append(""));
  EXPECT_EQ(buffer.view(), expected);
  http::ByteBuffer moved = std::move(buffer);
  EXPECT_EQ(moved.view(), expected);
  // The moved-from buffer is left empty.
  EXPECT_EQ(buffer.size(), 0u);
}

}  // namespace
