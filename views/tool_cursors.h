// The editing tools' mouse cursors, drawn at run time: an arrow whose tip is
// the hot spot, with a small badge that names the tool (dropper, bucket,
// plus, sliders, pencil, padlock); the "in selection" variants add a dashed
// frame around the badge.
#pragma once

#include <QCursor>

namespace pava {

enum class ToolCursor {
  Pick,         // 色選択
  Change,       // 色変更
  ChangeInSel,  // 色変更 inside or outside the selection
  Add,          // 色追加
  AddInSel,     // 色追加 inside or outside the selection
  Adjust,       // 色調整
  Pen,          // ペン
  Lock,         // ロック
  Pointing,     // the pointing tool over the picture
};

// The cursor of a tool role; made once per role and kept.
const QCursor& CursorFor(ToolCursor role);

}  // namespace pava
