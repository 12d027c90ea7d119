#pragma once
// Small pieces the mentoring hub, its tables and the invite list share: labels in the
// hub's type sizes, painted icons, the failure text of an action, and dates of a
// relationship's Unix-second times.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "state/container/provider_container.h"

namespace vp {

class ElidedLabel;

QFont mentoringFont(int px, int weight = QFont::Normal, bool tabular = false);
QLabel* mentoringLabel(const QString& text, int px, int weight, const QColor& color, QWidget* parent = nullptr,
                       bool tabular = false);
// One line, cut with an ellipsis; takes only the width its layout gives it.
ElidedLabel* mentoringElided(const QString& text, int px, int weight, const QColor& color, QWidget* parent = nullptr);

// A material icon (or, when the file is missing, nothing) painted in a fixed square.
class MentoringIcon : public QWidget {
  Q_OBJECT
 public:
  MentoringIcon(QString name, int size, QColor color, QWidget* parent = nullptr);
  void setIconName(const QString& name) { _name = name; update(); }
  const QString& iconName() const { return _name; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _name;
  QColor _color;
};

// A rounded card of the surface colour with a 1 px border.
class MentoringCard : public QWidget {
 public:
  explicit MentoringCard(QColor border = QColor(0x26, 0x2A, 0x32), double radius = 10, QWidget* parent = nullptr)
      : QWidget(parent), _border(border), _radius(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor _border;
  double _radius;
};

// A 1 px divider line, inset on both sides.
class MentoringRule : public QWidget {
 public:
  explicit MentoringRule(int inset = 0, QWidget* parent = nullptr) : QWidget(parent), _inset(inset) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int _inset;
};

// A round accent disc with a name's letter or initials, or a material icon, in its centre.
class MentoringInitialsDisc : public QWidget {
 public:
  MentoringInitialsDisc(int size, int fontPx, QString text = QString(), QWidget* parent = nullptr)
      : QWidget(parent), _text(std::move(text)), _fontPx(fontPx) { setFixedSize(size, size); }
  // The icon `iconPx` square in place of the text.
  static MentoringInitialsDisc* withIcon(int size, QString iconName, int iconPx, QWidget* parent = nullptr) {
    auto* disc = new MentoringInitialsDisc(size, iconPx, QString(), parent);
    disc->_icon = std::move(iconName);
    return disc;
  }
  void setText(const QString& text) { _text = text; update(); }
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  QString _icon;
  int _fontPx;  // the icon's side when there is an icon
};

// The error's text; with `stripException` its first "Exception: " removed.
QString mentoringFailureText(std::exception_ptr error, bool stripException);

// A relationship time (Unix seconds) by the user's date settings.
QString mentoringDate(state::ProviderContainer& container, int64_t unixSeconds);

// The user's navigation; the hub's pieces push routes through it.
using MentoringNavigate = std::function<void(const std::string& location)>;

// Whether the relationship came through a team group: its code is "TEAM:" and the group id.
bool _isTeamLink(const std::string& inviteCode);
std::string teamLinkGroupId(const std::string& inviteCode);

}  // namespace vp
