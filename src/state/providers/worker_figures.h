#pragma once
// Figures worked out over a trade list on a worker, for views whose pass over a large
// journal would hold the UI thread: loading meanwhile (holding the figures of the list
// before, when the provider keeps them), the figures handed back on the thread that asked.
// A newer list makes a new notifier, so an older worker's figures land nowhere.
#include <QCoreApplication>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "services/platform/worker_pool.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp::state {

template <class T>
class WorkerFigures : public AsyncNotifier<T> {
 public:
  // A failure keeps the figures held before.
  void land(AsyncValue<T> value) {
    if (value.hasError()) this->setError(std::move(value.error));
    else this->setState(std::move(value));
  }
  // Whether there are figures to show: landed, or held from the list before.
  bool ready() const { return this->state().value.has_value(); }
};

// Runs `work()` on a worker and lands its outcome on `target` on the thread that called this,
// unless `target` went meanwhile; a throw lands as a failure that keeps `kept`. `work` must
// own what it reads.
template <class T, class Target, class Work>
void landFromWorker(std::weak_ptr<Target> target, Work work, std::optional<T> kept = std::nullopt) {
  const void* owner = detail::currentThreadToken();
  vp::workerPool().start([target, owner, work = std::move(work), kept = std::move(kept)]() mutable {
    if (target.expired()) return;
    auto outcome = std::make_shared<AsyncValue<T>>();
    try {
      *outcome = AsyncValue<T>::data(work());
    } catch (const std::exception& e) {
      *outcome = AsyncValue<T>::failure(e.what(), std::move(kept));
    }
    detail::runOnThreadOf(owner, [target, outcome] {
      if (auto self = target.lock()) self->land(std::move(*outcome));
    });
  });
}

// Makes `work()` at once when `inline_` is set or there is no event loop to hand the figures
// back to, else on a worker. `work` must own what it reads. Figures are held over only
// under an equal `key` (the metric mode they were made in, say); figures held under another
// key are never shown meanwhile: a switch the trader made is worked out at once.
template <class T, class Key = int>
std::shared_ptr<WorkerFigures<T>> workOutFigures(Ref& ref, bool inline_, std::function<T()> work, Key key = {}) {
  using Carried = std::pair<Key, std::optional<T>>;
  if (const Carried* before = ref.previous<Carried>(); before && before->first != key) inline_ = true;
  auto n = keepPreviousWhileLoading(ref, std::make_shared<WorkerFigures<T>>(), key);
  if (inline_ || QCoreApplication::instance() == nullptr) {
    n->land(AsyncValue<T>::data(work()));
    return n;
  }
  landFromWorker<T>(std::weak_ptr<WorkerFigures<T>>(n), std::move(work));
  return n;
}

// The figures as they are now; none before the first arrive.
template <class T>
const T& figuresNow(const AsyncValue<T>& work) {
  static const T kNone{};
  return work.value ? *work.value : kNone;
}

}  // namespace vp::state
