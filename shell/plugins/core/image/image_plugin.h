#pragma once
// The core plugin "image": images a page makes from RGBA pixels or PNG, ICO and JPEG pictures, held by id.
#include "shell/app/plugin.h"

namespace shell {

class ImagePlugin : public Plugin {
 public:
  std::string name() const override { return "image"; }
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
