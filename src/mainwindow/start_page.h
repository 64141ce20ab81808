#pragma once

#include <QFrame>
#include <QImage>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "mainwindow/grid_geometry.h"
#include "store/store_reader.h"
#include "widgets/textured_panel.h"

class QLabel;
class QScrollArea;

namespace kadrion {

class DecodeClient;
struct FileFacts;
class DecodeService;
struct WindowTheme;

// The start page (LMDPanelFill1): every album with its cover and name in the album list
// (RadioPanel), centred on the page; a list larger than the page scrolls. A left click on a name
// or a cover opens the album. Without albums the page says how to begin instead (StartHint). A
// folder dropped on the page is handed on to be made an album.
class StartPage : public TexturedPanel {
  Q_OBJECT

 public:
  explicit StartPage(DecodeService& decoder, QWidget* parent = nullptr);
  ~StartPage() override;

  // Lists `albums` with rows `icon_size` high; an empty list hides the album list.
  void ShowAlbums(const std::vector<AlbumListItem>& albums, int icon_size);
  QWidget* AlbumList() const { return album_list_; }
  // What the page says while there is no album.
  QWidget* Hint() const { return hint_; }
  // The file the cover of the album at `index` was taken from, empty when it shows none; nothing
  // while that is not known yet.
  std::optional<QString> CoverOf(int index) const;
  // The album at `index` has a new cover: it is looked for again among `candidates` (the chosen
  // cover, then picture 1), also while the page is hidden, so that the album selector's icon follows.
  void ChangeCover(int index, const QStringList& candidates);
  // Takes the place the window's layout gives the start page.
  void Place(const WindowLayout& layout);
  void ApplyTheme(const WindowTheme& theme);

 signals:
  void AlbumChosen(int key);
  // The cover of the album at `index` arrived (null: it has none): the album selector takes its icon.
  void CoverArrived(int index, const QImage& cover);
  // A folder (or a file, whose folder is meant) was dropped on the page.
  void PathDropped(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // One album of the list: its name, cover picture and the frame around the cover.
  struct AlbumControls {
    QLabel* label = nullptr;
    QLabel* cover = nullptr;
    QFrame* frame = nullptr;
    Rect label_rect;
    // Where the cover may come from, in order (the chosen cover, then picture 1): the first that
    // exists is the cover, looked at off the interface thread.
    QStringList candidates;
    qsizetype tried = 0;           // the candidate asked about now
    std::optional<QString> shown;  // the file the cover shows, empty for none; nothing until known
  };

  void ClearAlbums();
  // Asks about the album's next candidate for its cover; the no-cover picture when none is left.
  void AskCover(int index);
  // The cover's size is known: the picture and its frame take their place, and the picture is asked for.
  void OnCoverSize(int index, const FileFacts& facts);
  void OnCover(int index, const QImage& image, bool failed);
  void PlaceCover(AlbumControls& item, Size picture);
  void ShowNoCover(int index);
  // Centres the album list in the scrolled area, which is the page while the list fits.
  void PlaceList();

  QScrollArea* scroll_area_ = nullptr;
  QWidget* list_holder_ = nullptr;  // what scrolls: at least the page, at least the list
  QFrame* album_list_ = nullptr;
  QWidget* hint_ = nullptr;
  QLabel* hint_text_ = nullptr;
  std::vector<AlbumControls> albums_;
  std::unique_ptr<DecodeClient> cover_loader_;
  int icon_size_ = 0;
};

}  // namespace kadrion
