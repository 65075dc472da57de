// Images, menus and tray icons as the web application in the main window makes and changes them, on the whole
// program: the tray icon "main-tray", page-built menus on it, on the windows' menu bars and as context menus, and the
// resource ids that hold them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/base64.h"
#include "shell/bridge/command_bridge.h"
#include "shell/commands/command_catalogue.h"
#include "shell/detail/app_state.h"
#include "shell/plugins/core/menu/menu_node.h"
#include "shell/plugins/core/resources/resource_table.h"
#include "src/app_hosts.h"
#include "support/app_under_test.h"

using test_support::AppUnderTest;
using test_support::PrivateEnvironment;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A 1 x 1 PNG of one opaque red pixel.
const std::vector<std::uint8_t> kRedPixelPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
    0x0c, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18,
    0xdd, 0x8d, 0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

struct Answer {
  bool answered = false;
  bool ok = false;
  nlohmann::json value;
};

// Each test starts the program on a simulated desktop, sends commands as the main window's page
// would, and then inspects the simulated tray, the windows and the resource table. Reads of that
// state go through app.ui so that they happen on the UI thread.
struct PageTrayMenu : ::testing::Test {
  // Waits a while for the answer: images are decoded and encoded away from the UI thread.
  // `attached`: the Base64 lines of the binary values the call carries after its JSON.
  Answer call(const std::string& cmd, const nlohmann::json& args, const std::string& attached = "") {
    // The JSON text comes first and the attached Base64 lines follow it in the same message, so a
    // binary value travels after the call's JSON rather than inside it.
    const nlohmann::json message{{"cmd", cmd}, {"args", args}};
    // The call only starts the command; reply is a record that the handler fills in later. Every
    // read of it below also goes through app.ui, so it is only touched on the UI thread.
    auto reply = app.ui([&] {
      return app.main_window().page_call(page,
                                         shell::page_message(app.app().raw()->invoke_key, message.dump() + attached));
    });
    // The wait is bounded at ten seconds and polled every millisecond. If no answer comes in that
    // time, answered stays false and the caller's expectation fails instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!app.ui([&] { return reply->answered; }) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return app.ui([&] {
      Answer answer{reply->answered, reply->ok, nlohmann::json()};
      // value is parsed only for an answered reply; it holds the command's value or its error.
      if (reply->answered) answer.value = nlohmann::json::parse(reply->json);
      return answer;
    });
  }
  // The pixels an image|rgba answer carries as {"$bytes": Base64}.
  std::vector<std::uint8_t> pixels(const nlohmann::json& rid) {
    // ok already expects success. The answer must be an object with the single key $bytes;
    // anything more fails the size check.
    const auto answer = ok("plugin:image|rgba", {{"rid", rid}});
    EXPECT_EQ(answer.size(), 1u) << answer;
    const auto decoded = base::base64_decode(answer.value("$bytes", ""));
    // If decoding fails, this expectation fails and an empty vector is returned, so the caller's
    // comparison fails as well.
    EXPECT_TRUE(decoded) << answer;
    return decoded ? std::vector<std::uint8_t>(decoded->begin(), decoded->end()) : std::vector<std::uint8_t>();
  }
  // The value is returned even when the expectation fails, so a test can go on and report its
  // later checks too.
  nlohmann::json ok(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object(),
                    const std::string& attached = "") {
    const Answer answer = call(cmd, args, attached);
    EXPECT_TRUE(answer.answered && answer.ok) << cmd << " " << args << " -> " << answer.value;
    return answer.value;
  }
  // Errors that are not strings are dumped to JSON text, so HasSubstr and StartsWith checks still
  // have text to work on.
  std::string error(const std::string& cmd, const nlohmann::json& args, const std::string& attached = "") {
    const Answer answer = call(cmd, args, attached);
    EXPECT_TRUE(answer.answered && !answer.ok) << cmd << " " << args << " -> " << answer.value;
    return answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump();
  }
  // The {"rid", "kind"} pair this returns is the form in which the menu commands take an item. For
  // example, item("check", ...) gives {"rid": <id>, "kind": "check"}, which can be passed
  // unchanged as the args of menu|is_checked or placed in an items array.
  nlohmann::json item(const std::string& kind, const nlohmann::json& options) {
    return {{"rid", ok("plugin:menu|new", {{"kind", kind}, {"options", options}})}, {"kind", kind}};
  }
  // This is null once the icon has been removed, as the first test checks.
  shell::sim::SimulatedTray* tray() {
    return app.ui([&] { return app.desktop().tray("main-tray"); });
  }
  // This counts every entry in the shared table that maps resource ids to images, menus and tray
  // icons.
  std::size_t resources() { return app.app().state<shell::ResourceTable>().size(); }

  shell::sim::SimulatedWindow& window(const std::string& label) { return *app.desktop().window(label); }
  // What the page's listener `handler` was delivered since the last look.
  std::vector<nlohmann::json> delivered(std::int64_t handler) {
    // Events reach the page as evaluated scripts of the form prefix(handler,payload). The prefix
    // includes the handler number and the comma, so scripts meant for other handlers do not match.
    const std::string call = "__VANDRELITH_DELIVER_EVENT__(" + std::to_string(handler) + ",";
    return app.ui([&] {
      std::vector<nlohmann::json> found;
      auto& scripts = app.main_window().evaluated_scripts;
      for (const std::string& script : scripts) {
        // rfind with position 0 is a prefix test. Scripts for other handlers, and scripts without
        // a closing parenthesis, are skipped.
        if (script.rfind(call, 0) != 0 || script.back() != ')') continue;
        // The text between the prefix and the final ')' is the JSON payload. For handler 5, the
        // script prefix(5,{"a":1}) yields {"a":1}.
        found.push_back(nlohmann::json::parse(script.substr(call.size(), script.size() - call.size() - 1)));
      }
      // All evaluated scripts are cleared, not only the matching ones. That is why a test calls
      // delivered once right after listening: it drops what came before.
      scripts.clear();
      return found;
    });
  }
  // A scale factor of 2 doubles every logical length. This is why the inner size reads 2880 x 1800
  // and why a Physical popup position of 30, 40 lands at 15, 20.
  static shell::sim::SimulatedSetup scaled_desktop() {
    shell::sim::SimulatedSetup desktop;
    desktop.monitor.scale_factor = 2.0;
    return desktop;
  }

  // env is declared before app, so it is constructed before the program starts and destroyed after
  // it ends.
  PrivateEnvironment env;
  // Two physical pixels to a logical one, so that the two kinds of position differ.
  AppUnderTest app{{"/usr/bin/vandrelith-cloud"}, scaled_desktop()};
  // This is the page whose calls are sent. The resource ids the commands hand out belong to it,
  // and ids held for another owner are refused.
  const std::string page = std::string(vandrelith::APP_BASE_URL) + "/inbox";
};

