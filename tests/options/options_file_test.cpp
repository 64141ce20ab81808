#include "options/options_file.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

namespace kadrion {
namespace {

void Put(const std::filesystem::path& path, const QByteArray& bytes) {
  QFile file(QString::fromStdString(path.string()));
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray Get(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

QByteArray Settings(const QByteArray& line) { return "[Settings]\r\n" + line + "\r\n"; }

// Bytes of a literal that may hold zero bytes.
template <size_t N>
QByteArray Bytes(const char (&literal)[N]) {
  return QByteArray(literal, N - 1);
}

std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace

class OptionsFileTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::filesystem::path ini_;

  // Every name in the folder, so that a test sees a stray temporary file.
  QStringList FolderEntries() const {
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    ini_ = std::filesystem::path(dir_.path().toStdString()) / "PhotoOptions.ini";
    std::filesystem::remove_all(ini_);
  }

  void ReadInteger_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");  // the default is 777
    QTest::newRow("decimal") << QByteArray("12") << 12;
    QTest::newRow("negative") << QByteArray("-12") << -12;
    QTest::newRow("plus") << QByteArray("+7") << 7;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("0x0C") << QByteArray("0x0C") << 12;
    QTest::newRow("0X1f") << QByteArray("0X1f") << 31;
    QTest::newRow("0x1 (three characters)") << QByteArray("0x1") << 1;
    QTest::newRow("$1F") << QByteArray("$1F") << 31;
    QTest::newRow("$ff") << QByteArray("$ff") << 255;
    QTest::newRow("0x alone") << QByteArray("0x") << 777;
    QTest::newRow("$ alone") << QByteArray("$") << 777;
    QTest::newRow("0xG") << QByteArray("0xG") << 777;
    QTest::newRow("-$1F") << QByteArray("-$1F") << 777;
    QTest::newRow("0x-1") << QByteArray("0x-1") << 777;
    QTest::newRow("trailing junk") << QByteArray("12abc") << 777;
    QTest::newRow("inner space") << QByteArray("1 2") << 777;
    QTest::newRow("word") << QByteArray("yes") << 777;
    QTest::newRow("empty") << QByteArray("") << 777;
    QTest::newRow("sign alone") << QByteArray("-") << 777;
    QTest::newRow("+-5") << QByteArray("+-5") << 777;
    QTest::newRow("spaces around") << QByteArray("  12 \t") << 12;
    QTest::newRow("quoted") << QByteArray("\"12\"") << 12;
    QTest::newRow("max") << QByteArray("2147483647") << 2147483647;
    QTest::newRow("min") << QByteArray("-2147483648") << int{INT32_MIN};
    QTest::newRow("overflow") << QByteArray("2147483648") << 777;
    QTest::newRow("underflow") << QByteArray("-2147483649") << 777;
    QTest::newRow("0xFFFFFFFF wraps") << QByteArray("0xFFFFFFFF") << -1;
    QTest::newRow("0x80000008 wraps") << QByteArray("0x80000008") << -2147483640;
    QTest::newRow("leading zeros") << QByteArray("0x00000000FF") << 255;
    QTest::newRow("hex overflow") << QByteArray("0x100000000") << 777;
    QTest::newRow("system colour") << QByteArray("-2147483640") << -2147483640;
  }
  void ReadInteger() {
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);
    Put(ini_, Settings("Key=" + stored));
    QCOMPARE(OptionsFile(ini_).ReadInteger("Settings", "Key", 777), expected);
  }

  void ReadBool_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("default_value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << Settings("ShowNum=1") << false << true;
    QTest::newRow("0") << Settings("ShowNum=0") << true << false;
    QTest::newRow("2 is true") << Settings("ShowNum=2") << false << true;
    QTest::newRow("-1 is true") << Settings("ShowNum=-1") << false << true;
    QTest::newRow("0x0 is false") << Settings("ShowNum=0x0") << true << false;
    QTest::newRow("yes, default true") << Settings("ShowNum=yes") << true << true;
    QTest::newRow("yes, default false") << Settings("ShowNum=yes") << false << false;
    QTest::newRow("true is not a number") << Settings("ShowNum=true") << false << false;
    QTest::newRow("absent, default true") << Settings("Other=0") << true << true;
    QTest::newRow("absent, default false") << Settings("Other=1") << false << false;
  }
  void ReadBool() {
    QFETCH(QByteArray, file);
    QFETCH(bool, default_value);
    QFETCH(bool, expected);
    Put(ini_, file);
    QCOMPARE(OptionsFile(ini_).ReadBool("Settings", "ShowNum", default_value), expected);
  }

