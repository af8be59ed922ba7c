// JPEG reader: fixtures made by cjpeg and ImageMagick against djpeg -dct
// int's decoding committed beside them, the error identifiers and the
// reader's own messages on patched files, restarts and resynchronisation,
// the JFIF resolution, hostile input (cuts at every byte, corrupt bytes,
// endless scans, huge sizes), and the stage rules on hand-made values.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "formats/jpeg/jpeg_decoder.h"
#include "formats/jpeg/jpeg_file.h"
#include "res/strings.h"

namespace {

using namespace pava;
using Bytes = std::vector<uint8_t>;

const std::string kNoImage = "このＪＰＥＧファイルには画像がありません";
const std::string kNoMemory = "メモリが足りません";
const std::string kCutOff = "ファイルが中断しています";

Bytes Slurp(const std::string& name) {
  std::ifstream f(std::string(PAVA_TEST_DATA) + "/jpeg/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::string Msg(int id) {
  return std::string(LoadString(id));
}

struct Result {
  DecodedPicture pic;
  std::vector<std::string> messages;
  bool densitySet = false;
};

Result Read(const Bytes& bytes) {
  Result r;
  MemorySource src(bytes);
  ReadOutcome out = ReadJpegFile(src);
  r.pic = std::move(out.picture);
  r.messages = out.messages.Texts();
  r.densitySet = out.densitySet;
  return r;
}

// A binary PPM (P6, maxval 255) as rows of red, green, blue, top row first.
struct Ppm {
  int width = 0, height = 0;
  Bytes rgb;
};

Ppm ReadPpm(const std::string& name) {
  Bytes b = Slurp(name);
  Ppm p;
  size_t pos = 0;
  auto token = [&]() {
    while (pos < b.size() && isspace(b[pos])) ++pos;
    std::string t;
    while (pos < b.size() && !isspace(b[pos])) t += static_cast<char>(b[pos++]);
    return t;
  };
  EXPECT_EQ(token(), "P6") << name;
  p.width = std::stoi(token());
  p.height = std::stoi(token());
  EXPECT_EQ(token(), "255");
  ++pos;
  p.rgb.assign(b.begin() + static_cast<ptrdiff_t>(pos), b.end());
  EXPECT_EQ(p.rgb.size(), size_t(p.width) * p.height * 3) << name;
  return p;
}

// The decoded picture (bottom-up, blue-green-red) equals the PPM; the row
// padding is zero.
void ExpectPictureIs(const DecodedPicture& pic, const Ppm& ppm, const std::string& what) {
  ASSERT_TRUE(pic.HasPicture()) << what;
  ASSERT_EQ(pic.width, ppm.width) << what;
  ASSERT_EQ(pic.height, ppm.height) << what;
  EXPECT_EQ(pic.bitDepth, 24) << what;
  const size_t pitch = size_t(DibPitch(pic.width, 24));
  ASSERT_EQ(pic.pixels.size(), pitch * size_t(pic.height)) << what;
  int bad = 0;
  for (int y = 0; y < pic.height && bad < 5; ++y) {
    const uint8_t* row = pic.pixels.data() + size_t(pic.height - 1 - y) * pitch;
    for (int x = 0; x < pic.width && bad < 5; ++x) {
      const uint8_t* e = ppm.rgb.data() + (size_t(y) * ppm.width + x) * 3;
      if (row[3 * x] != e[2] || row[3 * x + 1] != e[1] || row[3 * x + 2] != e[0]) {
        ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is BGR " << int(row[3 * x])
                      << " " << int(row[3 * x + 1]) << " " << int(row[3 * x + 2]) << ", expected "
                      << int(e[2]) << " " << int(e[1]) << " " << int(e[0]);
        ++bad;
      }
    }
    for (size_t i = size_t(pic.width) * 3; i < pitch; ++i) EXPECT_EQ(row[i], 0) << what;
  }
}

// Offsets of the marker segments up to the first SOS: {marker, offset of 0xFF}.
std::vector<std::pair<int, size_t>> Segments(const Bytes& b) {
  std::vector<std::pair<int, size_t>> out;
  size_t i = 2;
  while (i + 3 < b.size()) {
    const int m = b[i + 1];
    out.emplace_back(m, i);
    if (m == 0xDA) break;
    i += 2 + size_t(b[i + 2] << 8 | b[i + 3]);
  }
  return out;
}

size_t Find(const Bytes& b, int marker, int nth = 0) {
  for (auto [m, i] : Segments(b))
    if (m == marker && nth-- == 0) return i;
  ADD_FAILURE() << "no marker " << marker;
  return 0;
}

// Offsets of the restart markers in the entropy-coded data.
std::vector<size_t> RestartMarkers(const Bytes& b) {
  std::vector<size_t> out;
  for (size_t i = Find(b, 0xDA); i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7) out.push_back(i);
  return out;
}

// ---- fixtures against djpeg -dct int ----

TEST(JpegRead, FixturesMatchDjpeg) {
  // baseline 4:2:0, progressive, optimised tables 4:4:4, restart interval of
  // 1 MCU with 4:2:2, greyscale (sequential and progressive), 4:2:0 of width
  // 2 (chroma repeated) and 16 (smooth doubling), 4 x 1 factors (repeated
  // four times across), RGB with and without the Adobe marker, CMYK and YCCK
  // with K = 255, 1 x 2 (replicated, djpeg -nosmooth), and one sequential
  // scan per component with restarts (the whole-image block arrays).
  for (const char* name :
       {"baseline", "progressive", "optimized", "restart", "grey", "grey_progressive", "w2_420",
        "w16_420", "f41", "rgb_adobe", "rgb_plain", "cmyk", "ycck", "v12", "multiscan"}) {
    Result r = Read(Slurp(std::string(name) + ".jpg"));
    EXPECT_TRUE(r.messages.empty()) << name << ": " << r.messages.front();
    ExpectPictureIs(r.pic, ReadPpm(std::string(name) + ".ppm"), name);
    EXPECT_FALSE(r.densitySet) << name;
    EXPECT_EQ(r.pic.xResolution, 0) << name;
  }
}

TEST(JpegRead, RefusedFrames) {
  // Arithmetic coding (SOF9): the parser fails without an identifier.
  Result r = Read(Slurp("arith.jpg"));
  EXPECT_FALSE(r.pic.HasPicture());
  EXPECT_EQ(r.messages, std::vector<std::string>{kNoImage});
  // Maximum factors 3 x 1 with a 2 x 1 component: no upsampling fits.
  r = Read(Slurp("f31_21.jpg"));
  EXPECT_FALSE(r.pic.HasPicture());
  EXPECT_EQ(r.messages, std::vector<std::string>{Msg(IDS_JPEG_SAMPLING_UNSUPPORTED)});
}

// ---- patched files: which messages, and whether a picture comes back ----

struct PatchCase {
  const char* what;
  const char* fixture;
  std::function<void(Bytes&)> patch;
  std::vector<std::string> messages;
  bool picture;
};

void Put16(Bytes& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

TEST(JpegRead, PatchedFiles) {
  const std::vector<PatchCase> cases = {
      {"no SOI",
       "baseline.jpg",
       [](Bytes& b) { b[1] = 0xD9; },
       {kNoImage, Msg(IDS_JPEG_NO_SOI)},
       false},
      {"empty file",
       "baseline.jpg",
       [](Bytes& b) { b.clear(); },
       {kNoImage, Msg(IDS_JPEG_NO_SOI)},
       false},
      {"garbage before a marker",
       "baseline.jpg",
       [](Bytes& b) {
         b.insert(b.begin() + Find(b, 0xDB), {0x12, 0x34, 0x56});
       },
       {Msg(IDS_JPEG_EXTRANEOUS_DATA)},
       true},
      {"trailing garbage before EOI",
       "baseline.jpg",
       [](Bytes& b) {
         b.insert(b.end() - 2, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
       },
       {Msg(IDS_JPEG_EXTRANEOUS_DATA)},
       true},
      // Data that end before the end-of-image marker: no picture, and the
      // text the GIF reader uses for a cut-off file.
      {"missing EOI", "baseline.jpg", [](Bytes& b) { b.resize(b.size() - 2); }, {kCutOff}, false},
      {"missing EOI, progressive",
       "progressive.jpg",
       [](Bytes& b) { b.resize(b.size() - 2); },
       {kCutOff},
       false},
      {"cut in the middle of the scan",
       "baseline.jpg",
       [](Bytes& b) { b.resize(Find(b, 0xDA) + (b.size() - Find(b, 0xDA)) / 2); },
       {kCutOff},
       false},
      {"cut in the middle of the scans, progressive",
       "progressive.jpg",
       [](Bytes& b) { b.resize(Find(b, 0xDA) + (b.size() - Find(b, 0xDA)) / 2); },
       {kCutOff},
       false},
      {"two problems: only the first is shown",
       "restart.jpg",
       [](Bytes& b) {
         const size_t rst = RestartMarkers(b)[3];
         b[rst + 1] = static_cast<uint8_t>(0xD0 + ((b[rst + 1] - 0xD0 + 4) & 7));
         b.insert(b.begin() + Find(b, 0xDB), {0x12, 0x34});
       },
       {Msg(IDS_JPEG_EXTRANEOUS_DATA)},
       true},
      {"second SOI",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xE0) + 1] = 0xD8; },
       {kNoImage, Msg(IDS_JPEG_DUPLICATE_SOI)},
       false},
      {"second SOF",
       "baseline.jpg",
       [](Bytes& b) {
         const size_t sof = Find(b, 0xC0);
         Bytes copy(b.begin() + sof, b.begin() + sof + 19);
         b.insert(b.begin() + sof, copy.begin(), copy.end());
       },
       {kNoImage, Msg(IDS_JPEG_DUPLICATE_SOI)},
       false},
      {"DQT table number 4",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xDB) + 4] = 0x04; },
       {kNoImage, Msg(IDS_JPEG_DQT_INDEX)},
       false},
      {"DQT length short",
       "baseline.jpg",
       [](Bytes& b) { Put16(b, Find(b, 0xDB) + 2, 66); },
       {kNoImage, Msg(IDS_JPEG_DQT_LENGTH)},
       false},
      {"DHT table number 4",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xC4) + 4] = 0x04; },
       {kNoImage, Msg(IDS_JPEG_DHT_INDEX)},
       false},
      {"DHT counts beyond the segment",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xC4) + 5 + 15] = 200; },
       {kNoImage, Msg(IDS_JPEG_DHT_VALUES)},
       false},
      {"DHT ends inside a table head",
       "baseline.jpg",
       [](Bytes& b) {
         const size_t at = Find(b, 0xC4);
         Put16(b, at + 2, (b[at + 2] << 8 | b[at + 3]) + 5);
       },
       {kNoImage, Msg(IDS_JPEG_DHT_LENGTH)},
       false},
      {"over-subscribed code lengths",
       "baseline.jpg",
       [](Bytes& b) {
         // DC table 0: three codes of length 1 (and its twelve symbols
         // elsewhere), which cannot all fit.
         const size_t at = Find(b, 0xC4);
         b[at + 5] = 3;
         b[at + 6] = 0;
         b[at + 7] = 0;
         b[at + 8] = 0;
         b[at + 9] = b[at + 10] = b[at + 11] = b[at + 12] = 0;
         b[at + 13] = 9;
       },
       {Msg(IDS_JPEG_HUFF_TABLE_VALUES)},
       false},
      {"DRI length 5",
       "restart.jpg",
       [](Bytes& b) { Put16(b, Find(b, 0xDD) + 2, 5); },
       {kNoImage, Msg(IDS_JPEG_DRI_LENGTH)},
       false},
      {"precision 12",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xC0) + 4] = 12; },
       {kNoImage, Msg(IDS_JPEG_PRECISION)},
       false},
      {"height 0",
       "baseline.jpg",
       [](Bytes& b) { Put16(b, Find(b, 0xC0) + 5, 0); },
       {kNoImage, Msg(IDS_JPEG_NO_IMAGE_SIZE)},
       false},
      {"width above 65500",
       "baseline.jpg",
       [](Bytes& b) { Put16(b, Find(b, 0xC0) + 7, 65501); },
       {kNoImage, Msg(IDS_JPEG_TOO_LARGE)},
       false},
      {"SOF length",
       "baseline.jpg",
       [](Bytes& b) { Put16(b, Find(b, 0xC0) + 2, 18); },
       {kNoImage, Msg(IDS_JPEG_SOF_LENGTH)},
       false},
      {"sampling factor 0",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xC0) + 11] = 0x20; },
       {kNoImage, Msg(IDS_JPEG_BAD_SAMPLING)},
       false},
      {"sampling factor 5",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xC0) + 11] = 0x52; },
       {kNoImage, Msg(IDS_JPEG_BAD_SAMPLING)},
       false},
      {"more than 10 blocks in an MCU",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xC0) + 11] = 0x33; },
       {Msg(IDS_JPEG_BAD_SAMPLING)},
       false},
      {"quantisation table 5",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xC0) + 12] = 5; },
       {Msg(IDS_JPEG_QUANT_TABLE)},
       false},
      {"quantisation table never defined",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xC0) + 12] = 3; },
       {Msg(IDS_JPEG_QUANT_TABLE)},
       false},
      {"SOS before SOF",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xC0) + 1] = 0xE5; },
       {kNoImage, Msg(IDS_JPEG_SOS_BEFORE_SOF)},
       false},
      {"SOS length",
       "baseline.jpg",
       [](Bytes& b) { Put16(b, Find(b, 0xDA) + 2, 13); },
       {kNoImage, Msg(IDS_JPEG_SOS_LENGTH)},
       false},
      {"SOS names an unknown component",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xDA) + 5] = 9; },
       {kNoImage, Msg(IDS_JPEG_SOS_COMPONENT)},
       false},
      {"SOS names a component twice",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xDA) + 7] = b[Find(b, 0xDA) + 5]; },
       {kNoImage, Msg(IDS_JPEG_SOS_COMPONENT)},
       false},
      {"Huffman table number out of range",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xDA) + 6] = 0x44; },
       {Msg(IDS_JPEG_HUFF_TABLE_NUMBER)},
       false},
      {"Huffman table never defined",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xDA) + 6] = 0x22; },
       {Msg(IDS_JPEG_HUFF_TABLE_NUMBER)},
       false},
      {"sequential scan with Se 62",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xDA) + 12] = 62; },
       {Msg(IDS_JPEG_SOS_PARAMETERS)},
       true},
      {"progressive AC scan before the DC scan",
       "progressive.jpg",
       [](Bytes& b) {
         // The first scan (DC of all three components) given Ss 1: an AC
         // scan may hold only one component.
         b[Find(b, 0xDA) + 11] = 1;
       },
       {Msg(IDS_JPEG_BAD_PARAMETERS)},
       false},
      {"unknown marker",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xE0) + 1] = 0x02; },
       {kNoImage, Msg(IDS_JPEG_UNKNOWN_MARKER)},
       false},
      {"JFIF version 2",
       "baseline.jpg",
       [](Bytes& b) { b[Find(b, 0xE0) + 9] = 2; },
       {kNoImage, Msg(IDS_JPEG_JFIF_VERSION)},
       false},
      {"huge frame is refused before allocating",
       "baseline.jpg",
       [](Bytes& b) {
         Put16(b, Find(b, 0xC0) + 5, 65500);
         Put16(b, Find(b, 0xC0) + 7, 65500);
       },
       {kNoMemory},
       false},
  };
  for (const PatchCase& c : cases) {
    Bytes b = Slurp(c.fixture);
    c.patch(b);
    Result r = Read(b);
    EXPECT_EQ(r.messages, c.messages) << c.what;
    EXPECT_EQ(r.pic.HasPicture(), c.picture) << c.what;
  }
}