// Only the top level is listed; nested items are reached through an item's items.
std::vector<std::string> labels(const std::vector<shell::backend::MenuItemSpec>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.label);
  return out;
}

}  // namespace

// get_by_id answers [rid, id] for an icon the program itself made. After removal, a stale rid
// gives an error naming the icon as removed, which differs from the error for an unknown id.
TEST_F(PageTrayMenu, TheProductionPageSetsTheTooltipOfMainTrayAndRemovesIt) {
  const nlohmann::json found = ok("plugin:tray|get_by_id", {{"id", "main-tray"}});
  ASSERT_TRUE(found.is_array() && found.size() == 2) << found;
  EXPECT_EQ(found[1], "main-tray");
  const nlohmann::json rid = found[0];
  // The same icon handed twice keeps its one id.
  EXPECT_EQ(ok("plugin:tray|get_by_id", {{"id", "main-tray"}}), found);

  ok("plugin:tray|set_tooltip", {{"rid", rid}, {"tooltip", "3 unread"}});
  EXPECT_EQ(app.ui([&] { return app.desktop().tray("main-tray")->spec.tooltip; }), "3 unread");
  ok("plugin:tray|set_title", {{"rid", rid}, {"title", "3"}});
  EXPECT_EQ(app.ui([&] { return app.desktop().tray("main-tray")->title; }), "3");
  ok("plugin:tray|set_visible", {{"rid", rid}, {"visible", false}});
  EXPECT_FALSE(app.ui([&] { return app.desktop().tray("main-tray")->visible; }));

  // Removal answers null, after which get_by_id answers null rather than an error.
  EXPECT_EQ(ok("plugin:tray|remove_by_id", {{"id", "main-tray"}}), nullptr);
  EXPECT_EQ(tray(), nullptr);
  EXPECT_EQ(ok("plugin:tray|get_by_id", {{"id", "main-tray"}}), nullptr);
  EXPECT_EQ(error("plugin:tray|set_tooltip", {{"rid", rid}, {"tooltip", "x"}}),
            "plugin:tray|set_tooltip: the tray icon main-tray was removed");
  EXPECT_THAT(error("plugin:tray|remove_by_id", {{"id", "main-tray"}}), HasSubstr("no tray icon with the id"));
}

// The menu is built from the bottom up: the leaf items first, then a menu holding open and more.
// Inserting mute at position 1 puts it between them, giving Open inbox, Mute, More.
TEST_F(PageTrayMenu, APageBuiltTrayMenuShowsOnTheIconAndFollowsItsChanges) {
  const auto tray_rid = ok("plugin:tray|get_by_id", {{"id", "main-tray"}})[0];
  const auto open = item("item", {{"id", "show"}, {"text", "Open inbox"}});
  const auto mute = item("check", {{"id", "mute"}, {"text", "Mute"}, {"checked", true}});
  const auto more = item("submenu", {{"text", "More"}, {"items", {item("predefined", {{"item", "Separator"}})}}});
  const auto menu = item("menu", {{"items", {open, more}}});
  ok("plugin:menu|insert", {{"rid", menu["rid"]}, {"kind", "menu"}, {"items", {mute}}, {"position", 1}});
  ok("plugin:tray|set_menu", {{"rid", tray_rid}, {"menu", menu}});
  EXPECT_THAT(labels(tray()->spec.menu), ElementsAre("Open inbox", "Mute", "More"));
  // The predefined Separator becomes a separator spec with an empty label, which is why the labels
  // of More read "" and then "Help" below.
  EXPECT_EQ(tray()->spec.menu[2].items.at(0).kind, shell::backend::MenuItemSpec::Kind::kSeparator);

  // Changes to an item reach the icon, however deep the item lies.
  ok("plugin:menu|set_text", {{"rid", open["rid"]}, {"kind", "item"}, {"text", "Inbox"}});
  // This change comes after set_menu, so the check shows that the tray's spec is rebuilt from the
  // menu model after each change rather than taken once.
  ok("plugin:menu|append", {{"rid", more["rid"]}, {"kind", "submenu"}, {"items", {item("item", {{"text", "Help"}})}}});
  EXPECT_EQ(labels(tray()->spec.menu).front(), "Inbox");
  EXPECT_THAT(labels(tray()->spec.menu[2].items), ElementsAre("", "Help"));

  // The user's choice of a check item changes its mark, and the choice goes out as an app event.
  std::vector<std::string> events;
  // The listener must be in place before the choice, since it only collects what happens
  // afterwards.
  app.app().listen("menu-event", [&](const shell::AppEvent& event) { events.push_back(event.payload); });
  // mute started checked, so choosing it clears the mark; is_checked then answers false.
  app.ui([&] { app.desktop().tray("main-tray")->choose("mute"); });
  EXPECT_EQ(ok("plugin:menu|is_checked", mute), false);
  EXPECT_THAT(events, ElementsAre(R"({"id":"mute"})"));

  // After the insert, position 2 holds More. remove_at answers the removed item's {rid, kind},
  // equal to what item() gave for it.
  const auto removed = ok("plugin:menu|remove_at", {{"rid", menu["rid"]}, {"kind", "menu"}, {"position", 2}});
  EXPECT_EQ(removed, more);
  EXPECT_THAT(labels(tray()->spec.menu), ElementsAre("Inbox", "Mute"));
  // get looks an item up by its id string and answers the same {rid, kind} that item() returned.
  EXPECT_EQ(ok("plugin:menu|get", {{"rid", menu["rid"]}, {"kind", "menu"}, {"id", "mute"}}), mute);
  EXPECT_EQ(ok("plugin:menu|items", {{"rid", menu["rid"]}, {"kind", "menu"}}), nlohmann::json({open, mute}));

  // "show" of a page-built menu brings the hidden window back, as the tray's own item does.
  app.ui([&] { (void)app.main_window().hide(); });
  app.ui([&] { app.desktop().tray("main-tray")->choose("show"); });
  EXPECT_TRUE(app.ui([&] { return app.main_window().visible; }));
}

