// The main frame of a GUI test: the application over its own settings file
// in a temporary folder, the frame shown at a given size with a generated
// picture open in it.
#pragma once

#include <QImage>
#include <QSize>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/main_frame.h"
#include "app/pava_app.h"

namespace pava::test {

// A w x h picture of many colours: red across, green down, a pattern in blue.
inline QImage TestPicture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * y) & 255));
  return img;
}

struct FrameUnderTest {
  std::unique_ptr<CPavaApp> app;
  std::unique_ptr<CMainFrame> frame;

  // Starts the application with dir/Pavatinto.conf, shows the frame at
  // `size` and opens a picture of `picture`'s size. False when any step failed.
  bool Start(const QTemporaryDir& dir, QSize size, QSize picture) {
    app = std::make_unique<CPavaApp>(dir.filePath("Pavatinto.conf").toStdString());
    app->Start();
    frame = std::make_unique<CMainFrame>(*app);
    frame->resize(size);
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame.get())) return false;
    const QString path = dir.filePath("picture.bmp");
    if (!TestPicture(picture.width(), picture.height()).save(path, "BMP")) return false;
    frame->Doc().OpenPicture(path.toStdString());
    frame->UpdateCommandStates();
    return frame->Doc().HasPicture();
  }

  // The frame goes before the application whose settings it writes back.
  void Stop() {
    frame.reset();
    app.reset();
  }
};

}  // namespace pava::test
