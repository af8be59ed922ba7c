/*
 * Turns the argument list into an Options value and builds the --help text, both driven by the
 * rows of kOptions. ParseArgs looks each argument up in the table, checks that the option belongs
 * to the command, and calls the row's setter, which stores one value or appends a modification.
 * Setters judge a value by itself; Consistent then judges the combination, and questions about
 * files are left to PlanJobs. Whoever finds a fault prints it through UsageFail, so callers only
 * pass the failure on.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "cli/cli_ui.h"
#include "cli/help.h"

namespace pava {
namespace {

// Accepts a decimal number within lo..hi, both included, and writes `out` only on success. strtol
// also lets leading blanks and a plus sign through.
bool ParseInt(const std::string& s, int lo, int hi, int& out) {
  // strtol would read an empty string as 0 with `end` at the terminator, so the tests below would
  // take it for a number.
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  // errno catches values that strtol clamped to the limits of long, and the test of *end refuses
  // trailing text such as "12x".
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// Reads "X,Y,W,H" and stores edges instead of a size: "10,10,600,400" becomes left 10, top 10,
// right 610, bottom 410. A width or height of 0 passes here; AddCrop tests for an empty rectangle
// itself, and Prepare refuses an empty selection.
bool ParseSelect(const std::string& s, SelRect& r) {
  int v[4];
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = s.find(',', pos);
    // The fourth part runs to the end of the string, so a fifth number stays inside it ("4,5") and
    // ParseInt refuses it.
    std::string part = s.substr(pos, i < 3 ? comma - pos : std::string::npos);
    if ((i < 3 && comma == std::string::npos) || !ParseInt(part, 0, 1 << 30, v[i])) return false;
    pos = comma + 1;
  }
  r = SelRect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
  return true;
}

// "WxH" with both sides 1..4000.
bool ParseSize(const std::string& s, int& w, int& h) {
  // Only a lower-case x separates the sides. In "640x480x2" the second part is "480x2", which
  // ParseInt refuses. `w` may already be set when the height fails, so callers must drop both on
  // false.
  const size_t x = s.find('x');
  return x != std::string::npos && ParseInt(s.substr(0, x), 1, 4000, w) &&
         ParseInt(s.substr(x + 1), 1, 4000, h);
}

// "RRGGBB" in hexadecimal.
bool ParseColour(const std::string& s, RotBgColour& c) {
  if (s.size() != 6) return false;
  // Checking every digit first keeps out what strtoul would otherwise accept, such as a sign,
  // leading blanks or the prefix in "0x12ab".
  for (char ch : s)
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  const unsigned long v = std::strtoul(s.c_str(), nullptr, 16);
  // The casts keep the low eight bits of each shift: "ff8000" gives r 255, g 128, b 0.
  c.r = static_cast<uint8_t>(v >> 16);
  c.g = static_cast<uint8_t>(v >> 8);
  c.b = static_cast<uint8_t>(v);
  return true;
}

// The commands, as bits of the set of commands an option is for.
enum CommandBits : unsigned {
  kReduce = 1,
  kDecode = 2,
  kInfo = 4,
  kBeforeCommand = 8,  // also in the place of the command: pavacli --help
  kWriting = kReduce | kDecode,
  kReading = kReduce | kInfo,  // the commands that convert the picture
  kEvery = kReduce | kDecode | kInfo,
};

// Returns 0 for an unknown name, which no command uses, so ParseArgs can test the result as a
// truth value.
unsigned CommandBit(const std::string& command) {
  if (command == "reduce") return kReduce;
  if (command == "decode") return kDecode;
  if (command == "info") return kInfo;
  return 0;
}

// The groups of --help, in their order: a heading, the options, an example.
enum Group { kReduction, kDithering, kFixed, kCleanUp, kModification, kOutput, kGeneral };

struct GroupText {
  const char* heading;
  const char* example;
};

// Indexed by the value of Group, so the entries must stand in the order of that enum. CliHelp
// walks this array and picks the rows whose group equals the index.
constexpr GroupText kGroups[] = {
    {"Reduction:", "pavacli reduce photo.jpg -n 64 -o photo.png"},
    {"Dithering:", "pavacli reduce photo.jpg -n 16 --dither whole --spread 60 -o photo.gif"},
    {"Fixed palettes:", "pavacli reduce a.jpg --fixed-palette web.act --correction 40 -o a.png"},
    {"Clean-up (after the reduction, in this order, inside --select when given):",
     "pavacli reduce logo.png -n 8 --denoise plain --antialias 2 -o clean.png"},
    {"Modification of the original (in the order given, before the colour count):",
     "pavacli reduce scan.bmp --crop 10,10,600,400 --rotate -3 -o scan.png"},
    {"Output:", "pavacli reduce *.jpg -d small --format png --suffix -%e -n 128"},
    {"General:", "cat photo.jpg | pavacli reduce - -n 32 --format png -o - > photo.png"},
};

// One option. A flag has `flag`; an option with a value has `number` (a
// whole number lo..hi, which the loop checks) or `text` (which checks its
// value itself and returns false after saying what is wrong).
struct OptionRow {
  Group group;
  // At least one of the two names must be set, since CliHelp builds a string from the long name
  // when the short one is null.
  const char* shortName;  // "-n", or nullptr
  const char* longName;   // "--select", or nullptr
  const char* valueName;  // of the value in --help; nullptr for a flag
  unsigned commands;      // CommandBits
  void (*flag)(Options&) = nullptr;
  void (*number)(Options&, int) = nullptr;
  // Both limits are allowed values, and ParseArgs quotes them in its message when a number falls
  // outside.
  int lo = 0, hi = 0;
  bool (*text)(Options&, const std::string&) = nullptr;
  const char* gloss = "";  // its lines in --help, separated by '\n'
};

// The rows of the table, one kind each: Flag(group, short, long, commands,
// set, gloss), Number(group, short, long, value, commands, lo, hi, set,
// gloss), Text(group, short, long, value, commands, set, gloss).
constexpr OptionRow Flag(Group g, const char* s, const char* l, unsigned commands,
                         void (*set)(Options&), const char* gloss) {
  // ParseArgs tells the kinds apart by which setter is not null, trying flag, then number, and
  // calling text without a test. Each row therefore needs exactly one setter.
  return {g, s, l, nullptr, commands, set, nullptr, 0, 0, nullptr, gloss};
}
constexpr OptionRow Number(Group g, const char* s, const char* l, const char* value,
                           unsigned commands, int lo, int hi, void (*set)(Options&, int),
                           const char* gloss) {
  return {g, s, l, value, commands, nullptr, set, lo, hi, nullptr, gloss};
}
constexpr OptionRow Text(Group g, const char* s, const char* l, const char* value,
                         unsigned commands, bool (*set)(Options&, const std::string&),
                         const char* gloss) {
  return {g, s, l, value, commands, nullptr, nullptr, 0, 0, set, gloss};
}

// Where a plain option goes: a flag sets its member, a number or a text
// is stored in its member.
template <bool Options::*member>
void Set(Options& o) {
  // The member is a template argument, so each instance is an ordinary function whose address fits
  // the row's pointer.
  o.*member = true;
}
// `auto` lets one template serve both int members such as spread and optional<int> members such as
// count. Assigning to an optional also records that the option was given, even when the value is
// 0.
template <auto member>
void Store(Options& o, int n) {
  o.*member = n;
}
template <std::string Options::*member>
bool Keep(Options& o, const std::string& s) {
  // Any text is taken, but an empty one looks like an option that was not given, because
  // Consistent and PlanJobs test these members with empty().
  o.*member = s;
  return true;
}

// The values that are not plain numbers or names: false after saying what
// is wrong.
bool SetSelect(Options& o, const std::string& s) {
  SelRect r;
  if (!ParseSelect(s, r)) {
    UsageFail("bad selection '" + s + "' (X,Y,W,H)");
    return false;
  }
  // A repeated --select replaces the earlier one. The picture's size is not known yet, so clipping
  // waits for Prepare.
  o.select = r;
  return true;
}

bool SetDither(Options& o, const std::string& s) {
  static const char* const kAreas[] = {"whole", "inside", "outside", "none"};  // the dialog's order
  for (int i = 0; i < 4; ++i)
    if (s == kAreas[i]) {
      // The position in kAreas is the stored value, so "outside" gives 2. It must match the
      // numbering of Options::ditherArea, whose default 3 is "none".
      o.ditherArea = i;
      return true;
    }
  UsageFail("bad dither area '" + s + "' (whole, inside, outside or none)");
  return false;
}

bool SetDenoise(Options& o, const std::string& s) {
  if (s != "plain" && s != "pattern") {
    UsageFail("bad noise removal '" + s + "' (plain or pattern)");
    return false;
  }
  // Both words fill the optional: "plain" stores false, which still means that noise removal was
  // asked for. CleanUp tests for presence first and then passes the value on.
  o.denoisePattern = s == "pattern";
  return true;
}

// Appends instead of replacing, so repeated crops apply one after another. Whether the rectangle
// fits is checked by ModifyOriginal when its turn comes, because earlier modifications may have
// changed the picture's size.
bool AddCrop(Options& o, const std::string& s) {
  Options::Modification m;
  m.kind = kModifyCrop;
  if (!ParseSelect(s, m.rect) || m.rect.IsEmpty()) {
    UsageFail("bad crop rectangle '" + s + "' (X,Y,W,H, W and H at least 1)");
    return false;
  }
  o.modifications.push_back(m);
  return true;
}

// The angle has already been checked against the row's limits, so this setter has nothing to
// refuse.
void AddRotate(Options& o, int angle) {
  Options::Modification m;
  m.kind = kModifyRotate;
  m.angle = angle;
  o.modifications.push_back(m);
}

bool SetBackground(Options& o, const std::string& s) {
  RotBgColour c;
  if (!ParseColour(s, c)) {
    UsageFail("bad colour '" + s + "' (RRGGBB)");
    return false;
  }
  // There is one colour for all rotations, wherever --background stands among them: Prepare puts
  // it in the settings before any modification runs, and the last one given counts.
  o.background = c;
  return true;
}

bool AddResize(Options& o, const std::string& s) {
  Options::Modification m;
  m.kind = kModifyResize;
  // The sides go straight into the local `m`, so a half-read size is dropped with it and never
  // reaches the list.
  if (!ParseSize(s, m.width, m.height)) {
    UsageFail("bad size '" + s + "' (WxH, each 1..4000)");
    return false;
  }
  o.modifications.push_back(m);
  return true;
}

// The type is checked against the outputs once all options are read.
bool SetFormat(Options& o, const std::string& s) {
  // Lower-casing lets "PNG" match the names that PlanJobs compares with.
  o.format = s;
  for (char& c : o.format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Tells a given "bmp" from the default "bmp". With -o a.png the default is ignored, while an
  // explicit --format bmp is refused as disagreeing with the name.
  o.formatGiven = true;
  return true;
}

bool SetSuffix(Options& o, const std::string& s) {
  o.suffix = s;
  // Recorded separately so that even an empty --suffix is noticed when -d is missing.
  o.suffixGiven = true;
  return true;
}

// In the order of --help.
const OptionRow kOptions[] = {
    Number(kReduction, "-n", nullptr, "COUNT", kReading, 2, 256, Store<&Options::count>,
           "colour count 2..256 (default: the proposed count)"),
    Text(kReduction, nullptr, "--select", "X,Y,W,H", kReading, SetSelect,
         "the selection the mapping, dithering and clean-up use"),
    Flag(kReduction, nullptr, "--use-org-palette", kReading, Set<&Options::useOrgPalette>,
         "keep the RGB values of an indexed picture's palette"),
    Flag(kReduction, nullptr, "--refine", kReading, Set<&Options::refine>,
         "move the generated colours to the centres of the colours\n"
         "they stand for (slower, closer to the original)"),
    Flag(kReduction, nullptr, "--keep-indexed", kReading, Set<&Options::keepIndexed>,
         "keep an indexed picture with its own palette"),

    Text(kDithering, nullptr, "--dither", "AREA", kReading, SetDither,
         "whole, inside, outside (the selection) or none (default)"),
    Number(kDithering, nullptr, "--spread", "P", kReading, 0, 100, Store<&Options::spread>,
           "per cent of the error diffused, 0..100 (default 75)"),

    Text(kFixed, nullptr, "--fixed-palette", "FILE", kReading, Keep<&Options::fixedPalette>,
         "map onto the colours of a .act palette file"),
    Number(kFixed, nullptr, "--correction", "M", kReading, 0, 127, Store<&Options::correction>,
           "fixed-palette correction 0..127"),
    // Only reduce writes a palette file.
    Text(kFixed, nullptr, "--palette-out", "FILE", kReduce, Keep<&Options::paletteOut>,
         "also write the working palette as a .act file"),

    Text(kCleanUp, nullptr, "--denoise", "plain|pattern", kReading, SetDenoise,
         "noise removal (pattern: the Shift variant)"),
    Flag(kCleanUp, nullptr, "--bump", kReading, Set<&Options::bump>, "bump correction"),
    Number(kCleanUp, nullptr, "--antialias", "LEVEL", kReading, 0, 3, Store<&Options::antialias>,
           "anti-aliasing at strength 0..3"),
    Flag(kCleanUp, nullptr, "--flat-only", kReading, Set<&Options::flatOnly>,
         "anti-alias only outlines against flat areas"),

    Text(kModification, nullptr, "--crop", "X,Y,W,H", kReading, AddCrop,
         "cut out the rectangle (inside the picture)"),
    Number(kModification, nullptr, "--rotate", "DEG", kReading, -180, 180, AddRotate,
           "turn by -180..180 degrees, clockwise"),
    Text(kModification, nullptr, "--background", "RRGGBB", kReading, SetBackground,
         "colour of the corners a rotation uncovers (ffffff)"),
    Text(kModification, nullptr, "--resize", "WxH", kReading, AddResize,
         "scale to W x H pixels, each 1..4000"),

    Text(kOutput, "-o", nullptr, "FILE", kWriting, Keep<&Options::output>,
         "the output file; its extension (bmp, png, gif) chooses\n"
         "the writer; - writes to standard output"),
    Text(kOutput, "-d", nullptr, "DIR", kWriting, Keep<&Options::outDir>,
         "output folder for several inputs, made when missing;\n"
         "each output is named after its input's stem"),
    Text(kOutput, nullptr, "--format", "EXT", kWriting, SetFormat,
         "bmp, png or gif: the type with -d or -o - (default bmp)"),
    // info takes it too, so that its refusal stays the one of a suffix
    // without -d (info takes no -d).
    Text(kOutput, nullptr, "--suffix", "TEXT", kEvery, SetSuffix,
         "added to each output name's stem; %e in it stands for\n"
         "the input's extension (-%e: water.jpg -> water-jpg.bmp)"),
    Flag(kOutput, "-f", "--force", kWriting, Set<&Options::force>,
         "replace output files that exist (never an input)"),
    Flag(kOutput, nullptr, "--output-8bit", kReduce, Set<&Options::output8bit>,
         "always write 8-bit files"),
    Flag(kOutput, nullptr, "--interlace", kReduce, Set<&Options::interlace>,
         "write PNG and GIF interlaced"),
    // info prints the transparent index it would write.
    Number(kOutput, nullptr, "--transparent", "INDEX", kReading, 0, 255,
           Store<&Options::transparent>, "transparent colour index written to PNG and GIF"),
    Flag(kOutput, nullptr, "--json", kInfo, Set<&Options::json>, "info: print JSON"),
    Number(kOutput, nullptr, "--max-pixels", "N", kEvery, 1, INT32_MAX, Store<&Options::maxPixels>,
           "refuse pictures of more than N pixels (268435456)"),

    Flag(kGeneral, "-q", "--quiet", kEvery, Set<&Options::quiet>,
         "print only errors (no status lines or notes)"),
    Flag(kGeneral, "-v", "--verbose", kEvery, Set<&Options::verbose>,
         "print every status text with its time"),
    Flag(kGeneral, "-h", "--help", kEvery | kBeforeCommand, Set<&Options::help>, "this text"),
    Flag(kGeneral, "-V", "--version", kEvery | kBeforeCommand, Set<&Options::version>,
         "the version"),
};

// Compares whole arguments only, so joined forms such as "-n64" or "--spread=60" find no row and
// are reported as unknown options.
const OptionRow* FindOption(const std::string& a) {
  for (const OptionRow& row : kOptions)
    if ((row.shortName && a == row.shortName) || (row.longName && a == row.longName)) return &row;
  return nullptr;
}

// After a flag: --help and --version print their text and end the parse.
bool Printed(const Options& o) {
  if (o.help) {
    const std::string help = CliHelp();
    std::fwrite(help.data(), 1, help.size(), stdout);
  } else if (o.version) {
    std::fputs(kCliVersion, stdout);
  }
  // False after any other flag, in which case nothing was printed and the parse goes on.
  return o.help || o.version;
}

// The checks of options that depend on each other, once all are read.
bool Consistent(const Options& o) {
  if (o.inputs.empty()) {
    UsageFail("no input file");
    return false;
  }
  if (o.command == "reduce" || o.command == "decode") {
    // The two sides are equal when both options are missing and also when both are given, so one
    // test refuses both cases.
    if (o.output.empty() == o.outDir.empty()) {
      UsageFail("give exactly one of -o OUT or -d DIR");
      return false;
    }
    if (!o.output.empty() && o.inputs.size() != 1) {
      UsageFail("-o takes one input; use -d DIR for several");
      return false;
    }
  } else if (o.inputs.size() != 1) {
    UsageFail("info takes one input");
    return false;
  }
  // Tests whether the option was given, not its value, so --correction 0 needs a palette file too.
  // The same holds for --antialias 0 in the two checks below.
  if (o.correction && o.fixedPalette.empty()) {
    UsageFail("--correction needs --fixed-palette");
    return false;
  }
  if (o.flatOnly && !o.antialias) {
    UsageFail("--flat-only needs --antialias");
    return false;
  }
  if (o.antialias && (!o.fixedPalette.empty() || o.keepIndexed)) {
    UsageFail("--antialias cannot be used with --fixed-palette or --keep-indexed");
    return false;
  }
  return true;
}

}  // namespace

// Prints only; the exit status is the caller's to return. Setters call this before returning
// false, and PlanJobs uses it for its own refusals.
void UsageFail(const std::string& what) {
  CliSay({}, what);
  std::fputs("Try 'pavacli --help' for more information.\n", stderr);
}

int ParseArgs(int argc, char** argv, Options& o) {
  if (argc < 2) {
    UsageFail("no command: reduce, decode or info");
    return 2;
  }
  const std::string first = argv[1];
  // Only rows marked kBeforeCommand count here. Another option in this place, such as -n, falls
  // through and is reported as an unknown command.
  if (const OptionRow* row = FindOption(first); row && (row->commands & kBeforeCommand)) {
    // Called without a null test, so a row marked kBeforeCommand must be a flag.
    row->flag(o);
    Printed(o);
    return 1;
  }
  o.command = first;
  const unsigned command = CommandBit(o.command);
  if (!command) {
    UsageFail("unknown command '" + o.command + "'");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const OptionRow* row = FindOption(a);
    if (!row) {
      // A lone "-" is standard input and goes to the inputs with the file names. A file whose name
      // begins with a dash has to be written with a folder, as in ./-a.bmp.
      if (!a.empty() && a[0] == '-' && a != "-") {
        UsageFail("unknown option " + a);
        return 2;
      }
      o.inputs.push_back(a);
      continue;
    }
    // For example --bump with decode: kReading is 1 | 4 = 5, and 5 & 2 is 0, so it is refused.
    if (!(row->commands & command)) {
      UsageFail(a + " is not an option of " + o.command);
      return 2;
    }
    if (row->flag) {
      row->flag(o);
      // Ends before Consistent runs, so "pavacli reduce --help" works without an input or output.
      if (Printed(o)) return 1;
      continue;
    }
    if (i + 1 >= argc) {
      UsageFail("option " + a + " needs a value");
      return 2;
    }
    // The next argument is the value whatever it looks like, which is what lets "--rotate -3" and
    // "-o -" through. Advancing `i` keeps the loop from reading it again as an option or input.
    const std::string value = argv[++i];
    if (row->number) {
      int n = 0;
      if (!ParseInt(value, row->lo, row->hi, n)) {
        UsageFail("bad value for " + a + ": '" + value + "' (" + std::to_string(row->lo) + ".." +
                  std::to_string(row->hi) + ")");
        return 2;
      }
      row->number(o, n);
    } else if (!row->text(o, value)) {
      // The setter has already named the fault, so no second message is printed.
      return 2;
    }
  }
  return Consistent(o) ? 0 : 2;
}

std::string CliHelp() {
  std::string help = kCliHelpUsage;
  for (int g = 0; g < static_cast<int>(std::size(kGroups)); ++g) {
    help += std::string(kGroups[g].heading) + "\n";
    for (const OptionRow& row : kOptions) {
      // Rows are chosen by their group and keep the table's order within it, so a row placed among
      // another group's rows still prints under its own heading.
      if (row.group != g) continue;
      std::string left = row.shortName && row.longName
                             ? std::string(row.shortName) + ", " + row.longName
                             : std::string(row.shortName ? row.shortName : row.longName);
      if (row.valueName) left += std::string(" ") + row.valueName;
      // The glosses start in column 25, or two spaces after a longer name.
      left.resize(std::max<size_t>(left.size() + 2, 22), ' ');
      // "-n COUNT" has 8 characters and is padded to 22; with the indent of 2 its gloss starts in
      // column 25. "--denoise plain|pattern" has 23, becomes 25, and its gloss starts in column
      // 28.
      help += "  " + left;
      for (const char* c = row.gloss; *c; ++c) {
        help += *c;
        // 24 is the indent of 2 plus the padded width of 22, so it must change together with them.
        if (*c == '\n') help.append(24, ' ');  // a gloss's next line, in the same column
      }
      help += "\n";
    }
    help += std::string("    e.g. ") + kGroups[g].example + "\n\n";
  }
  return help + kCliHelpEnd;
}

}  // namespace pava
