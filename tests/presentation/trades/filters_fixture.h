/*
 * Seeds a template with a column for each filter kind, opens one of the two filter popups over the
 * trades screen, and finds, clicks and photographs their parts. The column tests start with
 * addKindColumns, because both openers look their column up in the database by id. Each opener
 * settles the event loop before it returns, so the popup can be searched at once. Filter state is
 * read and replaced through c(), the same container the popups are given.
 */
#pragma once
// The trades screen with the column filter popups and the filter panel: columns of each
// filter kind, and helpers to find the popups' parts.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "data/database/daos/template_dao.h"
#include "domain/columns/column_filter_text.h"
#include "presentation/screens/trades/widgets/filters/column_filter_popup.h"
#include "presentation/screens/trades/widgets/filters/filter_popup_parts.h"
#include "presentation/screens/trades/widgets/filters/trades_filter_panel.h"
#include "presentation/widgets/filter_pill.h"
#include "presentation/widgets/pickers/calendar_date_picker.h"
#include "presentation/widgets/pickers/hour_minute_picker.h"
#include "presentation/widgets/primary_button.h"
#include "trades_grid_fixture.h"

namespace vp::ui_tests {

class FiltersTest : public TradesGridTest {
 protected:
  void addKindColumns() {
    addColumn("txt", "", "text", 0);
    addColumn("num", "", "number", 1);
    addColumn("day", "", "date", 2);
    addColumn("sym", "", "autocomplete", 3);
    addColumn("dir", "", "dropdown", 4);
    addColumn("ok", "", "boolean", 5);
    addColumn("note", "", "longtext", 6);
    // This column is of type "text" like "txt"; only its HOLDING_TIME argument sets it apart.
    addColumn("hold", "HOLDING_TIME", "text", 7);
    addColumn("at", "", "time", 8);
    const std::pair<const char*, const char*> names[] = {
        {"txt", "Setup"}, {"num", "P&L"},  {"day", "Entry Date"}, {"sym", "Ticker"}, {"dir", "Direction"},
        {"ok", "Reviewed"}, {"note", "Notes"}, {"hold", "Holding Time"}, {"at", "Entry Time"}};
    for (auto [id, name] : names)
      conn().run("UPDATE template_columns SET display_name = ?, width = 120 WHERE id = ?", std::string(name),
                 std::string(id));
    // The options are stored as JSON text, and only the dropdown column gets any.
    conn().run("UPDATE template_columns SET dropdown_options = ? WHERE id = 'dir'", std::string(R"(["Long","Short"])"));
  }
  db::TemplateColumn column(const std::string& id) {
    for (const auto& col : db->templateDao().getColumnsForTemplate("tpl"))
      if (col.id == id) return col;
    // ADD_FAILURE marks the test failed but does not leave the function, so an unknown id still
    // yields a default column and the caller runs on.
    ADD_FAILURE() << "no column " << id;
    return {};
  }
  state::FilterMap filters() { return c().read(state::filterStateProvider); }
  void setFilters(state::FilterMap map) { c().notifier(state::filterStateProvider).set(std::move(map)); }

  ColumnFilterPopup* openColumn(const std::string& id) {
    auto* popup = showColumnFilterPopup(screen.get(), c(), column(id));
    test::settle();
    return popup;
  }
  ColumnFilterPopup* openTwin(const std::string& id, QPoint at = QPoint(210, 40)) {
    auto* popup = showTradesFilterPopup(screen.get(), c(), column(id), at);
    test::settle();
    return popup;
  }
  // Hidden widgets can share the object name, so the first one visible relative to root wins.
  // isVisibleTo leaves root's own visibility out of the question, so the search also works under a
  // root that is not on screen. Null means none matched.
  template <class W>
  static W* named(QWidget* root, const char* name) {
    for (W* w : root->findChildren<W*>(QString::fromLatin1(name)))
      if (w->isVisibleTo(root)) return w;
    return nullptr;
  }
  template <class W>
  static std::vector<W*> allNamed(QWidget* root, const char* name) {
    std::vector<W*> out;
    for (W* w : root->findChildren<W*>(QString::fromLatin1(name)))
      if (w->isVisibleTo(root)) out.push_back(w);
    return out;
  }
  static void click(QWidget* w) {
    // The assertion leaves only this helper: a null widget fails the test without a click, and the
    // caller goes on.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    test::settle();
  }
  static DatePresetChip* chip(QWidget* popup, const char* objectName, const QString& label) {
    for (auto* c : allNamed<DatePresetChip>(popup, objectName))
      if (c->label() == label) return c;
    return nullptr;
  }
  static QWidget* valueRow(QWidget* popup, const QString& label) {
    for (auto* w : allNamed<QWidget>(popup, "vpFilterValue"))
      if (w->accessibleName() == label) return w;
    return nullptr;
  }
  static QStringList visibleTexts(QWidget* root) {
    QStringList out;
    for (auto* l : root->findChildren<QLabel*>())
      if (l->isVisibleTo(root)) out << l->text();
    return out;
  }
  // The barrier of the topmost overlay: a click on it is a click outside the popup.
  void clickOutside() {
    auto layers = window->findChildren<QWidget*>(QStringLiteral("vpBlurredDialogLayer"));
    ASSERT_FALSE(layers.isEmpty());
    // The click lands three pixels in from the bottom left corner of the layer.
    QTest::mouseClick(layers.last(), Qt::LeftButton, {}, QPoint(3, layers.last()->height() - 3));
    test::settle();
  }
  // Pictures are taken once the opening fade is over.
  void save(QWidget* w, const char* name) {
    QTest::qWait(200);
    w->grab().toImage().save(test::screensDir() + "/" + name);
  }
  void saveWindow(const char* name) {
    QTest::qWait(200);
    window->grab().toImage().save(test::screensDir() + "/" + name);
  }
};

}  // namespace vp::ui_tests
