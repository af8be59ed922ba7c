// A file that is replaced whole or not at all. Every file the programs save
// (pictures, palette files, splitan's frames and page) is written into a new
// temporary file beside the target, flushed to the disk and then renamed
// over the target. A failure at any step removes the temporary file and
// leaves whatever the target held before. Writes go straight to the file
// (no buffer of its own), so a full disk or a write error is seen by the
// write that meets it, and the writer can say which part it was writing.
//
// Depends on nothing but the C and POSIX libraries, so splitan can use it too.
#pragma once

#include <cstddef>
#include <string>

namespace pava {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // discards an uncommitted file
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file in the target's folder (a symbolic link is
  // followed to the file it names, so the link stays). A target that is not
  // a plain file (a device, a pipe) cannot be replaced and is written in
  // place. False when the file cannot be created, or when the target is a
  // folder; Error() tells why.
  bool Open(const std::string& target);
  bool IsOpen() const { return fd_ >= 0; }

  // Writes all n bytes; returns how many were written (fewer after a failure,
  // and nothing more is written once a write has failed).
  size_t Write(const void* src, size_t n);

  // Gives the file the target's permissions (or, for a new file, those a
  // newly created file gets), flushes the data to the disk when it replaces
  // a file, and renames it over the target. False on any failure: the temporary file is removed and
  // the target is untouched.
  bool Commit();

  // Removes the temporary file; the target is untouched.
  void Discard();

  // errno of the first failure, 0 when none.
  int Error() const { return error_; }
  // The path the file will have (the target, links followed).
  const std::string& Target() const { return target_; }
  // The temporary file's path while it is open.
  const std::string& TempPath() const { return temp_; }

 private:
  void Fail(int err);

  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
  bool direct_ = false;  // the target is not a plain file: written in place
  bool hadTarget_ = false;
  unsigned targetMode_ = 0;
  unsigned targetUid_ = 0, targetGid_ = 0;
  std::string target_, temp_;
};

// Writes `n` bytes as the whole content of `path` through an AtomicFile.
// False on failure (the old file, if any, is kept).
bool WriteWholeFileAtomically(const std::string& path, const void* data, size_t n);

}  // namespace pava
