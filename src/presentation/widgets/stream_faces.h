#pragma once
// The two faces a page shows while it waits on a stream: a centred spinner, then the red
// error text. Pages put their content third, so the faces are indexes 0, 1 and 2.
#include <QFont>
#include <QLabel>
#include <QStackedLayout>
#include <QString>

#include <string>

namespace vp {

inline constexpr int kStreamLoadingFace = 0;
inline constexpr int kStreamErrorFace = 1;
inline constexpr int kStreamContentFace = 2;

// Adds the spinner and the error label to `stack` and returns the label.
QLabel* addStreamWaitFaces(QStackedLayout* stack, const QFont& errorFont);

// Shows "Error: " and `error` on the label of `addStreamWaitFaces`.
void showStreamError(QStackedLayout* stack, QLabel* errorLabel, const std::string& error);

}  // namespace vp
