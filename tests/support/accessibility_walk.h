#pragma once

// Walks a window's accessibility tree as a screen reader does and lists what it could not tell
// the user: a control without a name, a label whose text is not in what it exposes.

#include <QAccessible>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QWidget>

namespace kadrion::test {

inline bool IsControl(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::ScrollBar:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::Graphic:
    case QAccessible::Dialog:
    case QAccessible::Window:
      return true;
    default:
      return false;
  }
}

// One line per problem: the object's class and name, and what is missing. Hidden widgets are left
// out, as a screen reader leaves them.
inline void WalkAccessible(QAccessibleInterface* node, QStringList& problems, int depth = 0) {
  if (node == nullptr || !node->isValid() || depth > 40) return;
  if (node->state().invisible) return;
  QObject* object = node->object();
  const QString who =
      object ? QStringLiteral("%1 \"%2\"").arg(object->metaObject()->className(), object->objectName())
             : QStringLiteral("item \"%1\"").arg(node->text(QAccessible::Name));
  const QString name = node->text(QAccessible::Name).trimmed();
  if (IsControl(node->role()) && name.isEmpty()) problems << who + QStringLiteral(": no name");
  if (auto* label = qobject_cast<QLabel*>(object)) {
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    const QString text =
        (rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text()).simplified();
    const QString exposed = (node->text(QAccessible::Name) + ' ' + node->text(QAccessible::Description) +
                             ' ' + node->text(QAccessible::Value))
                                .simplified();
    // Lines broken for the eye may be said whole.
    const auto squeezed = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); };
    if (!text.isEmpty() && !squeezed(exposed).contains(squeezed(text))) {
      problems << who + QStringLiteral(": shows \"%1\" but says \"%2\"").arg(text, exposed);
    }
    if (text.isEmpty() && !label->pixmap().isNull() && name.isEmpty()) {
      problems << who + QStringLiteral(": a picture without a name");
    }
  }
  for (int i = 0; i < node->childCount(); ++i) WalkAccessible(node->child(i), problems, depth + 1);
}

inline QStringList AccessibilityProblems(QWidget* window) {
  QStringList problems;
  WalkAccessible(QAccessible::queryAccessibleInterface(window), problems);
  return problems;
}

}  // namespace kadrion::test
