// pavacli: the headless face of Pavatinto. Every command runs on CPavaDoc
// through a HeadlessUi, exactly as the GUI's document would: open, convert,
// change the colour count, clean the picture up, modify the original, save.
// The program's own messages go to standard error as they stand; the exit
// status is non-zero on any failure.
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_output.h"
#include "doc/doc_readers.h"
#include "doc/headless_ui.h"
#include "doc/pava_doc.h"
#include "formats/dib_rows.h"
#include "modify/modify_image.h"
#include "res/strings.h"

namespace pava {
namespace {

const char kUsage[] =
    "Usage:\n"
    "  pavacli reduce IN -o OUT [options]\n"
    "  pavacli reduce IN... -d DIR [--format bmp|png|gif] [options]\n"
    "  pavacli decode IN -o OUT.bmp\n"
    "  pavacli info IN [--json] [options]\n"
    "\n"
    "reduce   opens IN, converts it as a new picture is converted (palette\n"
    "         generation, proposed colour count, mapping), optionally modifies\n"
    "         the original (each modification converts it again), changes the\n"
    "         colour count, cleans the reduced picture up, and saves; the\n"
    "         writer is chosen by the output extension (bmp, png, gif).\n"
    "decode   writes the decoded original as a plain 24-bit BMP (indexed\n"
    "         pictures expanded through their palette).\n"
    "info     prints size, bit depth, proposed colour count, maxColnum, the\n"
    "         generated palette in order of choice and the working palette with\n"
    "         flags and pixel counts, after the given operations.\n"
    "\n"
    "Options:\n"
    "  -o FILE               output file\n"
    "  -d DIR                output folder for several inputs (name IN's stem)\n"
    "  --format EXT          output type with -d (default bmp)\n"
    "  -n COUNT              colour count 2..256 (default: the proposed count)\n"
    "  --output-8bit         always write 8-bit files\n"
    "  --interlace           write PNG and GIF interlaced\n"
    "  --use-org-palette     keep the RGB values of an indexed picture's palette\n"
    "  --refine              move the generated colours to the centres of the colours\n"
    "                        they stand for (slower, closer to the original)\n"
    "  --keep-indexed        keep an indexed picture with its own palette\n"
    "  --dither AREA         whole, inside, outside or none (default none)\n"
    "  --spread P            per cent of the error diffused, 0..100 (default 75)\n"
    "  --select X,Y,W,H      the selection used by the mapping, dithering and clean-up\n"
    "  --fixed-palette FILE  map onto the colours of a .act palette file\n"
    "  --correction M        fixed-palette correction 0..127\n"
    "  --palette-out FILE    also write the working palette as a .act file\n"
    "  --transparent INDEX   transparent colour index written to PNG and GIF\n"
    "  --max-pixels N        refuse pictures of more than N pixels (default 268435456)\n"
    "\n"
    "Modifying the original (in the order given, before the colour count):\n"
    "  --crop X,Y,W,H        cut out the rectangle (inside the picture)\n"
    "  --rotate DEG          turn by -180..180 degrees, clockwise\n"
    "  --background RRGGBB   colour of the corners a rotation uncovers (ffffff)\n"
    "  --resize WxH          scale to W x H pixels, each 1..4000\n"
    "\n"
    "Cleaning up the reduced picture (after the reduction, in this order,\n"
    "inside the selection --select when one is given):\n"
    "  --denoise plain|pattern  noise removal (pattern: the Shift variant)\n"
    "  --bump                bump correction\n"
    "  --antialias LEVEL     anti-aliasing at strength 0..3\n"
    "  --flat-only           anti-alias only outlines against flat areas\n"
    "  --json                info: print JSON\n"
    "  -h, --help            this text\n";

struct Options {
  std::string command;
  std::vector<std::string> inputs;
  std::string output;
  std::string outDir;
  std::string format = "bmp";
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
};

void Fail(const char* what) {
  std::fprintf(stderr, "pavacli: %s\n", what);
}

// The English gloss of "メモリが足りません" when the pixel limit refused a picture.
void FailPixelLimit(const std::string& in, int maxPixels) {
  Fail(("cannot read '" + in + "': larger than the pixel limit " + std::to_string(maxPixels) +
        " (--max-pixels)")
           .c_str());
}

bool ParseInt(const std::string& s, int lo, int hi, int& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseSelect(const std::string& s, SelRect& r) {
  int v[4];
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = s.find(',', pos);
    std::string part = s.substr(pos, i < 3 ? comma - pos : std::string::npos);
    if ((i < 3 && comma == std::string::npos) || !ParseInt(part, 0, 1 << 30, v[i])) return false;
    pos = comma + 1;
  }
  r = SelRect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
  return true;
}

// "WxH" with both sides 1..4000.
bool ParseSize(const std::string& s, int& w, int& h) {
  const size_t x = s.find('x');
  return x != std::string::npos && ParseInt(s.substr(0, x), 1, 4000, w) &&
         ParseInt(s.substr(x + 1), 1, 4000, h);
}

// "RRGGBB" in hexadecimal.
bool ParseColour(const std::string& s, RotBgColour& c) {
  if (s.size() != 6) return false;
  for (char ch : s)
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  const unsigned long v = std::strtoul(s.c_str(), nullptr, 16);
  c.r = static_cast<uint8_t>(v >> 16);
  c.g = static_cast<uint8_t>(v >> 8);
  c.b = static_cast<uint8_t>(v);
  return true;
}

// Returns 0 on success, 2 on a usage error, 1 after --help.
int ParseArgs(int argc, char** argv, Options& o) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string first = argv[1];
  if (first == "-h" || first == "--help") {
    std::fputs(kUsage, stdout);
    return 1;
  }
  o.command = first;
  if (o.command != "reduce" && o.command != "decode" && o.command != "info") {
    Fail(("unknown command '" + o.command + "' (try --help)").c_str());
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        Fail(("option " + a + " needs a value").c_str());
        return false;
      }
      out = argv[++i];
      return true;
    };
    auto intValue = [&](int lo, int hi, int& out) {
      std::string s;
      if (!value(s)) return false;
      if (!ParseInt(s, lo, hi, out)) {
        Fail(("bad value for " + a + ": '" + s + "'").c_str());
        return false;
      }
      return true;
    };
    std::string s;
    int n = 0;
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 1;
    } else if (a == "--max-pixels") {
      if (!intValue(1, INT32_MAX, o.maxPixels)) return 2;
    } else if (a == "-o") {
      if (!value(o.output)) return 2;
    } else if (a == "-d") {
      if (!value(o.outDir)) return 2;
    } else if (a == "--format") {
      if (!value(o.format)) return 2;
    } else if (a == "-n") {
      if (!intValue(2, 256, n)) return 2;
      o.count = n;
    } else if (a == "--output-8bit") {
      o.output8bit = true;
    } else if (a == "--interlace") {
      o.interlace = true;
    } else if (a == "--use-org-palette") {
      o.useOrgPalette = true;
    } else if (a == "--refine") {
      o.refine = true;
    } else if (a == "--keep-indexed") {
      o.keepIndexed = true;
    } else if (a == "--dither") {
      if (!value(s)) return 2;
      if (s == "whole")
        o.ditherArea = 0;
      else if (s == "inside")
        o.ditherArea = 1;
      else if (s == "outside")
        o.ditherArea = 2;
      else if (s == "none")
        o.ditherArea = 3;
      else {
        Fail(("bad dither area '" + s + "' (whole, inside, outside or none)").c_str());
        return 2;
      }
    } else if (a == "--spread") {
      if (!intValue(0, 100, o.spread)) return 2;
    } else if (a == "--select") {
      SelRect r;
      if (!value(s)) return 2;
      if (!ParseSelect(s, r)) {
        Fail(("bad selection '" + s + "' (X,Y,W,H)").c_str());
        return 2;
      }
      o.select = r;
    } else if (a == "--fixed-palette") {
      if (!value(o.fixedPalette)) return 2;
    } else if (a == "--correction") {
      if (!intValue(0, 127, n)) return 2;
      o.correction = n;
    } else if (a == "--palette-out") {
      if (!value(o.paletteOut)) return 2;
    } else if (a == "--transparent") {
      if (!intValue(0, 255, n)) return 2;
      o.transparent = n;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--crop") {
      Options::Modification m;
      m.kind = kModifyCrop;
      if (!value(s)) return 2;
      if (!ParseSelect(s, m.rect) || m.rect.IsEmpty()) {
        Fail(("bad crop rectangle '" + s + "' (X,Y,W,H, W and H at least 1)").c_str());
        return 2;
      }
      o.modifications.push_back(m);
    } else if (a == "--rotate") {
      Options::Modification m;
      m.kind = kModifyRotate;
      if (!intValue(-180, 180, m.angle)) return 2;
      o.modifications.push_back(m);
    } else if (a == "--background") {
      RotBgColour c;
      if (!value(s)) return 2;
      if (!ParseColour(s, c)) {
        Fail(("bad colour '" + s + "' (RRGGBB)").c_str());
        return 2;
      }
      o.background = c;
    } else if (a == "--resize") {
      Options::Modification m;
      m.kind = kModifyResize;
      if (!value(s)) return 2;
      if (!ParseSize(s, m.width, m.height)) {
        Fail(("bad size '" + s + "' (WxH, each 1..4000)").c_str());
        return 2;
      }
      o.modifications.push_back(m);
    } else if (a == "--denoise") {
      if (!value(s)) return 2;
      if (s == "plain")
        o.denoisePattern = false;
      else if (s == "pattern")
        o.denoisePattern = true;
      else {
        Fail(("bad noise removal '" + s + "' (plain or pattern)").c_str());
        return 2;
      }
    } else if (a == "--bump") {
      o.bump = true;
    } else if (a == "--antialias") {
      if (!intValue(0, 3, n)) return 2;
      o.antialias = n;
    } else if (a == "--flat-only") {
      o.flatOnly = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      Fail(("unknown option " + a + " (try --help)").c_str());
      return 2;
    } else {
      o.inputs.push_back(a);
    }
  }
  if (o.inputs.empty()) {
    Fail("no input file");
    return 2;
  }
  if (o.command == "reduce" || o.command == "decode") {
    if (o.output.empty() == o.outDir.empty()) {
      Fail("give exactly one of -o OUT or -d DIR");
      return 2;
    }
    if (!o.output.empty() && o.inputs.size() != 1) {
      Fail("-o takes one input; use -d DIR for several");
      return 2;
    }
  } else if (o.inputs.size() != 1) {
    Fail("info takes one input");
    return 2;
  }
  if (o.correction && o.fixedPalette.empty()) {
    Fail("--correction needs --fixed-palette");
    return 2;
  }
  if (o.flatOnly && !o.antialias) {
    Fail("--flat-only needs --antialias");
    return 2;
  }
  if (o.antialias && (!o.fixedPalette.empty() || o.keepIndexed)) {
    Fail("--antialias cannot be used with --fixed-palette or --keep-indexed");
    return 2;
  }
  return 0;
}

