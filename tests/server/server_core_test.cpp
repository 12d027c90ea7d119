#include "support/cloud_fixture.h"

namespace {

using vp::test::CloudFixture;
using vp::test::HttpCall;

class ServerCore : public ::testing::Test {
 protected:
  void SetUp() override { CloudFixture::instance().resetData(); }
  CloudFixture& cloud = CloudFixture::instance();
};

TEST_F(ServerCore, ApiKeyIsRequired) {
  struct Case {
    const char* name;
    bool withKey;
    std::optional<QByteArray> key;
  };
  const Case cases[] = {
      {"missing", false, std::nullopt},
      {"wrong", false, QByteArray("vp_publishable_not-the-key")},
      {"empty", false, QByteArray("")},
  };
  for (const Case& c : cases) {
    HttpCall call;
    call.path = QStringLiteral("/rest/v1/profiles");
    call.withApiKey = c.withKey;
    if (c.key) call.headers.append({"apikey", *c.key});
    const auto reply = cloud.call(call);
    EXPECT_EQ(reply.status, 401) << c.name << ": " << reply.body.toStdString();
  }
}

}  // namespace
