/*
 * Copies settings between a key/value store and the members of PavaSettings. A read names a
 * default for each number and folder in the call itself and sends the ranged options through the
 * clamp functions. A write sends the members as they stand, so an out-of-range member reaches the
 * store and is corrected only when it is read again. The read steps fill separate members, and
 * only the folders need a value from outside, the current directory. The recent-file list is
 * renumbered on each write, so its stored numbers show order and nothing else.
 */
#include "doc/settings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace pava {

namespace {

// These names are part of the stored format: after a change here, values saved under the old name
// are no longer found and their defaults apply.
constexpr std::string_view kWinRect = "WinRect";
constexpr std::string_view kSet = "Set";
constexpr std::string_view kRotBGcol = "RotBGcol";
constexpr std::string_view kAlert = "Alert";

// The two coordinates default separately: a section holding only x = 50 gives 50, 230. The
// defaults repeat those in DialogPos, so change both together.
void ReadPos(const SettingsStore& store, std::string_view section, DialogPos& pos) {
  pos.x = store.GetInt(section, "x", 320);
  pos.y = store.GetInt(section, "y", 230);
}

void WritePos(SettingsStore& store, std::string_view section, const DialogPos& pos) {
  store.PutInt(section, "x", pos.x);
  store.PutInt(section, "y", pos.y);
}

// The colour members are bytes: a stored value keeps its low 8 bits.
uint8_t ReadByte(const SettingsStore& store, std::string_view name) {
  // The mask wraps and does not saturate: 256 becomes 0 and -1 becomes 255.
  return static_cast<uint8_t>(store.GetInt(kRotBGcol, name, 255) & 0xFF);
}

// Both callers count from 1, so index 1 gives "File1".
std::string RecentName(int i) {
  return "File" + std::to_string(i);
}

}  // namespace

// Only the lower end is limited; a large positive value passes unchanged.
int ClampMaxPixels(int v) {
  return v > 0 ? v : PavaSettings::kDefaultMaxPixels;
}

// The two ends differ: 300 still means a fixed count and becomes 256, while 1 becomes 0, which is
// automatic, and not 2.
int ClampInitColnum(int v) {
  if (v > 256) return 256;
  if (v < 2) return 0;
  return v;
}

// An invalid value falls back to 0 and not to the nearest bound, so 4 gives 0, not 3. The next two
// clamps work the same way.
int ClampDitherArea(int v) {
  return (v < 0 || v > 3) ? 0 : v;
}

int ClampInitPost(int v) {
  return (v < 0 || v > 4) ? 0 : v;
}

int ClampInitZoom(int v) {
  return (v < 0 || v > 7) ? 0 : v;
}

void PavaSettings::Read(const SettingsStore& store, const std::string& currentDir) {
  ReadRecentFiles(store);
  ReadEarly(store);
  ReadLate(store, currentDir);
}

void PavaSettings::ReadRecentFiles(const SettingsStore& store) {
  // Clearing first makes a repeated read replace the list instead of appending to it.
  recentFiles.clear();
  for (int i = 1; i <= kRecentFiles; ++i) {
    std::string path = store.GetString(kRecentSection, RecentName(i), "");
    // Gaps are closed: with only File1 and File3 stored, the list has two entries, and the next
    // Write stores them as File1 and File2.
    if (!path.empty()) recentFiles.push_back(std::move(path));
  }
}

void PavaSettings::ReadEarly(const SettingsStore& store) {
  // "maxim" first: it decides how the main window is first shown.
  WinRect.maxim = store.GetInt(kWinRect, "maxim", 0);
  WinRect.top = store.GetInt(kWinRect, "top", 0);
  WinRect.left = store.GetInt(kWinRect, "left", 0);
  WinRect.bottom = store.GetInt(kWinRect, "bottom", 460);
  WinRect.right = store.GetInt(kWinRect, "right", 640);
  Scroll = store.GetInt(kSet, "Scroll", 1);
  InitColnum = ClampInitColnum(store.GetInt(kSet, "InitColnum", 0));
  ReadPos(store, "MorgPos", MorgPos);
  ReadPos(store, "ColdPos", ColdPos);
  ReadPos(store, "DithPos", DithPos);
  ReadPos(store, "AdlgPos", AdlgPos);
  RotBGcol.r = ReadByte(store, "r");
  RotBGcol.g = ReadByte(store, "g");
  RotBGcol.b = ReadByte(store, "b");
  Alert.Exit = store.GetInt(kAlert, "Exit", 0);
  Alert.Open = store.GetInt(kAlert, "Open", 0);
  Alert.Reload = store.GetInt(kAlert, "Reload", 0);
  Alert.Paste = store.GetInt(kAlert, "Paste", 0);
}