// One modification as the modify-original sheet applies it: the sheet opens,
// its page sets the preview's size and parameters, the preview is made from
// the original and applied (the original is replaced and converted again),
// and the sheet closes.
bool ModifyOriginal(CPavaDoc& doc, HeadlessUi& ui, const Options::Modification& m) {
  if (m.kind == kModifyCrop && (m.rect.right > doc.imgWidth || m.rect.bottom > doc.imgHeight)) {
    Fail(("--crop: the rectangle does not lie inside the picture (" + std::to_string(doc.imgWidth) +
          "x" + std::to_string(doc.imgHeight) + ")")
             .c_str());
    return false;
  }
  const int savedScroll = doc.BeginModifyOriginal();
  if (savedScroll < 0) return false;
  ui.onModifySheetDestroyed = [&doc, savedScroll] { doc.EndModifyOriginal(savedScroll); };
  switch (m.kind) {
    case kModifyCrop:
      ui.leftSelection = m.rect;
      doc.previewWidth = m.rect.right - m.rect.left;
      doc.previewHeight = m.rect.bottom - m.rect.top;
      doc.cropActive = 0;
      break;
    case kModifyRotate: {
      doc.rotAngle = m.angle;
      const RotSize size = RotatedSize(doc.imgWidth, doc.imgHeight, m.angle);
      doc.previewWidth = size.width;
      doc.previewHeight = size.height;
      break;
    }
    case kModifyResize:
      doc.previewWidth = m.width;
      doc.previewHeight = m.height;
      break;
  }
  doc.MakePreview(m.kind);
  const bool made = !doc.previewImage.empty();
  doc.ApplyPreview(m.kind);  // closes the sheet, with or without a preview
  ui.onModifySheetDestroyed = nullptr;
  ui.leftSelection = SelRect{};
  return made && doc.HasPicture();
}

