// The update task against a loopback HTTPS server: a certificate only this
// test trusts, minisign keys and signatures made here by the minisign tool.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "shell/plugins/updater/updater.h"
#include "support/minisign_tool.h"
#include "support/update_test_server.h"
#include "support/updater_sandbox.h"

namespace {

namespace fs = std::filesystem;
namespace up = shell::updater;
using nlohmann::json;
using test_support::TestServer;
using Args = std::vector<std::string>;

constexpr const char* kPlaceholderKey = "REPLACE_WITH_SIGNER_PUBLIC_KEY__";
constexpr const char* kManifestPath = "/windows/x86_64/latest.json";

class UpdateTask : public test_support::UpdaterSandbox {
 protected:
  static void SetUpTestSuite() {
    keys_ = new test_support::MinisignKeys(test_support::make_minisign_keys());
    other_keys_ = new test_support::MinisignKeys(test_support::make_minisign_keys());
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete other_keys_;
  }

  void SetUp() override {
    UpdaterSandbox::SetUp();
    environment_.program_args = {"/opt/vandrelith/vandrelith-cloud", "vandrelithcloud://chat/42?from=link",
                                 "--minimized"};
    environment_.extra_ca_file = test_support::test_certificates().ca;
  }

  static json settings(const std::vector<std::string>& endpoints, const std::string& pubkey = keys_->pubkey_setting) {
    return json{{"endpoints", endpoints}, {"pubkey", pubkey}};
  }
  static json manifest(const std::string& version, const std::string& package_path, const std::string& signature) {
    return json{{"version", version},
                {"notes", "Test release"},
                {"pub_date", "2024-05-01T10:00:00Z"},
                {"platforms", {{"windows-x86_64", {{"url", "{{origin}}" + package_path}, {"signature", signature}}}}}};
  }
  static json serve(const json& body) { return json{{"body", body.dump()}}; }