  void ReadText_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");  // the default is "dflt"
    QTest::newRow("plain") << Settings("FontName=Arial") << "Arial";
    QTest::newRow("empty is not the default") << Settings("FontName=") << "";
    QTest::newRow("spaces around go") << Settings("FontName =  MS Sans Serif \t") << "MS Sans Serif";
    QTest::newRow("one pair of quotes goes") << Settings("FontName=\"\"a b\"\"") << "\"a b\"";
    QTest::newRow("lone quote stays") << Settings("FontName=\"abc") << "\"abc";
    QTest::newRow("value with '='") << Settings("FontName=a=b") << "a=b";
    QTest::newRow("Windows-1251") << Settings("FontName=\xCF\xF0\xE8\xE2\xE5\xF2")
                                  << QStringLiteral("Привет");
    QTest::newRow("undefined byte 0x98") << Settings("FontName=a\x98z") << QStringLiteral("a\uFFFDz");
    QTest::newRow("LF file") << QByteArray("[Settings]\nFontName=Arial\n") << "Arial";
    QTest::newRow("no line break at end") << QByteArray("[Settings]\r\nFontName=Arial") << "Arial";
    QTest::newRow("section and key in another case")
        << QByteArray("[sEtTiNgS]\r\nFONTNAME=Arial\r\n") << "Arial";
    QTest::newRow("spaced header") << QByteArray(" [ Settings ] \r\n FontName = x\r\n") << "x";
    QTest::newRow("other section") << QByteArray("[Other]\r\nFontName=Arial\r\n") << "dflt";
    QTest::newRow("before any section") << QByteArray("FontName=Arial\r\n[Settings]\r\n") << "dflt";
    QTest::newRow("after leaving the section")
        << QByteArray("[Settings]\r\nA=1\r\n[Other]\r\nFontName=Arial\r\n") << "dflt";
    QTest::newRow("first of two") << QByteArray("[Settings]\r\nFontName=A\r\nFontName=B\r\n") << "A";
    QTest::newRow("second Settings section")
        << QByteArray("[Settings]\r\nA=1\r\n[X]\r\n[settings]\r\nFontName=B\r\n") << "B";
    QTest::newRow("commented out") << Settings(";FontName=Arial") << "dflt";
    QTest::newRow("header without ']'")
        << QByteArray("[Other\r\n[Settings]\r\nFontName=Arial\r\n") << "Arial";
    QTest::newRow("zero bytes elsewhere")
        << Bytes("\0\0[junk\0\r\n[Settings]\r\nA=\0\0\r\nFontName=Arial\r\n") << "Arial";
    QTest::newRow("2047 characters") << Settings("FontName=" + QByteArray(2047, 'w')) << QString(2047, 'w');
    QTest::newRow("3000 cut to 2047") << Settings("FontName=" + QByteArray(3000, 'w')) << QString(2047, 'w');
    QTest::newRow("huge line before")
        << QByteArray("[Settings]\r\nJunk=" + QByteArray(200000, 'j') + "\r\nFontName=x") << "x";
    QTest::newRow("huge value cut") << Settings("FontName=" + QByteArray(200000, 'v')) << QString(2047, 'v');
    QTest::newRow("empty file") << QByteArray() << "dflt";
  }
  void ReadText() {
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    Put(ini_, file);
    QCOMPARE(QString::fromStdString(OptionsFile(ini_).ReadText("Settings", "FontName", "dflt")), expected);
  }

  void CyrillicNamesMatchAcrossCase() {
    Put(ini_, "[\xED\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8]\r\n\xA8\xEB\xEA\xE0=5\r\n");  // [настройки] Ёлка=5
    QCOMPARE(
        OptionsFile(ini_).ReadInteger(Utf8(QStringLiteral("НАСТРОЙКИ")), Utf8(QStringLiteral("ёЛКА")), 0), 5);
  }

  void MissingOrUnreadableFileGivesDefaults() {
    OptionsFile missing(ini_);
    QCOMPARE(missing.ReadInteger("Settings", "CountWidth", 10), 10);
    QCOMPARE(missing.ReadText("Settings", "FontName", "MS Sans Serif"), std::string("MS Sans Serif"));
    QCOMPARE(missing.ReadBool("Settings", "ShowNum", true), true);
    std::filesystem::create_directory(ini_);  // a folder where the file should be
    QCOMPARE(OptionsFile(ini_).ReadInteger("Settings", "CountWidth", 10), 10);
  }