// Noise removal, bump correction and anti-aliasing, in this order, over the
// selection; the status texts go to standard error.
bool CleanUp(CPavaDoc& doc, HeadlessUi& ui, const Options& o) {
  if (o.denoisePattern) {
    doc.RemoveNoise(*o.denoisePattern);
    std::fprintf(stderr, "%s\n", ui.status[0].c_str());
  }
  if (o.bump) {
    doc.CorrectBumps();
    std::fprintf(stderr, "%s\n", ui.status[0].c_str());
  }
  if (o.antialias) {
    if (!doc.BeginAntiAliasPreview()) return false;
    const AntiAliasResult r = doc.AntiAliasPreview(*o.antialias, o.flatOnly ? 1 : 0);
    if (r != AntiAliasResult::Done) {
      // "色数が多すぎて処理できません" has been shown; no memory is reported here.
      if (r == AntiAliasResult::NoMemory) Fail("--antialias: not enough memory");
      doc.AntiAliasCancel();
      return false;
    }
    doc.AntiAliasOk();
  }
  return true;
}

// Opens `in` in a document set up from the options and runs the operations
// of reduce and info. False after a failure (the program's message has been
// printed by the document).
//
// `countAtOnce` (reduce): a count given without a selection, a correction, a
// fixed palette, a kept indexed picture or a modification of the original
// becomes the setting "InitColnum", so the conversion maps the picture once,
// at that count. The result is the picture of converting at the proposed
// count and then changing the count (the generated palette is the same, and
// nothing is locked or frozen yet), without the first mapping; `proposed` is
// then that count.
bool Prepare(CPavaDoc& doc, HeadlessUi& ui, const Options& o, const std::string& in, int& proposed,
             bool countAtOnce = false) {
  const bool atOnce = countAtOnce && o.count && !o.select && !o.correction &&
                      o.fixedPalette.empty() && !o.keepIndexed && o.modifications.empty();
  if (atOnce) doc.settings.InitColnum = *o.count;
  doc.settings.UseOrgPalet = o.useOrgPalette ? 1 : 0;
  doc.settings.RefinePalette = o.refine ? 1 : 0;
  doc.settings.LoadOnly = o.keepIndexed ? 1 : 0;
  doc.settings.Output8bit = o.output8bit ? 1 : 0;
  doc.settings.Interlace = o.interlace ? 1 : 0;
  ui.dither = DitherValues{o.ditherArea, o.spread};
  if (o.background) doc.settings.RotBGcol = *o.background;
  doc.settings.MaxPixels = o.maxPixels;

  if (!o.fixedPalette.empty()) {
    doc.LoadPaletteFile(o.fixedPalette);
    if (!doc.fixedPalMode) return false;
  }
  doc.OpenPicture(in);
  if (!doc.HasPicture()) {
    if (doc.pixelLimitRefused)
      FailPixelLimit(in, o.maxPixels);
    else if (ui.asked.empty())
      Fail(("cannot read '" + in + "' (unknown picture type)").c_str());
    return false;
  }
  for (const Options::Modification& m : o.modifications)
    if (!ModifyOriginal(doc, ui, m)) return false;
  proposed = doc.reducer.colnum;
  // A new picture comes without a selection; it is made afterwards, as in
  // the right view, and the next mapping (the count change, or else a
  // re-conversion) works with it.
  if (o.select) ui.selection = *o.select;
  if (o.count && !atOnce) {
    if (o.correction) doc.reducer.corrMargin = *o.correction;
    doc.changeColnum(*o.count);
  } else if (o.correction) {
    doc.ApplyCorrection(*o.correction);
  } else if (o.select) {
    doc.Reconvert();
  }
  if (!CleanUp(doc, ui, o)) return false;
  // Memory that ran out on the way leaves a picture that is not the one
  // asked for (or none): nothing is saved or printed, and the exit status
  // says so.
  for (const std::string& m : ui.Messages())
    if (m == LoadString(IDS_NO_MEMORY)) return false;
  if (o.transparent) {
    const int limit = doc.fixedPalMode ? doc.reducer.fixColnum : doc.reducer.colnum;
    if (*o.transparent >= limit) {
      Fail("--transparent: index beyond the palette");
      return false;
    }
    doc.transIndex = *o.transparent;
  }
  return true;
}

