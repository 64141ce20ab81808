#include "session/error_message.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "options/options_file.h"
#include "session/program_files.h"
#include "store/cp1251.h"
#include "store/store_error.h"
#include "store/text255.h"

namespace kadrion {
QString StoredTextProblem(const std::string& text) {
  const std::string missing = UnrepresentableCharacters(text);
  if (missing.empty()) return QStringLiteral("он длиннее 255 знаков");
  return QStringLiteral("в нём есть знаки, которые нельзя сохранить: %1")
      .arg(QString::fromStdString(missing));
}

QString ErrorMessage(const std::exception_ptr& error, const ProgramFiles& files) {
  try {
    std::rethrow_exception(error);
  } catch (const StoreError& e) {
    return QString::fromStdString(e.what());
  } catch (const TextError& e) {
    return QStringLiteral("%1: текст «%2» нельзя сохранить в базе: %3")
        .arg(files.Database(), QString::fromStdString(e.text()), StoredTextProblem(e.text()));
  } catch (const OptionsWriteError& e) {
    return ProgramFolderWriteMessage(QString::fromStdString(e.what()));
  } catch (const OptionsTextError& e) {
    return QStringLiteral("%1: текст «%2» нельзя сохранить в настройках: %3")
        .arg(files.Options(), QString::fromStdString(e.text()), QString::fromStdString(e.what()));
  } catch (const std::filesystem::filesystem_error& e) {
    return QStringLiteral("%1: %2").arg(QString::fromStdString(e.path1().string()),
                                        QString::fromStdString(e.code().message()));
  } catch (const std::system_error& e) {
    return QStringLiteral("Ошибка системы: %1").arg(QString::fromStdString(e.code().message()));
  } catch (const std::bad_alloc&) {
    return QStringLiteral("Не хватает памяти: команда не выполнена.");
  } catch (const std::exception& e) {
    return QStringLiteral("Команда не выполнена: %1").arg(QString::fromStdString(e.what()));
  } catch (...) {
    return QStringLiteral("Команда не выполнена: неизвестная ошибка.");
  }
}

QString ProgramFolderWriteMessage(const QString& detail) {
  return QStringLiteral(
             "Не удаётся сохранить настройки в папке программы.\n%1\n"
             "Программа продолжит работу, но изменения настроек не сохранятся.")
      .arg(detail);
}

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
