#pragma once
// One collapsible section of the settings page: a header with the title, an optional
// subtitle and a turning chevron, and a body shown only while expanded. Every section
// starts collapsed and opens and closes on its own.
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace vp {

class AccordionHeader;

class AccordionItem : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `body`.
  AccordionItem(const QString& title, const QString& subtitle, QWidget* body, QWidget* parent = nullptr);

  QString title() const { return _title; }
  QString subtitle() const { return _subtitle; }
  void setSubtitle(const QString& subtitle);
  bool isExpanded() const { return _expanded; }
  // What a tap on the header does.
  void toggle();

  QWidget* header() const;
  QWidget* body() const { return _body; }
  // Where the chevron stands: 0 collapsed, 0.5 (half a turn) expanded.
  double chevronTurns() const { return _turns; }
  bool chevronHovered() const;

 private:
  friend class AccordionHeader;
  QString _title, _subtitle;
  AccordionHeader* _header;
  QWidget* _clip;  // holds the body; its height is what opens and closes
  QWidget* _body;
  bool _expanded = false;
  double _turns = 0;
  QVariantAnimation* _turn;
  QVariantAnimation* _open;
};

}  // namespace vp
