#pragma once
// The reactive state container.
//
// A provider names one piece of state and says how to make it:
//
//   inline const Provider<int> answerProvider("answer", [](Ref&) { return 42; });
//   inline const Provider<std::string> labelProvider("label", [](Ref& ref) {
//     return "answer " + std::to_string(ref.watch(answerProvider));
//   });
//
// The container makes a provider's value on first read and owns it until it is
// invalidated or the container goes. `ref.watch` records a dependency: when the watched
// value changes, the watcher is disposed and made again (at once when someone listens
// to it, else on its next read). `ref.read` reads without a dependency.
//
// Notifier providers hold a mutable object whose immutable `state()` is what watchers
// see; the notifier replaces it with setState(), which wakes dependents and listeners:
//
//   struct Counter : Notifier<int> { Counter() : Notifier(0) {} void inc() { setState(state() + 1); } };
//   inline const NotifierProvider<Counter> counterProvider("counter", [](Ref&) {
//     return std::make_shared<Counter>(); });
//   container.notifier(counterProvider).inc();  container.read(counterProvider) == 1
//
// Families are providers keyed by a value (`tradesProvider(sheetId)`); each key has its
// own value. Overrides replace a provider's factory at container creation (tests, and
// the four start-up preferences). A child scope, made from a parent with overrides,
// makes again only the overridden providers and those that depend on them; every other
// provider is shared with the parent. The parent must outlive its children.
//
// Single-threaded: use a container from the thread that made it (the UI thread).
#include <cassert>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vp::state {

class ProviderContainer;
class Ref;
struct Node;

// ---- notifiers ----------------------------------------------------------------------

class NotifierBase {
 public:
  virtual ~NotifierBase() = default;

 protected:
  void notifyChanged() {
    if (_onChanged) _onChanged();
  }

 private:
  friend class ProviderContainer;
  std::function<void()> _onChanged;
};

template <class S>
class Notifier : public NotifierBase {
 public:
  using State = S;
  explicit Notifier(S initial = S{}) : _state(std::move(initial)) {}
  const S& state() const { return _state; }

 protected:
  // Equal states do not wake anyone when S can be compared.
  void setState(S next) {
    if constexpr (std::equality_comparable<S>) {
      if (next == _state) return;
    }
    _state = std::move(next);
    notifyChanged();
  }
  // Changes the state where it is and wakes everyone: for a large state that a change
  // touches in a few places. Dependents are made again from it, as after setState.
  template <class F>
  void updateState(F&& change) {
    change(_state);
    notifyChanged();
  }
  // The state, moved out and told to no one: for a notifier going away that frees a
  // large state elsewhere.
  S _moveStateOut() { return std::move(_state); }

 private:
  S _state;
};

// A plain value that callers may set: `container.notifier(p).set(3)`.
template <class T>
class ValueNotifier : public Notifier<T> {
 public:
  using Notifier<T>::Notifier;
  void set(T value) { this->setState(std::move(value)); }
};

// Loading, a value, or an error; what async providers hold.
template <class T>
struct AsyncValue {
  using ValueType = T;
  enum class Kind { loading, data, error };
  Kind kind = Kind::loading;
  std::optional<T> value;  // kept while reloading or after an error, when known
  std::string error;

  static AsyncValue loading() { return {}; }
  static AsyncValue data(T v) { return {Kind::data, std::move(v), {}}; }
  static AsyncValue failure(std::string message, std::optional<T> previous = std::nullopt) {
    return {Kind::error, std::move(previous), std::move(message)};
  }
  bool isLoading() const { return kind == Kind::loading; }
  bool hasError() const { return kind == Kind::error; }
  bool hasValue() const { return value.has_value(); }
  const T* valueOrNull() const { return value ? &*value : nullptr; }
  bool operator==(const AsyncValue&) const = default;
};

template <class T>
class AsyncNotifier : public Notifier<AsyncValue<T>> {
 public:
  AsyncNotifier() : Notifier<AsyncValue<T>>(AsyncValue<T>::loading()) {}
  void setData(T v) { this->setState(AsyncValue<T>::data(std::move(v))); }
  void setError(std::string message) {
    this->setState(AsyncValue<T>::failure(std::move(message), this->state().value));
  }
  void setLoading() { setReloading(this->state().value); }
  // Loading while holding `previous`: a value read again shows the old one meanwhile.
  void setReloading(std::optional<T> previous) {
    auto s = AsyncValue<T>::loading();
    s.value = std::move(previous);
    this->setState(std::move(s));
  }
};

