/*
 * Supplies the constant text blocks that CliHelp puts before and after the option groups it
 * builds, and the line that Printed writes for --version. The exit statuses in the closing block
 * restate by hand the kExit constants of cli/help.h, so the two must change together.
 */
#include "cli/help.h"

namespace pava {

// The extern declaration in cli/help.h gives this const array external linkage, which
// cli/options.cpp needs to link. The newline is part of the text because fputs adds none.
const char kCliVersion[] = "pavacli (Pavatinto) 3.40\n";

// Before the groups of options, which cli/options.cpp adds from its table.
const char kCliHelpUsage[] =
    "Usage:\n"
    "  pavacli reduce IN -o OUT [options]      reduce the colours of one picture\n"
    "  pavacli reduce IN... -d DIR [options]   ... of several, into a folder\n"
    "  pavacli decode IN -o OUT.bmp            write the picture as a 24-bit BMP\n"
    "  pavacli info IN [--json] [options]      print its size, depth and palettes\n"
    "\n"
    "IN is a BMP, PNG, JPEG or GIF file, or - for standard input. The picture is\n"
    "converted as the desktop program converts a new picture: palette generation,\n"
    "the proposed colour count, mapping; then the options below apply in the\n"
    "order of the groups. Messages are the program's own, with an English gloss.\n"
    "\n";

// After the groups of options.
const char kCliHelpEnd[] =
    "A progress line is shown on a terminal for work that takes more than a second.\n"
    "Every save replaces its file whole or leaves it as it was.\n"
    "\n"
    "Exit status:\n"
    "  0   every picture was written (or printed)\n"
    "  1   a picture could not be read, converted or saved\n"
    "  2   a bad command line, refused before any work (unknown option, bad value,\n"
    "      outputs that would clash or overwrite an input, an unknown --format)\n"
    "  15  an output file exists and --force was not given; nothing was written\n";

}  // namespace pava
