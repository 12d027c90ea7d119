/*
 * Shows one trade as a card preview with format, risk-multiplier and screenshot options, and saves
 * that card as a PNG, either plain or carrying a verification URL. openShareTradeDialog gathers a
 * snapshot of the trade's data and builds the dialog from it; of those inputs, only the
 * verification status is updated later. Changing an option sets one member, then rebuilds the
 * option rows and hands the card a fresh set of inputs. save() picks its path from the status at
 * that moment; the verified path gets a URL, puts it on the card, exports, and takes it off again.
 */
#include "presentation/screens/trades/widgets/share_trade_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/trades/widgets/share_card_common.h"
#include "services/images/confined_image_path.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/qt_save_file_dialog.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "services/app_paths.h"
#include "services/broker_adapters/broker_sync_api.h"
#include "services/platform/qt_text.h"
#include "state/providers/auto_compute_overrides_provider.h"
#include "state/providers/broker_catalog_provider.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/profile_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/providers/trade_detail_provider.h"
#include "state/providers/trade_images_provider.h"
#include "state/providers/trades_table_currency.h"
#include "data/database/app_database.h"
#include "data/database/daos/broker_connections_dao.h"

namespace vp {

namespace {

QLabel* shareTradeDialogCaption(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(shareFont(11, 600));
  l->setStyleSheet(QStringLiteral("color: #9E9EA3;"));
  return l;
}

// The bright colour marks an option that is on. The label never changes afterwards:
// _rebuildOptions makes a new one after each choice.
QLabel* optionText(const QString& text, bool on, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(shareFont(12));
  l->setStyleSheet(on ? QStringLiteral("color: #F5F5F7;") : QStringLiteral("color: #9E9EA3;"));
  return l;
}

// A 48 × 48 cover-fitted thumbnail with the selection border.
class ShotThumb : public QWidget {
 public:
  // Reads the file once and keeps only the scaled copy. A file that QImage can't read leaves
  // _image null, and paintEvent then draws a placeholder sign.
  ShotThumb(const QString& path, bool selected, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), _selected(selected), _onTap(std::move(onTap)) {
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
    QImage image(path);
    // Scaled to cover 96 × 96, twice the widget's side, which leaves detail for high-density
    // screens. The shorter side becomes 96 and the longer one overflows: 1920 × 1080 becomes about
    // 171 × 96.
    if (!image.isNull()) _image = image.scaled(96, 96, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // Pulled in by 1 px so that the image's corners stay within the rounded border drawn last.
    clip.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    if (!_image.isNull()) {
      p.save();
      p.setClipPath(clip);
      // Takes the middle 96 × 96 of the scaled image. At 171 × 96 it starts at x = 37.5 and y = 0,
      // which cuts both sides equally.
      const QRectF src((_image.width() - 96) / 2.0, (_image.height() - 96) / 2.0, 96, 96);
      p.drawImage(QRectF(rect()), _image, src);
      p.restore();
    } else {
      p.setPen(QColor(0x9E, 0x9E, 0xA3));
      p.setFont(shareFont(16));
      p.drawText(rect(), Qt::AlignCenter, QStringLiteral("⊘"));
    }
    const double w = _selected ? 2 : 1;
    p.setPen(QPen(_selected ? QColor(0x4D, 0x9C, 0x76) : QColor(0x26, 0x2A, 0x32), w));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so an inset of half its width keeps it whole inside the
    // widget: 1 px for the selected 2-px border, 0.5 px for the plain one.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 6, 6);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    // The handler rebuilds the very row this thumbnail sits in. The thumbnail outlives the call
    // because _rebuildOptions removes widgets with deleteLater.
    if (_onTap) _onTap();
  }

 private:
  QImage _image;
  bool _selected;
  std::function<void()> _onTap;
};

}  // namespace

// Builds the fixed parts once and leaves the varying ones to the three calls at the end. Those
// calls use _options, _card, _scroll, _note and _primary, so they must stay after the code that
// creates them.
ShareTradeDialog::ShareTradeDialog(ShareTradeDialogInputs inputs, std::shared_ptr<SaveFileDialog> saveDialog,
                                   VerificationUrlIssuer issuer, std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      _in(std::move(inputs)),
      _saveDialog(std::move(saveDialog)),
      _issuer(std::move(issuer)),
      _close(std::move(close)) {
  setObjectName(QStringLiteral("vpShareTradeDialog"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#vpShareTradeDialog { background: #131519; border-radius: 12px; }"));
  setMaximumWidth(560);
  // Both values depend on the columns alone, which stay the same while the dialog lives, so they
  // are worked out once. They are read from _in because `inputs` has been moved from.
  _heroColumn = shareHeroColumnId(_in.columns);
  _hasR = shareHasRValue(_in.columns);
  // The first screenshot starts out selected, which also hides the card-size choice until it is
  // deselected.
  if (!_in.screenshots.empty()) _selected = 0;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("Share Trade Card"), this);
  title->setFont(shareFont(16, 600));
  title->setStyleSheet(QStringLiteral("color: #F5F5F7;"));
  column->addWidget(title);
  column->addSpacing(16);
  // A holder of its own lets _rebuildOptions replace its contents without disturbing the rest of
  // the column. Its layout must stay a QVBoxLayout, since _rebuildOptions casts to that type.
  _options = new QWidget(this);
  new QVBoxLayout(_options);
  _options->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_options);
  column->addSpacing(14);
  _card = new TradeCardContent;
  _scroll = addShareCardPreview(column, this, _card, 480);

  _note = new QWidget(this);
  auto* noteRow = new QHBoxLayout(_note);
  noteRow->setContentsMargins(0, 0, 0, 12);
  noteRow->setSpacing(6);
  auto* icon = new QLabel(QStringLiteral("↺"), _note);
  icon->setFont(shareFont(14));
  icon->setStyleSheet(QStringLiteral("color: #9E9EA3;"));
  noteRow->addWidget(icon, 0, Qt::AlignTop);
  auto* noteText = new QLabel(
      QStringLiteral("Imported broker history — recorded before verification or older than your broker’s data "
                     "window. Genuine, but can’t be re-verified."),
      _note);
  noteText->setWordWrap(true);
  noteText->setFont(shareFont(11));
  noteText->setStyleSheet(QStringLiteral("color: #9E9EA3;"));
  noteText->setFixedWidth(480 - 20);
  noteRow->addWidget(noteText, 1);
  column->addWidget(_note);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { if (_close) _close(); }, this);
  buttons->addWidget(cancel);
  // Made without a label or an action: setVerificationStatus sets the label and icon, and through
  // _setBusy the press handler.
  _primary = new PrimaryButton(QString(), {}, this);
  buttons->addWidget(_primary);
  column->addLayout(buttons);
  setVerificationStatus(_in.status);
  _rebuildOptions();
  _refreshCard();
}

bool ShareTradeDialog::cardSizeShown() const { return !_selected.has_value(); }
bool ShareTradeDialog::rOptionShown() const { return _hasR; }
bool ShareTradeDialog::screenshotRowShown() const { return !_in.screenshots.empty(); }
bool ShareTradeDialog::historicalNoteShown() const { return _in.status == TradeVerificationStatus::historical; }

// Runs in the constructor and again when new fill counts arrive. It changes the note and the
// button only, as the card's inputs don't include the status.
void ShareTradeDialog::setVerificationStatus(TradeVerificationStatus status) {
  _in.status = status;
  _note->setVisible(status == TradeVerificationStatus::historical);
  const bool verified = status == TradeVerificationStatus::verified;
  _primary->setLabel(verified ? QStringLiteral("Save Verified Card") : QStringLiteral("Save as PNG"));
  _primary->setIcon(verified ? Glyph::check : Glyph::save);
  // Applies the current busy state again instead of clearing it, so a status that arrives during
  // an export leaves the button loading and without a handler.
  _setBusy(_busy);
}

// Locks or unlocks the primary button. An empty handler stands in while busy; save() checks _busy
// as well, because it is public and can be called without the button.
void ShareTradeDialog::_setBusy(bool busy) {
  _busy = busy;
  _primary->setLoading(busy);
  _primary->setOnPressed(busy ? std::function<void()>() : [this] { save(); });
}

// The options are rebuilt too, because a chip is told whether it is the selected one when it is
// made.
void ShareTradeDialog::chooseFormat(const QString& key) {
  _format = key;
  _rebuildOptions();
  _refreshCard();
}

void ShareTradeDialog::setShowR(bool on) {
  _showR = on;
  _rebuildOptions();
  _refreshCard();
}

void ShareTradeDialog::selectScreenshot(std::optional<int> index) {
  _selected = index && *index >= 0 && *index < static_cast<int>(_in.screenshots.size()) ? index : std::nullopt;
  _rebuildOptions();
  _refreshCard();
}

// Empties the options holder and fills it again from _format, _showR, _selected and _in, so those
// members are the one source of what the controls show.
void ShareTradeDialog::_rebuildOptions() {
  auto* layout = static_cast<QVBoxLayout*>(_options->layout());
  while (auto* item = layout->takeAt(0)) {
    // Deletion has to wait for the event loop: this often runs inside a click handler of one of
    // these widgets, and deleting it at once would destroy the object and the lambda still
    // executing.
    if (auto* w = item->widget()) w->deleteLater();
    if (auto* l = item->layout()) {
      while (auto* inner = l->takeAt(0)) {
        if (inner->widget()) inner->widget()->deleteLater();
        delete inner;
      }
    }
    delete item;
  }
  layout->setSpacing(0);
  // The card size is on offer only while no screenshot is selected. _format keeps its value
  // meanwhile, so the earlier choice is back when the screenshot is deselected.
  const bool sizePart = !_selected.has_value();
  if (sizePart || _hasR) {
    auto* row = new QWidget(_options);
    row->setFixedHeight(28);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    if (sizePart) {
      h->addWidget(shareTradeDialogCaption(QStringLiteral("Card Size"), row));
      h->addSpacing(8);
      for (const auto& f : shareCardFormats()) {
        const QString key = QString::fromLatin1(f.key);
        // The handler owns a copy of the key, since the loop's variable is gone by the time the
        // chip is pressed.
        auto* chip = new ShareSegChip(key, key == _format, [this, key] { chooseFormat(key); }, row);
        chip->setObjectName(QStringLiteral("shareFormatChip"));
        h->addWidget(chip);
        h->addSpacing(4);
      }
    }
    if (_hasR) {
      // The dividing line belongs between two groups, so it is left out when the risk checkbox
      // stands alone.
      if (sizePart) {
        h->addSpacing(18);
        auto* line = new QWidget(row);
        line->setFixedSize(1, 18);
        line->setStyleSheet(QStringLiteral("background: #262A32;"));
        h->addWidget(line);
        h->addSpacing(18);
      }
      auto* box = new RoundCheckbox(_showR, [this](bool v) { setShowR(v); }, 14, row);
      box->setObjectName(QStringLiteral("shareShowR"));
      h->addWidget(box);
      h->addSpacing(8);
      h->addWidget(optionText(QStringLiteral("Show Risk Multiplier"), _showR, row));
    }
    h->addStretch(1);
    layout->addWidget(row);
  }
  if (!_in.screenshots.empty()) {
    if (sizePart || _hasR) layout->addSpacing(10);
    auto* row = new QWidget(_options);
    row->setObjectName(QStringLiteral("shareScreenshotRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(shareTradeDialogCaption(QStringLiteral("Screenshot"), row), 0, Qt::AlignTop);
    h->addSpacing(8);
    // A single screenshot is a yes-or-no choice, so one checkbox maps to index 0 or nothing. With
    // more, a radio button stands for none and a thumbnail for each image.
    if (_in.screenshots.size() == 1) {
      auto* box = new RoundCheckbox(_selected.has_value(),
                                    [this](bool v) { selectScreenshot(v ? std::optional<int>(0) : std::nullopt); }, 18, row);
      box->setObjectName(QStringLiteral("shareIncludeScreenshot"));
      h->addWidget(box);
      h->addSpacing(6);
      h->addWidget(optionText(QStringLiteral("Include screenshot"), _selected.has_value(), row));
    } else {
      auto* col = new QVBoxLayout;
      col->setSpacing(4);
      auto* none = new QRadioButton(QStringLiteral("No screenshot"), row);
      none->setObjectName(QStringLiteral("shareNoScreenshot"));
      none->setChecked(!_selected);
      none->setFont(shareFont(12));
      none->setStyleSheet(QStringLiteral("color: #9E9EA3;"));
      // `clicked` comes from the user's press and not from setChecked, so setting the initial
      // state above can't start another rebuild.
      connect(none, &QRadioButton::clicked, this, [this] { selectScreenshot(std::nullopt); });
      col->addWidget(none);
      auto* thumbs = new QHBoxLayout;
      thumbs->setSpacing(6);
      for (int i = 0; i < static_cast<int>(_in.screenshots.size()); ++i) {
        // An empty optional never equals an int, so no thumbnail gets the selection border while
        // _selected is empty.
        auto* t = new ShotThumb(_in.screenshots[i], _selected == i, [this, i] { selectScreenshot(i); }, row);
        t->setObjectName(QStringLiteral("shareThumb"));
        thumbs->addWidget(t);
      }
      thumbs->addStretch(1);
      col->addLayout(thumbs);
      h->addLayout(col);
    }
    h->addStretch(1);
    layout->addWidget(row);
  }
}

// Gives an empty string when the trade has no ticker; both save paths turn that back into nullopt
// for the file name.
QString ShareTradeDialog::_ticker() const {
  auto t = shareFieldBySemantic(_in.trade, _in.columns, "TICKER", _in.values);
  return t ? qs(*t) : QString();
}

// Fills the card's whole input set from the current members on every call, so no earlier option
// can leave a stale value behind, then fits the preview's height to the card.
void ShareTradeDialog::_refreshCard() {
  TradeCardInputs c;
  c.dateTimeLine = shareDateTimeLine(_in.trade, _in.columns, _in.formatter, _in.values);
  c.ticker = _ticker();
  c.direction = qs(shareFieldBySemantic(_in.trade, _in.columns, "DIRECTION", _in.values).value_or(""));
  c.metrics = shareMetricEntries(_in.trade, _in.columns, _in.values);
  c.hero = sharePnlHero(_in.trade, _in.columns, _heroColumn, _showR, _in.values);
  c.format = _format;
  c.displayName = _in.displayName;
  // Empty except during a verified save, between the server's answer and the end of the export.
  c.verificationUrl = _verificationUrl;
  c.screenshotPath = _selected ? _in.screenshots[*_selected] : QString();
  const auto asset = shareFieldBySemantic(_in.trade, _in.columns, "ASSET", _in.values);
  const QString trimmedAsset = asset ? qs(*asset).trimmed() : QString();
  // The trade's own asset wins. One that is missing or holds only blanks falls back to the
  // currency symbol.
  c.asset = !trimmedAsset.isEmpty() ? trimmedAsset : qs(_in.currency.value_or(""));
  c.sourceLine = _in.sourceLine;
  c.rithmic = _in.rithmic;
  _card->setInputs(c);
  if (auto* w = window()) {
    // During construction without a parent the dialog is its own window, whose height says nothing
    // about the room available, so a fixed cap of 900 is used. Inside a real window the cap is 60
    // % of that window's height.
    const int cap = w == this ? 900 : static_cast<int>(w->height() * 0.6);
    // The preview takes the card's height plus 2 unless the cap is smaller, and the cap is never
    // below 200. In a 1000-px window a 700-px card gets min(702, 600) = 600 and scrolls; a 300-px
    // window would give 180, so 200 applies.
    _scroll->setFixedHeight(std::min(_card->height() + 2, std::max(200, cap)));
  }
}

void ShareTradeDialog::save() {
  if (_busy) return;
  if (_in.status == TradeVerificationStatus::verified)
    _saveVerified();
  else
    _exportPng();
}

// Exports the card as it stands. The dialog closes only after a successful export; with any other
// outcome it stays open and the button is released for another try.
void ShareTradeDialog::_exportPng() {
  _setBusy(true);
  const QString ticker = _ticker();
  QPointer<ShareTradeDialog> self(this);
  exportShareCardPng(this, _card, _saveDialog, "Save Trade Card",
                     ss(shareTradeFileName(ticker.isEmpty() ? std::nullopt : std::optional(ss(ticker)), false)),
                     "Trade card saved", [self](const ExportOutcome& outcome) {
                       if (!self) return;
                       // The message goes to the parent where there is one, because the dialog
                       // itself closes right after a success.
                       QWidget* host = self->parentWidget() ? self->parentWidget() : self.data();
                       showShareOutcome(host, outcome);
                       self->_setBusy(false);
                       // Closing comes last, since it may destroy the dialog and nothing may touch
                       // `self` afterwards.
                       if (outcome.kind == ExportOutcome::Kind::exported && self->_close) self->_close();
                     });
}

// Runs in steps that each end in a callback: ask for the URL, show it on the card, wait briefly,
// export, then restore the card. The dialog stays busy from start to end, and each way out except
// a destroyed dialog has to release it.
void ShareTradeDialog::_saveVerified() {
  _setBusy(true);
  QPointer<ShareTradeDialog> self(this);
  // The common exit for errors: it records and shows the message, takes the URL off the card again
  // and releases the button, so a new attempt starts from the plain card.
  const auto fail = [self](const QString& error) {
    if (!self) return;
    QWidget* host = self->parentWidget() ? self->parentWidget() : self.data();
    self->_lastError = QStringLiteral("Failed to create verified card: ") + error;
    showSnackBar(host, self->_lastError, SnackKind::failure);
    self->_verificationUrl.clear();
    self->_refreshCard();
    self->_setBusy(false);
  };
  if (!_issuer) {
    fail(QStringLiteral("no broker-sync server is configured"));
    return;
  }
  _issuer(_in.trade.id, [self, fail](std::optional<QString> url, QString error) {
    // A dialog closed meanwhile stops here: no save dialog, no message.
    if (!self) return;
    if (!url) {
      fail(error);
      return;
    }
    // The export takes its picture from _card, so the URL has to be on the card before
    // exportShareCardPng is called.
    self->_verificationUrl = *url;
    self->_refreshCard();
    // The pause goes back to the event loop, so pending layout and paint events of the changed
    // card are handled before the export. With `self` as context, the timer does not fire once the
    // dialog is destroyed.
    QTimer::singleShot(200, self, [self, fail] {
      if (!self) return;
      const QString ticker = self->_ticker();
      exportShareCardPng(
          self, self->_card, self->_saveDialog, "Save Verified Trade Card",
          ss(shareTradeFileName(ticker.isEmpty() ? std::nullopt : std::optional(ss(ticker)), true)),
          "Verified trade card saved", [self, fail](const ExportOutcome& outcome) {
            if (!self) return;
            // Whatever the outcome, the URL leaves the preview here. A later save therefore asks
            // the issuer for a URL again.
            self->_verificationUrl.clear();
            self->_refreshCard();
            if (outcome.kind == ExportOutcome::Kind::failed) {
              // The save's own text follows the verified-card prefix.
              QString message = QString::fromStdString(outcome.message);
              // Avoids two prefixes in a row: "Export failed: disk full" is shown as "Failed to
              // create verified card: disk full".
              message.remove(QStringLiteral("Export failed: "));
              fail(message);
              return;
            }
            QWidget* host = self->parentWidget() ? self->parentWidget() : self.data();
            showShareOutcome(host, outcome);
            self->_setBusy(false);
            if (outcome.kind == ExportOutcome::Kind::exported && self->_close) self->_close();
          });
    });
  });
}

VerificationUrlIssuer shareCardUrlIssuer(std::shared_ptr<BrokerSyncApi> api) {
  return [api](const std::string& tradeId, std::function<void(std::optional<QString>, QString)> done) {
    // The inner callback holds `api` too, which keeps the client alive until the answer arrives
    // even if the issuer has been dropped.
    api->createShareCard(tradeId, [api, done](std::optional<nlohmann::json> object, std::string error) {
      if (!object) {
        done(std::nullopt, qs(error));
        return;
      }
      // For a JSON value that is not an object, find also returns end(), so an array or a number
      // as answer ends in the same error.
      auto it = object->find("url");
      if (it == object->end()) {
        done(std::nullopt, QStringLiteral("the answer carries no \"url\""));
        return;
      }
      // Checked first because get<std::string>() throws on any other JSON type, which here would
      // escape from the client's callback.
      if (!it->is_string()) {
        done(std::nullopt, QStringLiteral("the answer's \"url\" is not a text"));
        return;
      }
      done(qs(it->get<std::string>()), {});
    });
  };
}

// Reads the inputs once, so a later change to the images, profile or currency does not reach an
// open dialog. Optional parts that can't be read are left empty and don't stop the dialog from
// opening.
void openShareTradeDialog(const std::vector<db::TemplateColumn>& columns, QWidget* context,
                          state::ProviderContainer& container, const db::Trade& trade, std::function<void()> onClosed) {
  ShareTradeDialogInputs in;
  in.trade = trade;
  in.columns = columns;
  // The images as they are now; a list still loading offers no screenshot.
  const auto& images = container.read(state::tradeImagesProvider(trade.id));
  if (const auto* list = images.valueOrNull()) {
    std::string root;
    try {
      root = AppPaths::imagesDir().string();
    } catch (const std::exception&) {
    }
    // Images without a local path, or whose path does not resolve, are skipped. Screenshot indexes
    // in the dialog therefore count the accepted files and not the trade's images.
    for (const auto& image : *list)
      if (image.localPath)
        if (auto path = resolveConfinedImagePath(*image.localPath, root))
          in.screenshots.push_back(QString::fromStdString(path->string()));
  }
  in.formatter = container.read(state::dateTimeFormatterProvider);
  if (const auto* profile = container.read(state::profileProvider).valueOrNull())
    if (*profile && (*profile)->displayName) in.displayName = qs(*(*profile)->displayName);
  std::optional<ShareConnectionInfo> connection;
  const auto db = container.read(state::databaseProvider);
  if (trade.rare->brokerConnectionId) {
    // A failed read leaves `connection` empty and the card is built without connection details.
    try {
      if (db)
        if (auto row = db->brokerConnectionsDao().getConnection(*trade.rare->brokerConnectionId))
          connection = ShareConnectionInfo{row->brokerType, row->subBrokerId, row->importSettings};
    } catch (const std::exception&) {
    }
  }
  // Borrows the container by reference, which is enough because shareSourceLine uses the lookup
  // during the call below.
  const auto lookup = [&container](const std::string& entry, const std::string& sub) -> std::optional<std::string> {
    const auto& found = container.read(state::subBrokerByIdProvider({entry, sub}));
    if (found) return found->name;
    return std::nullopt;
  };
  in.sourceLine = qs(shareSourceLine(trade.source, connection, lookup).value_or(""));
  in.rithmic = shareShowsRithmic(trade.source, connection);
  in.currency = container.read(state::activeCurrencySymbolProvider);
  in.values.activeRisk = container.read(state::propRiskPerTradeProvider);
  in.values.excludedFeeSems = container.read(state::excludedCommissionSemsProvider);
  // Only the verification status is watched: it follows the fill counts as they arrive.
  const auto statusOf = [trade](const state::AsyncValue<db::VerifiedFillCount>& counts) {
    const auto* c = counts.valueOrNull();
    const bool allVerified = c && c->total >= 1 && c->verified == c->total;
    return tradeVerificationStatus(allVerified, trade.source, trade.verificationVersion, std::optional<std::string>(trade.rare->verifiedHash));
  };
  std::optional<state::VerifiedFillCountArgs> countArgs;
  // Without a database there are no counts to read or watch, so the status is worked out once as
  // not fully verified.
  if (db) countArgs = state::VerifiedFillCountArgs{db, trade.id};
  in.status = countArgs ? statusOf(container.read(state::verifiedFillCountProvider(*countArgs)))
                        : tradeVerificationStatus(false, trade.source, trade.verificationVersion, std::optional<std::string>(trade.rare->verifiedHash));

  // The builder holds `in`, `countArgs` and `statusOf` by reference and moves `in` away, so it
  // must run before this function returns and no more than once.
  showBlurredDialog(
      context,
      [&in, &container, &countArgs, &statusOf, context](const DialogClose& close) -> QWidget* {
        auto save = std::make_shared<QtSaveFileDialog>(context ? context->window() : nullptr);
        // No backend session reaches this layer yet: the client then fails at once with its
        // own message.
        auto api = std::make_shared<BrokerSyncApi>(BrokerSyncApi::configuredBaseUrl(), nullptr);
        auto* dialog =
            new ShareTradeDialog(std::move(in), save, shareCardUrlIssuer(api), [close] { close(std::nullopt); });
        if (countArgs) {
          QPointer<ShareTradeDialog> guard(dialog);
          // The listener gets copies of `guard` and `statusOf`, as the locals they come from are
          // gone when new counts arrive.
          auto subscription = std::make_shared<state::Subscription>(container.listen(
              state::verifiedFillCountProvider(*countArgs), [guard, statusOf](const auto& counts) {
                if (guard) guard->setVerificationStatus(statusOf(counts));
              }));
          // The subscription lives as long as the dialog.
          QObject::connect(dialog, &QObject::destroyed, [subscription] {});
        }
        return dialog;
      },
      [onClosed](std::optional<QVariant>) {
        if (onClosed) onClosed();
      });
}

}  // namespace vp