  void Write_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");  // after writing CountWidth = 12
    QTest::newRow("creates the file")
        << QByteArray("<missing>") << QByteArray("[Settings]\r\nCountWidth=12\r\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray("[Settings]\r\nCountWidth=12\r\n");
    QTest::newRow("replaces in place, CRLF")
        << QByteArray("; mine\r\n[Settings]\r\nA=1\r\nCountWidth=5\r\nB=2\r\n\r\n[Other]\r\nCountWidth=7\r\n")
        << QByteArray(
               "; mine\r\n[Settings]\r\nA=1\r\nCountWidth=12\r\nB=2\r\n\r\n[Other]\r\nCountWidth=7\r\n");
    QTest::newRow("replaces in place, LF")
        << QByteArray("[Settings]\nCountWidth=5\nB=2\n") << QByteArray("[Settings]\nCountWidth=12\nB=2\n");
    QTest::newRow("keeps the key's spelling") << QByteArray("[settings]\r\n  countwidth =  5  \r\nB=2")
                                              << QByteArray("[settings]\r\n  countwidth =12\r\nB=2");
    QTest::newRow("replaces the value read, no line break")
        << QByteArray("[Settings]\r\nCountWidth=5") << QByteArray("[Settings]\r\nCountWidth=12");
    QTest::newRow("adds to the section, before blank lines and the next one")
        << QByteArray("[Settings]\r\nA=1\r\n\r\n[Other]\r\nB=2\r\n")
        << QByteArray("[Settings]\r\nA=1\r\nCountWidth=12\r\n\r\n[Other]\r\nB=2\r\n");
    QTest::newRow("adds to the section, LF") << QByteArray("[Other]\nB=2\n[Settings]\nA=1\n")
                                             << QByteArray("[Other]\nB=2\n[Settings]\nA=1\nCountWidth=12\n");
    QTest::newRow("adds after a last line without break")
        << QByteArray("[Settings]\nA=1") << QByteArray("[Settings]\nA=1\nCountWidth=12\n");
    QTest::newRow("adds to the first of two sections")
        << QByteArray("[Settings]\r\nA=1\r\n[X]\r\n[Settings]\r\nB=1\r\n")
        << QByteArray("[Settings]\r\nA=1\r\nCountWidth=12\r\n[X]\r\n[Settings]\r\nB=1\r\n");
    QTest::newRow("appends the section, LF")
        << QByteArray("[Other]\nB=2\n") << QByteArray("[Other]\nB=2\n[Settings]\nCountWidth=12\n");
    QTest::newRow("appends the section, no break at end")
        << QByteArray("[Other]\r\nB=2") << QByteArray("[Other]\r\nB=2\r\n[Settings]\r\nCountWidth=12\r\n");
    QTest::newRow("key elsewhere is not ours") << QByteArray("CountWidth=1\r\n[Other]\r\nCountWidth=2\r\n")
                                               << QByteArray(
                                                      "CountWidth=1\r\n[Other]\r\nCountWidth=2\r\n"
                                                      "[Settings]\r\nCountWidth=12\r\n");
    QTest::newRow("binary junk kept") << Bytes("\0\xFF\r\r\n[Settings]\r\n\x01=\x02\r\n")
                                      << Bytes("\0\xFF\r\r\n[Settings]\r\n\x01=\x02\r\nCountWidth=12\r\n");
  }
  void Write() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    if (before != "<missing>") Put(ini_, before);
    OptionsFile file(ini_);
    file.WriteInteger("Settings", "CountWidth", 12);
    QCOMPARE(Get(ini_), after);
    QCOMPARE(file.ReadInteger("Settings", "CountWidth", 0), 12);
    QCOMPARE(FolderEntries(), QStringList{"PhotoOptions.ini"});
  }

  void WritesEncodings() {
    OptionsFile file(ini_);
    file.WriteInteger("Settings", "FontColor", static_cast<int32_t>(0x80000008u));
    file.WriteBool("Settings", "ShowNum", true);
    file.WriteBool("Settings", "Tray", false);
    file.WriteInteger("Settings", "Color", 16111814);
    file.WriteText("Settings", "FontName", Utf8(QStringLiteral("Шрифт")));
    QCOMPARE(Get(ini_), QByteArray("[Settings]\r\nFontColor=-2147483640\r\nShowNum=1\r\nTray=0\r\n"
                                   "Color=16111814\r\nFontName=\xD8\xF0\xE8\xF4\xF2\r\n"));
  }

  void TextRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "MS Sans Serif";
    QTest::newRow("empty") << "";
    QTest::newRow("Cyrillic") << QStringLiteral("Ёжик в тумане — «фото» №1");
    QTest::newRow("spaces around") << "  padded\t";
    QTest::newRow("only spaces") << "   ";
    QTest::newRow("quoted") << "\"quoted\"";
    QTest::newRow("two quotes") << "\"\"";
    QTest::newRow("one quote") << "\"";
    QTest::newRow("equals and brackets") << "[a]=b;c";
    QTest::newRow("path") << "/home/user/Pictures/cover.jpg";
    QTest::newRow("2047 characters") << QString(2047, QChar(0x0416));  // Ж, one byte each on disk
  }
  void TextRoundTrip() {
    QFETCH(QString, text);
    Put(ini_, "[Settings]\r\nOblogka=old\r\nNext=1\r\n");
    OptionsFile file(ini_);
    file.WriteText("Settings", "Oblogka", Utf8(text));
    QCOMPARE(QString::fromStdString(file.ReadText("Settings", "Oblogka", "dflt")), text);
    QCOMPARE(file.ReadInteger("Settings", "Next", 0), 1);
  }

  void IntegerRoundTrip_data() {
    QTest::addColumn<int>("value");
    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
    QTest::newRow("min") << int{INT32_MIN};
    QTest::newRow("max") << int{INT32_MAX};
    QTest::newRow("window-text colour") << static_cast<int>(0x80000008u);
  }
  void IntegerRoundTrip() {
    QFETCH(int, value);
    OptionsFile file(ini_);
    file.WriteInteger("Settings", "Color", value);
    QCOMPARE(file.ReadInteger("Settings", "Color", 42), value);
  }

  void RefusesTextItCannotStore_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mentioned");
    QTest::newRow("not in Windows-1251") << QStringLiteral("фото 日本") << QStringLiteral("日本");
    QTest::newRow("line break")
        << "a\nInjected=1"
        << "«a\\nInjected=1» нельзя сохранить в файле настроек: в нём есть перевод строки";
    QTest::newRow("carriage return") << "a\rb"
                                     << "перевод строки";
    QTest::newRow("zero character, named in full")
        << QString("a") + QChar(0) + "b"
        << "«a\\x00b» нельзя сохранить в файле настроек: в нём есть "
           "перевод строки или нулевой знак";
    QTest::newRow("2048 characters") << QString(2048, 'x')
                                     << "в нём 2048 знаков, а поместится не больше 2047";
  }
  void RefusesTextItCannotStore() {
    QFETCH(QString, text);
    QFETCH(QString, mentioned);
    const QByteArray before = Settings("Oblogka=old");
    Put(ini_, before);
    OptionsFile file(ini_);
    try {
      file.WriteText("Settings", "Oblogka", Utf8(text));
      QFAIL("the text was accepted");
    } catch (const OptionsTextError& error) {
      QCOMPARE(QString::fromStdString(error.text()), text);
      QVERIFY2(QString::fromUtf8(error.what()).contains(mentioned), error.what());
    }
    QCOMPARE(Get(ini_), before);
  }

  void FailedWriteNamesThePath_data() {
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<QString>("problem");
    QTest::newRow("parent is a file") << "parent"
                                      << "часть пути не является папкой";
    QTest::newRow("path is a folder") << "folder"
                                      << "это не обычный файл";
  }
  void FailedWriteNamesThePath() {
    QFETCH(QString, case_name);
    QFETCH(QString, problem);
    std::filesystem::path path;
    if (case_name == "parent") {
      Put(ini_, "not a folder");
      path = ini_ / "PhotoOptions.ini";
    } else {
      std::filesystem::create_directory(ini_);
      path = ini_;
    }
    OptionsFile file(path);
    try {
      file.WriteBool("Settings", "Tray", true);
      QFAIL("the write succeeded");
    } catch (const OptionsWriteError& error) {
      // Russian, naming the file and the problem.
      QVERIFY2(QString::fromUtf8(error.what())
                   .startsWith(QString::fromStdString(path.string()) + ": не удаётся записать: " + problem),
               error.what());
      QCOMPARE(error.path(), path);
    }
    QCOMPARE(FolderEntries(), QStringList{"PhotoOptions.ini"});
  }

  // Several keys go out in one replacement: the file is written once, each key as the
  // single-key writer would put it.
  void EditWritesManyKeysAtOnce() {
    Put(ini_, "; mine\r\n[Settings]\r\nShowNum=0\r\n\r\n[Other]\r\nA=1\r\n");
    struct stat before;
    QCOMPARE(::stat(ini_.c_str(), &before), 0);
    OptionsFile file(ini_);
    OptionsFile::Edit edit(file);
    edit.WriteBool("Settings", "ShowNum", true)
        .WriteInteger("Settings", "FontSize", 10)
        .WriteText("Settings", "FontName", Utf8(QStringLiteral("Шрифт")))
        .WriteInteger("Settings", "FontSize", 12);
    // Nothing is written before Commit.
    QCOMPARE(file.ReadBool("Settings", "ShowNum", false), false);
    edit.Commit();
    QCOMPARE(Get(ini_), QByteArray("; mine\r\n[Settings]\r\nShowNum=1\r\nFontSize=12\r\n"
                                   "FontName=\xD8\xF0\xE8\xF4\xF2\r\n\r\n[Other]\r\nA=1\r\n"));
    QCOMPARE(FolderEntries(), QStringList{"PhotoOptions.ini"});
    // A new file took its place, once.
    struct stat after;
    QCOMPARE(::stat(ini_.c_str(), &after), 0);
    QVERIFY(after.st_ino != before.st_ino);
    // Committing again writes nothing more.
    edit.Commit();
    struct stat again;
    QCOMPARE(::stat(ini_.c_str(), &again), 0);
    QCOMPARE(again.st_ino, after.st_ino);
  }

  // A key the edit refuses is kept out of it; the file changes only with Commit, all at once
  // or not at all.
  void EditIsAllOrNothing_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("write-protected file") << "read-only";
    QTest::newRow("working copy cannot be made") << "copy taken";
  }
  void EditIsAllOrNothing() {
    QFETCH(QString, situation);
    const QByteArray before = Settings("A=1");
    Put(ini_, before);
    OptionsFile file(ini_);
    OptionsFile::Edit edit(file);
    edit.WriteInteger("Settings", "A", 2);
    QVERIFY_THROWS_EXCEPTION(OptionsTextError, edit.WriteText("Settings", "B", "a\nb"));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, edit.WriteInteger("Settings", "=", 1));
    edit.WriteInteger("Settings", "C", 3);
    const std::filesystem::path copy = ini_.parent_path() / "PhotoOptions.ini$";
    if (situation == "read-only") {
      QCOMPARE(::chmod(ini_.c_str(), 0444), 0);
    } else {
      std::filesystem::create_directories(copy / "inside");
    }
    try {
      edit.Commit();
      QFAIL("the edit was written");
    } catch (const OptionsWriteError& error) {
      QCOMPARE(error.path(), ini_);
      if (situation == "read-only")
        QVERIFY2(QString::fromUtf8(error.what()).endsWith("файл защищён от записи"), error.what());
    }
    QCOMPARE(Get(ini_), before);
    // Once the obstacle is gone, the same edit goes out whole.
    if (situation == "read-only") {
      QCOMPARE(::chmod(ini_.c_str(), 0644), 0);
    } else {
      std::filesystem::remove_all(copy);
    }
    edit.Commit();
    QCOMPARE(Get(ini_), "[Settings]\r\nA=2\r\nC=3\r\n");
    QCOMPARE(FolderEntries(), QStringList{"PhotoOptions.ini"});
  }

  void KeepsPermissionsAndSymbolicLinks() {
    const std::filesystem::path real = ini_.parent_path() / "real.ini";
    Put(real, Settings("A=1"));
    std::filesystem::permissions(real, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    std::filesystem::create_symlink(real, ini_);
    OptionsFile(ini_).WriteInteger("Settings", "A", 2);
    QVERIFY(std::filesystem::is_symlink(ini_));
    QCOMPARE(Get(real), Settings("A=2"));
    struct stat info;
    QCOMPARE(::stat(real.c_str(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0640u);
  }

  void RejectsMalformedNames_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::newRow("empty key") << "Settings"
                               << "";
    QTest::newRow("key with '='") << "Settings"
                                  << "a=b";
    QTest::newRow("key with spaces around") << "Settings"
                                            << " Key";
    QTest::newRow("comment key") << "Settings"
                                 << ";Key";
    QTest::newRow("key with line break") << "Settings"
                                         << "a\nb";
    QTest::newRow("section with ']'") << "Set]tings"
                                      << "Key";
  }
  void RejectsMalformedNames() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    OptionsFile file(ini_);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, file.WriteInteger(Utf8(section), Utf8(key), 1));
    QVERIFY(!std::filesystem::exists(ini_));
  }
};

}  // namespace kadrion

QTEST_APPLESS_MAIN(kadrion::OptionsFileTest)
#include "options_file_test.moc"