// The item's text is "Leave", yet choosing the id "quit" ends the program: the id is what is acted
// on, not the label.
TEST_F(PageTrayMenu, APageBuiltTrayMenuItemQuitEndsTheProgramWithExitCodeZero) {
  const auto tray_rid = ok("plugin:tray|get_by_id", {{"id", "main-tray"}})[0];
  const auto menu = item("menu", {{"items", {item("item", {{"id", "quit"}, {"text", "Leave"}})}}});
  ok("plugin:tray|set_menu", {{"rid", tray_rid}, {"menu", menu}});
  EXPECT_THAT(labels(tray()->spec.menu), ElementsAre("Leave"));
  app.ui([&] { app.desktop().tray("main-tray")->choose("quit"); });
  EXPECT_EQ(app.wait_exit(), 0);
}

// The predefined Quit shows the label "Quit" and is chosen by the id "quit".
TEST_F(PageTrayMenu, APredefinedQuitEndsTheProgramWithExitCodeZero) {
  const auto tray_rid = ok("plugin:tray|get_by_id", {{"id", "main-tray"}})[0];
  const auto menu = item("menu", {{"items", {item("predefined", {{"item", "Quit"}})}}});
  ok("plugin:tray|set_menu", {{"rid", tray_rid}, {"menu", menu}});
  EXPECT_THAT(labels(tray()->spec.menu), ElementsAre("Quit"));
  app.ui([&] { app.desktop().tray("main-tray")->choose("quit"); });
  EXPECT_EQ(app.wait_exit(), 0);
}