// ---- restarts ----

TEST(JpegRead, CorruptedRestartMarkerIsResynchronised) {
  const Bytes original = Slurp("restart.jpg");
  const Ppm expected = ReadPpm("restart.ppm");
  const std::vector<size_t> rst = RestartMarkers(original);
  ASSERT_GT(rst.size(), 8u);
  // A marker four numbers away is taken as the restart: everything decodes.
  Bytes b = original;
  b[rst[5] + 1] = static_cast<uint8_t>(0xD0 + ((b[rst[5] + 1] - 0xD0 + 4) & 7));
  Result r = Read(b);
  EXPECT_EQ(r.messages, std::vector<std::string>{Msg(IDS_JPEG_RESTART_MARKER)});
  ExpectPictureIs(r.pic, expected, "RST n+4");

  // A missing marker: the data of the next interval are skipped as
  // extraneous (IDS_JPEG_EXTRANEOUS_DATA, the first problem), the next marker (one number ahead)
  // is left pending, that interval stays grey, and the rest decodes.
  b = original;
  b.erase(b.begin() + static_cast<ptrdiff_t>(rst[5]),
          b.begin() + static_cast<ptrdiff_t>(rst[5]) + 2);
  r = Read(b);
  EXPECT_EQ(r.messages, std::vector<std::string>{Msg(IDS_JPEG_EXTRANEOUS_DATA)});
  ASSERT_TRUE(r.pic.HasPicture());
  // The bottom MCU row (4:2:2, nothing mixed across rows) is untouched.
  const size_t pitch = size_t(DibPitch(r.pic.width, 24));
  for (int y = 24; y < r.pic.height; ++y)
    for (int x = 0; x < r.pic.width; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(r.pic.pixels[size_t(r.pic.height - 1 - y) * pitch + 3 * x + c],
                  expected.rgb[(size_t(y) * expected.width + x) * 3 + 2 - c])
            << x << ", " << y;
}

TEST(JpegRead, DataEndingAtAMarkerLeavesTheRestGrey) {
  // The entropy data of a baseline file cut short and closed with EOI:
  // IDS_JPEG_DATA_INTERRUPTED,
  // and the MCUs after the cut are left as zero coefficients (grey 128).
  Bytes b = Slurp("baseline.jpg");
  const size_t sos = Find(b, 0xDA);
  b.resize(sos + 14 + 40);
  b.push_back(0xFF);
  b.push_back(0xD9);
  Result r = Read(b);
  EXPECT_EQ(r.messages, std::vector<std::string>{Msg(IDS_JPEG_DATA_INTERRUPTED)});
  ASSERT_TRUE(r.pic.HasPicture());
  const size_t pitch = size_t(DibPitch(r.pic.width, 24));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(r.pic.pixels[0 * pitch + 3 * (r.pic.width - 1) + c], 128);
}

// ---- JFIF density ----

TEST(JpegRead, DensityInDotsPerCentimetreBecomesTheResolution) {
  Bytes b = Slurp("baseline.jpg");
  const size_t app0 = Find(b, 0xE0);
  b[app0 + 11] = 2;  // units: dots per centimetre
  Put16(b, app0 + 12, 28);
  Put16(b, app0 + 14, 30);
  Result r = Read(b);
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_TRUE(r.densitySet);
  EXPECT_EQ(r.pic.xResolution, 2800);
  EXPECT_EQ(r.pic.yResolution, 3000);
  b[app0 + 11] = 1;  // dots per inch: not taken
  r = Read(b);
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_FALSE(r.densitySet);
  EXPECT_EQ(r.pic.xResolution, 0);
}

// ---- hostile input ----

TEST(JpegRead, CommentRunningPastTheEndIsToldOnce) {
  const Bytes b = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x40, 'a', 'b', 'c'};
  Result r = Read(b);
  EXPECT_EQ(r.messages, (std::vector<std::string>{"Empty input file", kNoImage}));
  EXPECT_FALSE(r.pic.HasPicture());
}

