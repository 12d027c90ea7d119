#pragma once
// The "Preferences" section of the settings page: date order, clock style, display zone,
// first day of the week and (not for team accounts) the default currency, with a live
// clock under the rows. The summary line under the title follows the rows.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "domain/utils/date_time_formatter.h"
#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"

class QLabel;
class QTimer;

namespace vp {

class AccordionItem;
class CurrencyPicker;
class SegRow;

// The display-zone control: the zone's label over a caption, and a chevron; a tap opens
// the time-zone picker.
class DisplayTimezoneRow : public KitControl {
  Q_OBJECT
 public:
  DisplayTimezoneRow(state::ProviderContainer& container, QWidget* parent = nullptr);
  // `stored` is the display-zone setting; `effective` the zone in use.
  void setZones(const std::string& stored, const std::string& effective);
  QString labelText() const;
  QString captionText() const;
  QString accessibleLabel() const override { return labelText(); }
  QSize sizeHint() const override;

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  state::ProviderContainer& _container;
  std::string _stored, _effective;
};

// The live clock: the formatter's date, three blanks and its time, once a second while shown.
class DateTimePreview : public QWidget {
  Q_OBJECT
 public:
  explicit DateTimePreview(DateTimeFormatter formatter, QWidget* parent = nullptr);
  void setFormatter(DateTimeFormatter formatter);
  QString text() const;
  bool ticking() const;
  QSize sizeHint() const override;
  // One tick: takes the time now.
  void tick();

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  DateTimeFormatter _formatter;
  int64_t _now;
  QTimer* _timer;
};

class PreferencesAccordion : public QWidget {
  Q_OBJECT
 public:
  explicit PreferencesAccordion(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~PreferencesAccordion() override;

  AccordionItem* item() const { return _item; }
  QString summary() const;
  // The controls, for the settings page's tests.
  SegRow* dateFormatRow() const { return _dateFormat; }
  SegRow* timeFormatRow() const { return _timeFormat; }
  SegRow* weekStartRow() const { return _weekStart; }
  DisplayTimezoneRow* timezoneRow() const { return _zone; }
  CurrencyPicker* currencyPicker() const { return _currency; }
  QWidget* currencyRow() const { return _currencyRow; }
  DateTimePreview* preview() const { return _preview; }
  QLabel* failureLabel() const { return _failure; }
  QWidget* rows() const { return _rows; }

 private:
  void _refresh();
  void _setFirstDay(int day);
  // Tells of a choice that could not be stored; the rows keep showing the stored one.
  void _saved(bool ok);
  state::ProviderContainer& _container;
  AccordionItem* _item;
  QWidget* _spinner;
  QLabel* _failure;
  QWidget* _rows;
  SegRow* _dateFormat;
  SegRow* _timeFormat;
  DisplayTimezoneRow* _zone;
  SegRow* _weekStart;
  QWidget* _currencyRow;
  CurrencyPicker* _currency;
  DateTimePreview* _preview;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp
