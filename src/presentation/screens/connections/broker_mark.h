#pragma once
// A broker's square mark in lists: its logo in the broker chip when the catalogue has one,
// else its initials on a tint of its own, so that rows of different brokers tell apart.
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace vp {

class BrokerMark : public QWidget {
  Q_OBJECT
 public:
  // `key` picks the tint (the same key, the same tint); `logo` none or empty: initials.
  BrokerMark(const QString& key, const QString& name, const std::optional<QString>& logo, int size,
             QWidget* parent = nullptr);

  bool showsLogo() const { return _chip != nullptr; }
  QString initials() const { return _initials; }

  // "MetaTrader 4" -> "M4", "Tradovate" -> "TR", "Power E*TRADE" -> "PE".
  static QString initialsOf(const QString& name);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* _chip = nullptr;
  QString _initials;
  QColor _tint;
};

}  // namespace vp
