// Where huge pages are asked for: not under a virtio balloon that reports
// free pages to its host (feature bit 5), read from a sysfs tree made here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/huge_pages.h"

namespace {

namespace fs = std::filesystem;

struct Device {
  std::string name;      // entry under the balloon driver
  std::string features;  // its features file; empty: none
};

struct Case {
  const char* what;
  bool balloonDriver;
  std::vector<Device> devices;
  bool reporting;
};

TEST(HugePages, FreePageReportingIsReadFromTheBalloonsFeatureBits) {
  const Case cases[] = {
      {"no balloon driver", false, {}, false},
      {"balloon driver without a device", true, {}, false},
      {"balloon that reports free pages", true, {{"virtio0", "0110010100000000"}}, true},
      {"balloon without free page reporting", true, {{"virtio0", "0110000100000000"}}, false},
      {"second device reports", true, {{"virtio0", "0000000"}, {"virtio3", "0000011"}}, true},
      {"features file too short", true, {{"virtio0", "01100"}}, false},
      {"device without a features file", true, {{"virtio0", ""}}, false},
      {"other entries are not devices", true, {{"uevent", "1111111111"}}, false},
  };
  const fs::path root = fs::temp_directory_path() / ("pava-sys-" + std::to_string(getpid()));
  for (const Case& c : cases) {
    fs::remove_all(root);
    fs::create_directories(root / "bus/virtio/drivers");
    if (c.balloonDriver) {
      const fs::path driver = root / "bus/virtio/drivers/virtio_balloon";
      fs::create_directories(driver);
      for (const Device& d : c.devices) {
        fs::create_directories(driver / d.name);
        if (!d.features.empty()) std::ofstream(driver / d.name / "features") << d.features << "\n";
      }
    }
    EXPECT_EQ(pava::FreePageReportingUnder(root.string()), c.reporting) << c.what;
  }
  fs::remove_all(root);
  EXPECT_FALSE(pava::FreePageReportingUnder((root / "missing").string()));
}

}  // namespace
