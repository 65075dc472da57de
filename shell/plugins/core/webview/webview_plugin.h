#pragma once
// The core plugin "webview": the web views' labels, where a web view lies in its window and how large it is, and the
// developer tools of the calling web view.
#include "shell/app/plugin.h"

namespace shell {

class WebviewPlugin : public Plugin {
 public:
  std::string name() const override { return "webview"; }
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