// Each case expects an exact message prefixed by the command key. The cases cover an unknown id,
// an id of another kind with both kinds named, a kind argument that disagrees with the resource, a
// command that does not apply to a kind, and a menu placed inside another menu.
TEST_F(PageTrayMenu, UnknownIdsAndIdsOfTheWrongKindAreRefused) {
  const auto image = ok("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  const auto menu = item("menu", nlohmann::json::object());
  const auto tray_rid = ok("plugin:tray|get_by_id", {{"id", "main-tray"}})[0];
  struct Case {
    std::string cmd;
    nlohmann::json args;
    std::string error;
  };
  const std::string unknown = "resource id 9999 is not one of this page's";
  for (const Case& c : std::vector<Case>{
           {"plugin:image|size", {{"rid", 9999}}, "plugin:image|size: " + unknown},
           {"plugin:resources|close", {{"rid", 9999}}, "plugin:resources|close: " + unknown},
           {"plugin:tray|set_tooltip", {{"rid", 9999}}, "plugin:tray|set_tooltip: " + unknown},
           {"plugin:image|size",
            {{"rid", menu["rid"]}},
            "plugin:image|size: resource id " + menu["rid"].dump() + " is a menu, not an image"},
           {"plugin:tray|set_tooltip",
            {{"rid", image}},
            "plugin:tray|set_tooltip: resource id " + image.dump() + " is an image, not a tray icon"},
           {"plugin:menu|items",
            {{"rid", tray_rid}, {"kind", "menu"}},
            "plugin:menu|items: resource id " + tray_rid.dump() + " is a tray icon, not a menu"},
           {"plugin:menu|items",
            {{"rid", menu["rid"]}, {"kind", "submenu"}},
            "plugin:menu|items: resource id " + menu["rid"].dump() + " is a menu, not a submenu"},
           {"plugin:menu|is_checked", menu, "plugin:menu|is_checked: this does not apply to a menu"},
           {"plugin:menu|append",
            {{"rid", menu["rid"]}, {"kind", "menu"}, {"items", {menu}}},
            "plugin:menu|append: a menu cannot be an item of another menu: make it a submenu"},
           {"plugin:tray|set_icon",
            {{"rid", tray_rid}, {"icon", tray_rid}},
            "plugin:tray|set_icon: resource id " + tray_rid.dump() + " is a tray icon, not an image"},
       }) {
    EXPECT_EQ(error(c.cmd, c.args), c.error) << c.cmd << " " << c.args;
  }

  // A closed id is gone; the object behind it is not: the shell keeps its tray icon.
  ok("plugin:resources|close", {{"rid", tray_rid}});
  // After close the id no longer resolves, yet the tray icon it named is still on the desktop.
  EXPECT_THAT(error("plugin:tray|set_title", {{"rid", tray_rid}}), HasSubstr("is not one of this page's"));
  EXPECT_NE(tray(), nullptr);
}

// The image, the submenu and the item inside it make three ids, all held by the main window's
// page. Destroying that window empties the table.
TEST_F(PageTrayMenu, AWebViewThatGoesReleasesItsIds) {
  ok("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  item("submenu", {{"items", {item("item", nlohmann::json::object())}}});
  EXPECT_EQ(resources(), 3u);
  app.ui([&] { (void)app.main_window().destroy(); });
  EXPECT_EQ(app.ui([&] { return resources(); }), 0u);
}

TEST_F(PageTrayMenu, ImagesFromRgbaAndFromPictures) {
  // Four bytes per pixel: a width of 2 and a height of 1 take 8 bytes.
  const auto rgba = ok("plugin:image|new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}});
  EXPECT_EQ(ok("plugin:image|size", {{"rid", rgba}}), nlohmann::json({{"width", 2}, {"height", 1}}));
  EXPECT_EQ(pixels(rgba), std::vector<std::uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}));
  // A part of the pixels, as the page API asks for a large image; a part beyond them is refused.
  EXPECT_EQ(ok("plugin:image|rgba", {{"rid", rgba}, {"offset", 3}, {"length", 4}}),
            nlohmann::json({{"$bytes", base::base64_encode("\x04\x05\x06\x07")}}));
  // An offset equal to the size with no length is allowed and gives an empty range.
  EXPECT_EQ(ok("plugin:image|rgba", {{"rid", rgba}, {"offset", 8}}), nlohmann::json({{"$bytes", ""}}));
  // Each range falls outside the 8 bytes: offset 9 starts past the end, -1 is negative, 4 + 5 = 9
  // runs past the end, and a length of -1 is negative.
  for (const auto& range : {nlohmann::json{{"offset", 9}}, nlohmann::json{{"offset", -1}},
                            nlohmann::json{{"offset", 4}, {"length", 5}}, nlohmann::json{{"length", -1}}}) {
    auto args = range;
    args["rid"] = rgba;
    EXPECT_THAT(error("plugin:image|rgba", args), HasSubstr("offset and length must name bytes of the image's 8"));
  }

  // Here the bytes go as a plain JSON array of integers.
  const auto png = ok("plugin:image|from_bytes", {{"bytes", kRedPixelPng}});
  EXPECT_EQ(pixels(png), std::vector<std::uint8_t>({255, 0, 0, 255}));
  // Binary data from the bridge comes as a line of Base64 after the call; its length is read before it is decoded.
  const std::string png_text(kRedPixelPng.begin(), kRedPixelPng.end());
  // The number in {"$bytes": n} picks one of the attached lines, counting from 0, so 1 skips the
  // "AAAA" line and takes the PNG.
  const auto from_text =
      ok("plugin:image|from_bytes", {{"bytes", {{"$bytes", 1}}}}, "\nAAAA\n" + base::base64_encode(png_text));
  EXPECT_EQ(pixels(from_text), std::vector<std::uint8_t>({255, 0, 0, 255}));
  // 32 * 1024 * 1024 + 1 zero bytes is one byte more than 32 MiB.
  const std::string beyond = base::base64_encode(std::string(32 * 1024 * 1024 + 1, '\0'));
  EXPECT_THAT(error("plugin:image|from_bytes", {{"bytes", {{"$bytes", 0}}}}, "\n" + beyond),
              HasSubstr("bytes is longer than an image may be"));

  const std::string file = env.root() + "/red.png";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(kRedPixelPng.data()), static_cast<std::streamsize>(kRedPixelPng.size()));
  // from_path needs an absolute path to a regular file, as the error cases below show.
  const auto from_file = ok("plugin:image|from_path", {{"path", file}});
  EXPECT_EQ(ok("plugin:image|size", {{"rid", from_file}}), nlohmann::json({{"width", 1}, {"height", 1}}));

  // A tray icon takes an image by its id.
  const auto tray_rid = ok("plugin:tray|get_by_id", {{"id", "main-tray"}})[0];
  ok("plugin:tray|set_icon", {{"rid", tray_rid}, {"icon", png}});
  // The tray icon's spec now holds the decoded image of the PNG set just above.
  EXPECT_EQ(tray()->spec.icon->width(), 1u);

  // What does not decode says so and quotes nothing of it.
  const std::string secret = "SECRET-CONTENT-1234";
  // The file ends in .png but holds text, so the name alone does not decide how it is read: the
  // contents are checked.
  const std::string text_file = env.root() + "/notes.png";
  std::ofstream(text_file) << secret;
  auto truncated = kRedPixelPng;
  // Cut to 40 bytes, the data still starts as a PNG, so it is taken as one but fails to decode.
  truncated.resize(40);
  struct Case {
    std::string cmd;
    nlohmann::json args;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"plugin:image|from_path", {{"path", text_file}}, "the bytes are not a PNG, ICO or JPEG image"},
           {"plugin:image|from_path", {{"path", env.root()}}, "the image path is not a regular file"},
           {"plugin:image|from_path", {{"path", "red.png"}}, "the image path is not absolute"},
           {"plugin:image|from_path", {{"path", env.root() + "/none.png"}}, "cannot open the image file"},
           {"plugin:image|from_bytes", {{"bytes", truncated}}, "the png image does not decode"},
           {"plugin:image|from_bytes", {{"bytes", {256}}}, "bytes must hold integers from 0 to 255"},
           {"plugin:image|from_bytes", {{"bytes", {{"$bytes", "AA"}}}}, "bytes must be an array of bytes"},
           {"plugin:image|from_bytes", {{"bytes", {{"$bytes", 7}}}}, "bytes must be an array of bytes"},
           {"plugin:image|from_bytes", {{"bytes", {{"$bytes", -1}}}}, "bytes must be an array of bytes"},
           {"plugin:image|new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}, "RGBA bytes are not 4"},
           {"plugin:image|new",
            {{"rgba", nlohmann::json::array()}, {"width", 0}, {"height", 1}},
            "width and height must be from 1"},
       }) {
    // Each error must start with the command key, contain the expected text, and repeat none of
    // the file's contents.
    const std::string message = error(c.cmd, c.args);
    EXPECT_THAT(message, StartsWith(c.cmd + ": ")) << message;
    EXPECT_THAT(message, HasSubstr(c.error));
    EXPECT_THAT(message, ::testing::Not(HasSubstr("SECRET")));
  }
  // Cut at its NUL, the path would name red.png, which decodes.
  EXPECT_EQ(error("plugin:image|from_path", {{"path", file + std::string(1, '\0') + ".jpg"}}),
            "invalid args `path` for command `from_path`: invalid value: a path must not hold a NUL character");
}

