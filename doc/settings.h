// PavaSettings: every user setting of pava, each under its profile name,
// held for the whole run. Read from the per-user profile at start-up
// (defaults for missing values, clamps applied on reading only) and written
// back at exit, always in the same order of sections and names.
//
// Start-up reads in three steps, as the application does around the
// framework's command-line processing:
//   ReadRecentFiles  the framework's recent-file list;
//   ReadEarly        "WinRect", "Scroll", "InitColnum", the dialog positions,
//                    "RotBGcol" and the "Alert" switches;
//   ReadLate         the folders and the options of "Set".
// Read() runs all three in that order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doc/settings_store.h"
#include "doc/window_place.h"

namespace pava {

// Section "WinRect": the main window's rectangle and whether it was maximised.
struct WinRectSetting {
  int top = 0;
  int left = 0;
  int bottom = 460;
  int right = 640;
  int maxim = 0;
  Rect AsRect() const { return Rect{left, top, right, bottom}; }
  bool operator==(const WinRectSetting&) const = default;
};

// Sections "MorgPos", "ColdPos", "DithPos", "AdlgPos": a dialog's top-left corner.
struct DialogPos {
  int x = 320;
  int y = 230;
  Point AsPoint() const { return Point{x, y}; }
  bool operator==(const DialogPos&) const = default;
};

// Section "RotBGcol": the background colour rotation fills in, kept as bytes.
struct RotBgColour {
  uint8_t r = 255;
  uint8_t g = 255;
  uint8_t b = 255;
  bool operator==(const RotBgColour&) const = default;
};

// Section "Alert": ask whether to save before these actions.
struct AlertSwitches {
  int Exit = 0;
  int Open = 0;
  int Reload = 0;
  int Paste = 0;
  bool operator==(const AlertSwitches&) const = default;
};

class PavaSettings {
 public:
  // Recent-file list of the framework: section "Recent File List", "File1".."File4".
  static constexpr int kRecentFiles = 4;
  static constexpr std::string_view kRecentSection = "Recent File List";
  // 16384 x 16384: far beyond photographs, well below what a few bytes of a
  // crafted file can declare.
  static constexpr int kDefaultMaxPixels = 1 << 28;

  WinRectSetting WinRect;
  // Section "Set".
  int Scroll = 1;        // linked scrolling of the two image views
  int InitColnum = 0;    // colour count for a new picture, 0 = automatic; 0 or 2..256
  std::string SrcDir;    // folder of the Open dialog
  std::string DstDir;    // folder of the Save As dialog
  std::string PalDir;    // folder of the palette-file dialogs
  int OfnIndex = 5;      // filter of the Open dialog, 1-based (5 = all picture files)
  std::string SaveType;  // extension of the last successful save
  int LoadOnly = 0;      // indexed pictures keep their own palette
  int Output8bit = 0;    // 8-bit files even for 16 colours or fewer
  int Interlace = 0;     // PNG and GIF interlaced
  int AutoLock = 1;      // lock colours an edit adds or changes
  int AutoPalpack = 1;   // remove unused palette entries after edits
  int UseOrgPalet = 0;   // keep the RGB values of an indexed picture's palette
  int DitherArea = 0;    // a DitherArea: 0 none, 1 outside, 2 inside the selection, 3 whole
  int AutoApply1 = 0;    // kept and written back
  int AutoLayout = 0;    // pane arrangement by the picture's shape
  int InitPost = 0;      // start position 0..4
  int InitZoom = 0;      // start zoom 0..7
  // Generated colours moved to the centres of the colours they stand for
  // (our own addition, off by default).
  int RefinePalette = 0;
  // Largest picture opened, in pixels: a file declaring more is refused
  // before its picture is allocated. 0 or less reads as the default.
  int MaxPixels = kDefaultMaxPixels;
  DialogPos MorgPos;  // modify-original sheet
  DialogPos ColdPos;  // colour dialog
  DialogPos DithPos;  // dithering dialog
  DialogPos AdlgPos;  // anti-alias dialog
  RotBgColour RotBGcol;
  AlertSwitches Alert;
  std::vector<std::string> recentFiles;  // most recent first, at most kRecentFiles

  // The whole start-up read; currentDir is the default of the three folders.
  void Read(const SettingsStore& store, const std::string& currentDir);
  void ReadRecentFiles(const SettingsStore& store);
  void ReadEarly(const SettingsStore& store);
  void ReadLate(const SettingsStore& store, const std::string& currentDir);
  // Writes every setting, then the recent-file list (entries beyond the
  // list's length are removed from the store).
  void Write(SettingsStore& store) const;

  // The framework's recent-file list: the path goes to the front; an equal
  // path already in the list moves there instead of appearing twice.
  void AddRecentFile(const std::string& path);

  bool operator==(const PavaSettings&) const = default;
};

// The read clamps of the table, for callers that take a value from elsewhere.
int ClampInitColnum(int v);  // above 256 -> 256, below 2 -> 0
int ClampDitherArea(int v);  // outside 0..3 -> 0
int ClampInitPost(int v);    // outside 0..4 -> 0
int ClampInitZoom(int v);    // outside 0..7 -> 0
int ClampMaxPixels(int v);   // 0 or less -> the default

// The folder pava starts in (the default of "SrcDir", "DstDir", "PalDir");
// empty when it cannot be found.
std::string CurrentDirectory();

}  // namespace pava