// ---- provider identity ----------------------------------------------------------------

struct ProviderKey {
  const void* id = nullptr;  // the provider or family object
  std::string arg;           // family key text; empty for plain providers
  auto operator<=>(const ProviderKey&) const = default;
};

// What a factory made: the value, and the notifier inside it for notifier providers.
struct Made {
  std::shared_ptr<void> value;
  NotifierBase* notifier = nullptr;
};

struct ProviderCore;
using ErasedFactory = std::function<Made(Ref&, const ProviderCore&)>;

struct ProviderCore {
  ProviderKey key;
  std::string name;
  ErasedFactory factory;
  std::shared_ptr<const void> familyArg;  // the key object of a family member
};

// Family keys become text; strings and numbers do out of the box, other key types
// provide `std::string toKeyText(const K&)` found by argument-dependent lookup.
inline std::string keyText(const std::string& k) { return k; }
inline std::string keyText(const char* k) { return k; }
template <class K>
  requires std::is_arithmetic_v<K>
std::string keyText(K k) {
  return std::to_string(k);
}
template <class K>
  requires requires(const K& k) { toKeyText(k); }
std::string keyText(const K& k) {
  return toKeyText(k);
}
template <class A, class B>
std::string keyText(const std::pair<A, B>& k) {
  std::string a = keyText(k.first);
  return std::to_string(a.size()) + ":" + a + keyText(k.second);
}

struct Override {
  ProviderKey key;
  bool wholeFamily = false;  // matches every key of the family
  ErasedFactory factory;
};

namespace detail {
template <class T>
Made makeValue(T&& v) {
  return {std::make_shared<std::decay_t<T>>(std::forward<T>(v)), nullptr};
}
template <class N>
Made makeNotifier(std::shared_ptr<N> n) {
  NotifierBase* base = n.get();
  return {std::shared_ptr<void>(std::move(n)), base};
}
}  // namespace detail

template <class T>
class Provider {
 public:
  using Value = T;
  using Create = std::function<T(Ref&)>;
  Provider(std::string name, Create create) : _core(std::make_shared<ProviderCore>()) {
    _core->key = {this, {}};
    _core->name = std::move(name);
    _core->factory = [create = std::move(create)](Ref& ref, const ProviderCore&) {
      return detail::makeValue(create(ref));
    };
  }
  explicit Provider(std::shared_ptr<ProviderCore> core) : _core(std::move(core)) {}

  Override overrideWithValue(T value) const {
    return {_core->key, false, [value](Ref&, const ProviderCore&) { return detail::makeValue(T(value)); }};
  }
  Override overrideWith(Create create) const {
    return {_core->key, false, [create](Ref& ref, const ProviderCore&) { return detail::makeValue(create(ref)); }};
  }
  const ProviderCore& core() const { return *_core; }

 private:
  std::shared_ptr<ProviderCore> _core;
};

template <class N>
class NotifierProvider {
 public:
  using State = typename N::State;
  using Create = std::function<std::shared_ptr<N>(Ref&)>;
  NotifierProvider(std::string name, Create create) : _core(std::make_shared<ProviderCore>()) {
    _core->key = {this, {}};
    _core->name = std::move(name);
    _core->factory = [create = std::move(create)](Ref& ref, const ProviderCore&) {
      return detail::makeNotifier(create(ref));
    };
  }
  explicit NotifierProvider(std::shared_ptr<ProviderCore> core) : _core(std::move(core)) {}

  Override overrideWith(Create create) const {
    return {_core->key, false,
            [create](Ref& ref, const ProviderCore&) { return detail::makeNotifier(create(ref)); }};
  }
  const ProviderCore& core() const { return *_core; }

 private:
  std::shared_ptr<ProviderCore> _core;
};

// Providers keyed by a value: `family(key)` gives the member for that key.
template <class T, class K>
class Family {
 public:
  using Create = std::function<T(Ref&, const K&)>;
  Family(std::string name, Create create) : _name(std::move(name)), _create(std::move(create)) {}
  Family(const Family&) = delete;
  Family& operator=(const Family&) = delete;

