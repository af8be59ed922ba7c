/*
 * Answers the document's user-interface calls from fields the owner fills beforehand and notes
 * what happened in other fields for reading afterwards. Questions and file dialogs take entries
 * from the front of their own queues, so a script must list them in the order the calls come. The
 * clipboard calls share one optional byte vector, and flags make them fail on demand.
 */
#include "doc/headless_ui.h"

namespace pava {

std::vector<std::string> HeadlessUi::Messages() const {
  std::vector<std::string> out;
  for (const AskRecord& r : asked) out.push_back(r.text);
  return out;
}

MsgAnswer HeadlessUi::Ask(std::string_view text, MsgButtons buttons) {
  MsgAnswer answer = MsgAnswer::Ok;
  // A plain OK box takes nothing from the script, so answers holds entries for real questions
  // only.
  if (buttons != MsgButtons::Ok) {
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    } else {
      answer = buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes : MsgAnswer::Ok;
    }
  }
  asked.push_back({std::string(text), buttons, answer});
  if (echo) {
    std::fwrite(text.data(), 1, text.size(), echo);
    std::fputc('\n', echo);
    std::fflush(echo);
  }
  return answer;
}

void HeadlessUi::SetStatusPane(int pane, std::string_view text) {
  std::string t(text);
  if (pane == kStatusPaneMain) {
    status[0] = t;
    statusLog.push_back(t);
  } else if (pane == kStatusPaneFixed) {
    status[1] = t;
  }
  // Runs for every pane number, even one whose text is not stored above.
  if (onStatus) onStatus(pane, t);
}

void HeadlessUi::BeginWaitCursor() {
  ++waitDepth;
  ++waitCount;
}

void HeadlessUi::EndWaitCursor() {
  // An unmatched end is ignored, so the depth cannot go negative; waitCount still keeps the total
  // of begins.
  if (waitDepth > 0) --waitDepth;
}

void HeadlessUi::SetWindowTitle(std::string_view text) {
  title = std::string(text);
  titles.push_back(title);
}

bool HeadlessUi::EscPressed() {
  escPolls.fetch_add(1);
  return escDown.load() != 0;
}

bool HeadlessUi::RunLongWork(const std::function<void()>& work) {
  // False tells the caller to do the work itself. The flag makes a call from within work() get
  // false as well, so the operation does its job there instead of being handed off again without
  // end.
  if (!handOffLongWork || insideLongWork_) return false;
  ++longWorks;
  insideLongWork_ = true;
  work();
  insideLongWork_ = false;
  waitDepthAtLongWork = waitDepth;
  return true;
}

void HeadlessUi::ClearSelection() {
  selection = SelRect{};
  ++selectionCleared;
}

void HeadlessUi::ClearLeftSelection() {
  leftSelection = SelRect{};
  ++leftSelectionCleared;
}

void HeadlessUi::SetLeftPictureSize(int width, int height) {
  leftWidth = width;
  leftHeight = height;
}

void HeadlessUi::DestroyModifySheet() {
  ++modifySheetDestroyed;
  if (onModifySheetDestroyed) onModifySheetDestroyed();
}

void HeadlessUi::SetColnumRange(int minimum, int maximum) {
  colnumMin = minimum;
  colnumMax = maximum;
}

void HeadlessUi::StoreDitherSpread(int spread) {
  storedSpread = spread;
  // The next ReadDither then returns the stored spread.
  dither.spread = spread;
}

bool HeadlessUi::EmptyClipboard() {
  if (clipboardEmptyFails) return false;
  // Back to nullopt rather than an empty vector, so ClipboardHasDib and GetClipboardDib report
  // that there is no DIB.
  clipboard.reset();
  return true;
}

bool HeadlessUi::PutClipboardDib(std::span<const uint8_t> dib) {
  if (clipboardPutFails) return false;
  clipboard = std::vector<uint8_t>(dib.begin(), dib.end());
  return true;
}

bool HeadlessUi::GetClipboardDib(std::vector<uint8_t>& dib) {
  if (!clipboard) return false;
  // A copy, so the same DIB can be pasted repeatedly.
  dib = *clipboard;
  return true;
}

OpenChoice HeadlessUi::ChooseOpenFile(std::string_view folder, bool, int) {
  dialogFolders.emplace_back(folder);
  if (openChoices.empty()) return {};
  OpenChoice c = openChoices.front();
  openChoices.pop_front();
  return c;
}

SaveChoice HeadlessUi::ChooseSaveFile(std::string_view folder, std::string_view, int, bool, bool) {
  dialogFolders.emplace_back(folder);
  if (saveChoices.empty()) return {};
  SaveChoice c = saveChoices.front();
  saveChoices.pop_front();
  return c;
}

FileChoice HeadlessUi::ChoosePaletteFile(std::string_view folder, bool, std::string_view) {
  dialogFolders.emplace_back(folder);
  if (fileChoices.empty()) return {};
  FileChoice c = fileChoices.front();
  fileChoices.pop_front();
  return c;
}

}  // namespace pava
