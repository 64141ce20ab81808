#include "dialogs/export_wizard.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/user_dialogs.h"
#include "widgets/window_theme.h"

namespace kadrion {
namespace {

constexpr QSize kWizardSize(388, 254);

// The wizard's frame: name, title, texture, size, and "Дальше" and "Отмена" at the bottom right.
QPushButton* SetUpStep(ThemedDialog& dialog, const char* name, const QString& title) {
  dialog.setObjectName(QString::fromLatin1(name));
  dialog.setWindowTitle(title);
  dialog.setAccessibleName(title);
  dialog.setFixedSize(kWizardSize);
  auto* next = new QPushButton(QStringLiteral("Дальше"), &dialog);
  next->setObjectName(QStringLiteral("BitBtn1"));
  next->setAccessibleName(next->text());
  next->setGeometry(196, 214, 86, 28);
  next->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), &dialog);
  cancel->setObjectName(QStringLiteral("BitBtn2"));
  cancel->setAccessibleName(cancel->text());
  cancel->setGeometry(290, 214, 86, 28);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  return next;
}

void ColourTexts(QWidget& dialog, const WindowTheme& theme) {
  for (QWidget* text : dialog.findChildren<QWidget*>()) {
    if (qobject_cast<QLabel*>(text) || qobject_cast<QGroupBox*>(text) || qobject_cast<QCheckBox*>(text) ||
        qobject_cast<QRadioButton*>(text))
      SetColour(text, QPalette::WindowText, theme.inverse_colour);
  }
}

// A strip of photographs gliding past: the program's own small animation above the folder field.
class FilmStrip : public QWidget {
 public:
  explicit FilmStrip(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Анимация"));
    connect(&timer_, &QTimer::timeout, this, [this] {
      offset_ = (offset_ + 2) % kFrameStep;
      update();
    });
    timer_.start(40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    static constexpr QColor kFrames[] = {
        {214, 96, 77}, {244, 196, 48}, {90, 160, 90}, {70, 130, 200}, {150, 100, 180}};
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(40, 40, 48));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 230, 230));
    for (int x = -kFrameStep + offset_; x < width(); x += 12) {
      painter.drawRect(QRectF(x, 4, 6, 5));
      painter.drawRect(QRectF(x, height() - 9, 6, 5));
    }
    int colour = 0;
    for (int x = -kFrameStep + offset_; x < width(); x += kFrameStep) {
      painter.setBrush(kFrames[colour++ % 5]);
      painter.drawRoundedRect(QRectF(x + 6, 14, kFrameStep - 12, height() - 28), 3, 3);
    }
  }

 private:
  static constexpr int kFrameStep = 60;
  QTimer timer_;
  int offset_ = 0;
};

}  // namespace

ExportStartDialog::ExportStartDialog(const WindowTheme& theme, std::function<bool()> next, QWidget* parent)
    : ThemedDialog(theme.caption_fill, parent), next_(std::move(next)) {
  next_button_ = SetUpStep(*this, "TForm10", QStringLiteral("Экспорт"));
  auto* explanation = new QLabel(QStringLiteral("Функция \"экспорт\" делает копию программы,\n"
                                                "картинок и музыкальных файлов в указанную папку.\n"
                                                "Создает полнофункциональную копию кадриона,\n"
                                                "которую можно перетаскивать, прожигать на диски и т.д."),
                                 this);
  explanation->setObjectName(QStringLiteral("Label1"));
  explanation->setAlignment(Qt::AlignCenter);
  QFont font = explanation->font();
  font.setPixelSize(13);
  // The lines are set; a little narrower, the longest of them fits the dialog's width.
  font.setStretch(90);
  explanation->setFont(font);
  explanation->setGeometry(2, 10, 384, 76);

  auto* group = new QGroupBox(QStringLiteral("Экспортировать"), this);
  group->setObjectName(QStringLiteral("RadioGroup1"));
  group->setGeometry(96, 96, 196, 96);
  all_ = new QRadioButton(QStringLiteral("Все альбомы"), group);
  choose_ = new QRadioButton(QStringLiteral("Выбрать"), group);
  all_->setChecked(true);
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(all_);
  layout->addWidget(choose_);
  ColourTexts(*this, theme);

  connect(next_button_, &QPushButton::clicked, this, [this] {
    if (!next_ || next_()) {
      accept();
    } else {
      reject();
    }
  });
}

