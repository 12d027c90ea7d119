#pragma once
// The guard in front of features that need a namespace in the cloud: when the storage mode
// does not push it, the user is asked once ("Cloud Sync Required") whether to widen the mode,
// and the action runs after the widening.
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "state/container/provider_container.h"

namespace vp {

// Shows the dialog over a blurred barrier; `onResult` gets true only for the confirming
// button (Cancel, the barrier and Escape give false).
void showCloudRequiredDialog(QWidget* context, const QString& message, const QString& confirmLabel,
                             std::function<void(bool)> onResult);

// The broker guard: runs `action` at once while broker cloud is on; otherwise asks, widens
// the mode by "broker" and runs it, unless `context` is gone by then. The action is not
// waited for. `container` is not owned and outlives the call.
void runWhenBrokerCloud(std::function<void()> action, QWidget* context, state::ProviderContainer& container);
// The same for the mentor namespace; `actionPhrase` completes the message's "To ".
void runWhenMentorCloud(std::function<void()> action, const QString& actionPhrase, QWidget* context,
                        state::ProviderContainer& container);

// The messages of the two guards.
QString brokerCloudRequiredMessage();
QString mentorCloudRequiredMessage(const QString& actionPhrase);

// Stores the smallest mode holding the effective mode's namespaces and `ns`; never removes
// one. False when the preferences could not be written.
bool _upgradeWithNamespace(state::ProviderContainer& container, const std::string& ns);

}  // namespace vp