  // Writes the package where the server reads it and returns the route and
  // the Base64 signature setting of it.
  std::pair<json, std::string> signed_package(const std::string& name, const std::string& bytes, bool legacy,
                                              const test_support::MinisignKeys& keys = *keys_) {
    std::string file = root_ + "/" + name;
    test_support::write_file(file, bytes);
    std::string signature = base::base64_encode(test_support::minisign_sign(keys, file, legacy));
    return {json{{"body_file", file}}, signature};
  }
  std::string nsis_zip() {
    return test_support::make_zip(json::array({{{"name", "setup.exe"}, {"data", recorder_script()}}}).dump());
  }
  static up::UpdaterSettings parsed(const json& s) {
    auto read = up::parse_updater_settings(s);
    EXPECT_TRUE(read.ok()) << s.dump();
    return read.ok() ? *read : up::UpdaterSettings{};
  }
  up::Updater updater(const json& s) { return up::build_updater(parsed(s), environment_); }
  void run_task(const json& s) { up::run_update_task(parsed(s), environment_); }
  static test_support::MinisignKeys* keys_;
  static test_support::MinisignKeys* other_keys_;
  test_support::NoProxy no_proxy_;
};
test_support::MinisignKeys* UpdateTask::keys_;
test_support::MinisignKeys* UpdateTask::other_keys_;

TEST_F(UpdateTask, NoUpdateForSameOrLowerVersionsOr204) {
  json routes = {{"/204" + std::string(kManifestPath), {{"status", 204}}}, {"/pkg.zip", {{"body", "PK"}}}};
  const char* versions[] = {"0.1.0", "0.1.0-beta", "v0.1.0", "0.0.9"};
  for (const char* version : versions)
    routes["/" + std::string(version) + kManifestPath] = serve(manifest(version, "/pkg.zip", "c2ln"));
  TestServer server(routes);

  for (std::string prefix : {"/204", "/0.1.0", "/0.1.0-beta", "/v0.1.0", "/0.0.9"}) {
    auto check = up::check_for_update(updater(settings({server.url(prefix + "/{{target}}/{{arch}}/latest.json")})));
    ASSERT_TRUE(check.ok()) << prefix << ": " << check.error().message;
    EXPECT_FALSE(*check) << prefix;
    run_task(settings({server.url(prefix + "/{{target}}/{{arch}}/latest.json")}));
  }
  EXPECT_EQ(server.count("/pkg.zip"), 0);
  expect_nothing_installed();
}

TEST_F(UpdateTask, HigherVersionsWithThePlaceholderKeyDownloadOnceThenStop) {
  const char* versions[] = {"0.2.0", "v0.2.0", "vv0.2.0", "0.1.0+build"};
  json routes = json::object();
  for (const char* version : versions) {
    routes["/" + std::string(version) + kManifestPath] =
        serve(manifest(version, "/" + std::string(version) + "/pkg.zip", "c2ln"));
    routes["/" + std::string(version) + "/pkg.zip"] =
        signed_package(std::string(version) + ".zip", nsis_zip(), false).first;
  }
  TestServer server(routes);
  for (std::string version : versions) {
    std::string endpoint = server.url("/" + version + "/{{target}}/{{arch}}/latest.json");
    auto check = up::check_for_update(updater(settings({endpoint}, kPlaceholderKey)));
    ASSERT_TRUE(check.ok() && *check) << version;
    EXPECT_EQ((*check)->version.to_string(), version.substr(version.find_first_not_of('v')));
    EXPECT_EQ((*check)->date, "2024-05-01T10:00:00Z");
    EXPECT_EQ((*check)->notes, "Test release");

    run_task(settings({endpoint}, kPlaceholderKey));
    EXPECT_EQ(server.count("/" + version + kManifestPath), 2) << version;
    EXPECT_EQ(server.count("/" + version + "/pkg.zip"), 1) << version;
  }
  expect_nothing_installed();
}

TEST_F(UpdateTask, SendsTheAgreedRequests) {
  json body = json{{"version", "0.2.0"},
                   {"platforms",
                    {{"windows-x86_64-nsis", {{"url", "{{origin}}/nsis.zip"}, {"signature", "c2ln"}}},
                     {"windows-x86_64", {{"url", "{{origin}}/any.zip"}, {"signature", "c2ln"}}}}}};
  TestServer server(json{{"/nsis/latest.json", serve(body)},
                         {"/unknown/latest.json", serve(body)},
                         {"/nsis.zip", {{"body", "PK"}}},
                         {"/any.zip", {{"body", "PK"}}}});
  std::string endpoint = server.url("/{{bundle_type}}/latest.json?v={{current_version}}&t={{target}}-{{arch}}");
  environment_.current_version = base::SemVer::parse("0.1.0-rc.1+b7").value();
  environment_.package_kind = "nsis";
  run_task(settings({endpoint}, kPlaceholderKey));
  environment_.package_kind = "unknown";
  run_task(settings({endpoint}, kPlaceholderKey));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0]["path"], "/nsis/latest.json?v=0.1.0-rc.1%2Bb7&t=windows-x86_64");
  EXPECT_EQ(requests[1]["path"], "/nsis.zip");
  EXPECT_EQ(requests[2]["path"], "/unknown/latest.json?v=0.1.0-rc.1%2Bb7&t=windows-x86_64");
  EXPECT_EQ(requests[3]["path"], "/any.zip");
  for (const auto& request : requests) EXPECT_EQ(request["headers"]["user-agent"], "vandrelith-updater/0.1.0");
  EXPECT_EQ(requests[0]["headers"]["accept"], "application/json");
  EXPECT_EQ(requests[1]["headers"]["accept"], "application/octet-stream");

  // Configured headers go along, and an Accept among them wins.
  up::Updater with_headers = updater(settings({endpoint}, kPlaceholderKey));
  with_headers.headers = {{"accept", "application/vnd.test+json"}, {"X-Channel", "beta"}};
  ASSERT_TRUE(up::check_for_update(with_headers).ok());
  auto last = server.requests().back()["headers"];
  EXPECT_EQ(last["accept"], "application/vnd.test+json");
  EXPECT_EQ(last["x-channel"], "beta");
  expect_nothing_installed();
}

