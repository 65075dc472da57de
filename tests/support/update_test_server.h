#pragma once
// A loopback HTTP(S) server run by tests/support/update_server.py, with TLS
// material made fresh for each test process.
#include <signal.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

namespace test_support {

struct TestCertificates {
  std::string dir;
  std::string ca;                               // the only CA that trusts the certificates below
  std::string server_cert, server_key;          // 127.0.0.1 and localhost
  std::string other_host_cert, other_host_key;  // another host name
  std::string untrusted_cert, untrusted_key;    // self-signed
  std::shared_ptr<void> owner;                  // removes the folder at exit
};

inline const TestCertificates& test_certificates() {
  // The function-local static runs the script on the first call only; if it throws, the static
  // stays uninitialised and the next call tries again. owner removes the folder when the static is
  // destroyed at exit.
  static const TestCertificates certs = [] {
    TestCertificates c;
    c.dir = make_temp_dir("tls");
    c.owner = own_dir(c.dir);
    if (run({"/bin/sh", support_dir() + "/make_test_certs.sh", c.dir}) != 0)
      throw std::runtime_error("cannot make the test certificates");
    c.ca = c.dir + "/ca.pem";
    c.server_cert = c.dir + "/server.pem", c.server_key = c.dir + "/server.key";
    c.other_host_cert = c.dir + "/other-host.pem", c.other_host_key = c.dir + "/other-host.key";
    c.untrusted_cert = c.dir + "/untrusted.pem", c.untrusted_key = c.dir + "/untrusted.key";
    return c;
  }();
  return certs;
}

struct ServerOptions {
  bool tls = true;
  // cert and key fall back each on its own: an empty cert uses server.pem, an empty key uses
  // server.key.
  std::string cert;  // empty: the trusted 127.0.0.1 certificate
  std::string key;
  int lifetime_seconds = 120;

  static ServerOptions plain_http() {
    ServerOptions options;
    options.tls = false;
    return options;
  }
  static ServerOptions with_certificate(const std::string& cert, const std::string& key) {
    ServerOptions options;
    options.cert = cert;
    options.key = key;
    return options;
  }
};

class TestServer {
 public:
  // `routes`: path -> route (see update_server.py).
  explicit TestServer(const nlohmann::json& routes, ServerOptions options = {}) : tls_(options.tls) {
    dir_ = make_temp_dir("server");
    write_file(dir_ + "/routes.json", routes.dump());
    std::vector<std::string> arguments = {support_dir() + "/update_server.py",
                                          "--routes",
                                          dir_ + "/routes.json",
                                          "--log",
                                          log_path(),
                                          "--port-file",
                                          dir_ + "/port",
                                          "--lifetime",
                                          std::to_string(options.lifetime_seconds)};
    // Certificate arguments go only to a TLS server; plain_http() leaves them out.
    if (tls_) {
      const auto& certs = test_certificates();
      arguments.insert(arguments.end(), {"--cert", options.cert.empty() ? certs.server_cert : options.cert, "--key",
                                         options.key.empty() ? certs.server_key : options.key});
    }
    auto pid = base::process::spawn_program(python(), arguments);
    if (!pid) throw std::runtime_error(pid.error().message);
    pid_ = *pid;
    // wait_until checks every 20 ms for up to its default 20 seconds before the constructor gives
    // up.
    if (!wait_until([&] { return std::filesystem::exists(dir_ + "/port"); }))
      throw std::runtime_error("the test server did not start");
    // std::stoi throws if the file text does not begin with a number.
    port_ = std::stoi(read_file(dir_ + "/port"));
  }
  // SIGKILL then waitpid, so the script is reaped before its folder is removed.
  ~TestServer() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Every request so far: {"path": ..., "headers": {lower-case name: value}}.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    // The log holds one JSON object per line; empty lines are skipped, and a log not yet written
    // reads as empty and gives no requests.
    std::istringstream lines(read_file(log_path()));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  int count(const std::string& path) const {
    int n = 0;
    // The JSON-to-string comparison yields a bool, which adds 0 or 1 to the count.
    for (const auto& request : requests()) n += request["path"] == path;
    return n;
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string log_path() const { return dir_ + "/requests.jsonl"; }
  bool tls_;
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Keeps libcurl from sending loopback requests to a proxy named in the environment.
class NoProxy {
  // Each ScopedEnv restores its variable when NoProxy goes; no_proxy set to "*" makes libcurl skip
  // any proxy for every host.
  ScopedEnv a_{"http_proxy", nullptr}, b_{"https_proxy", nullptr}, c_{"HTTPS_PROXY", nullptr}, d_{"ALL_PROXY", nullptr},
      e_{"all_proxy", nullptr}, f_{"no_proxy", "*"};
};

}  // namespace test_support
