#pragma once
// The frame and the small parts of the signed-out pages: the dark page with its centred
// column at most 360 wide, wrapped texts that never clip, the text buttons and the green box.
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

#include "presentation/widgets/kit_control.h"

class QVBoxLayout;

namespace vp {

inline constexpr int kAuthColumnWidth = 360;

// Scrolls when the window is shorter than the column.
class AuthPageFrame : public QWidget {
  Q_OBJECT
 public:
  explicit AuthPageFrame(QWidget* parent = nullptr);
  QVBoxLayout* column() const { return _column; }
  QWidget* columnWidget() const { return _columnWidget; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QVBoxLayout* _column;
  QWidget* _columnWidget;
};

// Text that wraps at word boundaries, and anywhere inside a word too long for the line.
class WrappedText : public QWidget {
  Q_OBJECT
 public:
  WrappedText(const QFont& font, const QColor& color, Qt::Alignment alignment = Qt::AlignHCenter,
              QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return _text; }
  void setColor(const QColor& color);
  const QColor& color() const { return _color; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, heightForWidth(kAuthColumnWidth)}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QString _text;
  QColor _color;
  Qt::Alignment _alignment;
};

// The small text buttons ("Forgot password?", "Resend code", the links): 12 px in one colour;
// without an action grey and deaf to taps.
class AuthTextButton : public KitControl {
  Q_OBJECT
 public:
  AuthTextButton(const QString& label, QColor color, QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  const QString& label() const { return _label; }
  void setColor(QColor color);
  const QColor& color() const { return _color; }
  void setOnPressed(std::function<void()> onPressed);
  bool hasAction() const { return bool(_onPressed); }
  QSize sizeHint() const override;

 protected:
  bool acceptsPointer() const override { return bool(_onPressed); }
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QFont _font() const;
  QString _label;
  QColor _color;
  QFont::Weight _weight;
  std::function<void()> _onPressed;
};

// The full-width green box of success and information texts.
class AuthMessageBox : public QWidget {
  Q_OBJECT
 public:
  explicit AuthMessageBox(QWidget* parent = nullptr);
  void setText(const QString& text);  // empty hides the box
  QString text() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  WrappedText* _label;
};

QFont authFont(int px, QFont::Weight weight = QFont::Normal);
// Fills `page` with the frame and gives it.
AuthPageFrame* installAuthPageFrame(QWidget* page);
// A text button in a row of its own; centred, or at the right.
AuthTextButton* addTextButtonRow(QVBoxLayout* column, const QString& label, QColor color, QWidget* parent,
                                 Qt::Alignment alignment = Qt::AlignHCenter);
// The round application icon, 72 × 72.
QWidget* authAppIcon(QWidget* parent = nullptr);
// The 22 px title and the 13 px grey subtitle, centred.
WrappedText* authTitle(const QString& text, QWidget* parent = nullptr);
WrappedText* authSubtitle(const QString& text, QWidget* parent = nullptr);
// The red 12 px error line, hidden while empty.
WrappedText* authErrorText(QWidget* parent = nullptr);
// The red error line and under it the green box, as every page but the sign-in one has them.
struct AuthMessages {
  WrappedText* error;
  AuthMessageBox* box;
};
AuthMessages addAuthMessages(QVBoxLayout* column, QWidget* parent);
// Two #262A32 lines with "or" between them.
QWidget* authOrDivider(QWidget* parent = nullptr);
// "Don't have an account?" + link, centred.
QWidget* authSwitchRow(const QString& question, const QString& link, std::function<void()> go,
                       QWidget* parent = nullptr);

}  // namespace vp
