/*
 * Translates between the int options of PavaSettings and the bools, texts and list indexes that
 * the dialogs show. Open copies the settings into a separate object, user changes touch only that
 * object, and Ok copies it back. Only the reduction dialog can refuse: its Ok checks the count
 * before the first assignment, so a refusal never leaves the settings half changed.
 */
#include "doc/settings_dialogs.h"

#include <charconv>

#include "res/strings.h"

namespace pava {

namespace {

// The framework's integer exchange: optional blanks around an optional sign
// and decimal digits; anything else is not an integer.
std::optional<int> ParseCount(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // std::from_chars accepts a minus sign but no plus sign, so the plus is removed by hand.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character it cannot use: "12a" yields 12 with p short of the
  // end, and is rejected by the last test. A number too large for int sets ec.
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

ReductionDialogData ReductionDialogData::Open(const PavaSettings& s) {
  ReductionDialogData d;
  d.automatic = s.InitColnum == 0;
  // Automatic mode still needs a valid number in the edit, because Ok checks the text in that mode
  // as well.
  d.countText = std::to_string(d.automatic ? 256 : s.InitColnum);
  d.countEnabled = !d.automatic;
  // Any non-zero setting shows as checked, and Ok stores it as 1, so a 5 in the store is
  // normalised by pressing OK.
  d.autoLock = s.AutoLock != 0;
  d.loadOnly = s.LoadOnly != 0;
  d.autoPalpack = s.AutoPalpack != 0;
  d.useOrgPalet = s.UseOrgPalet != 0;
  d.refinePalette = s.RefinePalette != 0;
  return d;
}

void ReductionDialogData::SetAutomatic(bool on) {
  automatic = on;
  countEnabled = !on;
  if (!on) countText = "256";
}

std::optional<std::string> ReductionDialogData::Ok(PavaSettings& s) const {
  // The edit is read and checked on OK whether or not it is enabled.
  std::optional<int> count = ParseCount(countText);
  if (!count || *count < 2 || *count > 256)
    return FormatPlaceholders(LoadString(IDS_PARSE_INT_RANGE), "2", "256");
  // In automatic mode the count has passed the check but is then discarded in favour of 0.
  s.InitColnum = automatic ? 0 : *count;
  s.AutoLock = autoLock ? 1 : 0;
  s.LoadOnly = loadOnly ? 1 : 0;
  s.AutoPalpack = autoPalpack ? 1 : 0;
  s.UseOrgPalet = useOrgPalet ? 1 : 0;
  s.RefinePalette = refinePalette ? 1 : 0;
  return std::nullopt;
}

SaveDialogData SaveDialogData::Open(const PavaSettings& s) {
  SaveDialogData d;
  d.askOnPaste = s.Alert.Paste != 0;
  d.askOnReload = s.Alert.Reload != 0;
  d.askOnOpen = s.Alert.Open != 0;
  d.askOnExit = s.Alert.Exit != 0;
  d.output8bit = s.Output8bit != 0;
  d.interlace = s.Interlace != 0;
  return d;
}

void SaveDialogData::Ok(PavaSettings& s) const {
  s.Alert.Paste = askOnPaste ? 1 : 0;
  s.Alert.Reload = askOnReload ? 1 : 0;
  s.Alert.Open = askOnOpen ? 1 : 0;
  s.Alert.Exit = askOnExit ? 1 : 0;
  s.Output8bit = output8bit ? 1 : 0;
  s.Interlace = interlace ? 1 : 0;
}

DisplayDialogData DisplayDialogData::Open(const PavaSettings& s) {
  DisplayDialogData d;
  d.autoLayout = s.AutoLayout != 0;
  d.position = s.InitPost;
  d.zoom = s.InitZoom;
  return d;
}

void DisplayDialogData::Ok(PavaSettings& s) const {
  s.AutoLayout = autoLayout ? 1 : 0;
  s.InitPost = position;
  s.InitZoom = zoom;
}

// Any index other than 2 enables the box, including values that match no filter.
bool InterlaceEnabledForFilter(int filterIndex) {
  return filterIndex != 2;
}

std::string FormatPlaceholders(std::string_view text, std::string_view arg1,
                               std::string_view arg2) {
  std::string out;
  out.reserve(text.size() + arg1.size() + arg2.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // One pass over the text, so a "%1" inside an argument is not expanded again. With "2" and
    // "256", "%1-%2" becomes "2-256"; "%3" or a final '%' is copied as it is.
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out += text[i + 1] == '1' ? arg1 : arg2;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace pava
