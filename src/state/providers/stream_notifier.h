#pragma once
// A provider value that follows a database watch: loading until the first rows arrive,
// then each emission as data; a failed read keeps the last rows and carries the error.
//
//   inline const NotifierProvider<StreamNotifier<std::vector<Sheet>>> sheetsProvider("sheets", [](Ref& ref) {
//     auto db = ref.watch(databaseProvider);
//     return StreamNotifier<std::vector<Sheet>>::start([db](auto onRows, auto onError) {
//       return db->sheetsDao().watchSheetsForUser("u1", onRows, onError);
//     });
//   });
//
// Watches deliver on the committing thread; emissions from another thread are posted to
// the thread that made the notifier (the container's), so the container stays
// single-threaded. The watch stops when the notifier goes.
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "data/database/watch_query.h"
#include "state/container/provider_container.h"

namespace vp::state {

namespace detail {
// Runs `task` now when called on `owner`'s thread, else queues it to that thread's loop.
void runOnThreadOf(const void* ownerThread, std::function<void()> task);
const void* currentThreadToken();
std::string exceptionText(std::exception_ptr error);
}  // namespace detail

template <class T>
class StreamNotifier : public AsyncNotifier<T> {
 public:
  using Sink = std::function<void(const T&)>;
  using ErrorSink = std::function<void(std::exception_ptr)>;
  using Start = std::function<std::unique_ptr<db::WatchQuery>(Sink, ErrorSink)>;

  // Starts the watch at once; its first emission usually arrives before this returns.
  static std::shared_ptr<StreamNotifier> start(Start startWatch) {
    auto n = std::make_shared<StreamNotifier>();
    std::weak_ptr<StreamNotifier> weak = n;
    const void* owner = n->_ownerThread;
    Sink onRows = [weak, owner](const T& rows) {
      if (detail::currentThreadToken() == owner) {
        if (auto self = weak.lock()) self->setData(rows);
        return;
      }
      detail::runOnThreadOf(owner, [weak, rows] {
        if (auto self = weak.lock()) self->setData(rows);
      });
    };
    ErrorSink onError = [weak, owner](std::exception_ptr e) {
      std::string text = detail::exceptionText(e);
      detail::runOnThreadOf(owner, [weak, text] {
        if (auto self = weak.lock()) self->setError(text);
      });
    };
    n->_watch = startWatch(std::move(onRows), std::move(onError));
    return n;
  }

  // A stream that yields one value and ends (no sheet, no template ...).
  static std::shared_ptr<StreamNotifier> single(T value) {
    auto n = std::make_shared<StreamNotifier>();
    n->setData(std::move(value));
    return n;
  }

  // A stream that has not yet produced anything (its inputs are still loading).
  static std::shared_ptr<StreamNotifier> loading() { return std::make_shared<StreamNotifier>(); }

  // A stream that failed before producing anything.
  static std::shared_ptr<StreamNotifier> failed(std::string message) {
    auto n = std::make_shared<StreamNotifier>();
    n->setError(std::move(message));
    return n;
  }

  // A stream computed from another's value: loading while it loads, `make` of its latest
  // value otherwise, carrying its error along.
  template <class S, class F>
  static std::shared_ptr<StreamNotifier> derivedFrom(const AsyncValue<S>& source, F&& make) {
    if (source.isLoading() && !source.value) return loading();
    static const S empty{};
    auto n = single(make(source.value ? *source.value : empty));
    if (source.hasError()) n->setError(source.error);
    return n;
  }

  // Pushes a value by hand (streams assembled from several watches).
  void push(T value) { this->setData(std::move(value)); }

  // The latest rows, or an empty value while loading or after an error without rows.
  static const T& liveValue(const AsyncValue<T>& v) {
    static const T empty{};
    return v.value ? *v.value : empty;
  }

  ~StreamNotifier() override {
    if (_watch) _watch->stop();
  }

 protected:
  const void* ownerThread() const { return _ownerThread; }
  void setWatch(std::unique_ptr<db::WatchQuery> watch) { _watch = std::move(watch); }
  // Stops the watch first: its runs may still reach into the subclass.
  void stopWatch() {
    if (_watch) _watch->stop();
  }

 private:
  const void* _ownerThread = detail::currentThreadToken();
  std::unique_ptr<db::WatchQuery> _watch;
};

}  // namespace vp::state
