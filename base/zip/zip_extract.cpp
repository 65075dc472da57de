/*
 * Extracts a ZIP archive held in memory, in two passes, through the lazily loaded libzip table.
 * extract_archive first walks every entry, turning its name into path components with entry_path
 * and refusing links, and only then writes each entry with write_entry. write_entry descends from
 * a duplicate of the root folder descriptor one component at a time with enter_directory, so each
 * step is opened relative to the last one and never through a link. Fd closes descriptors on scope
 * exit, and the two closer types hand libzip handles back to the same library table.
 */
#include "base/zip/zip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/loaded_library.h"
#include "base/zip/zip_library.h"

namespace base::zip {
namespace {

// Deleters for std::unique_ptr; discard closes the archive without writing anything back, which
// fits an archive opened read-only.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_library()->discard(archive); }
};
struct FileCloser {
  void operator()(zip_file_t* file) const { zip_library()->fclose(file); }
};

// Owns one file descriptor, -1 meaning none. Move assignment swaps, so the descriptor held before
// is closed when the moved-from Fd is destroyed; write_entry relies on this each time it steps
// down a folder.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads errno when called, so call it directly after the failing system call.
Error system_error(const std::string& what) { return make_error(what + ": " + std::strerror(errno)); }

struct Entry {
  zip_uint64_t index;
  std::vector<std::string> components;
  bool directory;
};

// Unix archivers store the file mode in the upper 16 bits of the external attributes, and a mode
// of the link type marks a symbolic link. An entry whose attributes cannot be read, or that was
// made on another system, counts as not a link.
bool is_symlink(const ZipLibrary* zip, zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip->file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  return system == ZIP_OPSYS_UNIX && S_ISLNK(static_cast<mode_t>(attributes >> 16));
}

// Opens (making it when missing) the folder `name` inside `parent`, never
// following a link.
Result<Fd> enter_directory(int parent, const std::string& name) {
  // An existing name is accepted here (EEXIST); if it is a link or a plain file, the O_DIRECTORY |
  // O_NOFOLLOW open below fails instead.
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
    return system_error("cannot create folder " + name);
  Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return system_error("cannot open folder " + name);
  return fd;
}

Status write_entry(const ZipLibrary* zip, zip_t* archive, const Entry& entry, int root) {
  // Works on a duplicate so the caller's root descriptor stays open when current is replaced or
  // destroyed.
  Fd current(::dup(root));
  if (current.get() < 0) return system_error("cannot open extraction folder");
  // entry_path never returns an empty list, so the subtraction cannot wrap. For "a/b/c.txt" two
  // folders are entered; for the folder entry "a/b/" both components are.
  std::size_t folders = entry.directory ? entry.components.size() : entry.components.size() - 1;
  for (std::size_t i = 0; i < folders; ++i) {
    auto next = enter_directory(current.get(), entry.components[i]);
    if (!next) return next.error();
    current = std::move(next).value();
  }
  if (entry.directory) return Status::success();

  const std::string& leaf = entry.components.back();
  // O_EXCL refuses any name that already exists, and O_NOFOLLOW a link placed there, so no file is
  // written over or through one.
  Fd out(::openat(current.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return system_error("cannot create file " + leaf);
  std::unique_ptr<zip_file_t, FileCloser> in(zip->fopen_index(archive, entry.index, 0));
  if (!in) return make_error("cannot read archive entry " + leaf + ": " + zip->strerror(archive));

  char buffer[64 * 1024];
  while (true) {
    zip_int64_t got = zip->fread(in.get(), buffer, sizeof buffer);
    if (got < 0) return make_error("cannot read archive entry " + leaf + ": " + zip->file_strerror(in.get()));
    if (got == 0) break;
    // write may take fewer bytes than asked; the inner loop resumes from done, and a write
    // interrupted by a signal (EINTR) is retried.
    for (zip_int64_t done = 0; done < got;) {
      ssize_t wrote = ::write(out.get(), buffer + done, static_cast<std::size_t>(got - done));
      if (wrote < 0) {
        if (errno == EINTR) continue;
        return system_error("cannot write file " + leaf);
      }
      done += wrote;
    }
  }
  return Status::success();
}

}  // namespace

// Splits on both separators and drops empty and "." parts, so "a//./b/" gives ["a", "b"] and a
// trailing separator adds nothing. A ':' as the second byte counts as a drive, so "C:x" is
// refused. The loop runs once more when start equals the size, to take the final part.
Result<std::vector<std::string>> entry_path(std::string_view name) {
  if (name.empty()) return make_error("archive entry without a name");
  if (name.front() == '/' || name.front() == '\\') return make_error("absolute archive entry name");
  if (name.size() >= 2 && name[1] == ':') return make_error("archive entry name with a drive");
  if (name.find('\0') != std::string_view::npos) return make_error("archive entry name with a zero byte");
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return make_error("archive entry name leaves its folder");
    if (!part.empty() && part != ".") components.emplace_back(part);
    start = end + 1;
  }
  // A name made only of separators and "." parts, such as "./", is refused here.
  if (components.empty()) return make_error("archive entry without a name");
  return components;
}

Status extract_archive(std::string_view bytes, const std::string& directory) {
  const ZipLibrary* zip = zip_library();
  if (!zip) return make_error(std::string("cannot read archive: ") + soname(OpenedLibrary::kZip) + " cannot be loaded");
  zip_error_t error;
  zip->error_init(&error);
  zip_source_t* source = zip->source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string message = zip->error_strerror(&error);
    zip->error_fini(&error);
    return make_error("cannot read archive: " + message);
  }
  // ZIP_CHECKCONS makes libzip check the archive's consistency on open. On success the archive
  // takes over the source, so only on failure is the source freed here.
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip->open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    zip->source_free(source);
    std::string message = zip->error_strerror(&error);
    zip->error_fini(&error);
    return make_error("cannot read archive: " + message);
  }
  zip->error_fini(&error);

  zip_int64_t count = zip->get_num_entries(archive.get(), 0);
  std::vector<Entry> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip->get_name(archive.get(), index, 0);
    if (!name) return make_error("cannot read archive entry name");
    auto components = entry_path(name);
    if (!components) return make_error(components.error().message + ": " + name);
    if (is_symlink(zip, archive.get(), index)) return make_error(std::string("archive entry is a link: ") + name);
    std::string_view text(name);
    // name is not empty here, since entry_path refused empty names, so back() is valid.
    bool is_folder = text.back() == '/' || text.back() == '\\';
    entries.push_back({index, std::move(components).value(), is_folder});
  }

  // The root folder is opened only after every entry passed the checks, so a refused archive never
  // opens it.
  Fd root(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return system_error("cannot open extraction folder");
  for (const auto& entry : entries) {
    if (auto written = write_entry(zip, archive.get(), entry, root.get()); !written) return written;
  }
  return Status::success();
}

}  // namespace base::zip
