// pavacli: the headless face of Pavatinto. Every command runs on CPavaDoc
// through a HeadlessUi, exactly as the GUI's document would: open, convert,
// change the colour count, clean the picture up, modify the original, save.
// The program's own messages go to standard error on lines that name the
// file, with an English gloss; the exit statuses are those of --help.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_output.h"
#include "cli/cli_ui.h"
#include "cli/file_facts.h"
#include "cli/help.h"
#include "cli/options.h"
#include "doc/doc_readers.h"
#include "doc/headless_ui.h"
#include "doc/pava_doc.h"
#include "formats/dib_rows.h"
#include "modify/modify_image.h"
#include "res/gloss.h"
#include "res/strings.h"

namespace pava {
namespace {

// What "メモリが足りません" meant when the pixel limit refused a picture.
void FailPixelLimit(const std::string& in, int maxPixels) {
  CliSay(in, "larger than the pixel limit " + std::to_string(maxPixels) + " (--max-pixels)");
}

// One modification as the modify-original sheet applies it: the sheet opens,
// its page sets the preview's size and parameters, the preview is made from
// the original and applied (the original is replaced and converted again),
// and the sheet closes.
bool ModifyOriginal(CPavaDoc& doc, CliUi& ui, const Options::Modification& m) {
  if (m.kind == kModifyCrop && (m.rect.right > doc.imgWidth || m.rect.bottom > doc.imgHeight)) {
    CliSay(ui.file, "--crop: the rectangle does not lie inside the picture (" +
                        std::to_string(doc.imgWidth) + "x" + std::to_string(doc.imgHeight) + ")");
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
// selection; their status texts go to standard error unless quiet.
bool CleanUp(CPavaDoc& doc, CliUi& ui, const Options& o) {
  if (o.denoisePattern) {
    doc.RemoveNoise(*o.denoisePattern);
    ui.Report(ui.status[0]);
  }
  if (o.bump) {
    doc.CorrectBumps();
    ui.Report(ui.status[0]);
  }
  if (o.antialias) {
    if (!doc.BeginAntiAliasPreview()) return false;
    const AntiAliasResult r = doc.AntiAliasPreview(*o.antialias, o.flatOnly ? 1 : 0);
    if (r != AntiAliasResult::Done) {
      // "色数が多すぎて処理できません" has been shown; no memory is reported here.
      if (r == AntiAliasResult::NoMemory) CliSay(ui.file, "--antialias: not enough memory");
      doc.AntiAliasCancel();
      return false;
    }
    doc.AntiAliasOk();
  }
  return true;
}

std::string Extension(const std::string& path) {
  std::string e = std::filesystem::path(path).extension().string();
  return e.empty() ? e : e.substr(1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The first `limit` bytes of a file (all of a smaller one): enough for the
// headers the file facts read, JPEG markers after large Exif blocks included.
std::vector<uint8_t> ReadHead(const std::string& path, size_t limit = size_t{4} << 20) {
  std::vector<uint8_t> head;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return head;
  head.resize(limit);
  head.resize(std::fread(head.data(), 1, limit, f));
  std::fclose(f);
  return head;
}

// Why a picture file gave no picture when the reader said nothing, and
// what its bytes show when they are another kind of picture than its name
// says: printed after the reader's own messages.
void ExplainUnread(const std::string& path, const std::string& shown, bool readerSpoke) {
  const std::string ext = Lower(Extension(path));
  const FileKind named = KindOfExtension(ext);
  if (named == FileKind::kUnknown) {
    CliSay(shown, "unknown picture type" + (ext.empty() ? std::string() : " ." + ext) +
                      " (pavacli reads .bmp, .png, .jpg, .jpeg, .jpe and .gif)");
    return;
  }
  const FileKind is = SniffKind(ReadHead(path, 16));
  if (is == FileKind::kUnknown) {
    CliSay(shown, std::string("not a ") + KindName(named) +
                      " file, nor another picture pavacli reads (BMP, PNG, JPEG or GIF)");
  } else if (is != named) {
    CliSay(shown, std::string("this is a ") + KindName(is) + " file named ." + ext);
  } else if (!readerSpoke) {
    CliSay(shown, std::string("the ") + KindName(named) + " file is damaged");
  }
}

// Opens the picture file `path` for the document's reader: false, after a
// line naming what went wrong, when it cannot be opened at all.
bool CanOpen(const std::string& path, const std::string& shown) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    CliSay(shown, "ファイルが見つかりません (a folder, not a picture file)");
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) {
    std::fclose(f);
    return true;
  }
  const int e = errno;
  CliSay(shown, e == ENOENT ? WithGloss("ファイルが見つかりません")
                            : "ファイルが見つかりません (cannot open the file: " +
                                  std::string(std::strerror(e)) + ")");
  return false;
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
bool Prepare(CPavaDoc& doc, CliUi& ui, const Options& o, const std::string& in, int& proposed,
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

  const std::string shown = ui.file;
  if (!o.fixedPalette.empty()) {
    ui.file = o.fixedPalette;
    doc.LoadPaletteFile(o.fixedPalette);
    ui.file = shown;
    if (!doc.fixedPalMode) return false;
  }
  if (!CanOpen(in, shown)) return false;
  const size_t before = ui.asked.size();
  doc.OpenPicture(in);
  if (!doc.HasPicture()) {
    if (doc.pixelLimitRefused)
      FailPixelLimit(shown, o.maxPixels);
    else
      ExplainUnread(in, shown, ui.asked.size() > before);
    return false;
  }
  for (const Options::Modification& m : o.modifications)
    if (!ModifyOriginal(doc, ui, m)) return false;
  proposed = doc.reducer.state().colnum;
  // A new picture comes without a selection; it is made afterwards, as in
  // the right view, and the next mapping (the count change, or else a
  // re-conversion) works with it. One reaching outside the picture is
  // clipped to it; one wholly outside is refused.
  std::optional<SelRect> select = o.select;
  if (select) {
    const SelRect r = *select;
    const SelRect c{std::min(r.left, doc.imgWidth), std::min(r.top, doc.imgHeight),
                    std::min(r.right, doc.imgWidth), std::min(r.bottom, doc.imgHeight)};
    const std::string size = std::to_string(doc.imgWidth) + "x" + std::to_string(doc.imgHeight);
    auto text = [](const SelRect& s) {
      return std::to_string(s.left) + "," + std::to_string(s.top) + "," +
             std::to_string(s.right - s.left) + "," + std::to_string(s.bottom - s.top);
    };
    if (c.right <= c.left || c.bottom <= c.top) {
      CliSay(shown, "--select " + text(r) + " lies outside the " + size + " picture");
      return false;
    }
    if (c.right != r.right || c.bottom != r.bottom) {
      ui.Note("--select clipped to " + text(c) + " (the picture is " + size + ")");
      select = c;
    }
    ui.selection = *select;
  }
  if (o.count && !atOnce) {
    if (o.correction) doc.reducer.editState().corrMargin = *o.correction;
    doc.changeColnum(*o.count);
  } else if (o.correction) {
    doc.ApplyCorrection(*o.correction);
  } else if (select) {
    doc.Reconvert();
  }
  if (o.count && !doc.fixedPalMode && !doc.keepIndexed && doc.reducer.state().maxColnum < *o.count)
    ui.Note("the picture has " + std::to_string(doc.reducer.state().maxColnum) +
            (doc.reducer.state().maxColnum == 1 ? " colour: -n " : " colours: -n ") +
            std::to_string(*o.count) + " gives " + std::to_string(doc.reducer.state().colnum));
  if (!CleanUp(doc, ui, o)) return false;
  // Memory that ran out on the way leaves a picture that is not the one
  // asked for (or none): nothing is saved or printed, and the exit status
  // says so.
  for (const std::string& m : ui.Messages())
    if (m == LoadString(IDS_NO_MEMORY)) return false;
  if (o.transparent) {
    const int limit = doc.fixedPalMode ? doc.reducer.state().fixColnum : doc.reducer.state().colnum;
    if (*o.transparent >= limit) {
      CliSay(shown, "--transparent: index " + std::to_string(*o.transparent) +
                        " lies beyond the palette of " + std::to_string(limit) + " colours");
      return false;
    }
    doc.transIndex = *o.transparent;
  }
  return true;
}

// ---- Files: standard input and output, names, clashes ----

constexpr char kStdinName[] = "standard input";

// A temporary file that goes away with this object.
struct TempFile {
  std::string path;
  ~TempFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
  // Makes an empty file with this extension in $TMPDIR (or /tmp).
  bool Make(const std::string& ext) {
    const char* t = std::getenv("TMPDIR");
    std::string name = std::string(t && *t ? t : "/tmp") + "/pavacli-XXXXXX." + ext;
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = mkstemps(buf.data(), static_cast<int>(ext.size() + 1));
    if (fd < 0) return false;
    close(fd);
    path = buf.data();
    return true;
  }
};

// Reads all of standard input into a temporary file named after the kind
// of picture it holds. False after a message.
bool StdinToFile(TempFile& file) {
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  const FileKind kind = SniffKind(bytes);
  if (kind == FileKind::kUnknown) {
    CliSay(kStdinName,
           bytes.empty() ? "no data" : "not a picture pavacli reads (BMP, PNG, JPEG or GIF)");
    return false;
  }
  const std::string ext = Lower(KindName(kind)) == "jpeg" ? "jpg" : Lower(KindName(kind));
  if (!file.Make(ext)) {
    CliSay(kStdinName, std::string("cannot make a temporary file: ") + std::strerror(errno));
    return false;
  }
  std::FILE* f = std::fopen(file.path.c_str(), "wb");
  const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) return false;
  if (!ok)
    CliSay(kStdinName, std::string("cannot write a temporary file: ") + std::strerror(errno));
  return ok;
}

// Copies a finished file to standard output. False after a message.
bool FileToStdout(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    CliSay("standard output", std::string("cannot write: ") + std::strerror(errno));
    return false;
  }
  return true;
}

// One picture to make: the input as named, the output file ("-" for
// standard output) and the type written.
struct Job {
  std::string in, out, type;
};

// A path to compare with others: absolute, without "." and "..", with its
// folders' links resolved.
std::filesystem::path Key(const std::string& p) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  std::filesystem::path k = std::filesystem::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : k;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return Key(a) == Key(b);
}

// The jobs of the command line, checked before any picture is read: the
// output types, names that clash, outputs over inputs, the folder of -d,
// and outputs that exist without --force. Returns 0 or the exit status.
int PlanJobs(const Options& o, std::vector<Job>& jobs) {
  namespace fs = std::filesystem;
  const bool decode = o.command == "decode";
  if (o.formatGiven && o.format != "bmp" && o.format != "png" && o.format != "gif") {
    UsageFail("--format " + o.format + ": the types written are bmp, png and gif");
    return kExitUsage;
  }
  if (decode && o.formatGiven && o.format != "bmp") {
    UsageFail("--format " + o.format + ": decode writes BMP files only");
    return kExitUsage;
  }
  if (std::count(o.inputs.begin(), o.inputs.end(), "-") > (o.outDir.empty() ? 1 : 0)) {
    UsageFail(o.outDir.empty() ? "standard input (-) can be read once only"
                               : "standard input (-) needs -o, not -d");
    return kExitUsage;
  }
  if (std::count(o.inputs.begin(), o.inputs.end(), "-") > 0 && isatty(STDIN_FILENO)) {
    UsageFail("standard input (-) is a terminal; pipe a picture into it");
    return kExitUsage;
  }
  if (o.suffixGiven && o.outDir.empty()) {
    UsageFail("--suffix names the outputs of -d DIR; with -o the name is given");
    return kExitUsage;
  }
  if (o.command == "info") {
    for (const std::string& in : o.inputs) jobs.push_back({in, {}, {}});
    return kExitOk;
  }
  if (!o.output.empty()) {
    std::string type = o.format;
    if (o.output == "-") {
      if (isatty(STDOUT_FILENO)) {
        UsageFail("-o -: standard output is a terminal; redirect it to a file or a pipe");
        return kExitUsage;
      }
    } else {
      type = Lower(Extension(o.output));
      if (decode && type != "bmp") {
        UsageFail(o.output + ": decode writes BMP files only (name the output .bmp)");
        return kExitUsage;
      }
      if (type != "bmp" && type != "png" && type != "gif") {
        CliSay(o.output, WithGloss("この形式では保存できません"));
        return kExitUsage;
      }
      if (o.formatGiven && o.format != type) {
        UsageFail("--format " + o.format + " disagrees with -o " + o.output);
        return kExitUsage;
      }
    }
    jobs.push_back({o.inputs[0], o.output, type});
  } else {
    const std::string type = decode ? "bmp" : o.format;
    for (const std::string& in : o.inputs) {
      std::string suffix = o.suffix;
      for (size_t p; (p = suffix.find("%e")) != std::string::npos;)
        suffix.replace(p, 2, Lower(Extension(in)));
      const std::string name = fs::path(in).stem().string() + suffix + "." + type;
      jobs.push_back({in, (fs::path(o.outDir) / name).string(), type});
    }
  }

  // Two jobs writing one file: the second would replace the first.
  std::vector<std::pair<fs::path, size_t>> keys;
  for (size_t i = 0; i < jobs.size(); ++i)
    if (jobs[i].out != "-") keys.emplace_back(Key(jobs[i].out), i);
  if (!o.paletteOut.empty()) keys.emplace_back(Key(o.paletteOut), jobs.size());
  std::sort(keys.begin(), keys.end());
  for (size_t k = 1; k < keys.size(); ++k) {
    if (keys[k].first != keys[k - 1].first) continue;
    const size_t a = keys[k - 1].second, b = keys[k].second;
    if (a == jobs.size() || b == jobs.size()) {
      UsageFail("--palette-out " + o.paletteOut + " is also a picture's output");
    } else if (jobs[a].in == jobs[b].in) {
      UsageFail(jobs[a].in + " is named twice");
    } else {
      UsageFail(jobs[a].in + " and " + jobs[b].in + " would both be written to " + jobs[a].out +
                " (--suffix -%e keeps their names apart)");
    }
    return kExitUsage;
  }
  // No output replaces an input, not even with --force.
  std::vector<std::string> reads = o.inputs;
  if (!o.fixedPalette.empty()) reads.push_back(o.fixedPalette);
  std::vector<std::string> writes;
  for (const Job& j : jobs)
    if (j.out != "-") writes.push_back(j.out);
  if (!o.paletteOut.empty()) writes.push_back(o.paletteOut);
  for (const std::string& w : writes)
    for (const std::string& r : reads)
      if (r != "-" && SameFile(w, r)) {
        UsageFail(w + ": is an input; pavacli never writes over its inputs");
        return kExitUsage;
      }

  if (!o.force) {
    bool exists = false;
    for (const std::string& w : writes) {
      std::error_code ec;
      if (fs::exists(w, ec)) {
        CliSay(w, "exists already (--force replaces it)");
        exists = true;
      }
    }
    if (exists) return kExitExists;
  }
  // The folder of -d is made last, when nothing else refuses the work.
  if (!o.outDir.empty()) {
    std::error_code ec;
    if (fs::exists(o.outDir, ec) && !fs::is_directory(o.outDir, ec)) {
      CliSay(o.outDir, "-d: not a folder");
      return kExitFailed;
    }
    if (!fs::exists(o.outDir, ec) && !fs::create_directories(o.outDir, ec)) {
      CliSay(o.outDir, "-d: cannot make the folder: " + ec.message());
      return kExitFailed;
    }
  }
  return kExitOk;
}

// Saves through a temporary file when the output is standard output.
bool SaveJob(CPavaDoc& doc, CliUi& ui, const Job& j) {
  if (j.out != "-") {
    ui.file = j.out;
    return doc.SavePicture(j.out, j.type);
  }
  TempFile tmp;
  ui.file = "standard output";
  if (!tmp.Make(j.type)) {
    CliSay(ui.file, std::string("cannot make a temporary file: ") + std::strerror(errno));
    return false;
  }
  return doc.SavePicture(tmp.path, j.type) && FileToStdout(tmp.path);
}

std::string Seconds(std::chrono::steady_clock::time_point since) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f s",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count());
  return b;
}

void SetUp(CliUi& ui, const Options& o) {
  ui.quiet = o.quiet;
  ui.verbose = o.verbose;
}

int RunReduce(const Options& o, const std::vector<Job>& jobs) {
  int failures = 0;
  const size_t total = jobs.size();
  for (size_t i = 0; i < total; ++i) {
    const Job& j = jobs[i];
    const auto start = std::chrono::steady_clock::now();
    const std::string shown = j.in == "-" ? kStdinName : j.in;
    std::string label = shown;
    if (!o.outDir.empty()) {
      label = "[" + std::to_string(i + 1) + "/" + std::to_string(total) + "] " + shown;
      if (!o.quiet) CliSay({}, label + " -> " + j.out);
    }
    CliUi ui;
    SetUp(ui, o);
    ui.file = shown;
    ui.BeginProgress(label);
    CPavaDoc doc(ui);
    TempFile in;
    int proposed = 0;
    bool ok = j.in != "-" || StdinToFile(in);
    if (ok) ok = Prepare(doc, ui, o, j.in == "-" ? in.path : j.in, proposed, true);
    if (ok) ok = SaveJob(doc, ui, j);
    if (ok && !o.paletteOut.empty()) {
      ui.file = o.paletteOut;
      ok = doc.WritePaletteFile(o.paletteOut);
    }
    ui.EndProgress();
    if (ok && o.verbose)
      CliSay(j.out == "-" ? "standard output" : j.out, "written in " + Seconds(start));
    if (!ok) ++failures;
  }
  if (!o.outDir.empty() && total > 1 && (!o.quiet || failures))
    CliSay({},
           std::to_string(total - failures) + " of " + std::to_string(total) + " pictures written");
  return failures ? kExitFailed : kExitOk;
}

// The original picture of `path` as the document's OpenPicture reads it and
// its conversion expands it (a picture of 8 bits or fewer through the file's
// palette), without the conversion itself: histogram, palette and mapping
// would be thrown away by decode. Messages go to `ui` as the document's
// would; false when there is no picture.
bool ReadOriginal(const std::string& path, CliUi& ui, DecodedPicture& pic, int maxPixels) {
  if (!CanOpen(path, ui.file)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    ui.Message("ファイルが見つかりません");
    return false;
  }
  const std::string ext = Lower(Extension(path));
  FilePalette palette;
  palette.fill(kUnusedEntry);
  FileSource src(f);
  const size_t before = ui.asked.size();
  ReadResult r = ReadPictureByExtension(ext, src, palette, static_cast<uint64_t>(maxPixels));
  std::fclose(f);
  r.messages.ShowThrough(ui);
  if (r.overPixelLimit) {
    FailPixelLimit(ui.file, maxPixels);
    return false;
  }
  if (!r.picture.HasPicture()) {
    ExplainUnread(path, ui.file, ui.asked.size() > before);
    return false;
  }
  pic = std::move(r.picture);
  const uint64_t need = CheckedImageBytes(pic.width, pic.height, 0);
  if (need == 0 || pic.pixels.size() < need) return false;
  // A file without a resolution leaves a new document's, which is none.
  if (r.keepsResolution) pic.xResolution = pic.yResolution = 0;
  if (pic.bitDepth <= 8) {
    const size_t pitch = DibPitch(pic.width, 24);
    for (int y = 0; y < pic.height; ++y)
      ExpandRowToBgr(&pic.pixels[static_cast<size_t>(y) * pitch], pic.width, 8, palette.data(),
                     nullptr, nullptr);
  }
  return true;
}

int RunDecode(const Options& o, const std::vector<Job>& jobs) {
  int failures = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job& j = jobs[i];
    const std::string shown = j.in == "-" ? kStdinName : j.in;
    if (!o.outDir.empty() && !o.quiet)
      CliSay({}, "[" + std::to_string(i + 1) + "/" + std::to_string(jobs.size()) + "] " + shown +
                     " -> " + j.out);
    CliUi ui;
    SetUp(ui, o);
    ui.file = shown;
    TempFile in, out;
    DecodedPicture pic;
    bool ok = j.in != "-" || StdinToFile(in);
    if (ok) ok = ReadOriginal(j.in == "-" ? in.path : j.in, ui, pic, o.maxPixels);
    if (ok) {
      ui.file = j.out == "-" ? "standard output" : j.out;
      if (j.out == "-") {
        ok = out.Make("bmp");
        if (!ok)
          CliSay(ui.file, std::string("cannot make a temporary file: ") + std::strerror(errno));
      }
      // WriteBgrBmp prints the program's message itself.
      if (ok)
        ok = WriteBgrBmp(j.out == "-" ? out.path : j.out, pic.width, pic.height, pic.xResolution,
                         pic.yResolution, pic.pixels, ui.file);
      if (ok && j.out == "-") ok = FileToStdout(out.path);
    }
    if (!ok) ++failures;
  }
  return failures ? kExitFailed : kExitOk;
}