TEST_F(UpdateTask, InvalidManifestsEndTheTaskAtTheCheck) {
  json good_entry = {{"url", "{{origin}}/pkg.zip"}, {"signature", "c2ln"}};
  const std::pair<const char*, json> bodies[] = {
      {"/missing-url",
       json{{"version", "0.2.0"},
            {"platforms", {{"windows-x86_64", good_entry}, {"linux-x86_64", {{"signature", "c2ln"}}}}}}},
      {"/missing-signature",
       json{{"version", "0.2.0"},
            {"platforms", {{"windows-x86_64", good_entry}, {"darwin-aarch64", {{"url", "{{origin}}/x"}}}}}}},
      {"/bad-date",
       json{{"version", "0.2.0"}, {"pub_date", "May 1st, 2024"}, {"platforms", {{"windows-x86_64", good_entry}}}}},
      {"/no-key",
       json{{"version", "0.2.0"}, {"platforms", {{"windows-x86_64-msi", good_entry}, {"linux-x86_64", good_entry}}}}},
      {"/not-a-manifest", json{{"hello", "world"}}},
      {"/not-semver", json{{"version", "0.2"}, {"platforms", {{"windows-x86_64", good_entry}}}}},
  };
  json routes = {{"/500/latest.json", {{"status", 500}, {"body", "oops"}}},
                 {"/html/latest.json", {{"body", "<html>maintenance</html>"}}},
                 {"/pkg.zip", {{"body", "PK"}}}};
  for (const auto& [prefix, body] : bodies) routes[std::string(prefix) + "/latest.json"] = serve(body);
  TestServer server(routes);
  for (const auto& [prefix, body] : bodies) {
    auto check = up::check_for_update(updater(settings({server.url(std::string(prefix) + "/latest.json")})));
    EXPECT_FALSE(check.ok()) << prefix;
    run_task(settings({server.url(std::string(prefix) + "/latest.json")}));
  }
  for (const char* prefix : {"/500", "/html"}) {
    EXPECT_FALSE(up::check_for_update(updater(settings({server.url(std::string(prefix) + "/latest.json")}))).ok());
    run_task(settings({server.url(std::string(prefix) + "/latest.json")}));
  }
  EXPECT_EQ(server.count("/pkg.zip"), 0);
  expect_nothing_installed();
}

TEST_F(UpdateTask, EndpointsAreTriedInOrder) {
  json good = manifest("0.2.0", "/pkg.zip", "c2ln");
  TestServer server(json{{"/good", serve(good)},
                         {"/500", {{"status", 500}}},
                         {"/404", {{"status", 404}}},
                         {"/204", {{"status", 204}}},
                         {"/html", {{"body", "<html>"}}},
                         {"/invalid", serve(json{{"version", "0.2.0"}})}});
  auto url = [&](const char* path) { return server.url(path); };
  const std::string refused = "https://127.0.0.1:1/latest.json";
  struct Case {
    std::vector<std::string> endpoints;
    enum { update, none, error } outcome;
    const char* error_part;
  };
  const Case cases[] = {
      {{url("/500"), url("/good")}, Case::update, ""},
      {{refused, url("/good")}, Case::update, ""},
      {{url("/invalid"), url("/good")}, Case::update, ""},      // the remembered error is forgotten
      {{url("/html"), url("/good")}, Case::error, "not JSON"},  // ends at once
      {{url("/204"), url("/good")}, Case::none, ""},            // ends at once
      {{url("/invalid"), url("/204")}, Case::none, ""},
      {{url("/invalid"), url("/500")}, Case::error, "invalid update manifest"},
      {{url("/invalid"), refused}, Case::error, "request failed"},  // the last error counts
      {{refused, url("/invalid")}, Case::error, "invalid update manifest"},
      {{url("/500"), url("/404")}, Case::error, "no release"},
  };
  for (const auto& c : cases) {
    auto check = up::check_for_update(updater(settings(c.endpoints)));
    std::string label = c.endpoints[0] + " then " + c.endpoints[1];
    if (c.outcome == Case::error) {
      ASSERT_FALSE(check.ok()) << label;
      EXPECT_NE(check.error().message.find(c.error_part), std::string::npos) << label << ": " << check.error().message;
    } else {
      ASSERT_TRUE(check.ok()) << label << ": " << check.error().message;
      EXPECT_EQ(check->has_value(), c.outcome == Case::update) << label;
    }
  }
  // Nothing was asked after an answer that ends the check.
  EXPECT_EQ(server.count("/good"), 3);
}

