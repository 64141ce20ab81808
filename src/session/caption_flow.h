#pragma once

#include <QObject>
#include <QString>
#include <exception>

#include "session/pending_captions.h"

namespace kadrion {

class AlbumSession;
class ProgramFiles;
struct OptionsInEffect;

// A window that edits the captions of one picture at a time: the main window's caption panel and
// each open viewer. It registers with AlbumSession while it is open (AddCaptionSurface) and asks
// the CaptionFlow before it leaves its picture (another cell, a step, a slide tick, a command,
// closing). Its PendingCaptions say which picture the edits came from; the session moves them
// along when the store is rewritten, and calls ShowPending when they forgot their picture.
class CaptionSurface {
 public:
  virtual ~CaptionSurface() = default;

  virtual PendingCaptions& Pending() = 0;
  // What the edits hold now, whole (text scrolled out of view included).
  virtual CaptionTexts EditedTexts() const = 0;
  // The edits show Pending().Shown(): after the picture was forgotten (empty texts) or after
  // another surface stored new texts for the picture this one shows unedited.
  virtual void ShowPending() = 0;
  // A Yes/No question and a message, over the surface's window.
  virtual bool Ask(const QString& question) = 0;
  virtual void Tell(const QString& message) = 0;
  // Something the store threw while storing: told as every failure of a command is.
  virtual void Report(const std::exception_ptr& error) = 0;
};

// How asking to leave a picture went.
enum class CaptionsOutcome {
  kStored,    // stored, or nothing was pending: go on
  kDeclined,  // the user said No to storing them: go on; they stay pending, nothing is stored
  kRefused,   // they cannot be stored (told to the user): stay; the texts stay in the edits, pending
};

// The one way captions are stored, whatever window they are typed in.
//
//   if (flow.StorePending(surface) == CaptionsOutcome::kRefused) return;  // the step does not happen
//   ... leave the picture, then surface.Pending().Load(...) the next one ...
//
// StorePending asks "Сохранить изменения?" first when AskBeforeSave is set. Resolve is for
// leaving for good (closing the program, switching albums): when storing is refused, the user
// is asked whether to drop the edits.
class CaptionFlow : public QObject {
  Q_OBJECT

 public:
  CaptionFlow(const ProgramFiles& files, AlbumSession& session, const OptionsInEffect& options,
              QObject* parent = nullptr);

  // "Store what is pending; may I go on?": true unless the texts could not be stored.
  bool MayLeave(CaptionSurface& surface) { return StorePending(surface) != CaptionsOutcome::kRefused; }
  CaptionsOutcome StorePending(CaptionSurface& surface);
  // Stores what is pending; edits that cannot be stored keep the user until the text is fixed or
  // dropped in a question. True when the surface may leave its picture for good.
  bool Resolve(CaptionSurface& surface);
  // The program ends: every open surface is resolved, the main window's first. False when the
  // user chose to fix an edit that could not be stored.
  bool ResolveAll();

 signals:
  // Captions of picture `number` of album `key` were stored.
  void CaptionsStored(int key, int number);

 private:
  const ProgramFiles& files_;
  AlbumSession& session_;
  const OptionsInEffect& options_;
};

}  // namespace kadrion
