// CLView: the left (or upper) image view. It shows the original picture, or
// the reduced picture at actual size ("左（上）に原寸表示"), or the preview of
// the modify-original sheet, and hosts the sheet's crop rectangle. Of the
// tools it takes only the colour pick and the HiFi spot.
#pragma once

#include "views/image_view.h"

namespace pava {

class CLView : public CImageView {
  Q_OBJECT

 public:
  CLView(CPavaDoc& doc, ViewHost& host, QWidget* parent = nullptr);
  ~CLView() override;

  // The view shows the reduced picture at actual size.
  bool ShowsReduced() const { return showReduced_; }
  void SetShowsReduced(bool on);
  // The crop rectangle of the modify-original sheet: shown and draggable
  // while `shown`. An empty rectangle shown starts as the initial crop
  // rectangle of the drawn picture, which is reported back to the host.
  void SetCropRect(const SelRect& sel, bool shown);
  bool CropShown() const { return cropShown_; }
  bool MouseOverImage() const { return mouseOverImage_; }

 protected:
  bool RenderPicture() override;
  bool FrameShown() const override { return cropShown_; }

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void ReportCrop();
  void UpdateCursor(QPoint client);

  bool showReduced_ = false;
  bool cropShown_ = false;
  bool mouseOverImage_ = false;
};

}  // namespace pava
