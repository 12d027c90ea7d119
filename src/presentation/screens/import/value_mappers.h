#pragma once
// The value mappers under a mapping row: which file values mean yes and no for a boolean
// target, and which option each file value stands for on a dropdown target. Each hands
// its owner a whole new map, never a change.
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "presentation/screens/import/mapping_popup.h"
#include "presentation/widgets/kit_control.h"

namespace vp {

// A list entry of the mapping popups: a faint green box under the pointer, and a tap.
class HoverItem : public KitControl {
  Q_OBJECT
 public:
  HoverItem(QWidget* content, std::function<void()> onTap = {}, QWidget* parent = nullptr);
  QWidget* content() const { return _content; }
  QSize sizeHint() const override;

 protected:
  bool acceptsPointer() const override { return bool(_onTap); }
  void tapped() override;
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* _content;
  std::function<void()> _onTap;
};

// A small box showing the current choice (or a placeholder) whose tap opens the list of
// options, with or without a first "— Keep as-is —" entry that reports none.
class ValueMapTrigger : public KitControl {
  Q_OBJECT
 public:
  ValueMapTrigger(std::optional<QString> current, QStringList options,
                  std::function<void(std::optional<QString>)> onChosen, bool omitKeepAsIs, QString placeholder,
                  QWidget* parent = nullptr);
  std::optional<QString> current() const { return _current; }
  bool isOpen() const { return _popup.isOpen(); }
  QWidget* popupPanel() const { return _popup.panel(); }
  bool opensUpward() const { return _upward; }
  void closePopup() { _popup.close(); }

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  void showOverlay();
  void choose(std::optional<QString> choice);
  std::optional<QString> _current;
  QStringList _options;
  std::function<void(std::optional<QString>)> _onChosen;
  bool _omitKeepAsIs;
  QString _placeholder;
  MappingPopup _popup;
  bool _upward = false;
};

class BooleanValueMapper : public QWidget {
  Q_OBJECT
 public:
  BooleanValueMapper(std::vector<std::string> values, std::map<std::string, bool> map,
                     std::function<void(std::map<std::string, bool>)> onChanged, int indent,
                     QWidget* parent = nullptr);
  ValueMapTrigger* trigger(bool side) const { return side ? _yes : _no; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void pick(const QString& value, bool side);
  int _indent;
  std::map<std::string, bool> _map;
  std::function<void(std::map<std::string, bool>)> _onChanged;
  ValueMapTrigger* _yes = nullptr;
  ValueMapTrigger* _no = nullptr;
};

class DropdownValueMapper : public QWidget {
  Q_OBJECT
 public:
  DropdownValueMapper(std::vector<std::string> values, std::vector<std::string> options,
                      std::map<std::string, std::string> map,
                      std::function<void(std::map<std::string, std::string>)> onChanged,
                      std::optional<std::string> semanticType, int indent, QWidget* parent = nullptr);
  // One per value; none when there are more than 20 values.
  const QList<ValueMapTrigger*>& triggers() const { return _triggers; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int _indent;
  QStringList _values;
  std::map<std::string, std::string> _map;
  std::function<void(std::map<std::string, std::string>)> _onChanged;
  QList<ValueMapTrigger*> _triggers;
};

}  // namespace vp