bool ExportStartDialog::ChooseAlbums() const { return choose_->isChecked(); }

ExportAlbumsDialog::ExportAlbumsDialog(const std::vector<QString>& album_names, const WindowTheme& theme,
                                       QWidget* parent)
    : ThemedDialog(theme.caption_fill, parent) {
  next_button_ = SetUpStep(*this, "TForm11", QStringLiteral("Выбор альбомов для экспорта"));
  auto* group = new QGroupBox(QStringLiteral("Кадрионы"), this);
  group->setObjectName(QStringLiteral("GroupBox1"));
  group->setGeometry(8, 6, 372, 200);
  const int count = static_cast<int>(album_names.size());
  const int columns = std::max((count + kPerColumn - 1) / kPerColumn, 1);
  const int column_width = (group->width() - 16) / columns;
  for (int i = 0; i < count; ++i) {
    auto* box = new QCheckBox(album_names[static_cast<size_t>(i)], group);
    box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
    box->setGeometry(8 + (i / kPerColumn) * column_width, 22 + (i % kPerColumn) * 24, column_width - 4, 22);
    box->setToolTip(box->text());
    boxes_.push_back(box);
  }
  ColourTexts(*this, theme);
  connect(next_button_, &QPushButton::clicked, this, &QDialog::accept);
}

std::vector<int> ExportAlbumsDialog::Selection() const {
  std::vector<int> keys;
  for (size_t i = 0; i < boxes_.size(); ++i) {
    if (boxes_[i]->isChecked()) keys.push_back(static_cast<int>(i) + 1);
  }
  return keys;
}

ExportFolderDialog::ExportFolderDialog(UserDialogs& dialogs, const WindowTheme& theme, QWidget* parent)
    : ThemedDialog(theme.caption_fill, parent), dialogs_(dialogs) {
  next_button_ = SetUpStep(*this, "TForm14", QStringLiteral("Куда экспортировать"));
  auto* strip = new FilmStrip(this);
  strip->setObjectName(QStringLiteral("Animate1"));
  strip->setGeometry(44, 12, 300, 80);
  auto* label = new QLabel(QStringLiteral("Папка для экспорта"), this);
  label->setGeometry(16, 112, 300, 18);
  folder_edit_ = new QLineEdit(this);
  folder_edit_->setObjectName(QStringLiteral("Edit1"));
  folder_edit_->setAccessibleName(label->text());
  folder_edit_->setGeometry(16, 134, 318, 24);
  SetColour(folder_edit_, QPalette::Base, theme.field_colour);
  label->setBuddy(folder_edit_);
  choose_ = new QPushButton(QStringLiteral(". . ."), this);
  choose_->setObjectName(QStringLiteral("Button1"));
  choose_->setAccessibleName(QStringLiteral("Выбрать папку"));
  choose_->setGeometry(340, 133, 34, 26);
  ColourTexts(*this, theme);
  folder_edit_->installEventFilter(this);
  // The folder is what this step asks for: typing goes there at once.
  setFocusProxy(folder_edit_);
  folder_edit_->setFocus();
  connect(choose_, &QPushButton::clicked, this, [this] {
    if (const std::optional<QString> folder = dialogs_.ChooseFolder(this, folder_edit_->text()))
      folder_edit_->setText(*folder);
  });
  connect(next_button_, &QPushButton::clicked, this, &QDialog::accept);
}

QString ExportFolderDialog::Folder() const { return folder_edit_->text(); }

bool ExportFolderDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == folder_edit_ && event->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      accept();
      return true;
    }
  }
  return ThemedDialog::eventFilter(watched, event);
}

}  // namespace kadrion
