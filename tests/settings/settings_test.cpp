// The settings model: defaults for missing values, the clamps applied on
// reading, the order of reading and writing, and the recent-file list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/settings.h"

namespace pava {
namespace {

// A store that records the order in which values are asked for.
class RecordingStore : public MemorySettingsStore {
 public:
  using MemorySettingsStore::GetInt;
  using MemorySettingsStore::GetString;
  // These overrides would hide the base class's three-argument forms, which is why the using
  // declarations above bring them back. The name is noted before the lookup, so values that are
  // missing from the store are recorded too.
  std::optional<int> GetInt(std::string_view section, std::string_view name) const override {
    reads.push_back(std::string(section) + "/" + std::string(name));
    return MemorySettingsStore::GetInt(section, name);
  }
  std::optional<std::string> GetString(std::string_view section,
                                       std::string_view name) const override {
    reads.push_back(std::string(section) + "/" + std::string(name));
    return MemorySettingsStore::GetString(section, name);
  }
  // Mutable because the getters that fill it are const.
  mutable std::vector<std::string> reads;
};

// Read has to set fields even when the store has nothing for them. If it skipped missing values,
// the settings would keep what they held before, here the values assigned below.
TEST(Settings, MissingValuesTakeTheDefaults) {
  MemorySettingsStore empty;
  PavaSettings s;
  // Start from values that differ from every default.
  s.WinRect = {1, 2, 3, 4, 1};
  s.Scroll = 0;
  s.InitColnum = 64;
  s.OfnIndex = 2;
  s.SaveType = "gif";
  s.AutoLock = 0;
  s.AutoPalpack = 0;
  s.LoadOnly = 1;
  s.MorgPos = {1, 1};
  s.RotBGcol = {0, 0, 0};
  s.Alert.Exit = 1;
  s.recentFiles = {"/x.bmp"};
  // The second argument is the directory used for SrcDir, DstDir and PalDir when none is stored.
  // The recent-file list must end up empty as well.
  s.Read(empty, "/start/here");

  PavaSettings expected;
  expected.SrcDir = expected.DstDir = expected.PalDir = "/start/here";
  EXPECT_EQ(s, expected);
  // The comparison above would pass with any defaults, as both sides take them from PavaSettings.
  // These lines pin some of them to literal values.
  EXPECT_EQ(expected.WinRect, (WinRectSetting{0, 0, 460, 640, 0}));
  EXPECT_EQ(expected.OfnIndex, 5);
  EXPECT_EQ(expected.AutoLock, 1);
  EXPECT_EQ(expected.AutoPalpack, 1);
  EXPECT_EQ(expected.Scroll, 1);
  EXPECT_EQ(expected.AdlgPos, (DialogPos{320, 230}));
  EXPECT_EQ(expected.RotBGcol, (RotBgColour{255, 255, 255}));
}

TEST(Settings, ClampsApplyOnReading) {
  struct Case {
    const char* name;
    int stored;
    int expected;
  };
  // Out-of-range values are treated in different ways. InitColnum is cut to 256 at the top but
  // becomes 0, automatic, below 2. InitZoom, InitPost and DitherArea fall back to 0 on either side
  // instead of moving to the nearest limit: a zoom of 9 gives 0, not 7. MaxPixels takes 1 << 28,
  // which is 268435456, for zero and negative values.
  const Case cases[] = {
      {"InitColnum", 300, 256},  {"InitColnum", 257, 256},   {"InitColnum", 256, 256},
      {"InitColnum", 2, 2},      {"InitColnum", 1, 0},       {"InitColnum", -5, 0},
      {"InitZoom", 9, 0},        {"InitZoom", 7, 7},         {"InitZoom", -1, 0},
      {"InitPost", -1, 0},       {"InitPost", 4, 4},         {"InitPost", 5, 0},
      {"DitherArea", 4, 0},      {"DitherArea", 3, 3},       {"DitherArea", -1, 0},
      {"MaxPixels", 0, 1 << 28}, {"MaxPixels", -7, 1 << 28}, {"MaxPixels", 1000, 1000},
  };
  for (const Case& c : cases) {
    // A new store and new settings per case, so no value carries over from the one before.
    MemorySettingsStore store;
    store.PutInt("Set", c.name, c.stored);
    PavaSettings s;
    s.Read(store, "");
    // Picks the field by its stored name. Names not listed fall through to DitherArea, so a case
    // for another setting needs its own branch here.
    int got = std::string(c.name) == "InitColnum"  ? s.InitColnum
              : std::string(c.name) == "InitZoom"  ? s.InitZoom
              : std::string(c.name) == "InitPost"  ? s.InitPost
              : std::string(c.name) == "MaxPixels" ? s.MaxPixels
                                                   : s.DitherArea;
    EXPECT_EQ(got, c.expected) << c.name << " stored as " << c.stored;
  }
}

// Values without a clamp keep even odd contents: 42 as a filter index, a window edge at -3000, a
// switch holding 7. A program that turned the 7 into 1 would change the user's file by merely
// reading and saving it.
TEST(Settings, UnclampedValuesAreTakenAsStoredAndWrittenBackUnchanged) {
  MemorySettingsStore store;
  store.PutInt("Set", "OfnIndex", 42);
  store.PutInt("WinRect", "left", -3000);
  store.PutInt("Set", "AutoApply1", 7);
  store.PutString("Set", "SaveType", "PNG");
  store.PutInt("RotBGcol", "g", 0x1FF);  // a byte keeps its low 8 bits
  PavaSettings s;
  s.Read(store, "");
  EXPECT_EQ(s.OfnIndex, 42);
  EXPECT_EQ(s.WinRect.left, -3000);
  EXPECT_EQ(s.AutoApply1, 7);
  EXPECT_EQ(s.SaveType, "PNG");
  EXPECT_EQ(s.RotBGcol.g, 0xFF);

  // A second store, so the values checked below can come from Write alone and not from the puts
  // above.
  MemorySettingsStore out;
  s.Write(out);
  EXPECT_EQ(out.GetInt("Set", "OfnIndex", 0), 42);
  EXPECT_EQ(out.GetInt("Set", "AutoApply1", 0), 7);
  EXPECT_EQ(out.GetString("Set", "SaveType", ""), "PNG");
}

// The store is empty, so this is the order of requests, not of hits. All four recent-file names
// are asked for although File1 is already missing. The order differs from that of writing: the
// maximised flag comes first in its group here and last there, and DitherArea comes before
// UseOrgPalet.
TEST(Settings, ReadOrderFollowsStartUp) {
  RecordingStore store;
  PavaSettings s;
  s.Read(store, "/d");
  const std::vector<std::string> expected = {
      "Recent File List/File1", "Recent File List/File2", "Recent File List/File3",
      "Recent File List/File4",
      // before the command line is processed
      "WinRect/maxim", "WinRect/top", "WinRect/left", "WinRect/bottom", "WinRect/right",
      "Set/Scroll", "Set/InitColnum", "MorgPos/x", "MorgPos/y", "ColdPos/x", "ColdPos/y",
      "DithPos/x", "DithPos/y", "AdlgPos/x", "AdlgPos/y", "RotBGcol/r", "RotBGcol/g", "RotBGcol/b",
      "Alert/Exit", "Alert/Open", "Alert/Reload", "Alert/Paste",
      // after it
      "Set/SrcDir", "Set/DstDir", "Set/PalDir", "Set/OfnIndex", "Set/SaveType", "Set/LoadOnly",
      "Set/Output8bit", "Set/Interlace", "Set/AutoLock", "Set/AutoPalpack", "Set/DitherArea",
      "Set/UseOrgPalet", "Set/RefinePalette", "Set/AutoApply1", "Set/AutoLayout", "Set/InitPost",
      "Set/InitZoom", "Set/MaxPixels"};
  EXPECT_EQ(store.reads, expected);
}

// Pins the order in which Write puts values, which is also the order of lines in a new INI file.
// With two recent files there are two entries at the end, and no empty File3 or File4.
TEST(Settings, WriteOrderFollowsTheTableThenTheRecentFiles) {
  PavaSettings s;
  s.recentFiles = {"/a.bmp", "/b.png"};
  MemorySettingsStore store;
  s.Write(store);
  const std::vector<std::string> expected = {"WinRect/top",
                                             "WinRect/left",
                                             "WinRect/bottom",
                                             "WinRect/right",
                                             "WinRect/maxim",
                                             "Set/Scroll",
                                             "Set/InitColnum",
                                             "Set/SrcDir",
                                             "Set/DstDir",
                                             "Set/PalDir",
                                             "Set/OfnIndex",
                                             "Set/SaveType",
                                             "Set/LoadOnly",
                                             "Set/Output8bit",
                                             "Set/Interlace",
                                             "Set/AutoLock",
                                             "Set/AutoPalpack",
                                             "Set/UseOrgPalet",
                                             "Set/RefinePalette",
                                             "Set/DitherArea",
                                             "Set/AutoApply1",
                                             "Set/AutoLayout",
                                             "Set/InitPost",
                                             "Set/InitZoom",
                                             "Set/MaxPixels",
                                             "MorgPos/x",
                                             "MorgPos/y",
                                             "ColdPos/x",
                                             "ColdPos/y",
                                             "DithPos/x",
                                             "DithPos/y",
                                             "AdlgPos/x",
                                             "AdlgPos/y",
                                             "RotBGcol/r",
                                             "RotBGcol/g",
                                             "RotBGcol/b",
                                             "Alert/Exit",
                                             "Alert/Open",
                                             "Alert/Reload",
                                             "Alert/Paste",
                                             "Recent File List/File1",
                                             "Recent File List/File2"};
  EXPECT_EQ(store.PutOrder(), expected);
}

// The values lie inside the clamps, so Read has no reason to change them and the whole objects can
// be compared. A field that is forgotten in Read or Write shows up as long as its value here
// differs from the default, so a new setting should be given such a value in this list.
TEST(Settings, WriteThenReadGivesTheSameSettings) {
  PavaSettings s;
  s.WinRect = {10, 20, 500, 700, 1};
  s.Scroll = 0;
  s.InitColnum = 48;
  // The three paths hold a non-ASCII character, a space, and the separators of the INI format,
  // which matter for the second half of the test.
  s.SrcDir = "/home/u/絵";
  s.DstDir = "/tmp/out dir";
  s.PalDir = "/p,q;r=s";
  s.OfnIndex = 3;
  s.SaveType = "gif";
  s.LoadOnly = s.Output8bit = s.Interlace = 1;
  s.AutoLock = s.AutoPalpack = 0;
  s.UseOrgPalet = 1;
  s.RefinePalette = 1;
  s.DitherArea = 2;
  s.AutoApply1 = 1;
  s.AutoLayout = 1;
  s.InitPost = 4;
  s.InitZoom = 7;
  s.MorgPos = {1, 2};
  s.ColdPos = {3, 4};
  s.DithPos = {-5, 6};
  s.AdlgPos = {7, 8};
  s.RotBGcol = {1, 2, 3};
  s.Alert = {1, 0, 1, 1};
  s.recentFiles = {"/c.gif", "/b.png", "/a.bmp"};

  MemorySettingsStore mem;
  s.Write(mem);
  PavaSettings back;
  // This directory would appear in the result if one of the three paths were missing from the
  // store.
  back.Read(mem, "/unused");
  EXPECT_EQ(back, s);

  // The second trip goes through text, so quoting and escaping are tested along with the model.
  // The empty path keeps it off the disk.
  IniSettingsStore ini("");
  s.Write(ini);
  IniSettingsStore reread("");
  reread.LoadFromText(ini.ToText());
  PavaSettings fromIni;
  fromIni.Read(reread, "/unused");
  EXPECT_EQ(fromIni, s);
}

// The newest file stands first and the list holds four, so adding the fifth drops /1.
TEST(Settings, RecentFileList) {
  PavaSettings s;
  for (const char* p : {"/1", "/2", "/3", "/4", "/5"}) s.AddRecentFile(p);
  EXPECT_EQ(s.recentFiles, (std::vector<std::string>{"/5", "/4", "/3", "/2"}));
  s.AddRecentFile("/3");  // already there: moves to the front
  EXPECT_EQ(s.recentFiles, (std::vector<std::string>{"/3", "/5", "/4", "/2"}));

  // A shorter list removes the entries it no longer has.
  MemorySettingsStore store;
  s.Write(store);
  s.recentFiles = {"/only"};
  // Written over the four entries already in the store. Without removing File2 to File4, the old
  // names would return at the next start.
  s.Write(store);
  EXPECT_EQ(store.GetString("Recent File List", "File1", ""), "/only");
  EXPECT_FALSE(store.Contains("Recent File List", "File2"));
  EXPECT_FALSE(store.Contains("Recent File List", "File4"));

  // Gaps in the stored list close up on reading.
  MemorySettingsStore gappy;
  // With File1 and File3 missing, the two others move up and keep their order. Read therefore must
  // not stop at the first missing entry.
  gappy.PutString("Recent File List", "File2", "/b");
  gappy.PutString("Recent File List", "File4", "/d");
  PavaSettings r;
  r.Read(gappy, "");
  EXPECT_EQ(r.recentFiles, (std::vector<std::string>{"/b", "/d"}));
}

}  // namespace
}  // namespace pava
