#pragma once
// The storage picker, and the mode selection page of "/mode-selection" that shows it after the
// first sign-in (the page never navigates: storing a mode makes the router leave it).
// The picker: Local or Cloud, and the two service toggles (mentor or mentee sync,
// broker sync) that matter while storage is Local. It keeps no value of its own: every tap
// reports the shown view with one field changed, and the owner sets the view it keeps.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "presentation/widgets/kit_control.h"
#include "state/container/provider_container.h"
#include "state/providers/sync_mode_provider.h"

class QLabel;
class QVariantAnimation;

namespace vp {

// A card drawn green while on (selected, or toggled on): a faint green fill, a green border
// and a green title; #131519 with a #262A32 border and a white title otherwise. The look
// changes over 150 ms.
class StorageCardBase : public KitControl {
  Q_OBJECT
 public:
  explicit StorageCardBase(std::function<void()> onTap, QWidget* parent = nullptr);
  void setOn(bool on);
  bool isOn() const { return _on; }
  // 0 off .. 1 on, as painted now.
  double onProgress() const { return _progress; }
  QColor fillColor() const;
  QColor borderColor() const;
  QColor titleColor() const;
  double borderWidth() const;

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override;
  virtual void _onProgress() {}

 private:
  std::function<void()> _onTap;
  bool _on = false;
  double _progress = 0;
  QVariantAnimation* _anim = nullptr;
};

// "Local" or "Cloud": a ring with a green dot while selected, the title and the subtitle.
class StorageRadioCard : public StorageCardBase {
  Q_OBJECT
 public:
  StorageRadioCard(const QString& title, const QString& subtitle, std::function<void()> onTap,
                   QWidget* parent = nullptr);
  QString title() const;
  QString subtitle() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void _onProgress() override;

 private:
  QLabel* _title;
  QLabel* _subtitle;
};

// A service: title and subtitle with a switch at the right; the amber note under the text
// while it shows.
class ServiceToggleCard : public StorageCardBase {
  Q_OBJECT
 public:
  ServiceToggleCard(std::function<void()> onTap, QWidget* parent = nullptr);
  void setTexts(const QString& title, const QString& subtitle, const QString& note);
  void setNoteVisible(bool visible);
  bool noteVisible() const;
  QString title() const;
  QString subtitle() const;
  QString note() const;
  // The switch, which reports a tap like the rest of the card.
  QWidget* switchWidget() const { return _switch; }

 protected:
  void _onProgress() override;

 private:
  QLabel* _title;
  QLabel* _subtitle;
  QWidget* _noteRow;
  QLabel* _note;
  QWidget* _switch;
};

class StorageModePicker : public QWidget {
  Q_OBJECT
 public:
  using OnChanged = std::function<void(const state::StorageView&)>;
  StorageModePicker(bool isMentor, state::StorageView view, OnChanged onChanged, QWidget* parent = nullptr);

  void setView(const state::StorageView& view);
  void setIsMentor(bool isMentor);
  const state::StorageView& view() const { return _view; }
  bool isMentor() const { return _isMentor; }

  // The section captions ("STORAGE", "SERVICES"): 11 px, semi-bold, spaced 0.8, grey.
  static QLabel* _sectionLabel(const QString& text, QWidget* parent);

  StorageRadioCard* localCard() const { return _local; }
  StorageRadioCard* cloudCard() const { return _cloud; }
  ServiceToggleCard* mentorCard() const { return _mentor; }
  ServiceToggleCard* brokerCard() const { return _broker; }

 private:
  void _refresh();
  void _report(const state::StorageView& next) {
    if (_onChanged) _onChanged(next);
  }

  bool _isMentor;
  state::StorageView _view;
  OnChanged _onChanged;
  StorageRadioCard* _local = nullptr;
  StorageRadioCard* _cloud = nullptr;
  ServiceToggleCard* _mentor = nullptr;
  ServiceToggleCard* _broker = nullptr;
};

// The texts of the mentor toggle for the mentor flag.
struct MentorToggleTexts {
  QString title, subtitle, note;
};
MentorToggleTexts mentorToggleTexts(bool isMentor);

// "Continue": 200 × 44, filled with the primary green; while busy it is disabled and shows a
// small white progress ring in place of its label.
class ModeContinueButton : public KitControl {
  Q_OBJECT
 public:
  explicit ModeContinueButton(std::function<void()> onPressed, QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return _busy; }

 protected:
  bool acceptsPointer() const override { return !_busy; }
  void tapped() override {
    if (_onPressed) _onPressed();
  }
  void paintEvent(QPaintEvent*) override;
  void timerEvent(QTimerEvent*) override;

 private:
  std::function<void()> _onPressed;
  bool _busy = false;
  int _timer = 0;
  int _angle = 0;
};

class ModeSelectionScreen : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the screen.
  explicit ModeSelectionScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~ModeSelectionScreen() override;

  const std::optional<state::StorageView>& selection() const { return _selection; }
  bool busy() const { return _busy; }
  StorageModePicker* picker() const { return _picker; }
  ModeContinueButton* continueButton() const { return _continueButton; }
  // The note about journal data already in the cloud; null while it is not shown.
  QWidget* cloudDataNote() const { return _note; }

  void _continue();

 private:
  void _setSelection(const state::StorageView& view);
  void _setBusy(bool busy);
  void _showCloudDataNote(bool show);

  state::ProviderContainer& _container;
  std::optional<state::StorageView> _selection;
  bool _busy = false;
  bool _initialised = false;
  StorageModePicker* _picker = nullptr;
  ModeContinueButton* _continueButton = nullptr;
  QWidget* _noteSlot = nullptr;
  QWidget* _note = nullptr;
  state::Subscription _mentorSub;
  state::Subscription _cloudDataSub;
};

}  // namespace vp
