#pragma once

#include <QFrame>
#include <QImage>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/file_facts.h"
#include "common/picture_formats.h"
#include "mainwindow/grid_geometry.h"
#include "widgets/wait_cursor.h"

class QLabel;
class QPushButton;
class QScrollBar;

namespace kadrion {

class AlbumSession;
class DecodeClient;
class DecodeService;
class ThumbnailSheet;

// The grid area (Bevel2) with the painted cell sheet (Panel2) inside it and the scroll bar
// (ScrollBar1) beside it, which moves the sheet.
class SheetArea : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kWheelStep = 40;  // pixels a wheel notch scrolls

  // The scroll bar is the window's child, beside the grid area.
  // The cells follow `session`'s list of the open album's pictures.
  SheetArea(DecodeService& decoder, AlbumSession& session, QWidget* window);
  ~SheetArea() override;

  ThumbnailSheet* Sheet() const { return sheet_; }
  // The strip across the top of the sheet that says how many of the open album's pictures have
  // no file, with the button that looks for them.
  QWidget* MissingStrip() const { return missing_strip_; }
  QPushButton* FindMovedButton() const { return find_moved_; }
  // "Не найдено картинок: N из M." for `missing` of `total`; no strip when none is missing.
  void ShowMissingPictures(int missing, int total);
  QScrollBar* ScrollBar() const { return scroll_bar_; }
  // "Ничего не найдено" across the empty sheet, when a search found nothing.
  QLabel* NothingFoundLabel() const { return nothing_found_; }
  void ShowNothingFound(bool shown);

  // Puts the grid area, the sheet's width and the scroll bar where the window's layout says.
  void Place(const WindowLayout& layout);
  // How laying an album's background starts.
  enum class BackgroundStart {
    kNone,     // the album has none: the sheet wears `plain`
    kLooking,  // the sheet wears `plain` while the file is looked at and decoded off this thread;
               // BackgroundLoaded or BackgroundOfOtherKind follows
  };
  // Lays the album's background picture (`file`) under the cells, or `plain` when the album has
  // none, its file is not there or its picture cannot be decoded. A background still under way
  // for an album shown before is dropped.
  // Which files may be a background is told by `rule` (see MayBeBackground).
  BackgroundStart LoadBackground(const std::string& file, const QImage& plain,
                                 FormatRule rule = FormatRule::kClassic);
  // Drops a background still being decoded (the album is no longer shown).
  void CancelBackground();
  // Lays the cells out for the grid area and the session's counts, then fits the sheet to them.
  void LayoutCells();
  // The sheet as tall as its cells plus the bottom margin, at least the grid area.
  void FitSheetToCells();
  void ScrollTo(int position);
  // One wheel turn of `delta` eighths of a degree, wherever the pointer is in the window.
  void Wheel(int delta);
  // Scrolls as little as shows the whole panel of cell `index` (its top, when taller than the area).
  void ShowCell(int index);

 signals:
  // The mouse was released on the scroll bar.
  void ScrollBarReleased();
  // The strip's "Найти перемещённые картинки…" was pressed.
  void FindMovedWanted();
  // The background asked for is on the sheet: `picture` at its full size, or a null picture and
  // `problem` (a sentence naming the file) when it could not be decoded; a null picture and no
  // problem when its file is not there (as for an album without one).
  void BackgroundLoaded(const QImage& picture, const QString& problem);
  // The background's file is there but of a kind backgrounds are not taken from: the sheet has an
  // empty fill.
  void BackgroundOfOtherKind();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetSheetHeight(int height);
  // Builds the cells of the session's pictures from `first` on, continuing the grid after the
  // cells already there, notes each picture's natural size and whether it failed, then fits the
  // sheet to the cells.
  void AppendCells(int first);

  void OnBackgroundFacts(const FileFacts& facts);
  void OnBackground(const QImage& picture, bool failed);
  // The background was not shown: the plain fill, and `problem` told when not empty.
  void BackgroundFailed(const QString& problem);

  AlbumSession& session_;
  ThumbnailSheet* sheet_ = nullptr;
  std::unique_ptr<DecodeClient> background_loader_;
  WaitCursor background_wait_;  // from the background's decode to its scaling done
  QString background_file_;
  FormatRule background_rule_ = FormatRule::kClassic;
  QImage plain_fill_;
  QScrollBar* scroll_bar_ = nullptr;
  QFrame* missing_strip_ = nullptr;
  QLabel* missing_label_ = nullptr;
  QPushButton* find_moved_ = nullptr;
  QLabel* nothing_found_ = nullptr;
};

}  // namespace kadrion
