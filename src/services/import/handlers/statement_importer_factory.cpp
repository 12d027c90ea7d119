// The factory of the landed importers: one adapter per signature of `run`.
#include <utility>

#include "domain/models/bad_state_error.h"
#include "services/import/handlers/broker_import_members.h"
#include "services/import/handlers/refused_forms.h"
#include "services/import/importers/atas_xlsx_importer.h"
#include "services/import/importers/capital_com_csv_importer.h"
#include "services/import/importers/cqg_desktop_xlsx_importer.h"
#include "services/import/importers/ctrader_csv_importer.h"
#include "services/import/importers/ctrader_html_importer.h"
#include "services/import/importers/etrade_power_csv_importer.h"
#include "services/import/importers/ftmo_csv_importer.h"
#include "services/import/importers/ibkr_flex_csv_importer.h"
#include "services/import/importers/lightspeed_csv_importer.h"
#include "services/import/importers/match_trader_html_importer.h"
#include "services/import/importers/moomoo_csv_importer.h"
#include "services/import/importers/motivewave_csv_importer.h"
#include "services/import/importers/mt4_html_importer.h"
#include "services/import/importers/mt5_html_importer.h"
#include "services/import/importers/ninjatrader_grid_csv_importer.h"
#include "services/import/importers/ninjatrader_orders_csv_importer.h"
#include "services/import/importers/ninjatrader_position_history_csv_importer.h"
#include "services/import/importers/oanda_csv_importer.h"
#include "services/import/importers/quantower_csv_importer.h"
#include "services/import/importers/questrade_csv_importer.h"
#include "services/import/importers/rithmic_csv_importer.h"
#include "services/import/importers/sierra_chart_txt_importer.h"
#include "services/import/importers/silexx_csv_importer.h"
#include "services/import/importers/sterling_trader_txt_importer.h"
#include "services/import/importers/tastytrade_csv_importer.h"
#include "services/import/importers/tc2000_csv_importer.h"
#include "services/import/importers/td_direct_csv_importer.h"
#include "services/import/importers/tefs_evolution_csv_importer.h"
#include "services/import/importers/thinkorswim_csv_importer.h"
#include "services/import/importers/tickblaze_csv_importer.h"
#include "services/import/importers/topstep_csv_importer.h"
#include "services/import/importers/topstep_orders_csv_importer.h"
#include "services/import/importers/tradezero_csv_importer.h"
#include "services/import/importers/tradingview_csv_importer.h"
#include "services/import/importers/tradovate_csv_importer.h"
#include "services/import/importers/tradovate_position_history_csv_importer.h"
#include "services/import/importers/webull_csv_importer.h"

namespace vp {

namespace {

// An importer's own zone or, when the handler resolved none, the empty id (which every
// zone-taking importer reads in the computer's zone).
const std::string& zoneOf(const BrokerImporterRun& r) {
  static const std::string none;
  return r.zone ? *r.zone : none;
}

enum class Shape { plain, zoned, optionalZone, tradovatePlan, ninjaTraderPlan };

template <class Importer, Shape shape>
class Adapter : public BrokerImporter {
 public:
  explicit Adapter(db::AppDatabase& db) : _importer(db) {}
  bool validate(std::string_view content) override { return Importer::validate(content); }
  ImportResult run(const BrokerImporterRun& r) override {
    if constexpr (shape == Shape::plain) {
      return _importer.run(r.content, r.onProgress, r.sheetId, r.userId);
    } else if constexpr (shape == Shape::zoned) {
      return _importer.run(r.content, r.onProgress, r.sheetId, zoneOf(r), r.userId);
    } else if constexpr (shape == Shape::optionalZone) {
      return _importer.run(r.content, r.onProgress, r.sheetId, r.zone, r.userId);
    } else if constexpr (shape == Shape::tradovatePlan) {
      return _importer.run(r.content, r.onProgress, r.tradovatePlan.value_or(TradovatePlan::skip), r.sheetId,
                           zoneOf(r), r.userId);
    } else {
      return _importer.run(r.content, r.onProgress, r.ninjaTraderPlan.value_or(NinjaTraderPlan::skip), r.sheetId,
                           zoneOf(r), r.userId);
    }
  }

 protected:
  Importer _importer;
};

class TdDirectAdapter : public Adapter<TdDirectCsvImporter, Shape::plain> {
 public:
  using Adapter::Adapter;
  bool isSummaryRejectLayout(std::string_view content) override {
    return TdDirectCsvImporter::isSummaryRejectLayout(content);
  }
};

class IbkrFlexAdapter : public Adapter<IbkrFlexCsvImporter, Shape::plain> {
 public:
  using Adapter::Adapter;
  std::optional<std::string> extractAccountId(std::string_view content) override {
    return IbkrFlexCsvImporter::extractAccountId(content);
  }
};

// The last importer of a member takes a file of a form the broker writes but no importer
// reads, so that the refusal names the form found and what it lacks: its run ends with
// that message before anything is touched.
template <class Importer, Shape shape>
class RefusingAdapter : public Adapter<Importer, shape> {
 public:
  using Refusal = std::optional<std::string> (*)(std::string_view content);
  RefusingAdapter(db::AppDatabase& db, Refusal refusal) : Adapter<Importer, shape>(db), _refusal(refusal) {}
  bool validate(std::string_view content) override {
    return Importer::validate(content) || _refusal(content).has_value();
  }
  ImportResult run(const BrokerImporterRun& r) override {
    if (!Importer::validate(r.content))
      if (auto refusal = _refusal(r.content)) throw BadStateError(*refusal);
    return Adapter<Importer, shape>::run(r);
  }

