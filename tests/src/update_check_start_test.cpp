// The update check starts by itself once the main window's first page has loaded: its endpoint is asked then, once,
// and not before.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "shell/plugins/updater/updater_plugin.h"
#include "shell/plugins/single_instance/unique_fd.h"
#include "support/app_under_test.h"
#include "support/update_test_server.h"

namespace {

using namespace std::chrono_literals;
using shell::single_instance::UniqueFd;

// A loopback TCP port that counts the connections made to it; each is closed at once, which fails the check.
class CountingPort {
 public:
  CountingPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::listen(listener_.get(), 8) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("cannot listen on a loopback port");
    }
    port_ = ntohs(address.sin_port);
  }
  int port() const { return port_; }

  // Whether a connection came within `wait`.
  bool connection_within(std::chrono::milliseconds wait) {
    pollfd ready{listener_.get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) != 1) return false;
    UniqueFd peer(::accept(listener_.get(), nullptr, nullptr));
    return peer.valid();
  }

 private:
  UniqueFd listener_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  int port_ = 0;
};

TEST(UpdateCheckStart, TheEndpointIsAskedOnceTheFirstPageHasLoadedAndOnlyThen) {
  test_support::PrivateEnvironment env;
  test_support::NoProxy no_proxy;
  CountingPort endpoint;
  shell::sim::SimulatedSetup desktop;
  desktop.first_loads_wait = true;
  test_support::AppUnderTest app({"/usr/bin/vandrelith-cloud"}, desktop);
  // The check reads its settings when it runs; the test build's own host is a closed port, which nobody can watch.
  app.ui([&] {
    app.app().state<shell::UpdaterState>().settings.endpoints = {
        "https://127.0.0.1:" + std::to_string(endpoint.port()) + "/latest.json"};
  });

  EXPECT_FALSE(endpoint.connection_within(700ms)) << "the check started before the first page had loaded";
  app.ui([&] { app.main_window().finish_page_load(); });
  EXPECT_TRUE(endpoint.connection_within(15s)) << "no update check after the first page load";

  app.ui([&] { app.main_window().reload(); });
  EXPECT_FALSE(endpoint.connection_within(700ms)) << "a later page load started another check";
}

}  // namespace
