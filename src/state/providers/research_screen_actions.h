#pragma once
// What the research screen's dialogs and cards write: groups, moves between groups, study
// deletion, and sharing a study with a mentor. Each write goes through the research DAO and
// then queues its rows for the cloud, but only while sync is enabled.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "state/container/provider_container.h"

namespace vp {
class MentorService;
class SyncService;
}  // namespace vp

namespace vp::state {

// The run's sync service while it is enabled, else null.
std::shared_ptr<SyncService> enabledResearchSync(ProviderContainer& container);

// One transaction: the group row, the studies moved into it in the order given, then the
// queue entries (the group first, then the studies in that order). A failure leaves
// nothing behind, so a retry makes one group. Returns the new group's id.
std::string createResearchGroup(ProviderContainer& container, const std::string& name,
                                const std::vector<std::string>& studyIds);
void renameResearchGroup(ProviderContainer& container, const std::string& groupId, const std::string& name);
// Soft-deletes the group and ungroups its studies; queues the group, then each study that
// was live in it.
void deleteResearchGroup(ProviderContainer& container, const std::string& groupId);
void moveStudyToGroup(ProviderContainer& container, const std::string& studyId, const std::string& groupId);
void removeStudyFromGroup(ProviderContainer& container, const std::string& studyId);
// Soft-deletes the study and its entries; queues the study, then each entry that was live.
// The study's template and columns stay.
void deleteResearchStudy(ProviderContainer& container, const std::string& studyId);

// Uploads the study's pending screenshots; when sync is enabled queues its template, the
// template's live columns, its group, the study and its live entries, and pushes at most 20
// batches (until one takes nothing); then `MentorService::shareStudies`. `done` runs on the
// container's thread with the error that ended the flow, or the backend failure the
// service reported, or none. `container` and `mentor` must outlive the flow.
void shareStudyWithMentor(ProviderContainer& container, MentorService& mentor, const std::string& relationshipId,
                          const std::string& studyId, std::function<void(std::exception_ptr)> done);

// Removes, one after another, every share row of the study on each of the user's mentee
// relationships (their current values; none while they load). `done` gets how many went
// and the error that stopped the rest, if any.
void disconnectStudyFromMentor(ProviderContainer& container, MentorService& mentor, const std::string& studyId,
                               std::function<void(int removed, std::exception_ptr error)> done);

}  // namespace vp::state
