#pragma once
// The pieces every mentor view of a mentee's picture shows around the loader: the error
// view with its retry tap, and the placeholder of a trade without screenshots.
#include <QString>
#include <QWidget>

#include <functional>

#include "presentation/widgets/kit_control.h"

namespace vp {

// A broken-image icon, the message and the retry hint ("Tap to retry" unless given); a tap
// anywhere runs `onRetry`.
class MentorImageErrorView : public KitControl {
  Q_OBJECT
 public:
  MentorImageErrorView(QString message, std::function<void()> onRetry, int iconSize = 32, QWidget* parent = nullptr,
                       QString retryHint = QStringLiteral("Tap to retry"));
  void setMessage(QString message);
  const QString& message() const { return _message; }

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString _message;
  QString _retryHint;
  std::function<void()> _onRetry;
  int _iconSize;
};

// An icon over a line of text, centred (the "No screenshots" placeholder).
class MentorImagePlaceholder : public QWidget {
  Q_OBJECT
 public:
  MentorImagePlaceholder(QString icon, QString text, int iconSize, int textPx, QWidget* parent = nullptr);
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _icon, _text;
  int _iconSize, _textPx;
};

}  // namespace vp
