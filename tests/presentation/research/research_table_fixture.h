/*
 * Puts a study built on the template "rt" into a real database and shows its entries in a live
 * table inside the test window. Call makeStudy before the other helpers, because addQuestion
 * writes to that template and addEntry and open use the studyId it leaves behind. An edit in the
 * table runs through onCellChanged into updateEntry and comes back through reload, so the rows
 * shown afterwards are the stored ones.
 */
#pragma once
// A study in a real database and a research table over it, shown in the test window.
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include "../trades/sheet_dialogs_fixture.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/template_dao.h"
#include "presentation/screens/research/table/research_table.h"

namespace vp::state_tests {

class ResearchTableTest : public SheetDialogsTest {
 protected:
  void makeStudy(const std::string& source, std::optional<std::string> filter = std::nullopt) {
    addTemplate("rt", "Research: S", false, false, true);
    db::NewStudy s;
    s.userId = kUser;
    s.name = "S";
    s.templateId = "rt";
    s.source = source;
    s.tradeFilter = std::move(filter);
    source_ = source;
    studyId = db::ResearchDao(*db).createStudy(s);
  }
  void addQuestion(const std::string& id, const std::string& name, const std::string& type, int64_t sortOrder,
                   int64_t width = 120, std::optional<std::string> options = std::nullopt,
                   std::optional<std::string> colors = std::nullopt) {
    // The row is always inserted as visible, so visibleColumns returns it until something clears
    // that flag.
    conn().run("INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, is_visible, width, "
               "dropdown_options, dropdown_option_colors, created_at, updated_at) VALUES (?, 'rt', ?, ?, ?, 1, ?, ?, ?, "
               "0, 0)",
               id, name, type, sortOrder, width, options, colors);
  }
  std::string addEntry(const Json& data, std::optional<int64_t> date = std::nullopt,
                       std::optional<std::string> ticker = std::nullopt) {
    return db::ResearchDao(*db).createEntry(data, studyId, kUser, date, ticker);
  }
  std::vector<db::TemplateColumn> visibleColumns() {
    std::vector<db::TemplateColumn> out;
    for (auto& c : db::TemplateDao(*db).getColumnsForTemplate("rt"))
      if (c.isVisible) out.push_back(c);
    return out;
  }
  research::ResearchTable* open(int width = 1100, int height = 600, std::vector<std::string> hiddenMeta = {}) {
    auto study = db::ResearchDao(*db).getStudy(studyId);
    table = new research::ResearchTable(c(), &window);
    table->imagesRoot = [this] { return root / "images"; };
    // The callbacks read the table member when they run, so after a second open an edit in the
    // first table reloads the second one.
    table->onCellChanged = [this](const std::string& id, const Json& data) {
      db::EntryChanges ch;
      ch.data = data;
      db::ResearchDao(*db).updateEntry(id, ch);
      reload();
    };
    table->onEntrySelected = [this](const std::string& id) { selected.push_back(id); };
    // The filter is read back from the stored study, while the source is the value last given to
    // makeStudy.
    table->setStudy(studyId, source_, study ? study->tradeFilter : std::nullopt, hiddenMeta);
    table->setGeometry(0, 0, width, height);
    reload();
    table->show();
    test::settle();
    return table;
  }
  // Needs open to have set table. Call it after writing to the database directly, since the table
  // gets its columns and entries only from here.
  void reload() {
    table->setColumns(visibleColumns());
    table->setEntries(db::ResearchDao(*db).getEntriesForStudy(studyId));
  }
  // Gives -1 when the query yields no value, so that case can't pass for an empty queue, which
  // counts 0.
  int64_t queued(const std::string& tableName, const std::string& id) {
    return conn()
        .queryInt("SELECT COUNT(*) FROM sync_queue WHERE target_table = ? AND record_id = ?", tableName, id)
        .value_or(-1);
  }
  void grabTable(const QString& name) {
    QTest::qWait(220);
    EXPECT_TRUE(window.grab().save(test::screensDir() + "/" + name + ".png"));
  }

  std::string studyId;
  std::string source_;
  research::ResearchTable* table = nullptr;
  std::vector<std::string> selected;
};

}  // namespace vp::state_tests
