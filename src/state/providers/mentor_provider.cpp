/*
 * Builds the mentor service from the backend client, the database and the sync services, and
 * answers lookups on top of it. The invite code goes through that service, while public profiles
 * are queried from the client directly. Both notifiers settle on an empty value when there is no
 * backend or the request fails, so their readers see no error state from here. The selected
 * connection needs no request: it starts from the list of mentees already being watched.
 */
#include "state/providers/mentor_provider.h"

#include "domain/utils/log.h"
#include "services/cloud/cloud_client.h"
#include "state/providers/database_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_provider.h"

namespace vp::state {

const Provider<std::shared_ptr<MentorService>> mentorServiceProvider(
    "mentorServiceProvider", [](Ref& ref) -> std::shared_ptr<MentorService> {
      auto client = ref.watch(supabaseClientProvider);
      if (!client) return nullptr;
      return std::make_shared<MentorService>(ref.watch(databaseProvider), client, ref.watch(syncServiceProvider),
                                             ref.watch(imageSyncServiceProvider));
    });

const NotifierFamily<ValueNotifier<std::optional<std::string>>, std::string> selectedConnectionIdProvider(
    "selectedConnectionIdProvider", [](Ref& ref, const std::string& menteeId) {
      // The first match in list order wins when the mentee has several relationships; with no
      // match the selection starts empty.
      std::optional<std::string> first;
      for (const auto& rel : StreamNotifier<MentorRelationshipList>::liveValue(ref.watch(mentorMenteesProvider)))
        if (rel.menteeId == menteeId) {
          first = rel.id;
          break;
        }
      return std::make_shared<ValueNotifier<std::optional<std::string>>>(first);
    });

InviteCodeNotifier::InviteCodeNotifier(std::shared_ptr<MentorService> service) {
  if (!service) {
    setData(std::nullopt);
    return;
  }
  // The answer may arrive after the notifier is destroyed; the weak pointer expires with it, and
  // the callback then returns before using `this`.
  std::weak_ptr<bool> alive = _alive;
  service->getOrCreateCode([this, alive](std::optional<db::InviteCode> code, std::exception_ptr error) {
    if (alive.expired()) return;
    if (error) {
      // An exception_ptr can be read only by throwing it again. The second handler takes whatever
      // does not derive from std::exception, which would otherwise leave this callback.
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        debugLogLine(std::string("mentorInviteCodeProvider error: ") + e.what());
      } catch (...) {
        debugLogLine("mentorInviteCodeProvider error: unknown");
      }
      return setData(std::nullopt);
    }
    setData(std::move(code));
  });
}

const NotifierProvider<InviteCodeNotifier> mentorInviteCodeProvider("mentorInviteCodeProvider", [](Ref& ref) {
  // Watching the service means that a new one, for instance after the client changes, gives a new
  // notifier and a new request.
  return std::make_shared<InviteCodeNotifier>(ref.watch(mentorServiceProvider));
});

MentorProfileNotifier::MentorProfileNotifier(Ref& ref, const std::string& userId) {
  auto client = ref.watch(supabaseClientProvider);
  if (!client) {
    setData(std::nullopt);
    return;
  }
  std::weak_ptr<bool> alive = _alive;
  backend::RestQuery query("profiles");
  // Even with a limit of one row the answer is a list, which is why the callback unpacks its first
  // element.
  query.select("display_name,mentor_bio,mentor_specialties,mentor_avatar_url").eq("id", userId).limit(1);
  client->select(query, [this, alive](const backend::CloudReply& reply) {
    if (alive.expired()) return;
    if (!reply.ok()) {
      debugLogLine("mentorProfileProvider error: " + reply.error->message);
      return setData(std::nullopt);
    }
    if (!reply.body.is_array()) {
      debugLogLine("mentorProfileProvider error: the answer is not a list");
      return setData(std::nullopt);
    }
    // An unknown user is an ordinary outcome and is not logged. The emptiness test must stay
    // first, because front() needs an element.
    if (reply.body.empty() || !reply.body.front().is_object()) return setData(std::nullopt);
    setData(reply.body.front());
  });
}

const NotifierFamily<MentorProfileNotifier, std::string> mentorProfileProvider(
    "mentorProfileProvider",
    [](Ref& ref, const std::string& userId) { return std::make_shared<MentorProfileNotifier>(ref, userId); });

}  // namespace vp::state