std::string Extension(const std::string& path) {
  std::string e = std::filesystem::path(path).extension().string();
  return e.empty() ? e : e.substr(1);
}

int RunReduce(const Options& o) {
  int failures = 0;
  const size_t total = o.inputs.size();
  for (size_t i = 0; i < total; ++i) {
    const std::string& in = o.inputs[i];
    std::string out = o.output;
    if (out.empty())
      out = (std::filesystem::path(o.outDir) /
             (std::filesystem::path(in).stem().string() + "." + o.format))
                .string();
    if (!o.outDir.empty())
      std::fprintf(stderr, "[%zu/%zu] %s -> %s\n", i + 1, total, in.c_str(), out.c_str());
    HeadlessUi ui;
    ui.echo = stderr;
    CPavaDoc doc(ui);
    int proposed = 0;
    bool ok = Prepare(doc, ui, o, in, proposed, true);
    if (ok) ok = doc.SavePicture(out, Extension(out));
    if (ok && !o.paletteOut.empty()) ok = doc.WritePaletteFile(o.paletteOut);
    if (!ok) ++failures;
  }
  if (!o.outDir.empty() && total > 1)
    std::fprintf(stderr, "%zu of %zu pictures written\n", total - failures, total);
  return failures ? 1 : 0;
}

// The original picture of `path` as the document's OpenPicture reads it and
// its conversion expands it (a picture of 8 bits or fewer through the file's
// palette), without the conversion itself: histogram, palette and mapping
// would be thrown away by decode. Messages go to `ui` as the document's
// would; false when there is no picture.
bool ReadOriginal(const std::string& path, HeadlessUi& ui, DecodedPicture& pic, int maxPixels) {
  std::error_code ec;
  std::FILE* f = std::filesystem::is_directory(path, ec) ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) {
    ui.Message("ファイルが見つかりません");
    return false;
  }
  std::string ext = Extension(path);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  FilePalette palette;
  palette.fill(kUnsetPaletteColor);
  FileSource src(f);
  ReadResult r = ReadPictureByExtension(ext, src, palette, ui, static_cast<uint64_t>(maxPixels));
  std::fclose(f);
  if (r.overPixelLimit) {
    FailPixelLimit(path, maxPixels);
    return false;
  }
  if (r.known && !r.picture.HasPicture() && !r.note.empty()) ui.Message(r.note);
  if (!r.picture.HasPicture()) return false;
  pic = std::move(r.picture);
  const uint64_t need = CheckedImageBytes(pic.width, pic.height, 0);
  if (need == 0 || pic.pixels.size() < need) return false;
  // A file without a resolution leaves a new document's, which is none.
  if (r.keepsResolution) pic.xResolution = pic.yResolution = 0;
  if (pic.bitDepth <= 8) {
    const size_t pitch = OrgPitch(pic.width);
    for (int y = 0; y < pic.height; ++y)
      ExpandRowToBgr(&pic.pixels[static_cast<size_t>(y) * pitch], pic.width, 8, palette.data(),
                     nullptr, nullptr);
  }
  return true;
}

