/*
 * Turns failures into the single Russian text the user reads. ErrorMessage rethrows a captured
 * exception and picks a wording by its type, naming the database or options file where the failure
 * belongs to one of them. PictureFailureMessage puts a phrase for each picture-layer reason after
 * the file's path. ProgramFolderWriteMessage wraps a detail in the notice that settings are not
 * saved, which ErrorMessage also uses for an options write failure. IsOptionsWriteFailure uses the
 * same rethrow to pick out that one failure.
 */
#include "session/error_message.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "common/picture_formats.h"
#include "common/system_error_text.h"
#include "options/options_file.h"
#include "session/program_files.h"
#include "store/store_error.h"
#include "store/text255.h"

namespace kadrion {

// Handlers are tried in order, so more specific types come first: filesystem_error derives from
// system_error, and both, like bad_alloc, derive from std::exception, which would otherwise catch
// them all.
QString ErrorMessage(const std::exception_ptr& error, const ProgramFiles& files) {
  try {
    std::rethrow_exception(error);
  } catch (const StoreError& e) {
    return QString::fromStdString(e.what());
  } catch (const TextError& e) {
    return QStringLiteral("%1: %2").arg(files.Database(), QString::fromStdString(e.what()));
  } catch (const OptionsWriteError& e) {
    return ProgramFolderWriteMessage(QString::fromStdString(e.what()));
  } catch (const OptionsTextError& e) {
    return QStringLiteral("%1: %2").arg(files.Options(), QString::fromStdString(e.what()));
  } catch (const std::filesystem::filesystem_error& e) {
    // The message names the failure's first path and the system's text for its error code, not
    // what().
    return QStringLiteral("%1: %2").arg(QString::fromStdString(e.path1().string()),
                                        QString::fromStdString(SystemErrorText(e.code().value())));
  } catch (const std::system_error& e) {
    return QStringLiteral("Ошибка системы: %1")
        .arg(QString::fromStdString(SystemErrorText(e.code().value())));
  } catch (const std::bad_alloc&) {
    return QStringLiteral("Не хватает памяти: команда не выполнена.");
  } catch (const std::exception& e) {
    return QStringLiteral("Команда не выполнена: %1").arg(QString::fromStdString(e.what()));
  } catch (...) {
    // A thrown value not derived from std::exception still yields a message.
    return QStringLiteral("Команда не выполнена: неизвестная ошибка.");
  }
}

QString PictureFailureMessage(const QString& path, const PictureFailure& failure) {
  // Formats the size as "W x H", so a width of 640 and a height of 480 give "640 x 480"; only
  // reasons that carry a size call it.
  const auto size = [&failure] { return QStringLiteral("%1 x %2").arg(failure.width).arg(failure.height); };
  QString reason;
  switch (failure.reason) {
    case PictureFailureReason::kNone:
      // No failure gives an empty text, with no path in front.
      return {};
    case PictureFailureReason::kMissing:
      reason = QStringLiteral("файл не найден");
      break;
    case PictureFailureReason::kNotAFile:
      reason = QStringLiteral("это не обычный файл");
      break;
    case PictureFailureReason::kEmpty:
      reason = QStringLiteral("файл пуст");
      break;
    case PictureFailureReason::kUnknownType:
      reason = QStringLiteral("такие файлы программа не показывает (только %1)")
                   .arg(QString::fromStdString(FormatNamesText()));
      break;
    case PictureFailureReason::kCannotOpen:
      reason = QStringLiteral("файл не открывается: %1")
                   .arg(QString::fromStdString(SystemErrorText(failure.system_error)));
      break;
    case PictureFailureReason::kNoPixels:
      reason = QStringLiteral("в картинке нет точек (%1)").arg(size());
      break;
    case PictureFailureReason::kTooLarge:
      reason = QStringLiteral("картинка слишком велика (%1 точек)").arg(size());
      break;
    case PictureFailureReason::kTooManyScans:
      reason = QStringLiteral("в картинке больше %1 проходов: файл повреждён").arg(failure.limit);
      break;
    case PictureFailureReason::kDamaged:
      // A decoder code of 0 is left out of the text.
      reason = failure.decoder_code != 0
                   ? QStringLiteral("файл повреждён (ошибка декодера %1)").arg(failure.decoder_code)
                   : QStringLiteral("файл повреждён");
      break;
    case PictureFailureReason::kEndsEarly:
      reason = QStringLiteral("файл обрывается раньше конца картинки");
      break;
    case PictureFailureReason::kNoMemory:
      // With a positive limit, the text names the limit in MB; otherwise only the picture's size
      // is given.
      reason = failure.limit > 0 ? QStringLiteral("для картинки %1 точек нужно больше %2 МБ памяти")
                                       .arg(size())
                                       .arg(failure.limit)
                                 : QStringLiteral("не хватает памяти для картинки %1 точек").arg(size());
      break;
    case PictureFailureReason::kCancelled:
      reason = QStringLiteral("чтение прервано");
      break;
  }
  // Every reason ends up after the path and a colon.
  return QStringLiteral("%1: %2").arg(path, reason);
}

QString ProgramFolderWriteMessage(const QString& detail) {
  return QStringLiteral(
             "Не удаётся сохранить настройки в папке программы.\n%1\n"
             "Программа продолжит работу, но изменения настроек не сохранятся.")
      .arg(detail);
}

// Rethrows only to test the type: every other failure, including one not derived from
// std::exception, gives false.
bool IsOptionsWriteFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const OptionsWriteError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kadrion
