// The settings file (~/.config/Wen_KB/Pavatinto.conf) on arbitrary bytes:
// every value read must respect its clamp, and what is written back must
// read back as the same settings.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "doc/settings.h"
#include "doc/settings_store.h"

using namespace pava;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IniSettingsStore in("");
  in.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
  PavaSettings s;
  s.Read(in, "/cwd");

  if (s.InitColnum != 0 && (s.InitColnum < 2 || s.InitColnum > 256)) std::abort();
  if (s.DitherArea < 0 || s.DitherArea > 3) std::abort();
  if (s.InitPost < 0 || s.InitPost > 4) std::abort();
  if (s.InitZoom < 0 || s.InitZoom > 7) std::abort();
  if (s.recentFiles.size() > static_cast<size_t>(PavaSettings::kRecentFiles)) std::abort();
  // The window rectangle, however damaged, fits a work area.
  const Rect r = FitWindowRect(s.WinRect.AsRect(), Rect{0, 0, 1920, 1080});
  if (r.left < 4 || r.top < 4 || r.right > 1916 || r.bottom > 1076 || r.Width() <= 0 ||
      r.Height() <= 0)
    std::abort();

  IniSettingsStore out("");
  s.Write(out);
  IniSettingsStore again("");
  again.LoadFromText(out.ToText());
  PavaSettings back;
  back.Read(again, "/other");
  if (!(back == s)) std::abort();
  return 0;
}
