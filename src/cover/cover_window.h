#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "cover/cover_picture.h"

namespace kadrion {

class AlbumSession;
class DecodeService;
class FittedPicture;
class ProgramFiles;

// TForm7: a frameless, rounded, stay-on-top window with the open album's cover. The main window
// clears the session's CoverMayClose, creates one for every showing and forgets it: the window deletes itself
// when it closes, which it does on the second tick of Timer1 after it saw CoverMayClose set, or
// when it is hidden.
//
// The picture is read off the interface thread by the decode service (a thumbnail of the shared
// cache when one is large enough), so a cover on a disk that does not answer never holds the
// window. Until the picture is there the window is not shown and has no size; ShowCover shows it
// when it arrives, unless its album is no longer the one open by then or the user has gone on to
// another window (it then goes unseen). It never takes the keyboard focus.
class CoverWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTimer1Interval = 500;  // ms
  static constexpr int kCornerEllipse = 40;    // width and height of the rounded corners' ellipse

  // Reads which files the cover of the album at `album_index` of the program folder's "Photos.dat"
  // may come from, and asks for the first; the window is sized for a screen of `screen_size`,
  // centred on it (see CentreOn for a work area that does not start at 0, 0), once it is Loaded.
  CoverWindow(const ProgramFiles& files, const AlbumSession& session, DecodeService& decoder, int album_index,
              QSize screen_size, QWidget* parent = nullptr);
  ~CoverWindow() override;

  // Creates the cover of the album at `album_index`, sized from the whole screen of `screen_size`
  // and centred on `work_area` (the screen less its panels), to be shown and painted as soon as
  // its picture is there.
  static CoverWindow* ShowCover(const ProgramFiles& files, const AlbumSession& session,
                                DecodeService& decoder, int album_index, QSize screen_size,
                                const QRect& work_area, QWidget* parent = nullptr);

  // Moves the window to the centre of `area` (the desktop's work area).
  void CentreOn(const QRect& area);

  // Timer1's tick: closes the window when the previous tick marked it, then marks it when
  // CoverMayClose is set. Public so that the rule can be driven without waiting.
  void CoverTick();

  // Whether the picture is there and the window sized for it.
  bool Loaded() const { return loaded_; }
  // Why "Photos.dat" could not be read, for the main window to tell the user; empty when it was
  // read. The window then shows the cover it would show for an album without a CoverFile.
  const QString& LoadProblem() const { return problem_; }
  // The cover picture: (CW + 1) x (CH + 1) pixels for the client size CW x CH.
  const QImage& CoverPicture() const { return cover_.picture; }
  // The file the picture was decoded from (kEmbeddedCover for the built-in one); empty until Loaded.
  const QString& ShownFile() const { return cover_.shown_file; }
  QSize ClientSize() const { return {cover_.client.width, cover_.client.height}; }
  bool Timer1Active() const { return timer1_.isActive(); }
  // Timer1's tag: 1 when the window closes at the next tick.
  int Timer1Tag() const { return timer1_tag_; }

 signals:
  // The picture is there and the window sized for it.
  void CoverLoaded();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Asks for the next file of the chain, or takes the built-in cover when none is left.
  void TryNext();
  void OnPicture(const QImage& picture, QSize natural);
  void Take(LoadedCover cover);

  const AlbumSession& session_;
  const int album_key_;
  const CoverSize screen_;
  const double ratio_;
  QString problem_;  // before sources_: reading them fills it
  std::vector<CoverSource> sources_;
  size_t next_source_ = 0;
  FittedPicture* picture_;
  LoadedCover cover_;
  bool loaded_ = false;
  bool show_when_loaded_ = false;
  QRect work_area_;
  QTimer timer1_;
  int timer1_tag_ = 0;
};

}  // namespace kadrion
