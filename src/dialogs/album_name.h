#pragma once

#include <QString>

class QWidget;

namespace kadrion {

class UserDialogs;

// Whether the database can hold `name` as an album's name; when it cannot, the user is told why
// (the characters it has no code for, or the length) over `parent`.
bool AcceptStorableAlbumName(UserDialogs& dialogs, QWidget* parent, const QString& name);

}  // namespace kadrion
