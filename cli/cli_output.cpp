/*
 * Turns a document's state into a plain text or JSON report, and a block of pixel rows into a BMP
 * file. Both reports are built as strings from the reducer's state without changing the document,
 * and leave the printing to the caller. They share the palette count and the colour formatting, so
 * they list the same entries. The BMP path needs no document: it checks the size, builds the
 * header in memory, then sends header and rows through an AtomicFile, with failures reported by
 * CliSay.
 */
#include "cli/cli_output.h"

#include <cstdio>

#include "cli/cli_ui.h"
#include "formats/atomic_file.h"
#include "res/gloss.h"

namespace pava {

namespace {

// The mask drops the top byte, so the result has exactly six digits: 0x01FF8000 gives "#FF8000".
std::string Hex(uint32_t rgb) {
  char b[16];
  std::snprintf(b, sizeof b, "#%06X", rgb & 0xFFFFFFu);
  return b;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

int PaletteCount(const CPavaDoc& doc) {
  int n = doc.fixedPalMode ? doc.reducer.state().fixColnum : doc.reducer.state().colnum;
  return n < 0 ? 0 : n > 256 ? 256 : n;
}

// Appends the low bytes of x, lowest first, whatever the machine's byte order: 54 in 4 bytes
// becomes 36 00 00 00 in hex.
void PutLe(std::vector<uint8_t>& v, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

}  // namespace

std::string InfoText(const CPavaDoc& doc, const std::string& file, int proposed,
                     const std::string& fileDepth) {
  const CColorReducer& r = doc.reducer;
  std::string s;
  char b[256];
  std::snprintf(b, sizeof b,
                "file: %s\nsize: %dx%d\nbit depth: %d (the file: %s)\nproposed colours: %d\n"
                "maxColnum: %d\n"
                "colours: %d (used %d)\nfixed palette: %s\nkept indexed: %s\ntransparent: %d\n",
                file.c_str(), doc.imgWidth, doc.imgHeight, doc.orgBitCount,
                fileDepth.empty() ? "unknown" : fileDepth.c_str(), proposed, r.state().maxColnum,
                r.state().colnum, r.state().usedColnum, doc.fixedPalMode ? "on" : "off",
                doc.keepIndexed ? "yes" : "no", doc.transIndex);
  s += b;
  const int gen = r.state().genColnum < 0     ? 0
                  : r.state().genColnum > 256 ? 256
                                              : r.state().genColnum;
  std::snprintf(b, sizeof b, "generated palette (%d):", gen);
  s += b;
  // A new line starts at entries 0, 8, 16 and so on, giving eight colours per row.
  for (int i = 0; i < gen; ++i) s += (i % 8 == 0 ? "\n  " : " ") + Hex(r.state().genPalette[i]);
  s += "\npalette:\n";
  for (int i = 0; i < PaletteCount(doc); ++i) {
    std::snprintf(b, sizeof b, "  %3d %s flags=%02X use=%d\n", i, Hex(r.state().palette[i]).c_str(),
                  PalFlags(r.state().palette[i]), r.state().useCount[i]);
    s += b;
  }
  return s;
}

std::string InfoJson(const CPavaDoc& doc, const std::string& file, int proposed,
                     const std::string& fileDepth) {
  const CColorReducer& r = doc.reducer;
  std::string s = "{\n";
  char b[256];
  s += "  \"file\": " + JsonString(file) + ",\n";
  s += "  \"fileDepth\": " + JsonString(fileDepth) + ",\n";
  std::snprintf(b, sizeof b,
                "  \"width\": %d,\n  \"height\": %d,\n  \"bitDepth\": %d,\n"
                "  \"proposedColnum\": %d,\n  \"maxColnum\": %d,\n  \"genColnum\": %d,\n"
                "  \"colnum\": %d,\n  \"usedColnum\": %d,\n  \"fixColnum\": %d,\n"
                "  \"fixedPalMode\": %d,\n  \"keepIndexed\": %d,\n  \"transIndex\": %d,\n",
                doc.imgWidth, doc.imgHeight, doc.orgBitCount, proposed, r.state().maxColnum,
                r.state().genColnum, r.state().colnum, r.state().usedColnum, r.state().fixColnum,
                doc.fixedPalMode, doc.keepIndexed, doc.transIndex);
  s += b;
  // Only the list is clamped; the "genColnum" number above is printed as stored.
  const int gen = r.state().genColnum < 0     ? 0
                  : r.state().genColnum > 256 ? 256
                                              : r.state().genColnum;
  s += "  \"genPalette\": [";
  for (int i = 0; i < gen; ++i) s += (i ? ", \"" : "\"") + Hex(r.state().genPalette[i]) + "\"";
  s += "],\n  \"palette\": [\n";
  const int n = PaletteCount(doc);
  for (int i = 0; i < n; ++i) {
    // JSON allows no comma after the last element, hence the test on i + 1. Flags are decimal here
    // but hexadecimal in the text report.
    std::snprintf(b, sizeof b,
                  "    {\"index\": %d, \"rgb\": \"%s\", \"flags\": %d, \"useCount\": %d}%s\n", i,
                  Hex(r.state().palette[i]).c_str(), PalFlags(r.state().palette[i]),
                  r.state().useCount[i], i + 1 < n ? "," : "");
    s += b;
  }
  s += "  ]\n}\n";
  return s;
}

bool WriteBgrBmp(const std::string& path, int width, int height, int xPelsPerMeter,
                 int yPelsPerMeter, std::span<const uint8_t> bgr, const std::string& shown) {
  const size_t pitch = DibPitch(width, 24);
  const uint64_t image = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height);
  // The sizes above mean nothing for a width or height of zero or less, so those are refused
  // first. The upper limit keeps header plus pixels within a signed 32-bit file size.
  if (width <= 0 || height <= 0 || bgr.size() < image || image > 0x7FFFFFFF - 54) {
    CliSay(shown, "nothing to write");
    return false;
  }
  std::vector<uint8_t> h;
  h.push_back('B');
  h.push_back('M');
  // The pixels start after 14 + 40 = 54 header bytes. A 3x2 picture has rows of 9 bytes padded to
  // 12, so image is 24 and the file size 78.
  PutLe(h, static_cast<uint32_t>(54 + image), 4);
  PutLe(h, 0, 4);
  PutLe(h, 54, 4);
  PutLe(h, 40, 4);
  PutLe(h, static_cast<uint32_t>(width), 4);
  // A positive height declares bottom-up rows, which is the order of bgr, so the rows are written
  // without flipping.
  PutLe(h, static_cast<uint32_t>(height), 4);
  PutLe(h, 1, 2);
  PutLe(h, 24, 2);
  PutLe(h, 0, 4);
  PutLe(h, static_cast<uint32_t>(image), 4);
  PutLe(h, static_cast<uint32_t>(xPelsPerMeter), 4);
  PutLe(h, static_cast<uint32_t>(yPelsPerMeter), 4);
  PutLe(h, 0, 4);
  PutLe(h, 0, 4);
  // Written beside the target and renamed over it once complete: a failed
  // write leaves the file that was there.
  AtomicFile f;
  if (!f.Open(path)) {
    CliSay(shown, WithGloss("ファイルが作れません"));
    return false;
  }
  // Commit is reached only after both writes are complete. Bytes of bgr beyond image are ignored.
  const bool ok = f.Write(h.data(), h.size()) == h.size() &&
                  f.Write(bgr.data(), static_cast<size_t>(image)) == image && f.Commit();
  if (!ok) {
    f.Discard();
    CliSay(shown, WithGloss("保存に失敗しました"));
  }
  return ok;
}

}  // namespace pava
