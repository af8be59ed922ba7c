// pavacli's command line: the options as one table that both the parser
// and --help read, and what they ask for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "doc/pava_doc.h"
#include "modify/modify_image.h"

namespace pava {

struct Options {
  std::string command;
  std::vector<std::string> inputs;
  std::string output;
  std::string outDir;
  std::string format = "bmp";
  bool formatGiven = false;
  std::string suffix;
  bool suffixGiven = false;
  bool force = false;
  bool quiet = false;
  bool verbose = false;
  std::optional<int> count;
  bool output8bit = false;
  bool interlace = false;
  bool useOrgPalette = false;
  bool refine = false;
  bool keepIndexed = false;
  int ditherArea = 3;  // the dialog's order: 0 whole, 1 inside, 2 outside, 3 none
  int spread = 75;
  std::optional<SelRect> select;
  std::string fixedPalette;
  std::optional<int> correction;
  std::string paletteOut;
  std::optional<int> transparent;
  bool json = false;
  int maxPixels = PavaSettings::kDefaultMaxPixels;
  // Modifications of the original, in the order given.
  struct Modification {
    int kind = 0;  // kModifyCrop, kModifyRotate, kModifyResize
    SelRect rect;  // crop
    int angle = 0;
    int width = 0, height = 0;  // resize
  };
  std::vector<Modification> modifications;
  std::optional<RotBgColour> background;
  std::optional<bool> denoisePattern;
  bool bump = false;
  std::optional<int> antialias;
  bool flatOnly = false;
  bool help = false;     // -h: print --help and stop
  bool version = false;  // -V: print the version and stop
};

// A bad command line: the fault and where to look.
void UsageFail(const std::string& what);

// Reads the command and its options into `o`. Returns 0 on success, 2 on a
// usage error (after its message), 1 after printing --help or --version.
// An option that its command does not use is a usage error.
int ParseArgs(int argc, char** argv, Options& o);

// The text of --help: the usage, each group of options from the table with
// its example, the exit statuses.
std::string CliHelp();

}  // namespace pava