TEST(JpegRead, CutAtEveryByteNeverCrashes) {
  for (const char* name : {"baseline.jpg", "progressive.jpg", "restart.jpg", "grey.jpg"}) {
    const Bytes full = Slurp(name);
    for (size_t n = 0; n < full.size(); ++n) {
      Bytes b(full.begin(), full.begin() + static_cast<ptrdiff_t>(n));
      Result r = Read(b);
      // Without EOI there is never a picture.
      EXPECT_FALSE(r.pic.HasPicture()) << name << " cut at " << n;
    }
  }
}

TEST(JpegRead, CorruptBytesNeverCrash) {
  std::mt19937 rng(12345);
  for (const char* name : {"baseline.jpg", "progressive.jpg", "restart.jpg", "optimized.jpg"}) {
    const Bytes full = Slurp(name);
    for (int round = 0; round < 400; ++round) {
      Bytes b = full;
      const int flips = 1 + static_cast<int>(rng() % 6);
      for (int i = 0; i < flips; ++i) b[rng() % b.size()] = static_cast<uint8_t>(rng());
      Result r = Read(b);
      if (r.pic.HasPicture()) {
        EXPECT_EQ(r.pic.bitDepth, 24);
        EXPECT_EQ(r.pic.pixels.size(), size_t(DibPitch(r.pic.width, 24)) * size_t(r.pic.height));
      }
    }
  }
}

