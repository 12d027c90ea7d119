// What the team screens' tests share: the GUI application they need, settling the event
// loop, taps, snack bar texts, overlays, and the team-admin calls that seed a team.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "domain/teams/team_roster.h"
#include "presentation/theme/app_theme.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/app_menu.h"
#include "services/cloud/cloud_test_support.h"

namespace vp::test {

// The screens need a GUI application; made before a fixture would make a plain one.
[[maybe_unused]] inline const bool kPeopleTestsGuiApplication = [] {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "vp_people_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) AppTheme::installDark(*new QApplication(argc, argv));
  return true;
}();

inline void peopleSettle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

inline void peopleTap(QWidget* w) {
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  peopleSettle();
}

template <class W>
W* peopleDialog(QWidget* window) {
  peopleSettle();
  return window->findChild<W*>();
}

inline QStringList peopleSnacks(QWidget* window) {
  QStringList out;
  for (auto* l : window->findChildren<QLabel*>(QStringLiteral("vpSnackBar"))) out << l->text();
  return out;
}

inline void peopleCloseOverlays(QWidget* window) {
  dismissAppMenu();
  for (auto* layer : window->findChildren<OverlayLayer*>()) delete layer;
  peopleSettle();
}

// The team-admin function as the team's owner, over the fixture's server; `ids` maps each
// added person's e-mail name part to the server's user id.
struct TeamAdminSeed {
  CloudFixture& cloud;
  const CloudSession& owner;
  std::map<std::string, std::string>& ids;

  teams::Json admin(const teams::Json& body) const {
    HttpCall call;
    call.method = "POST";
    call.path = "/functions/v1/team-admin";
    call.body = QByteArray::fromStdString(body.dump());
    call.headers = {{"Content-Type", "application/json"}};
    call.bearer = owner.accessToken;
    const HttpReply reply = cloud.call(call);
    EXPECT_EQ(reply.status, 200) << body.dump() << " " << reply.body.toStdString();
    return reply.json();
  }
  std::string add(const std::string& who, const std::string& name, teams::TeamRole role) const {
    const teams::Json r = admin({{"action", "add-by-email"}, {"email", who + "@example.com"}, {"name", name},
                                 {"role", role == teams::TeamRole::mentor ? "mentor" : "trader"}});
    ids[who] = r.value("userId", std::string());
    // The seeded people have said yes to the team, as on a running team.
    cloud.sql("update public.team_members set consent = 'accepted' where user_id = '" + ids[who] + "'");
    return ids[who];
  }
  void makeGroup(const std::string& name, const char* kind, const std::vector<std::string>& traders,
                 const std::vector<std::string>& mentors, const teams::Json& start, const teams::Json& end,
                 const teams::Json& description) const {
    teams::Json t = teams::Json::array(), m = teams::Json::array();
    for (const auto& x : traders) t.push_back(ids.at(x));
    for (const auto& x : mentors) m.push_back(ids.at(x));
    admin({{"action", "create-group"}, {"name", name}, {"description", description}, {"kind", kind},
           {"traderUserIds", t}, {"mentorUserIds", m}, {"accessStart", start}, {"accessEnd", end}});
  }
};

}  // namespace vp::test
