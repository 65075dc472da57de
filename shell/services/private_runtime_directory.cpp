/*
 * Chooses and checks a per-user directory that only this user can reach. private_runtime_directory
 * tries XDG_RUNTIME_DIR first, then creates or reuses a folder named with the effective uid under
 * the temporary directory. Each candidate must pass check_private_directory, which requires a
 * directory owned by the effective uid with no group or other permission bits.
 */
#include "shell/services/private_runtime_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace shell {
namespace {

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

base::Error system_error(const std::string& what, const std::string& path, int error) {
  return base::make_error(what + " " + path + ": " + std::strerror(error));
}

}  // namespace

base::Status check_private_directory(const std::string& path, bool follow_links) {
  struct stat info {};
  // lstat examines a link itself, so a symbolic link planted under the name fails the directory
  // test instead of being followed.
  const int rc = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (rc != 0) return system_error("cannot inspect", path, errno);
  if (!S_ISDIR(info.st_mode)) return base::make_error(path + " is not a directory");
  if (info.st_uid != ::geteuid()) return base::make_error(path + " belongs to another user");
  // Any group or other bit refuses the folder, even execute alone: mode 0700 passes, 0750 and 0701
  // do not.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) return base::make_error(path + " can be reached by other users");
  return base::Status::success();
}

base::Result<std::string> private_runtime_directory() {
  // A relative value is not a runtime directory at all; it is ignored as if unset. One that others can reach
  // is passed over for the folder below, on which every launch of this user agrees just the same.
  const std::string runtime = env_or_empty("XDG_RUNTIME_DIR");
  std::string runtime_refused;
  if (!runtime.empty() && runtime.front() == '/') {
    base::Status checked = check_private_directory(runtime, true);
    if (checked) return runtime;
    // The refusal is kept so that, if the fallback fails too, the final error explains both.
    runtime_refused = "XDG_RUNTIME_DIR is not private (" + checked.error().message + ")";
  }
  const auto refused = [&](const base::Error& error) {
    const std::string message = "no private folder for the instance lock and socket: " + error.message;
    return base::make_error(runtime_refused.empty() ? message : message + "; " + runtime_refused);
  };

  std::string temporary = env_or_empty("TMPDIR");
  if (temporary.empty()) temporary = "/tmp";
  while (temporary.size() > 1 && temporary.back() == '/') temporary.pop_back();
  // Trailing slashes are removed first, so "/tmp/" and "/tmp" name the same folder, and a TMPDIR
  // of "/" gives a folder directly under the root, not one starting with "//".
  const std::string own = (temporary == "/" ? "" : temporary) + "/vandrelith-" + std::to_string(::geteuid());
  // EEXIST is accepted: an existing folder, whoever made it, is left to the check below to accept
  // or refuse.
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return refused(system_error("cannot create", own, errno));
  base::Status checked = check_private_directory(own, false);
  if (!checked) return refused(checked.error());
  return own;
}

}  // namespace shell
