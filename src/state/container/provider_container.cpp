/*
 * Makes provider values on demand and keeps them in a graph of nodes, linked both ways between a
 * value and what it watches. A read finds or adds the node, then runs its factory with a Ref,
 * whose watch calls record the links. A change or invalidation follows the links to dispose what
 * depends on the node, collects the nodes that have listeners, and makes those again at once or
 * when the outermost Batch ends. Disposing empties a node but leaves it in the map, so listeners
 * outlast the values they follow.
 */
#include "state/container/provider_container.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <utility>
#include <vector>
#include <stdexcept>

namespace vp::state {

struct Node {
  ProviderCore core;
  ProviderContainer* owner = nullptr;
  const Override* override = nullptr;
  Made made;
  bool hasValue = false;
  bool creating = false;
  uint64_t createdOrder = 0;
  // Mirror images: a node in deps has this one in its dependents. Links may cross containers, as
  // when a child's node watches one shared from the parent.
  std::set<Node*> deps;
  std::set<Node*> dependents;
  std::vector<std::function<void()>> disposeHooks;
  std::function<std::shared_ptr<void>()> handOn;  // see Ref::handOnWhenDisposed
  std::shared_ptr<void> previous;                  // what the last value handed on
  std::vector<Subscription> subscriptions;  // made through Ref::listen
  std::map<uint64_t, std::function<void()>> listeners;
  uint64_t nextListenerId = 1;
  // Whoever keeps a Node pointer for later holds this weakly and checks it first; false or expired
  // means the node must not be touched.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

ProviderContainer::ProviderContainer(std::vector<Override> overrides) : _overrides(std::move(overrides)) {}

ProviderContainer::ProviderContainer(ProviderContainer& parent, std::vector<Override> overrides)
    : _parent(&parent), _overrides(std::move(overrides)) {
  parent._children.push_back(this);
}

ProviderContainer::~ProviderContainer() {
  dispose();
  if (_parent) {
    auto& siblings = _parent->_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void ProviderContainer::dispose() {
  if (_disposed) return;
  // Children go first because their values may watch values owned here.
  for (auto* child : std::vector<ProviderContainer*>(_children)) child->dispose();
  std::vector<Node*> order;
  for (auto& [key, node] : _nodes)
    if (node->hasValue) order.push_back(node.get());
  // A value gets its number after its factory returns, so what it read while being made has a
  // lower one: with answer at 1 and label at 2, label goes first.
  std::sort(order.begin(), order.end(),
            [](const Node* a, const Node* b) { return a->createdOrder > b->createdOrder; });
  // Listened nodes gathered here are dropped, so nothing is made again during shut-down.
  std::vector<Node*> ignored;
  for (Node* n : order) _disposeNode(n, ignored);
  for (auto& [key, node] : _nodes) *node->alive = false;
  _nodes.clear();
  _disposed = true;
}

// The first match in list order wins; a whole-family override matches on the id alone.
const Override* ProviderContainer::_overrideFor(const ProviderKey& key) const {
  for (const auto& o : _overrides) {
    if (o.key.id != key.id) continue;
    if (o.wholeFamily || o.key.arg == key.arg) return &o;
  }
  return nullptr;
}

// Looks from this scope up through the parents and adds no node, so null means nobody has asked
// for the provider yet.
Node* ProviderContainer::_findLocalOrShared(const ProviderKey& key) const {
  if (auto it = _nodes.find(key); it != _nodes.end()) return it->second.get();
  return _parent ? _parent->_findLocalOrShared(key) : nullptr;
}

// True when the node, or something it watches directly or through others, is overridden or already
// has its own node in this scope. `seen` stops a dependency reached by two paths from being walked
// twice.
bool ProviderContainer::_dependsOnOverride(const Node* node, std::set<const Node*>& seen) const {
  if (!seen.insert(node).second) return false;
  if (_overrideFor(node->core.key) || _nodes.count(node->core.key)) return true;
  for (const Node* dep : node->deps)
    if (_dependsOnOverride(dep, seen)) return true;
  return false;
}

Node* ProviderContainer::_makeLocal(const ProviderCore& core) {
  auto node = std::make_unique<Node>();
  node->core = core;
  node->owner = this;
  // Points into _overrides, which must not change after construction.
  node->override = _overrideFor(core.key);
  Node* raw = node.get();
  _nodes.emplace(core.key, std::move(node));
  return raw;
}

Node* ProviderContainer::_node(const ProviderCore& core) {
  if (_disposed) throw std::logic_error("provider container used after dispose: " + core.name);
  if (auto it = _nodes.find(core.key); it != _nodes.end()) return it->second.get();
  if (!_parent || _overrideFor(core.key)) return _makeLocal(core);
  Node* shared = _parent->_node(core);
  // Links are recorded only as the factory runs, so the parent's value has to be made before they
  // can be searched. If the child overrides answer and label watches it, label is made in the
  // parent first, then gets a node of its own here.
  if (!shared->hasValue) shared->owner->_create(shared);
  std::set<const Node*> seen;
  if (_dependsOnOverride(shared, seen)) return _makeLocal(core);
  return shared;
}

void* ProviderContainer::_value(const ProviderCore& core) {
  Node* node = _node(core);
  if (!node->hasValue) node->owner->_create(node);
  return node->made.value.get();
}

void ProviderContainer::_create(Node* node) {
  // Catches longer cycles: if A watches B and B watches A, the second request for A arrives while
  // A is still being made.
  if (node->creating) throw std::logic_error("provider depends on itself: " + node->core.name);
  node->creating = true;
  try {
    Ref ref(this, node);
    Made made = node->override ? node->override->factory(ref, node->core) : node->core.factory(ref, node->core);
    node->made = std::move(made);
  } catch (...) {
    node->creating = false;
    // Takes back the links recorded before the throw; with hasValue still false, the next read
    // tries again.
    for (Node* dep : node->deps) dep->dependents.erase(node);
    node->deps.clear();
    throw;
  }
  node->creating = false;
  // Dropped only after success, so a retry after a throw still finds the handed-on value.
  node->previous.reset();
  node->hasValue = true;
  node->createdOrder = ++_creationCounter;
  if (node->made.notifier) {
    // Others may hold the notifier longer than the node lives, so its callback checks the flag
    // before using the pointer.
    std::weak_ptr<bool> alive = node->alive;
    node->made.notifier->_onChanged = [this, node, alive] {
      if (auto a = alive.lock(); a && *a) _changed(node);
    };
  }
}

void ProviderContainer::_notifyListeners(Node* node) {
  // Copy: a listener may cancel itself or others while being called.
  std::vector<std::function<void()>> callbacks;
  for (auto& [id, cb] : node->listeners) callbacks.push_back(cb);
  std::weak_ptr<bool> alive = node->alive;
  for (auto& cb : callbacks) {
    auto a = alive.lock();
    // An earlier callback may have let the value or the whole container go; the rest are then
    // skipped. One that was merely cancelled during this round still runs, as it is in the copy.
    if (!a || !*a || !node->hasValue) return;
    cb();
  }
}

void ProviderContainer::_changed(Node* node) {
  std::vector<Node*> relisten;
  // Dependents go before listeners are told, so a listener that reads one gets a fresh value. The
  // copy is needed because each disposal erases itself from the set.
  for (Node* d : std::vector<Node*>(node->dependents.begin(), node->dependents.end()))
    d->owner->_disposeNode(d, relisten);
  // This node's own listeners hear at once even inside a Batch; only the dependents wait.
  _notifyListeners(node);
  _recreateListened(relisten);
}

void ProviderContainer::_disposeNode(Node* node, std::vector<Node*>& relisten) {
  if (!node->hasValue) return;
  // Cleared first, so coming back to this node during the steps below ends at the check above.
  node->hasValue = false;
  for (Node* d : std::vector<Node*>(node->dependents.begin(), node->dependents.end()))
    d->owner->_disposeNode(d, relisten);
  // Taken while the value still exists and before the hooks can tear down what the snapshot reads.
  if (auto handOn = std::exchange(node->handOn, nullptr)) node->previous = handOn();
  auto hooks = std::move(node->disposeHooks);
  node->disposeHooks.clear();
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
  node->subscriptions.clear();
  for (Node* dep : node->deps) dep->dependents.erase(node);
  node->deps.clear();
  // A notifier still held elsewhere can change its state after this without waking anyone.
  if (node->made.notifier) node->made.notifier->_onChanged = nullptr;
  node->made = {};
  // Added after the dependents' own turns, which puts dependents ahead of what they watch.
  if (!node->listeners.empty()) relisten.push_back(node);
}

namespace {

struct BatchState {
  struct Deferred {
    Node* node;
    std::weak_ptr<bool> alive;
  };
  int depth = 0;
  std::vector<Deferred> nodes;
};

BatchState& batchState() {
  // One state per thread, so a Batch covers every container used on it.
  thread_local BatchState state;
  return state;
}

}  // namespace

ProviderContainer::Batch::Batch() { ++batchState().depth; }

ProviderContainer::Batch::~Batch() noexcept(false) {
  BatchState& state = batchState();
  if (--state.depth > 0) return;
  // The list is taken out and the depth is already 0, so changes made by the factories and
  // listeners below are handled at once.
  auto deferred = std::exchange(state.nodes, {});
  // A second exception during unwinding would end the program; the deferred values stay unmade
  // until they are read.
  if (std::uncaught_exceptions() > 0) return;
  // In the order they were let go of (dependents before what they watch), each once.
  std::set<const Node*> done;
  for (const auto& d : deferred) {
    const auto alive = d.alive.lock();
    // A node is listed twice when it is let go, read and let go again within one batch; it is
    // still made and announced once.
    if (!alive || !*alive || !done.insert(d.node).second) continue;
    if (!d.node->hasValue) d.node->owner->_create(d.node);
    d.node->owner->_notifyListeners(d.node);
  }
}

void ProviderContainer::_recreateListened(const std::vector<Node*>& nodes) {
  if (BatchState& state = batchState(); state.depth > 0) {
    for (Node* n : nodes) state.nodes.push_back({n, n->alive});
    return;
  }
  // Dependents come before what they watch; making one may already have made the
  // others, whose listeners must still hear of their new value.
  for (Node* n : nodes) {
    if (!*n->alive) continue;
    if (!n->hasValue) n->owner->_create(n);
    n->owner->_notifyListeners(n);
  }
}

void ProviderContainer::_invalidate(const ProviderKey& key) {
  Node* node = _findLocalOrShared(key);
  if (!node) return;
  std::vector<Node*> relisten;
  // A node shared from a parent is disposed in its owner, so the effect reaches every scope that
  // uses it.
  node->owner->_disposeNode(node, relisten);
  _recreateListened(relisten);
}

namespace {
void collectListened(const Node* node, std::set<const Node*>& seen, std::vector<std::string>& names) {
  // Two dependents may lead to the same node; it is named once.
  if (!seen.insert(node).second) return;
  if (!node->listeners.empty()) names.push_back(node->core.name);
  for (const Node* d : node->dependents) collectListened(d, seen, names);
}
}  // namespace

std::vector<std::string> ProviderContainer::_listenedThrough(const ProviderKey& key) const {
  std::vector<std::string> names;
  const Node* node = _findLocalOrShared(key);
  if (!node || !node->hasValue) return names;
  std::set<const Node*> seen;
  collectListened(node, seen, names);
  return names;
}

bool ProviderContainer::_releaseIfUnlistened(const ProviderKey& key) {
  Node* node = _findLocalOrShared(key);
  // Listeners added through Ref::listen count too, so a value that listens to this one keeps it
  // made.
  if (!node || !node->hasValue || !_listenedThrough(key).empty()) return false;
  std::vector<Node*> relisten;
  node->owner->_disposeNode(node, relisten);
  _recreateListened(relisten);
  return true;
}

Subscription ProviderContainer::_listen(const ProviderCore& core, std::function<void()> callback) {
  Node* node = _node(core);
  // Made before the callback is stored, so a factory that throws leaves no listener behind.
  if (!node->hasValue) node->owner->_create(node);
  uint64_t id = node->nextListenerId++;
  node->listeners.emplace(id, std::move(callback));
  std::weak_ptr<bool> alive = node->alive;
  return Subscription([node, id, alive] {
    if (auto a = alive.lock(); a && *a) node->listeners.erase(id);
  });
}

Ref::Ref(ProviderContainer* c, Node* n) : _container(c), _node(n), _subscriptions(&n->subscriptions) {}

void Ref::_depend(const ProviderCore& core) {
  Node* dep = _container->_node(core);
  // Catches only a direct self-watch; longer loops are caught in _create.
  if (dep == _node) throw std::logic_error("provider watches itself: " + core.name);
  // Linked before the value is read, so a failed make can undo it; watching the same provider
  // twice leaves one link.
  _node->deps.insert(dep);
  dep->dependents.insert(_node);
}

void Ref::onDispose(std::function<void()> hook) { _node->disposeHooks.push_back(std::move(hook)); }

// A later call replaces an earlier one.
void Ref::_setHandOn(std::function<std::shared_ptr<void>()> snapshot) { _node->handOn = std::move(snapshot); }

const void* Ref::_previous() const { return _node->previous.get(); }

void Ref::invalidateSelf() {
  std::vector<Node*> relisten;
  // The value this Ref served is let go inside the call; outside a Batch, a listened one is also
  // made again before it returns.
  _node->owner->_disposeNode(_node, relisten);
  _container->_recreateListened(relisten);
}

}  // namespace vp::state
