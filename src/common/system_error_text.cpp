#include "common/system_error_text.h"

#include <cerrno>
#include <cstring>

#include "common/file_handle.h"

namespace kadrion {

std::string SystemErrorText(int error) {
  switch (error) {
    case ENOENT:
      return "файл или папка не найдены";
    case EACCES:
    case EPERM:
      return "нет прав доступа";
    case EROFS:
      return "диск доступен только для чтения";
    case ENOSPC:
      return "на диске нет места";
#if defined(EDQUOT) && EDQUOT != ENOSPC
    case EDQUOT:
      return "исчерпана дисковая квота";
#endif
    case EIO:
      return "ошибка ввода-вывода";
    case EISDIR:
      return "это папка, а не файл";
    case ENOTDIR:
      return "часть пути не является папкой";
    case EEXIST:
      return "файл с таким именем уже есть";
    case ENAMETOOLONG:
      return "слишком длинное имя";
    case ELOOP:
      return "слишком много символических ссылок";
    case EXDEV:
      return "файлы лежат на разных дисках";
    case EBUSY:
      return "файл занят";
    case EMFILE:
    case ENFILE:
      return "открыто слишком много файлов";
    case ENOMEM:
      return "не хватает памяти";
    case EFBIG:
      return "файл слишком велик";
    case kNotRegularFile:
      return "это не обычный файл";
    default:
      return "системная ошибка " + std::to_string(error) + " (" + std::strerror(error) + ")";
  }
}

}  // namespace kadrion
