/*
 * Checks the name ordering that CompareFileNames and FileNameLess give, and the way ListFolder
 * lists one folder. Table rows compare pairs of names in both directions. A fixed list of names is
 * checked pair by pair, and shuffled copies of it must sort back to the same list. Listing runs on
 * a temporary folder holding hidden entries and links, and also on paths that are missing or name
 * a file.
 */
#include "store/folder_listing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <random>

namespace kadrion {
namespace {

// Reduces a comparator result to -1, 0 or 1, so the tests check only the sign and not the size of
// the result.
int SignOf(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

class FolderListingTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the expected sign of comparing a with b. The test also swaps them and expects
  // the negated sign, so every row checks both directions.
  void CompareFileNames_data() {
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("numbers by value") << QByteArray("2.jpg") << QByteArray("10.jpg") << -1;
    QTest::newRow("number inside a name") << QByteArray("img9.jpg") << QByteArray("img10.jpg") << -1;
    QTest::newRow("case ignored") << QByteArray("a.jpg") << QByteArray("B.jpg") << -1;
    QTest::newRow("case ignored with numbers") << QByteArray("photo 2") << QByteArray("Photo 10") << -1;
    // Ignoring case, "арбуз" comes before "Яблоко", so the sign is 1 even though the capital
    // letter is first in a.
    QTest::newRow("Cyrillic case ignored") << QByteArray("Яблоко.jpg") << QByteArray("арбуз.jpg") << 1;
    QTest::newRow("Ukrainian letter folded") << QByteArray("Ґ1") << QByteArray("ґ2") << -1;
    QTest::newRow("prefix first") << QByteArray("img") << QByteArray("img.jpg") << -1;
    QTest::newRow("no number before a number") << QByteArray("img.jpg") << QByteArray("img2.jpg") << -1;
    // The second digit run is one digit longer than the first, and both are too long for a 64-bit
    // integer, yet they must still compare by value.
    QTest::newRow("longer than 64 bits")
        << QByteArray("p99999999999999999999999") << QByteArray("p100000000000000000000000") << -1;
    QTest::newRow("leading zeros: value first") << QByteArray("x002.jpg") << QByteArray("x10.jpg") << -1;
    // 01 and 1 have equal value, so bytes decide the tie: '0' (0x30) is below '1' (0x31).
    QTest::newRow("leading zeros: tie by bytes") << QByteArray("x01.jpg") << QByteArray("x1.jpg") << -1;
    QTest::newRow("zero and zeros") << QByteArray("0") << QByteArray("00") << -1;
    // The names are equal ignoring case, so bytes decide: 'A' (0x41) is below 'a' (0x61).
    QTest::newRow("case tie by bytes") << QByteArray("A.jpg") << QByteArray("a.jpg") << -1;
    QTest::newRow("equal") << QByteArray("Sea 1.jpg") << QByteArray("Sea 1.jpg") << 0;
    QTest::newRow("dot before letters") << QByteArray(".hidden") << QByteArray("a") << -1;
    // 0xff can never appear in UTF-8 and is expected to sort after a Cyrillic letter.
    QTest::newRow("stray byte after characters") << QByteArray("\xff.jpg") << QByteArray("я.jpg") << 1;
  }
  void CompareFileNames() {
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, order);
    QCOMPARE(SignOf(kadrion::CompareFileNames(a.toStdString(), b.toStdString())), order);
    QCOMPARE(SignOf(kadrion::CompareFileNames(b.toStdString(), a.toStdString())), -order);
  }

  // A sorted list must be in order pair by pair, whatever order it started in.
  void SortsToOneTotalOrder() {
    // A name's index is its rank. The list fixes the tie-breaks (1.JPG before 1.jpg, Ёж before ёж)
    // and places the Ukrainian letters ґ, і and ї among the Russian ones.
    const std::vector<std::string> expected = {
        ".cache",   "0",         "00",    "01.jpg", "1.JPG", "1.jpg", "1a",    "2.jpg",
        "10.jpg",   "a",         "a.jpg", "A1",     "a2",    "A10",   "b.gif", "img.jpg",
        "IMG2.jpg", "img10.jpg", "арбуз", "гора",   "ґанок", "дім",   "ель",   "Ёж",
        "ёж",       "жук",       "игла",  "Іва",    "їжак",  "йод",   "Яблоко"};
    for (size_t i = 0; i < expected.size(); ++i) {
      for (size_t j = 0; j < expected.size(); ++j) {
        const int order = SignOf(kadrion::CompareFileNames(expected[i], expected[j]));
        // The sign of i-j is the expected order. Every ordered pair is checked, including i==j,
        // which must compare as 0.
        QVERIFY2(order == SignOf(static_cast<int>(i) - static_cast<int>(j)),
                 (expected[i] + " vs " + expected[j]).c_str());
      }
    }
    // A fixed seed makes the shuffles repeat from run to run, so a failing order can be
    // reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
      std::vector<std::string> names = expected;
      std::shuffle(names.begin(), names.end(), rng);
      std::sort(names.begin(), names.end(),
                [](const std::string& x, const std::string& y) { return FileNameLess(x, y); });
      QCOMPARE(names, expected);
    }
  }

  // Files and folders are mixed in one name order and are not grouped. The first flag is set for
  // .cache, Sub and the link to Sub. The second flag is set only for Sub. Hidden entries and the
  // dangling link are listed too.
  void ListsInNameOrderWithKinds() {
    QTemporaryDir dir;
    const QDir root(dir.path());
    for (const char* name : {"10.jpg", "b.txt", ".hidden.jpg", "2.jpg"}) {
      QFile file(root.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(root.mkdir("Sub"));
    QVERIFY(root.mkdir(".cache"));
    QVERIFY(QFile::link(root.filePath("Sub"), root.filePath("link")));
    QVERIFY(QFile::link(root.filePath("nowhere"), root.filePath("dangling.jpg")));
    const std::vector<FolderItem> expected = {{".cache", true, false}, {".hidden.jpg", false, false},
                                              {"2.jpg", false, false}, {"10.jpg", false, false},
                                              {"b.txt", false, false}, {"dangling.jpg", false, false},
                                              {"link", true, false},   {"Sub", true, true}};
    QCOMPARE(ListFolder(dir.path().toStdString()), expected);
  }

  // A missing path, a path naming a plain file and an empty path all give an empty list.
  void MissingOrNotAFolderListsNothing() {
    QTemporaryDir dir;
    QVERIFY(ListFolder(dir.filePath("missing").toStdString()).empty());
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(ListFolder(dir.filePath("file").toStdString()).empty());
    QVERIFY(ListFolder("").empty());
  }
};

}  // namespace kadrion

QTEST_GUILESS_MAIN(kadrion::FolderListingTest)
#include "folder_listing_test.moc"
