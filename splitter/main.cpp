// splitan: give it animated GIF files (dropped on its icon or named on the
// command line) and it writes each one's frames into a new folder.
#include <csignal>
#include <string>
#include <vector>

#include "splitter/splitan.h"

int main(int argc, char** argv) {
  // A file that may grow no further fails its write like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return splitan::RunSplitan(args);
}
