#include "mainwindow/start_page.h"

#include <QDropEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QUrl>

#include "assets/asset_path.h"
#include "mainwindow/qt_geometry.h"
#include "mainwindow/start_page_geometry.h"
#include "picture/decode_service.h"
#include "picture/device_pixels.h"
#include "picture/picture_decoder.h"
#include "widgets/window_theme.h"

namespace kadrion {
namespace {

QPixmap NoCoverPicture() { return QIcon(AssetPath("kadrion.png")).pixmap(64, 64); }

// The first local path among what is dragged, or an empty string.
QString DraggedPath(const QMimeData* data) {
  if (data == nullptr) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return url.toLocalFile();
  }
  return {};
}

}  // namespace

StartPage::StartPage(DecodeService& decoder, QWidget* parent)
    : TexturedPanel(parent), cover_loader_(std::make_unique<DecodeClient>(decoder)) {
  setObjectName(QStringLiteral("LMDPanelFill1"));
  setAccessibleName(QStringLiteral("Альбомы"));
  // The page's texture shows through the scroll area and what it scrolls.
  scroll_area_ = new QScrollArea(this);
  scroll_area_->setObjectName(QStringLiteral("StartPageScroll"));
  scroll_area_->setAccessibleName(QStringLiteral("Прокрутка списка альбомов"));
  scroll_area_->setFrameShape(QFrame::NoFrame);
  scroll_area_->setWidgetResizable(true);
  scroll_area_->viewport()->setAutoFillBackground(false);
  list_holder_ = new QWidget;
  list_holder_->setObjectName(QStringLiteral("StartPageList"));
  list_holder_->setAccessibleName(QStringLiteral("Альбомы"));
  scroll_area_->setWidget(list_holder_);
  list_holder_->setAutoFillBackground(false);
  list_holder_->installEventFilter(this);
  album_list_ = new QFrame(list_holder_);
  album_list_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  album_list_->setObjectName(QStringLiteral("RadioPanel"));
  album_list_->setAccessibleName(QStringLiteral("Список альбомов"));
  QFont list_font = album_list_->font();
  list_font.setBold(true);
  list_font.setPixelSize(13);
  album_list_->setFont(list_font);
  album_list_->hide();
  // How to begin, while there is no album: the add-album button's picture and a line of text.
  hint_ = new QWidget(list_holder_);
  hint_->setObjectName(QStringLiteral("StartHint"));
  auto* hint_layout = new QHBoxLayout(hint_);
  hint_layout->setSpacing(12);
  auto* hint_picture = new QLabel(hint_);
  hint_picture->setObjectName(QStringLiteral("StartHintPicture"));
  hint_picture->setAccessibleName(QStringLiteral("Добавить новый альбом"));
  hint_picture->setPixmap(QIcon(AssetPath("add_album.png")).pixmap(QSize(32, 32), devicePixelRatioF()));
  hint_layout->addWidget(hint_picture);
  hint_text_ = new QLabel(
      QStringLiteral("Альбомов пока нет. Нажмите «Добавить новый альбом» или перетащите сюда папку с "
                     "картинками."),
      hint_);
  hint_text_->setObjectName(QStringLiteral("StartHintText"));
  hint_text_->setAccessibleName(hint_text_->text());
  hint_text_->setWordWrap(true);
  hint_text_->setFixedWidth(380);
  hint_text_->setFont(list_font);
  hint_layout->addWidget(hint_text_);
  hint_->adjustSize();
  setAcceptDrops(true);
  // Covers are shared with the desktop's other programs and the album's sheet, and kept between runs.
  cover_loader_->UseThumbnailCache(true);
  connect(cover_loader_.get(), &DecodeClient::FactsReady, this, &StartPage::OnCoverSize);
  connect(cover_loader_.get(), &DecodeClient::Ready, this,
          [this](int index, const QImage& image, QSize, bool failed) { OnCover(index, image, failed); });
}

StartPage::~StartPage() = default;