TEST_F(UpdateTask, PlainHttpEndpointsOnlyWithTheInsecureSwitch) {
  TestServer plain(json{{"/latest.json", serve(manifest("0.2.0", "/pkg.zip", "c2ln"))}, {"/pkg.zip", {{"body", "PK"}}}},
                   test_support::ServerOptions::plain_http());
  json s = settings({plain.url("/latest.json")}, kPlaceholderKey);
  auto refused = up::check_for_update(updater(s));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("not https"), std::string::npos);
  EXPECT_TRUE(plain.requests().empty());

  s["dangerousInsecureTransportProtocol"] = true;
  run_task(s);
  EXPECT_EQ(plain.count("/latest.json"), 1);
  EXPECT_EQ(plain.count("/pkg.zip"), 1);
  expect_nothing_installed();
}

TEST_F(UpdateTask, SignedNsisPackageIsInstalledWithTheProgramsArguments) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "pre-hashed signature");
    auto [route, signature] = signed_package("setup.zip", nsis_zip(), legacy);
    TestServer server(json{{kManifestPath, serve(manifest("0.2.0", "/setup.zip", signature))}, {"/setup.zip", route}});
    run_task(settings({server.url("/{{target}}/{{arch}}/latest.json")}));
    // The mocked exit returns, so the restart after it shows here; a real exit never returns.
    EXPECT_EQ(events_, (Args{"cleanup", "exit 0", "restart"}));
    EXPECT_EQ(recorded_args(), "/P\n/R\n/UPDATE\n/ARGS\nvandrelithcloud://chat/42?from=link\n--minimized\n");
    events_.clear();
    fs::remove(root_ + "/args");
    fs::remove_all(tmp_);
    fs::create_directory(tmp_);
  }
}

TEST_F(UpdateTask, TamperedOrForeignSignaturesInstallNothing) {
  std::string package = nsis_zip();
  auto [route, signature] = signed_package("setup.zip", package, false);
  auto [other_route, other_signature] = signed_package("other.zip", package, false, *other_keys_);
  auto [legacy_route, legacy_signature] = signed_package("legacy.zip", package, true);
  std::string tampered_file = root_ + "/tampered.zip";
  test_support::write_file(tampered_file, package + "appended");
  // The signature text of a valid signature with its trusted comment changed.
  std::string text = base::base64_decode(signature).value();
  std::size_t comment = text.find("\ntrusted comment: ") + 18;
  std::string edited = text.substr(0, comment) + "edited " + text.substr(comment);

  TestServer server(json{
      {"/tampered/latest.json", serve(manifest("0.2.0", "/tampered.zip", signature))},
      {"/foreign/latest.json", serve(manifest("0.2.0", "/other.zip", other_signature))},
      {"/comment/latest.json", serve(manifest("0.2.0", "/setup.zip", base::base64_encode(edited)))},
      {"/swapped/latest.json", serve(manifest("0.2.0", "/tampered.zip", legacy_signature))},
      {"/garbage/latest.json", serve(manifest("0.2.0", "/setup.zip", "not base64 at all"))},
      {"/tampered.zip", {{"body_file", tampered_file}}},
      {"/other.zip", other_route},
      {"/setup.zip", route},
  });
  for (const char* prefix : {"/tampered", "/foreign", "/comment", "/swapped", "/garbage"}) {
    run_task(settings({server.url(std::string(prefix) + "/latest.json")}));
    EXPECT_EQ(events_, Args{}) << prefix;
  }
  EXPECT_EQ(server.count("/tampered.zip"), 2);
  expect_nothing_installed();
}

