#pragma once
// Opens links with the desktop's default handler; gives pages a click listener that sends new-window links there.
#include <memory>
#include <string>

#include "base/result.h"
#include "shell/app/plugin.h"

namespace shell {

class OpenerPlugin : public Plugin {
 public:
  std::string name() const override { return "opener"; }
  std::vector<std::string> start_scripts() const override;
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;
};

// Hands the URL's full text to the desktop's default handler, as one argument.
base::Status open_url(const AppHandle& app, const std::string& url);

// The page script that, on packaged pages only, takes link clicks meant for a new window (or with Ctrl or Shift) to
// the opener.
const std::string& opener_start_script();

}  // namespace shell