int RunInfo(const Options& o, const std::vector<Job>& jobs) {
  const Job& j = jobs[0];
  CliUi ui;
  SetUp(ui, o);
  ui.file = j.in == "-" ? kStdinName : j.in;
  ui.BeginProgress(ui.file);
  CPavaDoc doc(ui);
  TempFile in;
  int proposed = 0;
  if (j.in == "-" && !StdinToFile(in)) return kExitFailed;
  const std::string path = j.in == "-" ? in.path : j.in;
  if (!Prepare(doc, ui, o, path, proposed)) return kExitFailed;
  ui.EndProgress();
  const std::string depth = FileDepthWords(ReadHead(path));
  const std::string text =
      o.json ? InfoJson(doc, j.in, proposed, depth) : InfoText(doc, j.in, proposed, depth);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitOk;
}

}  // namespace
}  // namespace pava

int main(int argc, char** argv) {
  // A file that may grow no further (a file-size limit) fails its write
  // like a full disk, and the save reports it, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  pava::Options o;
  const int parsed = pava::ParseArgs(argc, argv, o);
  if (parsed == 1) return pava::kExitOk;
  if (parsed != 0) return pava::kExitUsage;
  std::vector<pava::Job> jobs;
  if (const int planned = pava::PlanJobs(o, jobs)) return planned;
  if (o.command == "reduce") return pava::RunReduce(o, jobs);
  if (o.command == "decode") return pava::RunDecode(o, jobs);
  return pava::RunInfo(o, jobs);
}