TEST_F(PageTrayMenu, APictureThatDeclaresAHugeSizeIsRefusedBeforeDecoding) {
  auto huge = kRedPixelPng;
  // The IHDR width and height: 60000 x 60000.
  for (int at : {16, 20}) {
    huge[at] = 0;
    huge[at + 1] = 0;
    huge[at + 2] = 0xea;
    huge[at + 3] = 0x60;
  }
  EXPECT_THAT(error("plugin:image|from_bytes", {{"bytes", huge}}), HasSubstr("larger than 8192 pixels a side"));
}

// Every command of these plugins answers from the production page: a value, or an error that names the command,
// and arguments of the wrong shape get the bridge's argument error.
TEST_F(PageTrayMenu, EveryCommandAnswersAValueOrAnErrorNamingIt) {
  // These are shared fixtures for the cases: an image, a check item, an icon item that uses the
  // image, and a menu holding the check item.
  const auto image = ok("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  const auto check = item("check", {{"id", "c"}, {"text", "C"}});
  const auto icon = item("icon", {{"text", "I"}, {"icon", image}});
  const auto menu = item("menu", {{"items", {check}}});
  const auto tray_rid = ok("plugin:tray|get_by_id", {{"id", "main-tray"}})[0];
  // with merges more into a copy of base. For example, with(menu, {{"id", "c"}}) gives {"rid":
  // <id>, "kind": "menu", "id": "c"}.
  auto with = [](nlohmann::json base, const nlohmann::json& more) {
    base.update(more);
    return base;
  };
  struct Case {
    std::string key;
    nlohmann::json args;
    bool ok;
  };
  // The cases run in this order on shared state. remove uses icon after append has added it,
  // remove_by_id "second" follows the tray|new that makes it, and closing image comes last because
  // earlier cases use it. A false ok marks a command expected to fail on this desktop.
  const std::vector<Case> cases{
      {"plugin:image|from_bytes", {{"bytes", kRedPixelPng}}, true},
      {"plugin:image|from_path", {{"path", "/nonexistent.png"}}, false},
      {"plugin:image|new", {{"rgba", {0, 0, 0, 0}}, {"width", 1}, {"height", 1}}, true},
      {"plugin:image|rgba", {{"rid", image}}, true},
      {"plugin:image|size", {{"rid", image}}, true},
      {"plugin:menu|append", with(menu, {{"items", {icon}}}), true},
      {"plugin:menu|create_default", nlohmann::json::object(), true},
      {"plugin:menu|get", with(menu, {{"id", "c"}}), true},
      {"plugin:menu|insert", with(menu, {{"items", nlohmann::json::array()}, {"position", 0}}), true},
      {"plugin:menu|is_checked", check, true},
      {"plugin:menu|is_enabled", check, true},
      {"plugin:menu|items", menu, true},
      {"plugin:menu|new", {{"kind", "item"}}, true},
      {"plugin:menu|popup", menu, true},
      {"plugin:menu|prepend", with(menu, {{"items", nlohmann::json::array()}}), true},
      {"plugin:menu|remove", with(menu, {{"item", icon}}), true},
      {"plugin:menu|remove_at", with(menu, {{"position", 0}}), true},
      {"plugin:menu|set_accelerator", with(check, {{"accelerator", "Ctrl+M"}}), true},
      {"plugin:menu|set_as_app_menu", {{"rid", menu["rid"]}}, true},
      {"plugin:menu|set_as_help_menu_for_nsapp", {{"rid", menu["rid"]}}, false},
      {"plugin:menu|set_as_window_menu", {{"rid", menu["rid"]}}, true},
      {"plugin:menu|set_as_windows_menu_for_nsapp", {{"rid", menu["rid"]}}, false},
      {"plugin:menu|set_checked", with(check, {{"checked", true}}), true},
      {"plugin:menu|set_enabled", with(check, {{"enabled", false}}), true},
      {"plugin:menu|set_icon", with(icon, {{"icon", nullptr}}), true},
      {"plugin:menu|set_text", with(check, {{"text", "D"}}), true},
      {"plugin:menu|text", check, true},
      {"plugin:tray|get_by_id", {{"id", "main-tray"}}, true},
      {"plugin:tray|new", {{"options", {{"id", "second"}, {"tooltip", "Second"}}}}, true},
      {"plugin:tray|remove_by_id", {{"id", "second"}}, true},
      {"plugin:tray|set_icon", {{"rid", tray_rid}, {"icon", image}}, true},
      {"plugin:tray|set_icon_as_template", {{"rid", tray_rid}, {"asTemplate", true}}, false},
      {"plugin:tray|set_icon_with_as_template", {{"rid", tray_rid}, {"icon", image}, {"asTemplate", false}}, true},
      {"plugin:tray|set_menu", {{"rid", tray_rid}, {"menu", menu}}, true},
      {"plugin:tray|set_show_menu_on_left_click", {{"rid", tray_rid}, {"onLeft", false}}, false},
      {"plugin:tray|set_temp_dir_path", {{"rid", tray_rid}, {"path", "/tmp"}}, false},
      {"plugin:tray|set_title", {{"rid", tray_rid}, {"title", nullptr}}, true},
      {"plugin:tray|set_tooltip", {{"rid", tray_rid}, {"tooltip", "T"}}, true},
      {"plugin:tray|set_visible", {{"rid", tray_rid}, {"visible", true}}, true},
      {"plugin:resources|close", {{"rid", image}}, true},
  };
  std::size_t covered = 0;
  // Every catalogue command of the four plugins must have a case, so adding a command without one
  // fails here.
  for (const auto& command : shell::commands::kCommandCatalogue) {
    if (command.plugin != "image" && command.plugin != "menu" && command.plugin != "tray" &&
        command.plugin != "resources") {
      continue;
    }
    ++covered;
    const auto found = std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return c.key == command.key; });
    ASSERT_NE(found, cases.end()) << command.key << " has no case";
  }
  // Each covered command found its case, so this equality means there is no case left over for a
  // command that is no longer in the catalogue.
  EXPECT_EQ(covered, cases.size());
  for (const Case& c : cases) {
    const Answer answer = call(c.key, c.args);
    ASSERT_TRUE(answer.answered) << c.key;
    EXPECT_EQ(answer.ok, c.ok) << c.key << " -> " << answer.value;
    if (!answer.ok) {
      // Even an expected failure must name its command.
      EXPECT_THAT(answer.value.get<std::string>(), StartsWith(c.key + ": ")) << c.key;
    }
  }

  // Arguments of the wrong shape get the bridge's argument error, before any handler runs.
  for (const auto& [key, args, name] : std::vector<std::tuple<std::string, nlohmann::json, std::string>>{
           {"plugin:image|size", {{"rid", "1"}}, "rid"},
           {"plugin:menu|set_text", {{"rid", 1}, {"kind", "item"}, {"text", 5}}, "text"},
           {"plugin:tray|set_visible", {{"rid", tray_rid}}, "visible"},
           {"plugin:resources|close", nlohmann::json::object(), "rid"},
       }) {
    const std::string message = error(key, args);
    EXPECT_THAT(message, HasSubstr("invalid args `" + name + "` for command")) << message;
  }
}

