#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace vp {

// A page with the progress spinner in its middle: what a screen shows while it loads.
QWidget* centredSpinnerPage(QWidget* parent = nullptr);

// A page with one wrapped, centred red line in its middle (13 px), named `objectName`;
// `label` is set to that line, whose text the screen fills in.
QWidget* centredErrorPage(const QString& objectName, QLabel*& label, QWidget* parent = nullptr);

}  // namespace vp