int RunDecode(const Options& o) {
  int failures = 0;
  for (size_t i = 0; i < o.inputs.size(); ++i) {
    const std::string& in = o.inputs[i];
    std::string out = o.output;
    if (out.empty())
      out = (std::filesystem::path(o.outDir) / (std::filesystem::path(in).stem().string() + ".bmp"))
                .string();
    if (!o.outDir.empty())
      std::fprintf(stderr, "[%zu/%zu] %s -> %s\n", i + 1, o.inputs.size(), in.c_str(), out.c_str());
    HeadlessUi ui;
    ui.echo = stderr;
    DecodedPicture pic;
    if (!ReadOriginal(in, ui, pic, o.maxPixels)) {
      if (ui.asked.empty()) Fail(("cannot read '" + in + "' (unknown picture type)").c_str());
      ++failures;
      continue;
    }
    if (!WriteBgrBmp(out, pic.width, pic.height, pic.xResolution, pic.yResolution, pic.pixels))
      ++failures;
  }
  return failures ? 1 : 0;
}

int RunInfo(const Options& o) {
  HeadlessUi ui;
  ui.echo = stderr;
  CPavaDoc doc(ui);
  int proposed = 0;
  if (!Prepare(doc, ui, o, o.inputs[0], proposed)) return 1;
  const std::string text =
      o.json ? InfoJson(doc, o.inputs[0], proposed) : InfoText(doc, o.inputs[0], proposed);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace
}  // namespace pava

int main(int argc, char** argv) {
  // A file that may grow no further (a file-size limit) fails its write
  // like a full disk, and the save reports it, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  pava::Options o;
  const int parsed = pava::ParseArgs(argc, argv, o);
  if (parsed == 1) return 0;
  if (parsed != 0) return 2;
  if (o.command == "reduce") return pava::RunReduce(o);
  if (o.command == "decode") return pava::RunDecode(o);
  return pava::RunInfo(o);
}
