/*
 * Stores a window's caption edits through its PendingCaptions and asks the user where the options
 * or a failure require it. After a successful store, every other open window showing the same
 * picture unedited is refreshed with the stored texts. StorePending does the storing, Resolve adds
 * a question about dropping edits that cannot be stored, and ResolveAll runs Resolve over each
 * surface the session lists.
 */
#include "session/caption_flow.h"

#include <algorithm>
#include <vector>

#include "common/cp1251.h"
#include "session/album_session.h"
#include "session/options_in_effect.h"
#include "session/program_files.h"
#include "store/store_rewrite.h"
#include "store/text255.h"

namespace kadrion {

CaptionFlow::CaptionFlow(const ProgramFiles& files, AlbumSession& session, const OptionsInEffect& options,
                         QObject* parent)
    : QObject(parent), files_(files), session_(session), options_(options) {}

CaptionsOutcome CaptionFlow::StorePending(CaptionSurface& surface) {
  PendingCaptions& pending = surface.Pending();
  // Nothing was edited, so there is nothing to store and the surface may go on.
  if (!pending.CaptionsDirty()) return CaptionsOutcome::kStored;
  // Texts typed with no picture behind them have nowhere to go.
  if (!pending.HasPicture()) {
    // Clearing the flag keeps the same texts from being offered again on every later leave.
    pending.SetCaptionsDirty(false);
    return CaptionsOutcome::kStored;
  }
  // Declined: nothing is stored and the texts stay pending, to be offered again.
  if (options_.AskBeforeSave && !surface.Ask(QStringLiteral("Сохранить изменения?")))
    return CaptionsOutcome::kDeclined;
  try {
    // Only a write failure comes back as a value: a text the database cannot hold arrives as a
    // TextError, and anything else the store throws goes to Report.
    if (pending.Store(files_, surface.EditedTexts()) == PendingCaptions::StoreOutcome::kWriteFailed) {
      surface.Tell(QString::fromUtf8(kCaptionsWriteErrorText));
      return CaptionsOutcome::kRefused;
    }
  } catch (const TextError& error) {
    surface.Tell(QStringLiteral("Подпись не сохранена: в тексте «%1» есть знаки, которые нельзя "
                                "сохранить: %2")
                     .arg(QString::fromStdString(error.text()),
                          QString::fromStdString(UnrepresentableCharacters(error.text()))));
    return CaptionsOutcome::kRefused;
  } catch (...) {
    surface.Report(std::current_exception());
    return CaptionsOutcome::kRefused;
  }
  // Another window showing the same picture unedited shows the texts just stored.
  const CaptionTexts stored = pending.StoredTexts();
  // The session hears of the store before the other surfaces are refreshed.
  session_.CaptionsStored(pending.AlbumKey(), pending.PictureNumber(), stored);
  for (CaptionSurface* other : session_.CaptionSurfaces()) {
    PendingCaptions& theirs = other->Pending();
    // Surfaces with edits of their own keep them, and only unedited views of the same album key
    // and picture number are reloaded.
    if (other == &surface || theirs.CaptionsDirty() || !theirs.HasPicture() ||
        theirs.AlbumKey() != pending.AlbumKey() || theirs.PictureNumber() != pending.PictureNumber()) {
      continue;
    }
    theirs.Reload(stored);
    other->ShowPending();
  }
  emit CaptionsStored(pending.AlbumKey(), pending.PictureNumber());
  return CaptionsOutcome::kStored;
}

bool CaptionFlow::Resolve(CaptionSurface& surface) {
  // kDeclined counts as leaving: the texts stay pending, but nothing stops the step.
  if (StorePending(surface) != CaptionsOutcome::kRefused) return true;
  if (!surface.Ask(QStringLiteral("Подписи не сохранены. Отказаться от изменений?"))) return false;
  surface.Pending().Forget();
  surface.ShowPending();
  return true;
}

bool CaptionFlow::ResolveAll() {
  // A question's event loop may close a window: each is looked for again before it is asked.
  const std::vector<CaptionSurface*> surfaces = session_.CaptionSurfaces();
  for (CaptionSurface* surface : surfaces) {
    const std::vector<CaptionSurface*>& open = session_.CaptionSurfaces();
    if (std::find(open.begin(), open.end(), surface) == open.end()) continue;
    // The first surface whose user chooses to fix an edit stops the loop, so later surfaces are
    // not asked.
    if (!Resolve(*surface)) return false;
  }
  return true;
}

}  // namespace kadrion
