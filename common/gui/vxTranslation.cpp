#include "common/gui/vxTranslation.h"

#include "common/gui/vxControls.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QWidget>

#include <utility>

namespace vxtranslation {

struct Source {
  QByteArray context;
  QByteArray text;
};

// What a translation showed, in every language used so far, and the source it came from.
QHash<QString, Source>& Shown() {
  static QHash<QString, Source> shown;
  return shown;
}

// The text in the current language when `shown` came from vxTr; false for any other text.
bool Again(const QString& shown, QString& translated) {
  if (shown.isEmpty()) return false;
  const auto found = Shown().constFind(shown);
  if (found == Shown().constEnd()) return false;
  translated = vxTr(found->context.constData(), found->text.constData());
  return translated != shown;
}

template <class Get, class Set>
void Retranslate(Get get, Set set) {
  QString translated;
  if (Again(get(), translated)) set(translated);
}

}  // namespace vxtranslation

QString vxTr(const char* context, const char* source) {
  const QString text = QCoreApplication::translate(context, source);
  if (!text.isEmpty()) vxtranslation::Shown().insert(text, {context, source});
  return text;
}

void RetranslateWidgets() {
  using vxtranslation::Retranslate;
  const QList<QWidget*> widgets = QApplication::allWidgets();
  for (QWidget* w : widgets) {
    if (w->isWindow()) Retranslate([w] { return w->windowTitle(); }, [w](const QString& t) { w->setWindowTitle(t); });
    Retranslate([w] { return w->toolTip(); }, [w](const QString& t) { w->setToolTip(t); });
    if (auto* label = qobject_cast<QLabel*>(w)) {
      Retranslate([label] { return label->text(); }, [label](const QString& t) { label->setText(t); });
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      Retranslate([button] { return button->text(); }, [button](const QString& t) { button->setText(t); });
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      Retranslate([group] { return group->title(); }, [group](const QString& t) { group->setTitle(t); });
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i)
        Retranslate([tabs, i] { return tabs->tabText(i); }, [tabs, i](const QString& t) { tabs->setTabText(i, t); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      Retranslate([edit] { return edit->placeholderText(); },
                  [edit](const QString& t) { edit->setPlaceholderText(t); });
    } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable()) {
      for (int i = 0; i < combo->count(); ++i)
        Retranslate([combo, i] { return combo->itemText(i); },
                    [combo, i](const QString& t) { combo->setItemText(i, t); });
    } else if (auto* styled = dynamic_cast<TvxLabel*>(w)) {
      Retranslate([styled] { return styled->Caption(); }, [styled](const QString& t) { styled->SetCaption(t); });
    }
    for (QAction* action : w->actions()) {
      Retranslate([action] { return action->text(); }, [action](const QString& t) { action->setText(t); });
      Retranslate([action] { return action->toolTip(); }, [action](const QString& t) { action->setToolTip(t); });
    }
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(window, &change);
  }
}
