#include "dialogs/album_name.h"

#include "platform/user_dialogs.h"
#include "store/text255.h"

namespace kadrion {

bool AcceptStorableAlbumName(UserDialogs& dialogs, QWidget* parent, const QString& name) {
  try {
    EncodeStoredText(name.toStdString());
    return true;
  } catch (const TextError& error) {
    dialogs.Information(
        parent, QStringLiteral("Название не подходит. %1.").arg(QString::fromStdString(error.what())));
    return false;
  }
}

}  // namespace kadrion
