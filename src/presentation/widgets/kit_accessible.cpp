#include "presentation/widgets/kit_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>

#include <vector>

#include "presentation/widgets/kit_control.h"

namespace vp {

namespace {

const char* const kRoleProperty = "vpKitRole";
const char* const kCheckedProperty = "vpKitChecked";

QAccessible::Role qtRole(KitRole role) {
  switch (role) {
    case KitRole::none: return QAccessible::Client;
    case KitRole::button: return QAccessible::Button;
    case KitRole::checkBox: return QAccessible::CheckBox;
    case KitRole::radioButton: return QAccessible::RadioButton;
    case KitRole::comboBox: return QAccessible::ComboBox;
    case KitRole::pageTab: return QAccessible::PageTab;
    case KitRole::listItem: return QAccessible::ListItem;
    case KitRole::menuItem: return QAccessible::MenuItem;
    case KitRole::link: return QAccessible::Link;
    case KitRole::group: return QAccessible::Grouping;
  }
  return QAccessible::Client;
}

KitRole roleOf(const QWidget* widget) {
  if (auto* control = qobject_cast<const KitControl*>(widget)) return control->accessibleRole();
  const QVariant role = widget->property(kRoleProperty);
  return role.isValid() ? KitRole(role.toInt()) : KitRole::none;
}

std::optional<bool> checkedOf(const QWidget* widget) {
  if (auto* control = qobject_cast<const KitControl*>(widget)) return control->accessibleChecked();
  const QVariant checked = widget->property(kCheckedProperty);
  if (!checked.isValid()) return std::nullopt;
  return checked.toBool();
}

QString plainText(const QString& text) {
  static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
  QString out = Qt::mightBeRichText(text) ? QString(text).remove(tags) : text;
  out.replace(QLatin1Char('&'), QString());  // mnemonics
  return out.simplified();
}

// The interface of a painted control: its role, name and state from the kit, and the one
// action a click would do.
class KitAccessibleWidget : public QAccessibleWidget {
 public:
  explicit KitAccessibleWidget(QWidget* widget) : QAccessibleWidget(widget, qtRole(roleOf(widget))) {}

  QAccessible::Role role() const override { return qtRole(roleOf(widget())); }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return kitAccessibleName(widget());
    if (t == QAccessible::Value) {
      // A field named by its form label tells its shown value as the value.
      auto* control = qobject_cast<const KitControl*>(widget());
      if (control && !widget()->accessibleName().isEmpty() && control->accessibleLabel() != widget()->accessibleName())
        return control->accessibleLabel();
      return {};
    }
    if (t == QAccessible::Description) {
      const QString tip = widget()->toolTip();
      return tip == kitAccessibleName(widget()) ? widget()->accessibleDescription() : tip;
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (const std::optional<bool> checked = checkedOf(widget())) {
      s.checkable = true;
      s.checked = *checked;
    }
    if (auto* control = qobject_cast<const KitControl*>(widget())) {
      if (!control->interactive()) s.disabled = true;
      if (const std::optional<bool> expanded = control->accessibleExpanded()) {
        s.expandable = true;
        s.expanded = *expanded;
        s.collapsed = !*expanded;
      }
    }
    return s;
  }

  QStringList actionNames() const override {
    const KitRole role = roleOf(widget());
    if (role == KitRole::none || role == KitRole::group) return {};
    return {role == KitRole::checkBox ? toggleAction() : pressAction()};
  }
  void doAction(const QString& name) override {
    if (name != pressAction() && name != toggleAction()) return;
    if (auto* control = qobject_cast<KitControl*>(widget())) {
      control->activate();
      return;
    }
    // A painted widget of its own acts on Return as on a click.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget(), &press);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

std::vector<std::pair<QByteArray, KitInterfaceMaker>>& makers() {
  static std::vector<std::pair<QByteArray, KitInterfaceMaker>> list;
  return list;
}

QAccessibleInterface* kitFactory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  for (const auto& [marker, maker] : makers())
    if (widget->property(marker.constData()).isValid())
      if (QAccessibleInterface* iface = maker(widget)) return iface;
  if (qobject_cast<KitControl*>(widget) || widget->property(kRoleProperty).isValid())
    return new KitAccessibleWidget(widget);
  return nullptr;
}

}  // namespace

void setKitAccessible(QWidget* widget, KitRole role, const QString& name) {
  installKitAccessibility();
  widget->setProperty(kRoleProperty, int(role));
  if (!name.isEmpty()) widget->setAccessibleName(name);
}

void setKitChecked(QWidget* widget, std::optional<bool> checked) {
  const QVariant before = widget->property(kCheckedProperty);
  widget->setProperty(kCheckedProperty, checked ? QVariant(*checked) : QVariant());
  if (before.isValid() && checked && before.toBool() != *checked && QAccessible::isActive()) {
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
  }
}

QString kitAccessibleName(const QWidget* widget) {
  if (!widget) return {};
  if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
  if (auto* control = qobject_cast<const KitControl*>(widget)) {
    const QString label = control->accessibleLabel();
    if (!label.isEmpty()) return label;
  }
  if (!widget->toolTip().isEmpty()) return plainText(widget->toolTip());
  auto labelTexts = [](const QWidget* root, Qt::FindChildOptions options) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>(QString(), options)) {
      if (label->isHidden()) continue;
      const QString text = plainText(label->text());
      if (!text.isEmpty()) texts.append(text);
    }
    return texts.join(QLatin1Char(' '));
  };
  const QString own = labelTexts(widget, Qt::FindChildrenRecursively);
  if (!own.isEmpty()) return own;
  // A check box or option in a row says what the row's text says.
  const KitRole role = roleOf(widget);
  if ((role == KitRole::checkBox || role == KitRole::radioButton) && widget->parentWidget())
    return labelTexts(widget->parentWidget(), Qt::FindDirectChildrenOnly);
  return {};
}

void labelField(QLabel* label, QWidget* field) {
  if (!label || !field) return;
  label->setBuddy(field);
  const QString name = plainText(label->text());
  if (field->focusPolicy() == Qt::NoFocus && !qobject_cast<KitControl*>(field)) {
    if (!field->property(kRoleProperty).isValid()) setKitAccessible(field, KitRole::group);
  }
  if (field->accessibleName().isEmpty()) field->setAccessibleName(name);
}

void makePageScroll(QAbstractScrollArea* scroll) {
  if (scroll) scroll->setFocusPolicy(Qt::ClickFocus);
}

void registerKitInterface(const char* marker, KitInterfaceMaker maker) {
  installKitAccessibility();
  for (const auto& entry : makers())
    if (entry.first == marker) return;
  makers().emplace_back(QByteArray(marker), maker);
}

void installKitAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(kitFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace vp