// The cases cover tray options of the wrong type, an unknown menu kind, a predefined item that is
// not available, and items not sent as {rid, kind}.
TEST_F(PageTrayMenu, OptionsAndItemsOfTheWrongShapeAreRefused) {
  const auto menu = item("menu", nlohmann::json::object());
  for (const auto& [cmd, args, message] : std::vector<std::tuple<std::string, nlohmann::json, std::string>>{
           {"plugin:tray|new", {{"options", {{"iconAsTemplate", "yes"}}}}, "options.iconAsTemplate must be a boolean"},
           {"plugin:tray|new", {{"options", {{"menuOnLeftClick", 1}}}}, "options.menuOnLeftClick must be a boolean"},
           {"plugin:tray|new", {{"options", {{"id", 7}}}}, "options.id must be a string"},
           {"plugin:menu|new", {{"kind", "item"}, {"options", {{"text", 5}}}}, "options.text must be a string"},
           {"plugin:menu|new", {{"kind", "window"}}, "there is no menu item kind"},
           {"plugin:menu|new", {{"kind", "predefined"}, {"options", {{"item", "Copy"}}}}, "is not available"},
           {"plugin:menu|append",
            {{"rid", menu["rid"]}, {"kind", "menu"}, {"items", {{{"rid", 1}, {"kind", 5}}}}},
            "a menu item is sent as"},
           {"plugin:menu|append", {{"rid", menu["rid"]}, {"kind", "menu"}, {"items", {7}}}, "a menu item is sent as"},
       }) {
    EXPECT_THAT(error(cmd, args), HasSubstr(message)) << cmd << " " << args;
  }
  // A tray icon that cannot be made whole is not made at all.
  EXPECT_EQ(ok("plugin:tray|get_by_id", {{"id", "tray-1"}}), nullptr);
}

// The test covers three refusals: a submenu appended to itself, a chain that grows past the depth
// limit, and a cycle through a parent.
TEST_F(PageTrayMenu, AMenuCannotHoldItselfOrNestWithoutEnd) {
  const auto top = item("submenu", nlohmann::json::object());
  EXPECT_THAT(error("plugin:menu|append", {{"rid", top["rid"]}, {"kind", "submenu"}, {"items", {top}}}),
              HasSubstr("a menu cannot hold itself"));
  nlohmann::json inner = top;
  std::string last;
  // The loop stops at the first refusal, which is kept in last. Twenty levels leave room beyond
  // the limit of 16, so last stays empty if no limit is enforced.
  for (int level = 0; level < 20 && last.empty(); ++level) {
    const auto next = item("submenu", nlohmann::json::object());
    const Answer answer = call("plugin:menu|append", {{"rid", inner["rid"]}, {"kind", "submenu"}, {"items", {next}}});
    if (!answer.ok) last = answer.value.get<std::string>();
    // Each new submenu becomes the next parent, so the chain grows one level per pass.
    inner = next;
  }
  EXPECT_THAT(last, HasSubstr("menus nest at most 16 deep"));
  // Nor through a menu it is in.
  const auto child = item("submenu", nlohmann::json::object());
  const auto parent = item("submenu", {{"items", {child}}});
  // parent already holds child, so putting parent inside child would make child hold itself.
  EXPECT_THAT(error("plugin:menu|append", {{"rid", child["rid"]}, {"kind", "submenu"}, {"items", {parent}}}),
              HasSubstr("a menu cannot hold itself"));
}