TEST_F(UpdateTask, ThePublicKeySettingIsTheWholeKeyFileInBase64OnOneLine) {
  std::string package = "signed bytes";
  std::string file = root_ + "/package.bin";
  test_support::write_file(file, package);
  std::string signature = base::base64_encode(test_support::minisign_sign(*keys_, file, false));
  // Made as the README says, and as plain base64 makes it, wrapped at 76 columns.
  for (const char* command : {"base64 -w0", "base64"}) {
    ASSERT_EQ(test_support::run(
                  {"sh", "-c", std::string(command) + " '" + keys_->public_file + "' > '" + root_ + "/setting'"}),
              0);
    std::string setting = test_support::read_file(root_ + "/setting");
    EXPECT_EQ(up::verify_signature(package, signature, setting).ok(), std::string(command) == "base64 -w0") << command;
  }
  std::string key_line = keys_->public_text.substr(keys_->public_text.find('\n') + 1);
  EXPECT_FALSE(up::verify_signature(package, signature, base::base64_encode(key_line)).ok());
  EXPECT_FALSE(up::verify_signature(package, signature, kPlaceholderKey).ok());
}

TEST_F(UpdateTask, BadPackagesInstallNothing) {
  auto [escaping, escaping_signature] = signed_package(
      "escaping.zip", test_support::make_zip(R"([{"name": "../../setup.exe", "data": "#!/bin/sh\ntouch pwned\n"}])"),
      false);
  auto [empty, empty_signature] =
      signed_package("empty.zip", test_support::make_zip(R"([{"name": "readme.txt", "data": "no installer"}])"), false);
  auto [unknown, unknown_signature] = signed_package("unknown.bin", "#!/bin/sh\necho not a package\n", false);
  TestServer server(json{{"/escaping/latest.json", serve(manifest("0.2.0", "/escaping.zip", escaping_signature))},
                         {"/empty/latest.json", serve(manifest("0.2.0", "/empty.zip", empty_signature))},
                         {"/unknown/latest.json", serve(manifest("0.2.0", "/unknown.bin", unknown_signature))},
                         {"/escaping.zip", escaping},
                         {"/empty.zip", empty},
                         {"/unknown.bin", unknown}});
  for (const char* prefix : {"/escaping", "/empty", "/unknown"})
    run_task(settings({server.url(std::string(prefix) + "/latest.json")}));
  EXPECT_EQ(server.count("/escaping.zip"), 1);
  EXPECT_EQ(server.count("/empty.zip"), 1);
  EXPECT_FALSE(fs::exists(root_ + "/setup.exe"));
  EXPECT_FALSE(fs::exists(fs::path(root_).parent_path() / "setup.exe"));
  expect_nothing_installed();
}

TEST_F(UpdateTask, ServerFaultsDuringTheDownloadInstallNothing) {
  std::string package = nsis_zip();
  auto [route, signature] = signed_package("setup.zip", package, false);
  std::string file = route["body_file"];
  TestServer server(json{
      {"/reset/latest.json", serve(manifest("0.2.0", "/reset.zip", signature))},
      {"/huge/latest.json", serve(manifest("0.2.0", "/huge.zip", signature))},
      {"/404/latest.json", serve(manifest("0.2.0", "/missing.zip", signature))},
      {"/reset.zip", {{"body_file", file}, {"fault", "reset"}}},
      // About 900 TiB announced: nothing may be reserved on its word, and the short body fails.
      {"/huge.zip", {{"body_file", file}, {"content_length", "1000000000000000"}}},
  });
  for (const char* prefix : {"/reset", "/huge", "/404"})
    run_task(settings({server.url(std::string(prefix) + "/latest.json")}));
  EXPECT_EQ(server.count("/reset.zip"), 1);
  EXPECT_EQ(server.count("/huge.zip"), 1);
  EXPECT_EQ(server.count("/missing.zip"), 1);
  expect_nothing_installed();

  auto missing = up::download_package(updater(settings({"https://127.0.0.1:1/unused"})), server.url("/missing.zip"),
                                      nullptr, nullptr);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "Download request failed with status: 404 Not Found");
}

