#include "widgets/error_boundary.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "platform/user_dialogs.h"
#include "session/error_message.h"
#include "session/program_files.h"
#include "store/store_error.h"
#include "store/store_repair.h"

namespace kadrion {

namespace {

// A database damaged the way an interrupted append leaves it: the message `text` with the offer
// "Восстановить базу?", and the repair when the user says yes. False when this is no such damage.
bool OfferRepair(UserDialogs& dialogs, const ProgramFiles& files, QWidget* parent,
                 const std::exception_ptr& error, const QString& text) {
  const std::filesystem::path db = files.Database().toStdString();
  try {
    std::rethrow_exception(error);
  } catch (const StoreError& e) {
    if (e.kind() != StoreError::Kind::kDamaged || e.file() != db) return false;
  } catch (...) {
    return false;
  }
  // Only the damage an interrupted append leaves at the end can be cut off without guessing.
  std::optional<RepairPlan> plan;
  try {
    plan = PlanRepair(db);
  } catch (const std::exception&) {
    return false;
  }
  if (!plan || !plan->NeedsRepair()) return false;
  const QString offer =
      text + QStringLiteral(
                 "\n\nВосстановить базу? Всё, что записано до повреждения (картинок: %1), останется; "
                 "будет отброшено %2 байт в конце файла: %3.")
                 .arg(plan->entries)
                 .arg(plan->size - plan->keep)
                 .arg(QString::fromStdString(plan->damage));
  if (!dialogs.Question(parent, offer)) return true;
  try {
    RepairDatabase(db, *plan);
    dialogs.Information(parent, QStringLiteral("База восстановлена. Повторите команду."));
  } catch (const std::exception& e) {
    dialogs.Information(parent,
                        QStringLiteral("Восстановить базу не удалось: ") + QString::fromStdString(e.what()));
  }
  return true;
}

}  // namespace

bool ErrorBoundary::FirstOfGroup() noexcept {
  if (grouped_ == 0) return true;
  return !std::exchange(group_told_, true);
}

void ErrorBoundary::Report(QWidget* parent, const std::exception_ptr& error) noexcept {
  if (IsOptionsWriteFailure(error) && !FirstOfGroup()) return;
  QString text;
  try {
    text = ErrorMessage(error, files_);
    if (OfferRepair(dialogs_, files_, parent, error, text)) return;
  } catch (...) {
    text = QStringLiteral("Команда не выполнена: не хватает памяти.");
  }
  Show(parent, text);
}

void ErrorBoundary::ReportProgramFolderWrite(QWidget* parent, const QString& detail) noexcept {
  if (!FirstOfGroup()) return;
  Show(parent, ProgramFolderWriteMessage(detail));
}

void ErrorBoundary::Show(QWidget* parent, const QString& text) noexcept {
  try {
    dialogs_.Information(parent, text);
  } catch (...) {
    // Nothing is left to tell the user with; the command has stopped all the same.
  }
}

}  // namespace kadrion