TEST(JpegRead, EndlessTinyScansAreCutShort) {
  // A progressive file whose DC scan is followed by 200000 empty DC
  // refinement scans: the scans together may visit each coefficient only a
  // bounded number of times, so the read ends quickly without a picture.
  Bytes b = Slurp("progressive.jpg");
  const size_t sos = Find(b, 0xDA);
  Bytes head(b.begin(), b.begin() + static_cast<ptrdiff_t>(sos));
  // SOS: 3 components 1, 2, 3 with tables 0, Ss 0, Se 0, Ah 1, Al 0; one data byte.
  const Bytes scan = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02,
                      0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 0x00};
  for (int i = 0; i < 200000; ++i) head.insert(head.end(), scan.begin(), scan.end());
  head.push_back(0xFF);
  head.push_back(0xD9);
  Result r = Read(head);
  EXPECT_FALSE(r.pic.HasPicture());
  // The first refinement already does not fit the record (Ah 1 before any
  // Al was applied): that is the message shown.
  EXPECT_EQ(r.messages, std::vector<std::string>{Msg(IDS_JPEG_SCAN_ORDER)});
}

// ---- the stages on hand-made values ----

TEST(JpegStages, OverSubscribedAndBadDcTables) {
  jpeg::ErrorSlot err;
  jpeg::HuffmanTable t;
  jpeg::DerivedTable d;
  t.counts[1] = 2;  // codes 0 and 1 of length 1: the all-ones code is not allowed
  EXPECT_FALSE(jpeg::BuildDerivedTable(t, false, d, err));
  EXPECT_EQ(err.id, IDS_JPEG_HUFF_TABLE_VALUES);
  err = {};
  t.counts[1] = 1;
  t.counts[2] = 2;  // 0, 10, 11: over-subscribed at length 2
  EXPECT_FALSE(jpeg::BuildDerivedTable(t, false, d, err));
  EXPECT_EQ(err.id, IDS_JPEG_HUFF_TABLE_VALUES);
  err = {};
  t.counts[2] = 1;  // 0, 10
  t.symbols[0] = 3;
  t.symbols[1] = 16;  // a DC size above 15
  EXPECT_TRUE(jpeg::BuildDerivedTable(t, false, d, err));
  EXPECT_FALSE(jpeg::BuildDerivedTable(t, true, d, err));
  EXPECT_EQ(err.id, IDS_JPEG_HUFF_TABLE_VALUES);
  // The look-ahead of the valid table: prefixes 0xxxxxxx give symbol 3 in
  // 1 bit, 10xxxxxx symbol 16 in 2 bits, 11xxxxxx no code.
  EXPECT_EQ(d.lookLen[0x00], 1);
  EXPECT_EQ(d.lookSym[0x7F], 3);
  EXPECT_EQ(d.lookLen[0x80], 2);
  EXPECT_EQ(d.lookSym[0xBF], 16);
  EXPECT_EQ(d.lookLen[0xC0], 0);
}