TEST_F(UpdateTask, StalledDownloadWaitsForTheServerWithoutATimeOfItsOwn) {
  auto [route, signature] = signed_package("setup.zip", nsis_zip(), false);
  auto server = std::make_unique<TestServer>(
      json{{"/latest.json", serve(manifest("0.2.0", "/stall.zip", signature))},
           {"/stall.zip", {{"body_file", route["body_file"]}, {"fault", "stall"}, {"stall_seconds", 3}}}});
  std::atomic<bool> done{false};
  json s = settings({server->url("/latest.json")});
  std::thread task([&] {
    run_task(s);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(done) << "the download gave up by itself";
  // The server closes after its stall; the test waits at most 30 seconds for the task.
  EXPECT_TRUE(test_support::wait_until([&] { return done.load(); }, std::chrono::seconds(30)));
  server.reset();  // if the task still waits, closing the server ends its request
  task.join();
  expect_nothing_installed();
}

TEST_F(UpdateTask, DownloadReportsProgressAgainstTheAnnouncedLength) {
  std::string body(200000, 'p');
  TestServer server(
      json{{"/plus.bin", {{"body", body}, {"content_length", "+200000"}}}, {"/plain.bin", {{"body", body}}}});
  for (const char* path : {"/plus.bin", "/plain.bin"}) {
    std::size_t received = 0;
    std::optional<std::uint64_t> total;
    bool finished = false;
    auto package = up::download_package(
        updater(settings({"https://127.0.0.1:1/unused"})), server.url(path),
        [&](std::size_t chunk, std::optional<std::uint64_t> announced) {
          received += chunk;
          total = announced;
        },
        [&] { finished = true; });
    ASSERT_TRUE(package.ok()) << path << ": " << package.error().message;
    EXPECT_EQ(package->view(), body);
    EXPECT_EQ(received, body.size());
    EXPECT_EQ(total, 200000u) << path;
    EXPECT_TRUE(finished);
  }
  EXPECT_EQ(up::parse_content_length("+12"), 12u);
  EXPECT_EQ(up::parse_content_length("0"), 0u);
  EXPECT_EQ(up::parse_content_length("18446744073709551615"), 18446744073709551615u);
  for (const char* bad : {"", "+", "-1", "1 2", "0x10", "++1", "18446744073709551616", " 1"})
    EXPECT_FALSE(up::parse_content_length(bad)) << bad;
}

TEST_F(UpdateTask, AFailedUpdateWritesOneLineOnStandardError) {
  TestServer server(json{{"/204/latest.json", {{"status", 204}}},
                         {"/new/latest.json", serve(manifest("0.2.0", "/pkg.zip", "c2ln"))},
                         {"/pkg.zip", {{"body", "PK"}}}});
  struct Case {
    std::string endpoint;
    const char* line;  // nullptr: nothing is written
  };
  const Case cases[] = {
      {server.url("/204/latest.json"), nullptr},
      {server.url("/new/latest.json"), "update check failed: the update public key is not Base64\n"},
      {"https://user:secret@127.0.0.1:1/latest.json?token=hidden", nullptr},
      {"http://user:secret@127.0.0.1:1/latest.json?token=hidden",
       "update check failed: refusing a URL that is not https: http://127.0.0.1:1\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    run_task(settings({c.endpoint}, kPlaceholderKey));
    const std::string written = testing::internal::GetCapturedStderr();
    if (c.line) {
      EXPECT_EQ(written, c.line) << c.endpoint;
    } else if (c.endpoint.find("secret") != std::string::npos) {
      // A connection failure names no credentials and no query.
      EXPECT_EQ(written.rfind("update check failed: ", 0), 0u) << written;
      EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
      EXPECT_EQ(written.find("secret"), std::string::npos) << written;
      EXPECT_EQ(written.find("hidden"), std::string::npos) << written;
    } else {
      EXPECT_EQ(written, "") << c.endpoint;
    }
  }
  expect_nothing_installed();
  // One line whatever the error holds.
  EXPECT_EQ(up::update_failure_line("a\nb\x1b[2J\x7f"), "update check failed: a\\x0ab\\x1b[2J\\x7f\n");
  EXPECT_EQ(up::update_failure_line(std::string(1000, 'x')), "update check failed: " + std::string(300, 'x') + "...\n");
}

}  // namespace
