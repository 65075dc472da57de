#pragma once
// One running instance: a later launch hands its arguments and directory to the running one and ends.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app/plugin.h"

namespace shell {

namespace single_instance {
class InstanceGuard;
}

// Receives the application, the new launch's arguments (program path first) and its current directory.
using SecondInstanceCallback =
    std::function<void(const AppHandle& app, std::vector<std::string> args, std::string directory)>;

class SingleInstancePlugin : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondInstanceCallback callback);
  ~SingleInstancePlugin() override;
  std::string name() const override { return "single-instance"; }
  // In a later launch this hands the arguments over and marks the launch as handed over, so that the builder
  // goes no further. A launch that cannot hand over to an instance that runs fails here.
  base::Status initialize(AppHandle& app, const nlohmann::json& settings) override;
  void cleanup() override;

 private:
  SecondInstanceCallback callback_;
  std::unique_ptr<single_instance::InstanceGuard> guard_;
};

}  // namespace shell