TEST(JpegStages, DcOnlyBlockIsFlat) {
  jpeg::RangeLimit range;
  jpeg::BuildRangeLimit(range);
  int16_t coef[64] = {};
  int32_t q[64];
  for (int32_t& v : q) v = 1;
  coef[0] = 80;  // 80 × 1 × 4 = 320 after pass 1; (320 + 16) >> 5 = 10 → 138
  uint8_t out[64];
  jpeg::InverseDct(coef, q, range.idct, out, 8);
  for (uint8_t v : out) EXPECT_EQ(v, 138);
  // Far outside the sample range the mapping wraps: d = 600 → index 600 → 0.
  coef[0] = 4800;  // 4800 × 4 = 19200; (19200 + 16) >> 5 = 600
  jpeg::InverseDct(coef, q, range.idct, out, 8);
  for (uint8_t v : out) EXPECT_EQ(v, 0);
}

TEST(JpegStages, YcckSubtractsAThirdOfTheInkFromK) {
  jpeg::RangeLimit range;
  jpeg::BuildRangeLimit(range);
  jpeg::ColorTables tables;
  jpeg::BuildColorTables(tables);
  // Y = 55, Cb = Cr = 128: 255 - 55 = 200 in each channel before K.
  const uint8_t y[2] = {55, 55}, cb[2] = {128, 128}, cr[2] = {128, 128}, k[2] = {255, 0};
  const uint8_t* rows[4] = {y, cb, cr, k};
  uint8_t bgr[6];
  jpeg::ConvertRow(jpeg::ColorSpace::kYcck, rows, 2, tables, range, bgr);
  EXPECT_EQ(bgr[0], 200);  // K = 255: nothing subtracted
  EXPECT_EQ(bgr[1], 200);
  EXPECT_EQ(bgr[2], 200);
  EXPECT_EQ(bgr[3], 115);  // K = 0: 85 subtracted
  EXPECT_EQ(bgr[4], 115);
  EXPECT_EQ(bgr[5], 115);
  // CMYK: blue, green, red are the third, second and first samples.
  jpeg::ConvertRow(jpeg::ColorSpace::kCmyk, rows, 1, tables, range, bgr);
  EXPECT_EQ(bgr[0], 128);
  EXPECT_EQ(bgr[2], 55);
}

TEST(JpegStages, UpsamplingRules) {
  // Smooth horizontal doubling of 10, 20, 40.
  const uint8_t row[3] = {10, 20, 40};
  uint8_t out[8];
  jpeg::UpsampleRow(jpeg::Upsample::kH2V1Smooth, row, row, 3, 2, out, 6);
  const uint8_t h2v1[6] = {10, 13, 17, 25, 35, 40};
  EXPECT_EQ(0, std::memcmp(out, h2v1, 6));
  // Two-by-two with the neighbour row 0, 0, 0: sums 30, 60, 120.
  const uint8_t zero[3] = {};
  jpeg::UpsampleRow(jpeg::Upsample::kH2V2Smooth, row, zero, 3, 2, out, 6);
  const uint8_t h2v2[6] = {8, 9, 13, 19, 26, 30};
  EXPECT_EQ(0, std::memcmp(out, h2v2, 6));
  // Four times across.
  jpeg::UpsampleRow(jpeg::Upsample::kRepeat, row, row, 2, 4, out, 8);
  const uint8_t rep[8] = {10, 10, 10, 10, 20, 20, 20, 20};
  EXPECT_EQ(0, std::memcmp(out, rep, 8));
}

}  // namespace
