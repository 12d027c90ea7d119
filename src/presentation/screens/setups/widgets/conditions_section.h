#pragma once
// A setup's entry conditions in their three groups (must have, good, avoid), shown as chips
// and edited row by row. Read-only it only shows what it is given and writes nothing; it
// touches no store in either mode: conditions come in, commits go out through `onChanged`.
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

#include "domain/models/setup_conditions.h"
#include "presentation/screens/setups/widgets/setup_text_buffer.h"

class QLineEdit;
class QVBoxLayout;

namespace vp::setups {

class SetupLink;
class SetupIconTap;

struct ConditionsSectionInputs {
  // Already cleaned by SetupConditions::fromJsonString.
  SetupConditions conditions;
  bool readOnly = false;
  // Not awaited.
  std::function<void(const SetupConditions&)> onChanged;
};

class ConditionsSection : public QWidget {
  Q_OBJECT
 public:
  explicit ConditionsSection(ConditionsSectionInputs inputs, QWidget* parent = nullptr);
  ~ConditionsSection() override;

  // The caller's rebuild with a new stored value.
  void setInputs(ConditionsSectionInputs inputs);

  bool editing() const { return _editing; }
  bool focusInside() const { return _hasFocus; }
  // What is shown: the given value when read-only, else the value of the rows.
  SetupConditions displayed() const;

  // Read-outs for tests; null or empty when not shown.
  SetupLink* headerAction() const { return _headerAction; }
  SetupLink* emptyCta() const { return _emptyCta; }
  std::vector<QLineEdit*> rowFields(ConditionGroup group) const;
  std::vector<SetupIconTap*> removeButtons(ConditionGroup group) const;
  SetupLink* addButton(ConditionGroup group) const { return _addButtons[index(group)]; }
  QStringList chipTexts(ConditionGroup group) const;
  QStringList dashGroups() const;

 private:
  struct Row {
    SetupTextBufferPtr text;
    QWidget* widget = nullptr;  // while editing
    QLineEdit* field = nullptr;
    SetupIconTap* remove = nullptr;
  };
  static int index(ConditionGroup g) { return static_cast<int>(g); }

  void _seedFromValue();
  void _disposeAll();
  void _append(ConditionGroup group, const QString& text);
  std::vector<std::string> _read(ConditionGroup group) const;
  SetupConditions _build() const;
  std::string _currentJson() const;
  void _commit();
  void _enterEdit();
  void _exitEdit();
  void _add(ConditionGroup group);
  void _remove(ConditionGroup group, const SetupTextBufferPtr& row);
  void _startFromEmpty();
  void _onFocusChanged(QWidget* now);
  void _rebuild();
  QWidget* _group(ConditionGroup group, const SetupConditions& shown);
  void _makeRowWidget(ConditionGroup group, Row& row, QWidget* parent);

  ConditionsSectionInputs _in;
  std::array<std::vector<Row>, 3> _rows;
  bool _hasFocus = false;
  bool _editing = false;

  QVBoxLayout* _column = nullptr;
  QWidget* _content = nullptr;
  SetupLink* _headerAction = nullptr;
  QWidget* _header = nullptr;
  SetupLink* _emptyCta = nullptr;
  std::array<QVBoxLayout*, 3> _rowColumns{};
  std::array<SetupLink*, 3> _addButtons{};
  std::array<QStringList, 3> _chips;
  QStringList _dashes;
  QMetaObject::Connection _focusWatch;
};

}  // namespace vp::setups