  Provider<T> operator()(const K& key) const {
    auto core = std::make_shared<ProviderCore>();
    core->key = {this, keyText(key)};
    core->name = _name + "(" + core->key.arg + ")";
    core->familyArg = std::make_shared<const K>(key);
    core->factory = [create = _create](Ref& ref, const ProviderCore& c) {
      return detail::makeValue(create(ref, *static_cast<const K*>(c.familyArg.get())));
    };
    return Provider<T>(core);
  }
  // Replaces the factory of every key.
  Override overrideWith(Create create) const {
    return {{this, {}}, true, [create](Ref& ref, const ProviderCore& c) {
              return detail::makeValue(create(ref, *static_cast<const K*>(c.familyArg.get())));
            }};
  }

 private:
  std::string _name;
  Create _create;
};

template <class N, class K>
class NotifierFamily {
 public:
  using Create = std::function<std::shared_ptr<N>(Ref&, const K&)>;
  NotifierFamily(std::string name, Create create) : _name(std::move(name)), _create(std::move(create)) {}
  NotifierFamily(const NotifierFamily&) = delete;
  NotifierFamily& operator=(const NotifierFamily&) = delete;

  NotifierProvider<N> operator()(const K& key) const {
    auto core = std::make_shared<ProviderCore>();
    core->key = {this, keyText(key)};
    core->name = _name + "(" + core->key.arg + ")";
    core->familyArg = std::make_shared<const K>(key);
    core->factory = [create = _create](Ref& ref, const ProviderCore& c) {
      return detail::makeNotifier(create(ref, *static_cast<const K*>(c.familyArg.get())));
    };
    return NotifierProvider<N>(core);
  }
  Override overrideWith(Create create) const {
    return {{this, {}}, true, [create](Ref& ref, const ProviderCore& c) {
              return detail::makeNotifier(create(ref, *static_cast<const K*>(c.familyArg.get())));
            }};
  }

 private:
  std::string _name;
  Create _create;
};

// ---- the container ------------------------------------------------------------------

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
  Subscription(Subscription&& o) noexcept : _cancel(std::exchange(o._cancel, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      cancel();
      _cancel = std::exchange(o._cancel, nullptr);
    }
    return *this;
  }
  ~Subscription() { cancel(); }
  void cancel() {
    if (auto c = std::exchange(_cancel, nullptr)) c();
  }

 private:
  std::function<void()> _cancel;
};

class ProviderContainer {
 public:
  explicit ProviderContainer(std::vector<Override> overrides = {});
  // A child scope; `parent` must outlive it.
  ProviderContainer(ProviderContainer& parent, std::vector<Override> overrides);
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  template <class T>
  const T& read(const Provider<T>& p) {
    return *static_cast<T*>(_value(p.core()));
  }
  template <class N>
  const typename N::State& read(const NotifierProvider<N>& p) {
    return notifier(p).state();
  }
  template <class N>
  N& notifier(const NotifierProvider<N>& p) {
    return *static_cast<N*>(_value(p.core()));
  }

  // `callback` runs after each change of the provider's value, with the new value.
  // Listening makes the value at once.
  template <class T, class F>
  [[nodiscard]] Subscription listen(const Provider<T>& p, F callback) {
    return _listen(p.core(), [this, p, callback] { callback(read(p)); });
  }
  template <class N, class F>
  [[nodiscard]] Subscription listen(const NotifierProvider<N>& p, F callback) {
    return _listen(p.core(), [this, p, callback] { callback(read(p)); });
  }

  // Disposes the value; it is made again on the next read (at once when listened to).
  template <class P>
  void invalidate(const P& p) {
    _invalidate(p.core().key);
  }
  // Disposes the value when nobody listens to it or to anything made from it (a screen
  // left behind lets go of what only it showed); true when it went. Made again on the
  // next read.
  template <class P>
  bool releaseIfUnlistened(const P& p) {
    return _releaseIfUnlistened(p.core().key);
  }
  // The names of the listened values that keep `p` made: itself or what is made from it.
  template <class P>
  std::vector<std::string> listenedThrough(const P& p) const {
    return _listenedThrough(p.core().key);
  }
  template <class P>
  bool exists(const P& p) const {
    return _findLocalOrShared(p.core().key) != nullptr;
  }
  // Runs every dispose hook, newest value first; the container is empty after it.
  void dispose();

