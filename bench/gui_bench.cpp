// gui_bench: the desktop program's responsiveness with a 12-megapixel JPEG.
//
//   gui_bench [--runs N] [picture.jpg]
//
// For each run a main frame is created as pava creates it and the picture is
// handed to it as a file named on the command line. Printed, in
// milliseconds from the start of the run: the first paint of the window, and
// the first paint of the right view once the reduced picture is in place.
// Then the colour count is changed three times (64, 200, 16) while a 16 ms
// timer runs: the time each change takes and the longest pause of the event
// loop. The QApplication start-up before the first run is printed apart. Without a picture argument
// the mate-backgrounds wallpaper Elephants (or a generated photograph-like picture) is scaled to
// 4000 x 3000 and written as a quality-90 JPEG in a temporary folder. Run it offscreen
// (QT_QPA_PLATFORM=offscreen) or on a display.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/main_frame.h"
#include "app/pava_app.h"
#include "doc/colnum_request.h"

using namespace pava;

namespace {

QImage MakePicture() {
  const char* wallpaper = "/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg";
  QImage img;
  if (QFile::exists(wallpaper) && img.load(wallpaper))
    return img.scaled(4000, 3000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
  img = QImage(4000, 3000, QImage::Format_RGB888);
  uint32_t seed = 7;
  for (int y = 0; y < img.height(); ++y) {
    uchar* row = img.scanLine(y);
    for (int x = 0; x < img.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = static_cast<int>(seed >> 27);
      row[3 * x] = static_cast<uchar>(std::min(255, x * 255 / 4000 + n));
      row[3 * x + 1] = static_cast<uchar>(std::min(255, y * 255 / 3000 + n));
      row[3 * x + 2] = static_cast<uchar>((x / 9 + y / 7) & 255);
    }
  }
  return img;
}

// Spins the event loop until done() or the timeout.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Remembers when a widget was first painted after `armed` was set.
class PaintWatch : public QObject {
 public:
  PaintWatch(QWidget* w, const QElapsedTimer& clock, std::function<bool()> armed)
      : clock_(clock), armed_(std::move(armed)) {
    w->installEventFilter(this);
    for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  qint64 at = -1;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && at < 0 && armed_()) at = clock_.elapsed();
    return false;
  }

 private:
  const QElapsedTimer& clock_;
  std::function<bool()> armed_;
};

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceMain;
  sinceMain.start();
  QApplication qapp(argc, argv);
  const qint64 qtStart = sinceMain.elapsed();
  int runs = 3;
  QString picture;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--runs" && i + 1 < args.size())
      runs = std::max(1, args[++i].toInt());
    else
      picture = args[i];
  }
  QTemporaryDir dir;
  if (picture.isEmpty()) {
    picture = dir.filePath("photo.jpg");
    if (!MakePicture().save(picture, "JPG", 90)) {
      std::fprintf(stderr, "gui_bench: cannot write %s\n", qPrintable(picture));
      return 1;
    }
  }
  std::printf("picture: %s\n", qPrintable(picture));
  std::printf("Qt start-up (QApplication): %lld ms, before run 1\n",
              static_cast<long long>(qtStart));
  std::printf("%-4s %12s %14s %12s %12s\n", "run", "window ms", "picture ms", "change ms",
              "stall ms");
  std::vector<double> windows, pictures, changes, stalls;
  for (int run = 1; run <= runs; ++run) {
    QElapsedTimer clock;
    clock.start();
    CPavaApp app(dir.filePath("Pavatinto.conf").toStdString());
    app.Start();
    auto frame = std::make_unique<CMainFrame>(app);
    PaintWatch windowPaint(frame.get(), clock, [] { return true; });
    CPavaDoc& doc = frame->Doc();
    PaintWatch picturePaint(frame->Views().RightView(), clock,
                            [&] { return doc.HasPicture() && !frame->LongWorkRunning(); });
    frame->ShowAtStart();
    frame->OpenFromCommandLine(picture);
    if (!WaitFor([&] { return picturePaint.at >= 0; }, 120000)) {
      std::fprintf(stderr, "gui_bench: the picture was never shown\n");
      return 1;
    }
    // Colour-count changes with a 16 ms probe timer running.
    QElapsedTimer probeClock;
    qint64 last = 0, longest = 0;
    QTimer probe;
    probe.setInterval(16);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const qint64 now = probeClock.elapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
    probeClock.start();
    probe.start();
    qint64 changeTotal = 0;
    for (int count : {64, 200, 16}) {
      QElapsedTimer t;
      bool done = false;
      QTimer::singleShot(30, [&] {
        t.start();
        ApplyColnumRequest(doc, count);
        changeTotal += t.elapsed();
        done = true;
      });
      WaitFor([&] { return done; }, 60000);
    }
    WaitFor([] { return false; }, 100);
    probe.stop();
    longest = std::max(longest, probeClock.elapsed() - last);
    std::printf("%-4d %12lld %14lld %12.1f %12lld\n", run, static_cast<long long>(windowPaint.at),
                static_cast<long long>(picturePaint.at), changeTotal / 3.0,
                static_cast<long long>(longest));
    windows.push_back(static_cast<double>(windowPaint.at));
    pictures.push_back(static_cast<double>(picturePaint.at));
    changes.push_back(changeTotal / 3.0);
    stalls.push_back(static_cast<double>(longest));
    doc.SetModifiedFlag(0);
    frame->close();
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("%-4s %12.0f %14.0f %12.1f %12.0f\n", "med", median(windows), median(pictures),
              median(changes), median(stalls));
  return 0;
}
