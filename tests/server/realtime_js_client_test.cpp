// The platform's official JavaScript client (pinned in tests/js_client) against the server's
// realtime: its default options, its callbacks' fields.
#include "realtime_test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <filesystem>

namespace vp::test::realtime {
namespace {

class RealtimeJsClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cloud().sql(R"SQL(
      drop table if exists public.rt_js_notes;
      create table public.rt_js_notes (
        id uuid primary key default gen_random_uuid(),
        user_id uuid not null,
        body text not null default '');
      alter table public.rt_js_notes enable row level security;
      create policy rt_js_notes_owner on public.rt_js_notes for all to authenticated
        using (user_id = auth.uid()) with check (user_id = auth.uid());
      grant select, insert, update, delete on public.rt_js_notes to authenticated;
      alter publication supabase_realtime add table public.rt_js_notes;)SQL");
  }
  void SetUp() override {
    cloud().resetData();
    node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) GTEST_SKIP() << "node is not installed";
    if (!std::filesystem::exists(dir / "node_modules" / "@supabase" / "supabase-js" / "package.json"))
      GTEST_SKIP() << "the client is not installed (scripts/setup.sh runs npm ci in tests/js_client)";
  }

  // Runs the script with the server and both users in its environment; what it printed.
  Json run(const char* script, const CloudSession& a, const CloudSession& b) {
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("VP_URL", cloud().baseUrl());
    env.insert("VP_KEY", QString::fromStdString(cloud().publishableKey()));
    env.insert("VP_TABLE", "rt_js_notes");
    env.insert("VP_A_EMAIL", QString::fromStdString(a.email));
    env.insert("VP_A_PASSWORD", QString::fromStdString(a.password));
    env.insert("VP_B_EMAIL", QString::fromStdString(b.email));
    env.insert("VP_B_PASSWORD", QString::fromStdString(b.password));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(dir.string()));
    process.start(node, {QString::fromUtf8(script)});
    // The server runs on this thread: its events are run while the script works.
    cloud().waitUntil([&] { return process.state() == QProcess::NotRunning; });
    const std::string out = process.readAllStandardOutput().toStdString();
    const Json seen = Json::parse(out, nullptr, false);
    EXPECT_TRUE(seen.is_object()) << out << process.readAllStandardError().toStdString();
    EXPECT_FALSE(seen.contains("failure")) << seen.value("failure", "");
    return seen;
  }

  const std::filesystem::path dir = std::filesystem::path(VP_SOURCE_DIR) / "tests" / "js_client";
  QString node;
};

TEST_F(RealtimeJsClient, ADefaultSubscriptionHearsTheOwnersInsertUpdateAndDeleteAndNothingOfAnotherUsers) {
  const CloudSession a = cloud().makeUser();
  const CloudSession b = cloud().makeUser();
  const Json seen = run("realtime.mjs", a, b);
  ASSERT_TRUE(seen.contains("heard")) << seen.dump();
  const Json& heard = seen["heard"];
  ASSERT_EQ(heard.size(), 3u) << heard.dump();
  const std::string id = seen["id"];
  EXPECT_EQ(heard[0]["eventType"], "INSERT");
  EXPECT_EQ(heard[0]["new"]["body"], "first");
  EXPECT_EQ(heard[0]["new"]["user_id"], a.userId);
  EXPECT_EQ(heard[1]["eventType"], "UPDATE");
  EXPECT_EQ(heard[1]["new"]["body"], "second");
  EXPECT_EQ(heard[1]["old"]["id"], id);
  EXPECT_EQ(heard[2]["eventType"], "DELETE");
  EXPECT_EQ(heard[2]["old"]["id"], id);
  EXPECT_TRUE(heard[2]["new"].empty());
  for (const Json& change : heard) {
    EXPECT_EQ(change["schema"], "public");
    EXPECT_EQ(change["table"], "rt_js_notes");
  }
  // A binding on one event type hears that type alone.
  ASSERT_EQ(seen["inserts"].size(), 1u) << seen["inserts"].dump();
  EXPECT_EQ(seen["inserts"][0]["new"]["body"], "first");
}

}  // namespace
}  // namespace vp::test::realtime