void StartPage::ClearAlbums() {
  cover_loader_->CancelAll();
  for (auto it = albums_.rbegin(); it != albums_.rend(); ++it) {
    delete it->cover;
    delete it->frame;
    delete it->label;
  }
  albums_.clear();
  album_list_->hide();
}

void StartPage::ShowAlbums(const std::vector<AlbumListItem>& albums, int icon_size) {
  ClearAlbums();
  icon_size_ = icon_size;
  const Size page{width(), height()};
  if (!albums.empty()) {
    const StartPageGrid grid = ComputeStartPageGrid(static_cast<int>(albums.size()), icon_size, page);
    album_list_->resize(std::max(grid.panel.width, 0), std::max(grid.panel.height, 0));
    for (const AlbumListItem& album : albums) {
      const QString name = QString::fromStdString(album.AlbumName);
      AlbumControls item;
      item.label = new QLabel(name, album_list_);
      item.label->setToolTip(name);
      item.label->adjustSize();
      const Rect label_rect =
          AlbumLabelRect(grid, icon_size, album.index, Size{item.label->width(), item.label->height()});
      item.label->setGeometry(ToQRect(label_rect));
      item.label->setCursor(Qt::PointingHandCursor);
      item.label->setProperty("tag", album.AlbumKey);
      item.label->installEventFilter(this);
      item.label_rect = label_rect;
      for (const std::string& file : album.CoverCandidates())
        item.candidates.append(QString::fromStdString(file));
      item.frame = new QFrame(album_list_);
      item.frame->setFrameStyle(QFrame::Box | QFrame::Plain);
      item.cover = new QLabel(album_list_);
      item.cover->setScaledContents(true);
      item.cover->setToolTip(name);
      item.cover->setAccessibleName(name);
      item.cover->setCursor(Qt::PointingHandCursor);
      item.cover->setProperty("tag", album.AlbumKey);
      item.cover->installEventFilter(this);
      // The cover's place depends on its proportions, read off this thread (from a thumbnail of the
      // shared cache when there is one, else from the file's header).
      item.cover->hide();
      item.frame->hide();
      albums_.push_back(item);
      AskCover(album.index);
    }
    album_list_->show();
  }
  hint_->setVisible(albums.empty());
  list_holder_->setMinimumSize(album_list_->isVisible() ? album_list_->size() : QSize(0, 0));
  PlaceList();
}

void StartPage::PlaceList() {
  const Size holder{list_holder_->width(), list_holder_->height()};
  album_list_->setGeometry(ToQRect(AlbumListRect(holder, Size{album_list_->width(), album_list_->height()})));
  hint_->setGeometry(ToQRect(AlbumListRect(holder, Size{hint_->width(), hint_->height()})));
}

void StartPage::PlaceCover(AlbumControls& item, Size picture) {
  const Rect cover_rect = AlbumCoverRect(icon_size_, item.label_rect, picture);
  item.cover->setGeometry(ToQRect(cover_rect));
  item.frame->setGeometry(
      ToQRect(Rect{cover_rect.left - 1, cover_rect.top - 1, cover_rect.width + 2, cover_rect.height + 2}));
  item.frame->lower();
  item.cover->show();
  item.frame->show();
}

void StartPage::AskCover(int index) {
  AlbumControls& item = albums_[static_cast<size_t>(index)];
  if (item.tried >= item.candidates.size()) {
    ShowNoCover(index);
    return;
  }
  cover_loader_->AskFacts(index, item.candidates[item.tried], -index);
}

void StartPage::ShowNoCover(int index) {
  AlbumControls& item = albums_[static_cast<size_t>(index)];
  PlaceCover(item, Size{});
  item.cover->setPixmap(NoCoverPicture());
  item.shown = QString();
  emit CoverArrived(index, QImage());
}

