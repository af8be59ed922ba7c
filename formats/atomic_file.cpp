#include "formats/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pava {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names: symbolic links are followed (relative links from
// the link's folder), so that saving over a link replaces the file it names
// and keeps the link.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size() - 1);
    if (n <= 0) return path;
    std::string link(buf.data(), static_cast<size_t>(n));
    path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
  }
  return path;
}

// The permission bits a newly created file gets from the process's umask.
mode_t NewFileMode() {
  mode_t mask = 022;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        break;
      }
    std::fclose(f);
  }
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

AtomicFile::~AtomicFile() {
  Discard();
}

void AtomicFile::Fail(int err) {
  if (!failed_) error_ = err ? err : EIO;
  failed_ = true;
}

bool AtomicFile::Open(const std::string& target) {
  Discard();
  direct_ = false;
  failed_ = false;
  error_ = 0;
  target_ = FollowLinks(target);
  struct stat st;
  hadTarget_ = ::stat(target_.c_str(), &st) == 0;
  if (hadTarget_) {
    if (S_ISDIR(st.st_mode)) {
      Fail(EISDIR);
      return false;
    }
    // A file the user may not write is not replaced either, although its
    // folder would allow the rename.
    if (::access(target_.c_str(), W_OK) != 0) {
      Fail(errno);
      return false;
    }
    targetMode_ = st.st_mode & 07777;
    targetUid_ = st.st_uid;
    targetGid_ = st.st_gid;
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe cannot be replaced: it is written as it is.
      fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd_ < 0) {
        Fail(errno);
        return false;
      }
      direct_ = true;
      return true;
    }
  }
  std::string tmpl = FolderOf(target_) + "/." + NameOf(target_) + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) {
    Fail(errno);
    return false;
  }
  temp_ = name.data();
  return true;
}

size_t AtomicFile::Write(const void* src, size_t n) {
  if (fd_ < 0 || failed_) return 0;
  const auto* p = static_cast<const char*>(src);
  size_t done = 0;
  while (done < n) {
    const ssize_t k = ::write(fd_, p + done, n - done);
    if (k < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      break;
    }
    if (k == 0) {
      Fail(ENOSPC);
      break;
    }
    done += static_cast<size_t>(k);
  }
  return done;
}

bool AtomicFile::Commit() {
  if (fd_ < 0) return false;
  if (failed_) {
    Discard();
    return false;
  }
  if (direct_) {
    const int fd = fd_;
    fd_ = -1;
    if ((::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) || ::close(fd) != 0) {
      Fail(errno);
      return false;
    }
    return true;
  }
  const mode_t mode = hadTarget_ ? static_cast<mode_t>(targetMode_) : NewFileMode();
  // The owner of the replaced file is kept where the system allows it.
  if (hadTarget_ && ::fchown(fd_, static_cast<uid_t>(targetUid_), static_cast<gid_t>(targetGid_)))
    errno = 0;
  // The data reach the disk before the rename, so that a crash cannot leave
  // an empty file where the old one was. A new file replaces nothing: a
  // crash can only lose it, and thousands of frame files need no waits.
  if (::fchmod(fd_, mode) != 0 || (hadTarget_ && ::fsync(fd_) != 0)) {
    Fail(errno);
    Discard();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    Fail(errno);
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    Fail(errno);
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool WriteWholeFileAtomically(const std::string& path, const void* data, size_t n) {
  AtomicFile f;
  if (!f.Open(path)) return false;
  if (f.Write(data, n) != n) return false;
  return f.Commit();
}

}  // namespace pava