void PavaSettings::ReadLate(const SettingsStore& store, const std::string& currentDir) {
  // When currentDir is empty, a folder missing from the store is left empty too.
  SrcDir = store.GetString(kSet, "SrcDir", currentDir);
  DstDir = store.GetString(kSet, "DstDir", currentDir);
  PalDir = store.GetString(kSet, "PalDir", currentDir);
  OfnIndex = store.GetInt(kSet, "OfnIndex", 5);
  SaveType = store.GetString(kSet, "SaveType", "");
  LoadOnly = store.GetInt(kSet, "LoadOnly", 0);
  Output8bit = store.GetInt(kSet, "Output8bit", 0);
  Interlace = store.GetInt(kSet, "Interlace", 0);
  AutoLock = store.GetInt(kSet, "AutoLock", 1);
  AutoPalpack = store.GetInt(kSet, "AutoPalpack", 1);
  DitherArea = ClampDitherArea(store.GetInt(kSet, "DitherArea", 0));
  UseOrgPalet = store.GetInt(kSet, "UseOrgPalet", 0);
  RefinePalette = store.GetInt(kSet, "RefinePalette", 0);
  AutoApply1 = store.GetInt(kSet, "AutoApply1", 0);
  AutoLayout = store.GetInt(kSet, "AutoLayout", 0);
  InitPost = ClampInitPost(store.GetInt(kSet, "InitPost", 0));
  InitZoom = ClampInitZoom(store.GetInt(kSet, "InitZoom", 0));
  // The default serves twice: for a missing value here, and inside the clamp for a stored value of
  // 0 or less.
  MaxPixels = ClampMaxPixels(store.GetInt(kSet, "MaxPixels", kDefaultMaxPixels));
}

void PavaSettings::Write(SettingsStore& store) const {
  store.PutInt(kWinRect, "top", WinRect.top);
  store.PutInt(kWinRect, "left", WinRect.left);
  store.PutInt(kWinRect, "bottom", WinRect.bottom);
  store.PutInt(kWinRect, "right", WinRect.right);
  store.PutInt(kWinRect, "maxim", WinRect.maxim);
  store.PutInt(kSet, "Scroll", Scroll);
  store.PutInt(kSet, "InitColnum", InitColnum);
  store.PutString(kSet, "SrcDir", SrcDir);
  store.PutString(kSet, "DstDir", DstDir);
  store.PutString(kSet, "PalDir", PalDir);
  store.PutInt(kSet, "OfnIndex", OfnIndex);
  store.PutString(kSet, "SaveType", SaveType);
  store.PutInt(kSet, "LoadOnly", LoadOnly);
  store.PutInt(kSet, "Output8bit", Output8bit);
  store.PutInt(kSet, "Interlace", Interlace);
  store.PutInt(kSet, "AutoLock", AutoLock);
  store.PutInt(kSet, "AutoPalpack", AutoPalpack);
  store.PutInt(kSet, "UseOrgPalet", UseOrgPalet);
  store.PutInt(kSet, "RefinePalette", RefinePalette);
  store.PutInt(kSet, "DitherArea", DitherArea);
  store.PutInt(kSet, "AutoApply1", AutoApply1);
  store.PutInt(kSet, "AutoLayout", AutoLayout);
  store.PutInt(kSet, "InitPost", InitPost);
  store.PutInt(kSet, "InitZoom", InitZoom);
  store.PutInt(kSet, "MaxPixels", MaxPixels);
  WritePos(store, "MorgPos", MorgPos);
  WritePos(store, "ColdPos", ColdPos);
  WritePos(store, "DithPos", DithPos);
  WritePos(store, "AdlgPos", AdlgPos);
  store.PutInt(kRotBGcol, "r", RotBGcol.r);
  store.PutInt(kRotBGcol, "g", RotBGcol.g);
  store.PutInt(kRotBGcol, "b", RotBGcol.b);
  store.PutInt(kAlert, "Exit", Alert.Exit);
  store.PutInt(kAlert, "Open", Alert.Open);
  store.PutInt(kAlert, "Reload", Alert.Reload);
  store.PutInt(kAlert, "Paste", Alert.Paste);
  // The framework's own exit work saves the recent-file list last.
  int n = 0;
  // n counts the paths written, not the positions visited, so a skipped empty path leaves no hole
  // in the numbering.
  for (const std::string& path : recentFiles) {
    if (n == kRecentFiles) break;
    if (path.empty()) continue;
    store.PutString(kRecentSection, RecentName(++n), path);
  }
  // With two paths written, File3 and File4 are removed here; otherwise paths from an earlier,
  // longer list would come back at the next start-up.
  for (int i = n + 1; i <= kRecentFiles; ++i) store.Remove(kRecentSection, RecentName(i));
}

void PavaSettings::AddRecentFile(const std::string& path) {
  if (path.empty()) return;
  // Paths are compared as exact text, so two spellings of one file count as two entries.
  auto it = std::find(recentFiles.begin(), recentFiles.end(), path);
  if (it != recentFiles.end()) recentFiles.erase(it);
  recentFiles.insert(recentFiles.begin(), path);
  // From A B C D, adding C gives C A B D, and adding E gives E A B C with D dropped.
  if (recentFiles.size() > static_cast<size_t>(kRecentFiles)) recentFiles.resize(kRecentFiles);
}

std::string CurrentDirectory() {
  std::error_code ec;
  // The error_code form reports a failed lookup through ec instead of throwing, which allows the
  // empty result below.
  std::filesystem::path p = std::filesystem::current_path(ec);
  if (ec) return {};
  return p.string();
}

}  // namespace pava
