#include "update/image_file_posix.h"

#include "core/posix_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mvsim {

namespace {

bool fail(std::string *error, const std::string &text) {
  if (error) *error = text;
  return false;
}

std::string temp_path_of(const std::string &path) { return path + ".tmp"; }

std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A temporary left by an interrupted save is ours to replace; creating it
// exclusively never follows a link planted under its name.
UniqueFd create_temp(const std::string &temp) {
  ::unlink(temp.c_str());
  return UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
}

// Why a file of this kind cannot hold an image; empty when it can.
std::string unusable_kind(const struct stat &st) {
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  return std::string();
}

// Tried at start rather than found out at exit, when the image would be lost.
bool check_folder(const std::string &path, std::string *error) {
  const std::string folder = folder_of(path);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    return fail(error, "flash file " + path + ": folder " + folder +
                           (errno == ENOENT ? " does not exist"
                                            : ": " + std::string(std::strerror(errno))));
  if (!S_ISDIR(st.st_mode))
    return fail(error, "flash file " + path + ": " + folder + " is not a folder");
  const std::string temp = temp_path_of(path);
  if (!create_temp(temp).valid())
    return fail(error, "flash file " + path + ": cannot create a file in folder " + folder + " (" +
                           std::strerror(errno) + ")");
  ::unlink(temp.c_str());
  return true;
}

bool write_all(int fd, const Bytes &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool load_flash_file(const std::string &path, size_t max_size, Bytes &contents,
                     std::string *error) {
  const auto too_large = [&](uint64_t size) {
    return fail(error, "flash file " + path + " holds " + std::to_string(size) +
                           " bytes, more than the flash size " + std::to_string(max_size));
  };
  const auto unreadable = [&] {
    return fail(error, "cannot read flash file " + path + ": " + std::strerror(errno));
  };

  contents.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return unreadable();
    return check_folder(path, error);  // a new image
  }
  // Checked before opening, since opening a device may itself do
  // something; checked again on the descriptor in case the path changed.
  std::string why = unusable_kind(st);
  UniqueFd fd;
  if (why.empty()) {
    fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return unreadable();
    why = unusable_kind(st);
  }
  if (!why.empty()) return fail(error, "flash file " + path + " " + why);
  if (static_cast<uint64_t>(st.st_size) > max_size)
    return too_large(static_cast<uint64_t>(st.st_size));

  contents.reserve(static_cast<size_t>(st.st_size));
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) return unreadable();
    if (n == 0) break;
    contents.insert(contents.end(), chunk, chunk + n);
    if (contents.size() > max_size) return too_large(contents.size());
  }
  return check_folder(path, error);
}

bool save_image_file(const std::string &path, const Bytes &bytes, std::string *error) {
  const std::string temp = temp_path_of(path);
  UniqueFd fd = create_temp(temp);
  // Synced before the rename, so that a crash leaves the old image or
  // the new one, never an empty file under the image's name.
  const bool ok = fd.valid() && write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0 &&
                  ::close(fd.release()) == 0 && ::rename(temp.c_str(), path.c_str()) == 0;
  if (ok) return true;
  const int cause = errno;
  fd.reset();
  ::unlink(temp.c_str());
  return fail(error, "cannot write " + path + ": " + std::strerror(cause));
}

}  // namespace mvsim
