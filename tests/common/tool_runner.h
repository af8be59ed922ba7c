// Running an independent tool (ImageMagick, gifsicle, ...) from a test and
// reading numbers out of what it prints.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pava::test {

// Runs a shell command; returns its exit status and what it wrote to
// standard output and standard error (in that order, merged).
inline int RunTool(const std::string& cmd, std::string* output) {
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  output->clear();
  while (size_t n = fread(buf, 1, sizeof buf, p)) output->append(buf, n);
  return pclose(p);
}

// The number after `key` in `text`, or -1.
inline int NumberAfter(const std::string& text, const std::string& key) {
  size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  return std::atoi(text.c_str() + at + key.size());
}

}  // namespace pava::test