TEST_F(PageTrayMenu, AContextMenuChoiceReachesThePageAndTheProgram) {
  const auto mute = item("check", {{"id", "mute"}, {"text", "Mute"}});
  const auto menu = item("menu", {{"items", {mute, item("item", {{"id", "quit"}, {"text", "Leave"}})}}});
  // The number 5 is the page-side handler that delivered() looks for. listen answers a number for
  // the registration.
  ASSERT_TRUE(ok("plugin:event|listen", {{"event", "menu-event"}, {"handler", 5}}).is_number());
  // This drops the scripts evaluated so far, so the next look sees only this popup's event.
  delivered(5);

  // The {rid, kind} pair alone is enough. With no window given, the menu opens on the main window.
  EXPECT_EQ(ok("plugin:menu|popup", menu), nullptr);
  const auto shown = app.ui([&] { return window("main").popup; });
  ASSERT_TRUE(shown);
  EXPECT_THAT(labels(shown->items), ElementsAre("Mute", "Leave"));
  app.ui([&] { window("main").choose_popup_item("mute"); });
  // Choosing an item closes the popup.
  EXPECT_FALSE(app.ui([&] { return window("main").popup.has_value(); }));
  const auto events = delivered(5);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], "menu-event");
  // The payload carries the chosen item's id, as the tray's app event does.
  EXPECT_EQ(events[0]["payload"], nlohmann::json({{"id", "mute"}}));
  // The model follows the mark the desktop changed.
  EXPECT_EQ(ok("plugin:menu|is_checked", mute), true);

  // A submenu opens on its own too; its "quit" ends the program as the tray's does.
  const auto more = item("submenu", {{"text", "More"}, {"items", {item("item", {{"id", "quit"}, {"text", "Quit"}})}}});
  // A submenu can be passed to popup directly and shows its own items.
  ok("plugin:menu|popup", more);
  EXPECT_THAT(labels(app.ui([&] { return window("main").popup->items; })), ElementsAre("Quit"));
  app.ui([&] { window("main").choose_popup_item("quit"); });
  EXPECT_EQ(app.wait_exit(), 0);
}

TEST_F(PageTrayMenu, AContextMenuOpensWhereThePageSaysOrAtThePointer) {
  const auto menu = item("menu", {{"items", {item("item", {{"text", "Copy"}})}}});
  // The popup's position is read again on each call, after the latest popup.
  const auto at = [&] { return app.ui([&] { return window("main").popup->at; }); };
  // A bare {x, y} and a Logical position are taken as logical. A Physical position is divided by
  // the scale factor of 2, so 30, 40 becomes 15, 20.
  for (const auto& [position, x, y] : std::vector<std::tuple<nlohmann::json, double, double>>{
           {{{"x", 10}, {"y", 20.5}}, 10, 20.5},
           {{{"Logical", {{"x", 30}, {"y", 40}}}}, 30, 40},
           {{{"Physical", {{"x", 30}, {"y", 40}}}}, 15, 20},
       }) {
    ok("plugin:menu|popup", {{"rid", menu["rid"]}, {"kind", "menu"}, {"at", position}});
    EXPECT_EQ(at().x, x) << position;
    EXPECT_EQ(at().y, y) << position;
  }
  // With no at, the menu opens at the pointer. The cursor is moved 100 and 60 physical pixels past
  // the window's inner position; halved, that gives 50, 30.
  const auto inner = ok("plugin:window|inner_position", nlohmann::json::object());
  app.desktop().move_cursor({inner["x"].get<int>() + 100, inner["y"].get<int>() + 60});
  ok("plugin:menu|popup", menu);
  EXPECT_EQ(at().x, 50);
  EXPECT_EQ(at().y, 30);
}

TEST_F(PageTrayMenu, AWindowMenuBarFollowsItsMenuAndAnswersTheOneBefore) {
  const auto inbox = item("item", {{"id", "inbox"}, {"text", "Inbox"}});
  const auto menu = item("menu", {{"items", {item("submenu", {{"text", "File"}, {"items", {inbox}}})}}});
  // This is the inner size in physical pixels, on the doubled scale, before any menu bar is shown.
  const auto before = ok("plugin:window|inner_size", nlohmann::json::object());
  EXPECT_EQ(before, nlohmann::json({{"width", 2880}, {"height", 1800}}));
  EXPECT_EQ(ok("plugin:webview|webview_position", nlohmann::json::object()), nlohmann::json({{"x", 0}, {"y", 0}}));

  EXPECT_EQ(ok("plugin:menu|set_as_window_menu", {{"rid", menu["rid"]}}), nullptr);
  EXPECT_THAT(labels(app.ui([&] { return window("main").menu_bar; })), ElementsAre("File"));
  // The bar is part of the client area: the window keeps its inner size, the web view is shorter by the bar.
  EXPECT_EQ(ok("plugin:window|inner_size", nlohmann::json::object()), before);
  // The web view moves down by the bar's 48 pixels and loses the same 48 from its height.
  EXPECT_EQ(ok("plugin:webview|webview_position", nlohmann::json::object()), nlohmann::json({{"x", 0}, {"y", 48}}));
  EXPECT_EQ(ok("plugin:webview|webview_size", nlohmann::json::object()),
            nlohmann::json({{"width", 2880}, {"height", 1800 - 48}}));

  // Both changes come after the menu was set on the window, so the bar must be rebuilt from the
  // model.
  ok("plugin:menu|set_text", {{"rid", inbox["rid"]}, {"kind", "item"}, {"text", "Mail"}});
  ok("plugin:menu|append", {{"rid", menu["rid"]}, {"kind", "menu"}, {"items", {item("item", {{"text", "Help"}})}}});
  const auto bar = app.ui([&] { return window("main").menu_bar; });
  EXPECT_THAT(labels(bar), ElementsAre("File", "Help"));
  EXPECT_THAT(labels(bar[0].items), ElementsAre("Mail"));
  std::vector<std::string> events;
  app.app().listen("menu-event", [&](const shell::AppEvent& event) { events.push_back(event.payload); });
  app.ui([&] { window("main").choose_menu_bar_item("inbox"); });
  EXPECT_THAT(events, ElementsAre(R"({"id":"inbox"})"));

  const auto other = item("menu", {{"items", {item("item", {{"text", "Other"}})}}});
  // set_as_window_menu answers the menu it replaces, as {rid, kind}; the first call above answered
  // null because there was none.
  EXPECT_EQ(ok("plugin:menu|set_as_window_menu", {{"rid", other["rid"]}, {"window", "main"}}), menu);
  EXPECT_THAT(labels(app.ui([&] { return window("main").menu_bar; })), ElementsAre("Other"));
  // The menu no longer shown there changes nothing there.
  ok("plugin:menu|set_text", {{"rid", inbox["rid"]}, {"kind", "item"}, {"text", "Gone"}});
  EXPECT_THAT(labels(app.ui([&] { return window("main").menu_bar; })), ElementsAre("Other"));
}

