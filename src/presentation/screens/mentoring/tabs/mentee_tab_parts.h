#pragma once
// Small pieces the mentee's studies and setups tabs share: their fonts, the centred
// message, the divider bar's strip and the screenshot panels of a mentee's images.
#include <QFont>
#include <QString>
#include <QWidget>

#include <string>

#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"

class QLabel;

namespace vp {

QFont menteeTabFont(int px, int weight = QFont::Normal);
// Centred secondary text (14 px unless asked otherwise).
QLabel* menteeTabMessage(const QString& text, QWidget* parent, int px = 14);

// The 24 px strip between the screenshot area and the table: dark, with a line above and
// below.
class MenteeDividerBar : public QWidget {
  Q_OBJECT
 public:
  explicit MenteeDividerBar(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The preview of a trade's images for the studies tab's screenshot area.
QWidget* makeMenteeTradeImagesPreview(state::ProviderContainer& container, const state::JsonMapList& images,
                                      QWidget* parent);
// A research entry's own screenshot, shown in the compact annotatable viewer.
QWidget* makeMenteeEntryScreenshotPanel(state::ProviderContainer& container, const std::string& storagePath,
                                        QWidget* parent);

// A setup image's 120 px tile picture.
QWidget* makeMenteeSetupImageTile(state::ProviderContainer& container, const std::string& storagePath, QWidget* parent);

}  // namespace vp