  // While one lives on this thread, values let go of by changes and invalidations are made
  // again (and their listeners told) only when the outermost ends, each once: a step that
  // changes several inputs one after another makes what they feed once, not per input.
  // Reads in between make what they read as always.
  class Batch {
   public:
    Batch();
    ~Batch() noexcept(false);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
  };

 private:
  friend class Ref;
  void* _value(const ProviderCore& core);
  Node* _node(const ProviderCore& core);
  Node* _findLocalOrShared(const ProviderKey& key) const;
  const Override* _overrideFor(const ProviderKey& key) const;
  bool _dependsOnOverride(const Node* node, std::set<const Node*>& seen) const;
  Node* _makeLocal(const ProviderCore& core);
  void _create(Node* node);
  void _invalidate(const ProviderKey& key);
  bool _releaseIfUnlistened(const ProviderKey& key);
  std::vector<std::string> _listenedThrough(const ProviderKey& key) const;
  void _changed(Node* node);
  void _disposeNode(Node* node, std::vector<Node*>& relisten);
  void _notifyListeners(Node* node);
  void _recreateListened(const std::vector<Node*>& nodes);
  Subscription _listen(const ProviderCore& core, std::function<void()> callback);

  ProviderContainer* _parent = nullptr;
  std::vector<Override> _overrides;
  std::map<ProviderKey, std::unique_ptr<Node>> _nodes;
  std::vector<ProviderContainer*> _children;
  uint64_t _creationCounter = 0;
  bool _disposed = false;
};

// What a factory gets: reads and watches of other providers, and dispose hooks. Valid
// while the value it made is alive.
class Ref {
 public:
  template <class T>
  const T& watch(const Provider<T>& p) {
    _depend(p.core());
    return _container->read(p);
  }
  template <class N>
  const typename N::State& watch(const NotifierProvider<N>& p) {
    _depend(p.core());
    return _container->read(p);
  }
  template <class P>
  decltype(auto) read(const P& p) {
    return _container->read(p);
  }
  template <class N>
  N& notifier(const NotifierProvider<N>& p) {
    return _container->notifier(p);
  }
  template <class P, class F>
  void listen(const P& p, F callback) {
    _subscriptions->push_back(_container->listen(p, std::move(callback)));
  }
  void onDispose(std::function<void()> hook);
  void invalidateSelf();
  // Hand-over between one made value of this provider and the next: when this value is
  // disposed, `snapshot` is taken, and the next make of the same provider (same key)
  // finds it through previous<T>(). The snapshot is dropped once that make succeeds.
  template <class T>
  void handOnWhenDisposed(std::function<T()> snapshot) {
    _setHandOn([snapshot = std::move(snapshot)] { return std::shared_ptr<void>(std::make_shared<T>(snapshot())); });
  }
  // What the value before this one handed on, or null (first make, or it handed nothing).
  // T must be the type that was handed on.
  template <class T>
  const T* previous() const {
    return static_cast<const T*>(_previous());
  }
  ProviderContainer& container() { return *_container; }

 private:
  friend class ProviderContainer;
  Ref(ProviderContainer* c, Node* n);
  void _depend(const ProviderCore& core);
  void _setHandOn(std::function<std::shared_ptr<void>()> snapshot);
  const void* _previous() const;
  ProviderContainer* _container;
  Node* _node;
  std::vector<Subscription>* _subscriptions;
};

// For async notifier providers whose value is read again after an invalidation or a change
// of what they watch: the new notifier starts as loading but holding the last value of
// the one it replaces, so readers keep that value until the new one is there. Only a
// previous value made under an equal `key` (the same user, say) is kept; the first make
// starts as plain loading.
template <class N, class Key>
std::shared_ptr<N> keepPreviousWhileLoading(Ref& ref, std::shared_ptr<N> notifier, Key key) {
  using T = typename N::State::ValueType;
  using Carried = std::pair<Key, std::optional<T>>;
  if (const Carried* before = ref.previous<Carried>(); before && before->first == key && before->second)
    notifier->setReloading(before->second);
  N* raw = notifier.get();  // alive until after the snapshot: it is taken before the value goes
  ref.handOnWhenDisposed<Carried>([raw, key] { return Carried{key, raw->state().value}; });
  return notifier;
}

}  // namespace vp::state