void StartPage::ChangeCover(int index, const QStringList& candidates) {
  if (index < 0 || static_cast<size_t>(index) >= albums_.size()) return;
  AlbumControls& item = albums_[static_cast<size_t>(index)];
  item.candidates = candidates;
  item.tried = 0;
  item.shown.reset();
  AskCover(index);
}

std::optional<QString> StartPage::CoverOf(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= albums_.size()) return std::nullopt;
  return albums_[static_cast<size_t>(index)].shown;
}

void StartPage::OnCoverSize(int index, const FileFacts& facts) {
  if (index < 0 || static_cast<size_t>(index) >= albums_.size()) return;
  AlbumControls& item = albums_[static_cast<size_t>(index)];
  // Only a file that is not there gives way to the next candidate; one that is there but cannot be
  // shown is the album's cover all the same, and shows as none.
  const PictureFailureReason reason = facts.failure.reason;
  if (reason == PictureFailureReason::kMissing || reason == PictureFailureReason::kNotAFile) {
    ++item.tried;
    AskCover(index);
    return;
  }
  const QSize natural_size = facts.natural_size;
  if (facts.failure.failed() || natural_size.isEmpty()) {
    ShowNoCover(index);
    return;
  }
  PlaceCover(item, Size{natural_size.width(), natural_size.height()});
  // Decoded for the screen pixels the cover covers; the label draws it one to one.
  const QSize shown(std::max(item.cover->width(), 1), std::max(item.cover->height(), 1));
  cover_loader_->Request(index, item.candidates[item.tried], DevicePixels(shown, devicePixelRatioF()),
                         -index);
}

void StartPage::OnCover(int index, const QImage& image, bool failed) {
  if (index < 0 || static_cast<size_t>(index) >= albums_.size()) return;
  AlbumControls& item = albums_[static_cast<size_t>(index)];
  if (item.tried >= item.candidates.size()) return;
  if (failed || image.isNull()) {
    ShowNoCover(index);
    return;
  }
  QPixmap cover = QPixmap::fromImage(image);
  cover.setDevicePixelRatio(devicePixelRatioF());
  item.cover->setPixmap(cover);
  item.shown = item.candidates[item.tried];
  emit CoverArrived(index, image);
}

void StartPage::Place(const WindowLayout& layout) {
  setGeometry(ToQRect(layout.start_page));
  scroll_area_->setGeometry(rect());
}

void StartPage::ApplyTheme(const WindowTheme& theme) {
  SetFill(theme.sheet_fill);
  QPalette palette = album_list_->palette();
  palette.setColor(QPalette::WindowText, theme.inverse_colour);
  album_list_->setPalette(palette);
  hint_text_->setPalette(palette);
}

// A cover on a disk that does not answer would hold a decode thread for as long as it hangs: the page
// lets go of what it still waits for while an album takes its place, and asks again when it is back.
void StartPage::hideEvent(QHideEvent* event) {
  TexturedPanel::hideEvent(event);
  cover_loader_->CancelAll();
}

void StartPage::showEvent(QShowEvent* event) {
  TexturedPanel::showEvent(event);
  for (size_t i = 0; i < albums_.size(); ++i) {
    if (!albums_[i].shown) AskCover(static_cast<int>(i));
  }
}

void StartPage::dragEnterEvent(QDragEnterEvent* event) {
  if (!DraggedPath(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// Whether the path is a folder is for the add-album dialog to find out, off this thread's disk reads.
void StartPage::dropEvent(QDropEvent* event) {
  const QString path = DraggedPath(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  emit PathDropped(path);
}

bool StartPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_holder_ && event->type() == QEvent::Resize) PlaceList();
  // Only the left button opens an album; the others do nothing on a name or a cover.
  if (event->type() == QEvent::MouseButtonRelease && watched->parent() == album_list_ &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    const QVariant tag = watched->property("tag");
    if (tag.isValid()) {
      emit AlbumChosen(tag.toInt());
      return true;
    }
  }
  return TexturedPanel::eventFilter(watched, event);
}

}  // namespace kadrion
