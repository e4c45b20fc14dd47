#include "platform/ClickingButton.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <vector>

namespace platform {
namespace {

class ClickingButtonAccessible : public QAccessibleWidget {
 public:
  explicit ClickingButtonAccessible(QAbstractButton* button)
      : QAccessibleWidget(button, button->isCheckable() ? QAccessible::CheckBox : QAccessible::Button) {
    if (button->isCheckable()) addControllingSignal(QStringLiteral("toggled(bool)"));
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = Button()->isCheckable();
    state.checked = Button()->isChecked();
    state.pressed = Button()->isDown();
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    QString text = QAccessibleWidget::text(kind);
    if (kind == QAccessible::Name && text.isEmpty()) text = Button()->text().remove(QLatin1Char('&'));
    return text;
  }

  // Both words a reader may offer for a button of two states mean the same press here.
  QStringList actionNames() const override {
    QStringList names;
    if (Button()->isEnabled()) names << pressAction() << toggleAction();
    return names + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& name) override {
    if (!Button()->isEnabled()) return;
    // animateClick, as for any button: the click comes from the event loop, so the reader's call
    // is answered before a handler that runs long (a whole play run) starts.
    if (name == pressAction() || name == toggleAction())
      Button()->animateClick();
    else
      QAccessibleWidget::doAction(name);
  }

 private:
  QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

std::vector<QPointer<QAbstractButton>>& ClickingButtons() {
  static std::vector<QPointer<QAbstractButton>> buttons;
  return buttons;
}

QAccessibleInterface* ClickingButtonFactory(const QString&, QObject* object) {
  for (const QPointer<QAbstractButton>& button : ClickingButtons())
    if (button == object) return new ClickingButtonAccessible(button.data());
  return nullptr;
}

void InstallFactoryOnce() {
  static bool installed = false;
  if (installed) return;
  QAccessible::installFactory(ClickingButtonFactory);
  installed = true;
}

}  // namespace

void MakeAccessibleActionClick(QAbstractButton* button) {
  InstallFactoryOnce();
  std::erase_if(ClickingButtons(), [](const QPointer<QAbstractButton>& known) { return known.isNull(); });
  ClickingButtons().emplace_back(button);
  // Qt makes a widget's interface as soon as a property it reports changes, so one from before
  // may be kept already; it goes, and the next query makes ours.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button);
  if (made && !dynamic_cast<ClickingButtonAccessible*>(made))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace platform
