// Build step for the page API scripts: fills each script's COMMANDS("<plugin>") markers with that plugin's commands
// from the command catalogue, checks every literal command key against it, and writes the scripts as constant texts
// of the program (and as .js files, beside the catalogue as JSON and the window's drag-region script, for the script
// tests).
//
//   embed_page_api <out.cpp> <out-dir> <script.js>...
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/api_scripts.h"
#include "shell/commands/command_catalogue.h"
#include "shell/plugins/core/window/drag_region_script.h"

namespace {

namespace commands = shell::commands;

// Scripts may quote with either kind of quotation mark.
constexpr std::string_view kMarker = "COMMANDS(";
constexpr std::string_view kKeyPrefix = "plugin:";
constexpr std::string_view kRawDelimiter = "VDLJS";

bool fail(const std::string& message) {
  std::fprintf(stderr, "embed_page_api: %s\n", message.c_str());
  return false;
}

bool read_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path.string());
  out.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

bool write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return fail("cannot write " + path.string());
  return true;
}

// [["functionName", "plugin:<plugin>|<command>", ["argument", ...]], ...] for one plugin's commands that have a page
// function, in catalogue order: the function is the command's name in camel case.
std::string command_table(std::string_view plugin) {
  nlohmann::json table = nlohmann::json::array();
  for (const commands::CommandSpec& command : commands::kCommandCatalogue) {
    if (command.plugin != plugin || command.page != commands::PageSide::kFunction) continue;
    std::string function;
    for (std::size_t i = 0; i < command.name.size(); ++i) {
      if (command.name[i] == '_' && i + 1 < command.name.size()) {
        function += static_cast<char>(std::toupper(static_cast<unsigned char>(command.name[++i])));
      } else {
        function += command.name[i];
      }
    }
    nlohmann::json names = nlohmann::json::array();
    for (const commands::CommandArgument argument : commands::arguments(command)) names.push_back(argument.name);
    table.push_back({function, command.key, std::move(names)});
  }
  return table.dump();
}

struct Script {
  std::string name;
  std::string text;
};

// Replaces the markers, and records which plugins and which literal keys the script reaches.
bool expand(Script& script, std::set<std::string>& plugins, std::set<std::string>& keys) {
  std::string& text = script.text;
  if (text.empty() || text.back() != '\n') return fail(script.name + " does not end with a line break");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("import ", 0) == 0 || line.rfind("export ", 0) == 0) {
      return fail(script.name + " uses module syntax; a start script must be a plain script");
    }
  }
  for (std::size_t at = text.find(kMarker); at != std::string::npos; at = text.find(kMarker, at)) {
    const std::size_t open = at + kMarker.size();
    const char quote = open < text.size() ? text[open] : '\0';
    const std::size_t close = quote == '"' || quote == '\'' ? text.find(quote, open + 1) : std::string::npos;
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ')') {
      return fail(script.name + ": a COMMANDS marker takes one quoted plugin name");
    }
    const std::string plugin = text.substr(open + 1, close - open - 1);
    const std::string table = command_table(plugin);
    if (table == "[]") return fail(script.name + ": no command of the plugin \"" + plugin + "\" is in the catalogue");
    plugins.insert(plugin);
    text.replace(at, close + 2 - at, table);
    at += table.size();
  }
  // Literal keys: a quotation mark, "plugin:", and the rest up to the same mark.
  for (std::size_t at = text.find(kKeyPrefix); at != std::string::npos; at = text.find(kKeyPrefix, at + 1)) {
    if (at == 0 || (text[at - 1] != '"' && text[at - 1] != '\'')) continue;
    const std::size_t end = text.find(text[at - 1], at);
    if (end == std::string::npos) return fail(script.name + ": an unfinished text");
    const std::string key = text.substr(at, end - at);
    if (key == kKeyPrefix) continue;  // the prefix a key is put together from
    if (!commands::find_command(key)) return fail(script.name + " calls " + key + ", which is not in the catalogue");
    keys.insert(key);
  }
  if (text.find(kRawDelimiter) != std::string::npos) return fail(script.name + " holds the text " + "VDLJS");
  return true;
}

nlohmann::json catalogue_json() {
  nlohmann::json out = nlohmann::json::array();
  for (const commands::CommandSpec& command : commands::kCommandCatalogue) {
    nlohmann::json arguments = nlohmann::json::array();
    for (const commands::CommandArgument argument : commands::arguments(command)) {
      arguments.push_back({{"name", argument.name},
                           {"type", commands::json_type_name(argument.type)},
                           {"optional", argument.optional}});
    }
    out.push_back({{"key", command.key},
                   {"plugin", command.plugin},
                   {"name", command.name},
                   {"granted", command.grant == commands::Grant::kGranted},
                   {"function", command.page == commands::PageSide::kFunction},
                   {"arguments", arguments}});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: embed_page_api <out.cpp> <out-dir> <script.js>...\n");
    return 2;
  }
  const std::filesystem::path out_cpp = argv[1];
  const std::filesystem::path out_dir = argv[2];
  std::filesystem::create_directories(out_dir);

  std::vector<Script> scripts;
  std::set<std::string> plugins;
  std::set<std::string> keys;
  for (int i = 3; i < argc; ++i) {
    const std::filesystem::path source = argv[i];
    Script script{source.filename().string(), {}};
    if (!read_file(source, script.text) || !expand(script, plugins, keys)) return 1;
    if (!write_file(out_dir / script.name, script.text)) return 1;
    scripts.push_back(std::move(script));
  }
  if (scripts.size() != context::kApiScriptCount) {
    fail("expected " + std::to_string(context::kApiScriptCount) + " scripts, got " + std::to_string(scripts.size()));
    return 1;
  }
  // Every command of the catalogue with a page function must have its call: through its plugin's table or by its
  // own key.
  for (const commands::CommandSpec& command : commands::kCommandCatalogue) {
    if (command.page != commands::PageSide::kFunction) continue;
    if (!plugins.contains(std::string(command.plugin)) && !keys.contains(std::string(command.key))) {
      fail(std::string(command.key) + " is in the catalogue but no page script calls it");
      return 1;
    }
  }
  if (!write_file(out_dir / "command_catalogue.json", catalogue_json().dump(1) + "\n")) return 1;
  if (!write_file(out_dir / "drag_region.js", shell::kDragRegionScript)) return 1;

  std::string cpp =
      "// Made by embed_page_api from context/page_api/*.js and shell/commands/command_catalogue.def.\n"
      "#include \"context/api_scripts.h\"\n\nnamespace context::detail {\n\nconst std::string_view "
      "kApiScriptTexts[kApiScriptCount] = {\n";
  for (const Script& script : scripts) {
    cpp += "    // " + script.name + ", " + std::to_string(script.text.size()) + " bytes\n";
    cpp += "    std::string_view(R\"" + std::string(kRawDelimiter) + "(" + script.text + ")" +
           std::string(kRawDelimiter) + "\", " + std::to_string(script.text.size()) + "),\n";
  }
  cpp += "};\n\n}  // namespace context::detail\n";
  return write_file(out_cpp, cpp) ? 0 : 1;
}
