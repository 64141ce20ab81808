#include "mainwindow/sheet_area.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include "common/picture_formats.h"
#include "mainwindow/qt_geometry.h"
#include "mainwindow/thumbnail_sheet.h"
#include "picture/decode_service.h"
#include "picture/device_pixels.h"
#include "picture/picture_decoder.h"
#include "picture/scale_nearest.h"
#include "session/album_session.h"
#include "store/store_reader.h"

namespace kadrion {

SheetArea::SheetArea(DecodeService& decoder, AlbumSession& session, QWidget* window)
    : QFrame(window), session_(session) {
  setObjectName(QStringLiteral("Bevel2"));
  setAccessibleName(QStringLiteral("Лист альбома"));
  setFrameShape(QFrame::NoFrame);
  sheet_ = new ThumbnailSheet(decoder, session, this);
  // The cells follow the session's list of the open album's pictures.
  connect(&session, &AlbumSession::PicturesReset, this, [this] {
    sheet_->ClearCells();
    AppendCells(0);
  });
  connect(&session, &AlbumSession::PicturesAppended, this, [this](int first) { AppendCells(first); });
  // A missing file's cell has gone (the sheet follows PictureRemoved itself): the sheet shrinks to
  // its cells, and the view stays where the user has it.
  connect(&session, &AlbumSession::MissingPictureDropped, this, [this] {
    const int position = scroll_bar_->value();
    FitSheetToCells();
    ScrollTo(std::min(position, scroll_bar_->maximum()));
  });
  background_loader_ = std::make_unique<DecodeClient>(decoder);
  connect(background_loader_.get(), &DecodeClient::Ready, this,
          [this](int, const QImage& picture, QSize, bool failed) { OnBackground(picture, failed); });
  connect(background_loader_.get(), &DecodeClient::FactsReady, this,
          [this](int, const FileFacts& facts) { OnBackgroundFacts(facts); });

  scroll_bar_ = new QScrollBar(Qt::Vertical, window);
  scroll_bar_->setObjectName(QStringLiteral("ScrollBar1"));
  scroll_bar_->setAccessibleName(QStringLiteral("Прокрутка листа"));
  scroll_bar_->setRange(0, 0);
  scroll_bar_->setSingleStep(kWheelStep);
  // The keyboard scrolls the sheet by moving the selection: Tab goes to the sheet, not here.
  scroll_bar_->setFocusPolicy(Qt::NoFocus);
  scroll_bar_->installEventFilter(this);
  missing_strip_ = new QFrame(this);
  missing_strip_->setObjectName(QStringLiteral("MissingStrip"));
  missing_strip_->setAccessibleName(QStringLiteral("Недостающие картинки"));
  missing_strip_->setFrameShape(QFrame::StyledPanel);
  missing_strip_->setAutoFillBackground(true);
  missing_label_ = new QLabel(missing_strip_);
  missing_label_->setObjectName(QStringLiteral("MissingLabel"));
  find_moved_ = new QPushButton(QStringLiteral("Найти перемещённые картинки…"), missing_strip_);
  find_moved_->setObjectName(QStringLiteral("FindMovedButton"));
  find_moved_->setAccessibleName(find_moved_->text());
  auto* strip_layout = new QHBoxLayout(missing_strip_);
  strip_layout->setContentsMargins(8, 3, 8, 3);
  strip_layout->addWidget(missing_label_);
  strip_layout->addStretch();
  strip_layout->addWidget(find_moved_);
  missing_strip_->hide();
  connect(find_moved_, &QPushButton::clicked, this, &SheetArea::FindMovedWanted);
  nothing_found_ = new QLabel(QStringLiteral("Ничего не найдено"), this);
  nothing_found_->setObjectName(QStringLiteral("NothingFoundLabel"));
  nothing_found_->setAccessibleName(nothing_found_->text());
  nothing_found_->setAlignment(Qt::AlignCenter);
  QFont large = nothing_found_->font();
  large.setPointSizeF(large.pointSizeF() * 1.5);
  large.setBold(true);
  nothing_found_->setFont(large);
  nothing_found_->setAttribute(Qt::WA_TransparentForMouseEvents);
  nothing_found_->hide();

  connect(scroll_bar_, &QScrollBar::valueChanged, this, [this](int value) {
    sheet_->move(0, -value);
    sheet_->SetViewport(value, height());
  });
}

SheetArea::~SheetArea() = default;

void SheetArea::Place(const WindowLayout& layout) {
  setGeometry(ToQRect(layout.grid_area));
  sheet_->setGeometry(0, sheet_->y(), std::max(layout.sheet.width, 0), std::max(layout.sheet.height, 0));
  scroll_bar_->setMaximum(layout.scroll_maximum);
  scroll_bar_->setGeometry(ToQRect(layout.scroll_bar));
  missing_strip_->setGeometry(0, 0, sheet_->width(), missing_strip_->sizeHint().height());
  nothing_found_->setGeometry(0, 0, sheet_->width(), nothing_found_->sizeHint().height() * 3);
}

void SheetArea::ShowNothingFound(bool shown) {
  nothing_found_->setGeometry(0, 0, sheet_->width(), nothing_found_->sizeHint().height() * 3);
  nothing_found_->setVisible(shown);
  nothing_found_->raise();
}

void SheetArea::ShowMissingPictures(int missing, int total) {
  missing_label_->setText(QStringLiteral("Не найдено картинок: %1 из %2.").arg(missing).arg(total));
  missing_label_->setAccessibleName(missing_label_->text());
  missing_strip_->setGeometry(0, 0, sheet_->width(), missing_strip_->sizeHint().height());
  missing_strip_->setVisible(missing > 0);
  missing_strip_->raise();
}

void SheetArea::AppendCells(int first) {
  const int columns = EffectiveCount(session_.ColumnCount());
  int row = first / columns + 1;
  int column = first - (row - 1) * columns + 1;
  const Size grid{width(), height()};
  for (int index = first; index < session_.PictureCount(); ++index) {
    sheet_->BuildCell(column, row, grid);
    if (column < columns) {
      ++column;
    } else {
      column = 1;
      ++row;
    }
  }
  sheet_->FlushFacts();
  FitSheetToCells();
}

SheetArea::BackgroundStart SheetArea::LoadBackground(const std::string& file, const QImage& plain,
                                                     FormatRule rule) {
  CancelBackground();
  plain_fill_ = plain;
  background_rule_ = rule;
  // Not the album shown before's background while this one's file is looked at.
  sheet_->SetFill(plain);
  if (file.empty()) return BackgroundStart::kNone;
  // Whether the file is there, and what it is, is asked of the decode service: the disk it lies on
  // may be slow or hang.
  background_file_ = QString::fromStdString(file);
  background_wait_.Begin();
  background_loader_->AskFacts(0, background_file_, DecodeClient::kUrgent);
  return BackgroundStart::kLooking;
}

void SheetArea::CancelBackground() {
  background_loader_->CancelAll();
  background_file_.clear();
  background_wait_.End();
}

void SheetArea::OnBackgroundFacts(const FileFacts& facts) {
  if (background_file_.isEmpty()) return;
  if (NoFileThere(facts.failure)) {
    BackgroundFailed(QString());
    return;
  }
  const std::string file = background_file_.toStdString();
  if (!MayBeBackground(file, background_rule_)) {
    background_file_.clear();
    background_wait_.End();
    sheet_->SetFill(QImage());
    emit BackgroundOfOtherKind();
    return;
  }
  background_loader_->RequestFullSize(0, background_file_, DecodeClient::kUrgent);
}

void SheetArea::BackgroundFailed(const QString& problem) {
  background_file_.clear();
  sheet_->SetFill(plain_fill_);
  background_wait_.End();
  emit BackgroundLoaded(QImage(), problem);
}

void SheetArea::OnBackground(const QImage& picture, bool failed) {
  if (background_file_.isEmpty()) return;
  if (failed || picture.isNull()) {
    // Shown as an album without a background, and said.
    BackgroundFailed(QStringLiteral("Фон альбома не показан: файл «%1» повреждён или не является картинкой.")
                         .arg(background_file_));
    return;
  }
  background_file_.clear();
  QImage fill = picture;
  const int sheet_width = sheet_->width();
  if (fill.width() > sheet_width && sheet_width > 0) {
    // Narrowed to the sheet's width in the window's units; on a screen of a higher density it keeps
    // as many of its own pixels as the screen has there.
    const int device_width =
        std::min(fill.width(), DevicePixels(QSize(sheet_width, 1), sheet_->devicePixelRatioF()).width());
    const int height = RoundHalfEven(static_cast<double>(fill.height()) * device_width / fill.width());
    QImage scaled;
    if (ScaleBitmapNearest(scaled, fill, device_width, std::max(height, 1))) {
      fill = scaled;
      fill.setDevicePixelRatio(static_cast<double>(device_width) / sheet_width);
    }
  }
  sheet_->SetFill(fill);
  background_wait_.End();
  emit BackgroundLoaded(picture, QString());
}

void SheetArea::LayoutCells() {
  const CellLayout layout = sheet_->LayoutCells(Size{width(), height()});
  SetSheetHeight(layout.sheet_height);
}

void SheetArea::FitSheetToCells() {
  const std::optional<int> last = sheet_->LastCellBottom();
  SetSheetHeight(last ? std::max(height(), *last + kCellBottomMargin) : height());
}

void SheetArea::SetSheetHeight(int sheet_height) {
  sheet_->setGeometry(0, 0, sheet_->width(), std::max(sheet_height, 0));
  scroll_bar_->setMaximum(std::max(sheet_->height() - height(), 0));
  scroll_bar_->setPageStep(std::max(height(), 1));
  ScrollTo(0);
}

void SheetArea::ScrollTo(int position) {
  scroll_bar_->setValue(position);
  // setValue says nothing when the value stays; the sheet follows all the same.
  sheet_->move(0, -scroll_bar_->value());
  sheet_->SetViewport(scroll_bar_->value(), height());
}

void SheetArea::Wheel(int delta) { ScrollTo(scroll_bar_->value() - delta / 3); }

void SheetArea::ShowCell(int index) {
  if (index < 0 || index >= sheet_->CellCount()) return;
  // With the margin the first row has above it, so that the first row shows as at the start.
  const int margin = sheet_->Cell(0).geometry.panel.top;
  const Rect panel = sheet_->Cell(index).geometry.panel;
  const int top = scroll_bar_->value();
  if (panel.top - margin < top || panel.height + 2 * margin > height()) {
    ScrollTo(panel.top - margin);
  } else if (panel.Bottom() + margin > top + height()) {
    ScrollTo(panel.Bottom() + margin - height());
  }
}

bool SheetArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_bar_) {
    if (event->type() == QEvent::MouseButtonRelease) emit ScrollBarReleased();
    // The wheel over the scroll bar scrolls the sheet as over the rest of the window, 40 pixels a notch.
    if (event->type() == QEvent::Wheel) {
      Wheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace kadrion