 private:
  Refusal _refusal;
};

template <class Importer, Shape shape = Shape::plain>
std::unique_ptr<BrokerImporter> make(db::AppDatabase& db) {
  return std::make_unique<Adapter<Importer, shape>>(db);
}

class StatementImporterFactory : public BrokerImporterFactory {
 public:
  std::unique_ptr<BrokerImporter> make(BrokerImporterKind kind, db::AppDatabase& db) override {
    using K = BrokerImporterKind;
    switch (kind) {
      case K::silexx: return vp::make<SilexxCsvImporter>(db);
      case K::sierraChart: return vp::make<SierraChartTxtImporter>(db);
      case K::sterlingTrader: return vp::make<SterlingTraderTxtImporter>(db);
      case K::oanda: return vp::make<OandaCsvImporter, Shape::zoned>(db);
      case K::tc2000: return vp::make<Tc2000CsvImporter>(db);
      case K::tastytrade: return vp::make<TastytradeCsvImporter>(db);
      case K::thinkorswim: return vp::make<ThinkorSwimCsvImporter, Shape::zoned>(db);
      case K::tdDirect: return std::make_unique<TdDirectAdapter>(db);
      case K::tradeZero: return vp::make<TradeZeroCsvImporter>(db);
      case K::rithmic: return vp::make<RithmicCsvImporter>(db);
      case K::lightspeed: return vp::make<LightspeedCsvImporter, Shape::zoned>(db);
      case K::moomoo: return vp::make<MoomooCsvImporter>(db);
      case K::questrade: return vp::make<QuestradeCsvImporter>(db);
      case K::etradePower: return vp::make<EtradePowerCsvImporter>(db);
      case K::tradingView: return vp::make<TradingViewCsvImporter, Shape::zoned>(db);
      case K::webull: return vp::make<WebullCsvImporter, Shape::optionalZone>(db);
      case K::capitalCom: return vp::make<CapitalComCsvImporter>(db);
      case K::quantower: return vp::make<QuantowerCsvImporter>(db);
      case K::motiveWave: return vp::make<MotiveWaveCsvImporter>(db);
      case K::tickblaze: return vp::make<TickblazeCsvImporter>(db);
      case K::tefsEvolution: return vp::make<TefsEvolutionCsvImporter>(db);
      case K::ibkrFlex: return std::make_unique<IbkrFlexAdapter>(db);
      case K::ftmo: return vp::make<FtmoCsvImporter, Shape::zoned>(db);
      case K::matchTrader: return vp::make<MatchTraderHtmlImporter, Shape::zoned>(db);
      case K::cqg: return vp::make<CqgDesktopXlsxImporter, Shape::zoned>(db);
      case K::atas: return vp::make<AtasXlsxImporter>(db);
      case K::tradovatePositionHistory:
        return vp::make<TradovatePositionHistoryCsvImporter, Shape::tradovatePlan>(db);
      case K::tradovateOrders:
        return std::make_unique<RefusingAdapter<TradovateCsvImporter, Shape::zoned>>(db, &tradovateFormRefusal);
      case K::ninjaTraderOrders: return vp::make<NinjaTraderOrdersCsvImporter>(db);
      case K::ninjaTraderPositionHistory:
        return vp::make<NinjaTraderPositionHistoryCsvImporter, Shape::ninjaTraderPlan>(db);
      case K::ninjaTraderGrid:
        return std::make_unique<RefusingAdapter<NinjaTraderGridCsvImporter, Shape::zoned>>(db,
                                                                                           &ninjaTraderFormRefusal);
      case K::ctraderCsv: return vp::make<CtraderCsvImporter>(db);
      case K::ctraderHtml: return vp::make<CtraderHtmlImporter>(db);
      case K::topStepOrders: return vp::make<TopStepOrdersCsvImporter>(db);
      case K::topStepTrades: return vp::make<TopStepCsvImporter>(db);
      case K::mt5:
        return std::make_unique<RefusingAdapter<Mt5HtmlImporter, Shape::zoned>>(db, &mt5FormRefusal);
      case K::mt4: return vp::make<Mt4HtmlImporter, Shape::zoned>(db);
    }
    return nullptr;
  }
};

}  // namespace

std::shared_ptr<BrokerImporterFactory> statementImporterFactory() {
  static const auto factory = std::make_shared<StatementImporterFactory>();
  return factory;
}

}  // namespace vp
