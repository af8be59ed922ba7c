// CPavaDoc: modifying the original picture. While the modify-original sheet
// is open (busyMode 1) its pages make a 24-bit preview of the cropped, turned
// or scaled original, which the left view shows; applying it makes it the
// new original, converted again as a newly opened picture.
#include <vector>

#include "doc/pava_doc.h"
#include "modify/modify_image.h"

namespace pava {

int CPavaDoc::BeginModifyOriginal() {
  if (orgImage.empty() || busyMode != 0) return -1;
  busyMode = 1;
  const int savedScroll = settings.Scroll;
  settings.Scroll = 0;
  // The right view draws nothing while the sheet is open.
  ui_.ClearSelection();
  ui_.InvalidateViews();
  rotBackground = settings.RotBGcol;
  return savedScroll;
}

void CPavaDoc::EndModifyOriginal(int savedScroll) {
  if (busyMode != 1) return;
  CancelPreview();
  busyMode = 0;
  if (savedScroll >= 0) settings.Scroll = savedScroll;
  settings.RotBGcol = rotBackground;
  cropActive = 0;
  ui_.UpdateAllViews();
}

void CPavaDoc::MakePreview(int kind) {
  if (ui_.RunLongWork([&] { MakePreview(kind); })) return;
  // The anti-alias preview owns previewImage while it is open.
  if (orgImage.empty() || busyMode == 2) return;
  ui_.BeginWaitCursor();
  const bool hadPreview = !previewImage.empty();
  PixelBuffer().swap(previewImage);

  PreviewRequest req;
  req.kind = kind;
  req.width = previewWidth;
  req.height = previewHeight;
  if (kind == kModifyCrop) {
    const SelRect r = ui_.LeftSelection();
    req.x0 = r.left;
    req.y0 = r.top;
    req.x1 = r.right;
    req.y1 = r.bottom;
  } else if (kind == kModifyRotate) {
    req.angle = rotAngle;
    req.red = rotBackground.r;
    req.green = rotBackground.g;
    req.blue = rotBackground.b;
  }
  previewImage = MakePreviewImage(orgImage.data(), imgWidth, imgHeight, req, ui_);
  if (!previewImage.empty())
    ui_.SetLeftPictureSize(previewWidth, previewHeight);
  else if (hadPreview)
    ui_.SetLeftPictureSize(imgWidth, imgHeight);
  ui_.EndWaitCursor();
}

void CPavaDoc::CancelPreview() {
  if (busyMode == 2 || previewImage.empty()) return;
  PixelBuffer().swap(previewImage);
  ui_.SetLeftPictureSize(imgWidth, imgHeight);
}

void CPavaDoc::ApplyPreview(int /*kind*/) {
  if (ui_.RunLongWork([&] { ApplyPreview(0); })) return;
  const uint64_t need = CheckedImageBytes(previewWidth, previewHeight, 0);
  if (busyMode != 2 && !previewImage.empty() && need != 0 && previewImage.size() >= need) {
    ui_.BeginWaitCursor();
    orgImage = std::move(previewImage);
    PixelBuffer().swap(previewImage);
    std::vector<uint8_t>().swap(idxImage);
    imgWidth = previewWidth;
    imgHeight = previewHeight;
    // The reduced picture changes size: the undo copy cannot be used again.
    std::vector<uint8_t>().swap(undoBlock);
    undoValid = 0;
    palSel = {-1, -1, -1};
    palEdited = 0;
    ui_.ClearLeftSelection();
    toolId = ID_TOOL_POINT;
    curColor = NO_COLOR;
    transIndex = -1;
    // The new original holds colours, not the file's indices: a picture kept
    // with its own palette is reduced like a 24-bit file from now on.
    keepIndexed = 0;
    if (ConvertPicture(0)) {
      ui_.SetWindowTitle(OpenedTitle());
      SetModifiedFlag(1);
    }
    ui_.EndWaitCursor();
  }
  ui_.DestroyModifySheet();
}

}  // namespace pava