// The app menu appears on windows without their own menu, including a window built after it was
// set.
TEST_F(PageTrayMenu, TheAppMenuIsTheBarOfEveryWindowWithoutOneOfItsOwnAndOfWindowsMadeLater) {
  const auto help = item("item", {{"id", "help"}, {"text", "Help"}});
  const auto app_menu = item("menu", {{"items", {help}}});
  EXPECT_EQ(ok("plugin:menu|set_as_app_menu", {{"rid", app_menu["rid"]}}), nullptr);
  EXPECT_THAT(labels(app.ui([&] { return window("main").menu_bar; })), ElementsAre("Help"));

  app.ui([&] {
    // The second window is built on the UI thread from the same page URL, under the label
    // "settings".
    auto built = shell::WebviewWindowBuilder(app.app(), "settings", *base::Url::parse(page)).build();
    ASSERT_TRUE(built) << built.error().message;
  });
  EXPECT_THAT(labels(app.ui([&] { return window("settings").menu_bar; })), ElementsAre("Help"));
  ok("plugin:menu|set_text", {{"rid", help["rid"]}, {"kind", "item"}, {"text", "Manual"}});
  EXPECT_THAT(labels(app.ui([&] { return window("settings").menu_bar; })), ElementsAre("Manual"));

  // A window's own menu wins over the application's, and the application menu set later leaves it.
  const auto own = item("menu", {{"items", {item("item", {{"text", "Own"}})}}});
  // The answer is app_menu, because that was the bar settings showed until its own menu replaced
  // it.
  EXPECT_EQ(ok("plugin:menu|set_as_window_menu", {{"rid", own["rid"]}, {"window", "settings"}}), app_menu);
  const auto next = item("menu", {{"items", {item("item", {{"text", "Next"}})}}});
  // Setting a new app menu answers the previous one. Only main, which has no menu of its own,
  // takes it.
  EXPECT_EQ(ok("plugin:menu|set_as_app_menu", {{"rid", next["rid"]}}), app_menu);
  EXPECT_THAT(labels(app.ui([&] { return window("main").menu_bar; })), ElementsAre("Next"));
  EXPECT_THAT(labels(app.ui([&] { return window("settings").menu_bar; })), ElementsAre("Own"));

  // A window that goes takes its menus along; the others go on showing theirs.
  app.ui([&] { (void)window("settings").destroy(); });
  ok("plugin:menu|append", {{"rid", own["rid"]}, {"kind", "menu"}, {"items", {item("item", {{"text", "More"}})}}});
  ok("plugin:menu|set_text", {{"rid", help["rid"]}, {"kind", "item"}, {"text", "Later"}});
  EXPECT_THAT(labels(app.ui([&] { return window("main").menu_bar; })), ElementsAre("Next"));
}

TEST_F(PageTrayMenu, MenuBarsAndContextMenusRefuseWhatTheyCannotShow) {
  const auto menu = item("menu", {{"items", {item("item", {{"text", "Copy"}})}}});
  const auto empty = item("menu", nlohmann::json::object());
  const auto submenu = item("submenu", {{"items", {item("item", {{"text", "Deep"}})}}});
  // This menu is entered in the table for the owner "settings", not for this page, so its id must
  // be refused as not the page's.
  auto foreign = std::make_shared<shell::MenuNode>();
  foreign->kind = shell::ResourceKind::kMenu;
  const auto foreign_rid = app.ui(
      [&] { return app.app().state<shell::ResourceTable>().add("settings", shell::ResourceKind::kMenu, foreign); });
  auto with = [](nlohmann::json base, const nlohmann::json& more) {
    base.update(more);
    return base;
  };
  // Each refusal starts with the command key. The cases cover an id of another owner, a submenu
  // where a menu is needed, an unknown window, an empty menu, and an at of the wrong shape.
  for (const auto& [cmd, args, message] : std::vector<std::tuple<std::string, nlohmann::json, std::string>>{
           {"plugin:menu|popup", {{"rid", foreign_rid}, {"kind", "menu"}}, "is not one of this page's"},
           {"plugin:menu|set_as_window_menu", {{"rid", foreign_rid}}, "is not one of this page's"},
           {"plugin:menu|set_as_app_menu", {{"rid", foreign_rid}}, "is not one of this page's"},
           {"plugin:menu|set_as_window_menu", {{"rid", submenu["rid"]}}, "is a submenu, not a menu"},
           {"plugin:menu|popup", with(menu, {{"window", "nope"}}), "there is no window labelled \"nope\""},
           {"plugin:menu|set_as_window_menu", {{"rid", menu["rid"]}, {"window", "nope"}}, "no window labelled"},
           {"plugin:menu|popup", empty, "a menu without items cannot be shown"},
           {"plugin:menu|popup", with(menu, {{"at", {{"x", "1"}, {"y", 2}}}}), "at.x must be a finite number"},
           {"plugin:menu|popup", with(menu, {{"at", {{"Physical", 3}}}}), "at must be a position"},
       }) {
    const std::string answer = error(cmd, args);
    EXPECT_THAT(answer, StartsWith(cmd + ": ")) << answer;
    EXPECT_THAT(answer, HasSubstr(message)) << cmd << " " << args;
  }
  app.ui([&] { (void)app.main_window().hide(); });
  // A hidden window refuses the popup and leaves none behind.
  EXPECT_EQ(error("plugin:menu|popup", menu), "plugin:menu|popup: a hidden window cannot show a menu");
  EXPECT_FALSE(app.ui([&] { return window("main").popup.has_value(); }));
}
