#include "state/container/provider_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vp::state {
namespace {

// A small world of providers: a counter notifier, a derived label, a family keyed by
// sheet id, and a service with a dispose hook.
struct Counter : Notifier<int> {
  Counter() : Notifier(0) {}
  void inc() { setState(state() + 1); }
  void setSame() { setState(state()); }
};

int gLabelBuilds = 0;
int gServiceDisposed = 0;

const NotifierProvider<Counter> counterProvider("counter", [](Ref&) { return std::make_shared<Counter>(); });
const Provider<std::string> labelProvider("label", [](Ref& ref) {
  ++gLabelBuilds;
  return "count " + std::to_string(ref.watch(counterProvider));
});
const Family<std::string, std::string> sheetTitleProvider(
    "sheetTitle", [](Ref& ref, const std::string& id) { return id + "#" + std::to_string(ref.watch(counterProvider)); });
const Provider<std::shared_ptr<int>> serviceProvider("service", [](Ref& ref) {
  ref.onDispose([] { ++gServiceDisposed; });
  return std::make_shared<int>(7);
});
const Provider<int> independentProvider("independent", [](Ref&) { return 99; });
const Provider<std::string> usesBothProvider("usesBoth", [](Ref& ref) {
  return ref.watch(labelProvider) + "/" + std::to_string(ref.watch(independentProvider));
});

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLabelBuilds = 0;
    gServiceDisposed = 0;
  }
};

TEST_F(ContainerTest, LazyCreationAndCachedValues) {
  ProviderContainer c;
  EXPECT_FALSE(c.exists(labelProvider));
  EXPECT_EQ(c.read(labelProvider), "count 0");
  EXPECT_EQ(c.read(labelProvider), "count 0");
  EXPECT_EQ(gLabelBuilds, 1);
  EXPECT_EQ(&c.read(serviceProvider), &c.read(serviceProvider));
}

TEST_F(ContainerTest, NotifierChangeRebuildsWatchersAndCallsListeners) {
  ProviderContainer c;
  std::vector<std::string> seen;
  auto sub = c.listen(labelProvider, [&](const std::string& v) { seen.push_back(v); });
  c.notifier(counterProvider).inc();
  c.notifier(counterProvider).inc();
  c.notifier(counterProvider).setSame();  // equal state wakes nobody
  EXPECT_EQ(seen, (std::vector<std::string>{"count 1", "count 2"}));
  EXPECT_EQ(gLabelBuilds, 3);
  sub.cancel();
  c.notifier(counterProvider).inc();
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(c.read(labelProvider), "count 3");  // unlistened: rebuilt on the next read
}

TEST_F(ContainerTest, EveryListenedLinkOfAChainHearsTheChange) {
  // usesBoth -> label -> counter: rebuilding the outer value remakes the inner one on the
  // way, and the inner one's listener must still be told.
  ProviderContainer c;
  std::vector<std::string> labels, both;
  auto s1 = c.listen(labelProvider, [&](const std::string& v) { labels.push_back(v); });
  auto s2 = c.listen(usesBothProvider, [&](const std::string& v) { both.push_back(v); });
  c.notifier(counterProvider).inc();
  EXPECT_EQ(labels, (std::vector<std::string>{"count 1"}));
  EXPECT_EQ(both, (std::vector<std::string>{"count 1/99"}));
}

// A step that changes several inputs in turn makes what they feed once, after the last:
// the listeners hear only the final value, and a read in between still sees the present.
TEST_F(ContainerTest, ABatchMakesWhatItsChangesFeedOnceWhenItEnds) {
  ProviderContainer c;
  std::vector<std::string> labels, both;
  auto s1 = c.listen(labelProvider, [&](const std::string& v) { labels.push_back(v); });
  auto s2 = c.listen(usesBothProvider, [&](const std::string& v) { both.push_back(v); });
  const int buildsBefore = gLabelBuilds;
  {
    ProviderContainer::Batch outer;
    c.notifier(counterProvider).inc();
    c.invalidate(independentProvider);
    {
      ProviderContainer::Batch inner;
      c.notifier(counterProvider).inc();
    }
    EXPECT_TRUE(labels.empty());  // the inner batch's end is not the outer's
    c.notifier(counterProvider).inc();
    EXPECT_EQ(gLabelBuilds, buildsBefore);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"count 3"}));
  EXPECT_EQ(both, (std::vector<std::string>{"count 3/99"}));
  EXPECT_EQ(gLabelBuilds, buildsBefore + 1);
  {
    ProviderContainer::Batch batch;
    c.notifier(counterProvider).inc();
    EXPECT_EQ(c.read(labelProvider), "count 4");  // read in the batch: made now, told at the end
  }
  EXPECT_EQ(labels.back(), "count 4");
  EXPECT_EQ(labels.size(), 2u);
  // Without a batch, every change is heard as before.
  c.notifier(counterProvider).inc();
  EXPECT_EQ(labels.back(), "count 5");
}

// A listened value whose container is gone by the batch's end is passed over.
TEST_F(ContainerTest, ABatchOutlivingAContainerSkipsItsValues) {
  std::vector<std::string> labels;
  {
    ProviderContainer::Batch batch;
    {
      ProviderContainer c;
      auto s = c.listen(labelProvider, [&](const std::string& v) { labels.push_back(v); });
      c.notifier(counterProvider).inc();
    }
  }
  EXPECT_TRUE(labels.empty());
}

TEST_F(ContainerTest, FamiliesKeepOneValuePerKey) {
  ProviderContainer c;
  EXPECT_EQ(c.read(sheetTitleProvider("a")), "a#0");
  EXPECT_EQ(c.read(sheetTitleProvider("b")), "b#0");
  c.notifier(counterProvider).inc();
  EXPECT_EQ(c.read(sheetTitleProvider("a")), "a#1");
  EXPECT_EQ(&c.read(sheetTitleProvider("b")), &c.read(sheetTitleProvider("b")));
}

TEST_F(ContainerTest, ReleaseIfUnlistenedGoesOnlyWhenNothingMadeFromItIsHeard) {
  ProviderContainer c;
  c.read(counterProvider);
  c.notifier(counterProvider).inc();
  {
    // Heard through what is made from it (usesBoth -> label -> counter): it stays.
    auto sub = c.listen(usesBothProvider, [](const std::string&) {});
    EXPECT_FALSE(c.releaseIfUnlistened(labelProvider));
    EXPECT_EQ(c.listenedThrough(counterProvider), (std::vector<std::string>{"usesBoth"}));
    EXPECT_TRUE(c.exists(labelProvider));
  }
  EXPECT_TRUE(c.listenedThrough(counterProvider).empty());
  const int builds = gLabelBuilds;
  EXPECT_TRUE(c.releaseIfUnlistened(labelProvider));
  EXPECT_FALSE(c.releaseIfUnlistened(labelProvider));  // already gone
  // What was made from it went with it; what it watched stayed, and a read makes it again.
  EXPECT_EQ(c.read(counterProvider), 1);
  EXPECT_EQ(c.read(usesBothProvider), "count 1/99");
  EXPECT_EQ(gLabelBuilds, builds + 1);
}

TEST_F(ContainerTest, OverridesInvalidationAndDispose) {
  {
    ProviderContainer c({independentProvider.overrideWithValue(5),
                         sheetTitleProvider.overrideWith([](Ref&, const std::string& id) { return "T:" + id; })});
    EXPECT_EQ(c.read(independentProvider), 5);
    EXPECT_EQ(c.read(sheetTitleProvider("x")), "T:x");
    c.read(serviceProvider);
    c.invalidate(serviceProvider);
    EXPECT_EQ(gServiceDisposed, 1);
    c.read(serviceProvider);  // made again
  }
  EXPECT_EQ(gServiceDisposed, 2);  // the container's end disposes it
}

TEST_F(ContainerTest, ChildScopeRecreatesOnlyWhatDependsOnItsOverrides) {
  ProviderContainer parent;
  EXPECT_EQ(parent.read(usesBothProvider), "count 0/99");
  ProviderContainer child(parent, {counterProvider.overrideWith([] (Ref&) {
    auto c = std::make_shared<Counter>();
    c->inc();
    c->inc();
    return c;
  })});
  EXPECT_EQ(child.read(usesBothProvider), "count 2/99");  // re-made: depends on the override
  EXPECT_EQ(&child.read(independentProvider), &parent.read(independentProvider));  // shared
  EXPECT_EQ(&child.read(serviceProvider), &parent.read(serviceProvider));
  EXPECT_EQ(parent.read(usesBothProvider), "count 0/99");
  child.notifier(counterProvider).inc();
  EXPECT_EQ(child.read(labelProvider), "count 3");
  EXPECT_EQ(parent.read(labelProvider), "count 0");
}

TEST_F(ContainerTest, AsyncValueStates) {
  struct Loader : AsyncNotifier<int> {
    using AsyncNotifier::setData;
  };
  const NotifierProvider<Loader> loader("loader", [](Ref&) { return std::make_shared<Loader>(); });
  ProviderContainer c;
  EXPECT_TRUE(c.read(loader).isLoading());
  c.notifier(loader).setData(4);
  EXPECT_EQ(*c.read(loader).valueOrNull(), 4);
  c.notifier(loader).setError("db closed");
  EXPECT_TRUE(c.read(loader).hasError());
  EXPECT_EQ(c.read(loader).error, "db closed");
  EXPECT_EQ(*c.read(loader).valueOrNull(), 4);  // the last value stays visible
}

// A value read again keeps the last one of the same key while it loads; another key
// starts empty, so one user's value never shows for another.
TEST_F(ContainerTest, ReloadKeepsThePreviousValueOfTheSameKeyOnly) {
  struct Loader : AsyncNotifier<int> {};
  const NotifierProvider<ValueNotifier<std::string>> user("user", [](Ref&) {
    return std::make_shared<ValueNotifier<std::string>>("u1");
  });
  const NotifierProvider<Loader> loader("keptLoader", [&](Ref& ref) {
    return keepPreviousWhileLoading(ref, std::make_shared<Loader>(), ref.watch(user));
  });
  const Provider<int> shown("shown", [&](Ref& ref) {
    const auto& v = ref.watch(loader);
    return v.value.value_or(-1);
  });
  ProviderContainer c;
  std::vector<int> seen;
  auto sub = c.listen(shown, [&](int v) { seen.push_back(v); });
  EXPECT_EQ(c.read(shown), -1);
  c.notifier(loader).setData(1);
  c.invalidate(loader);
  EXPECT_TRUE(c.read(loader).isLoading());
  EXPECT_EQ(c.read(shown), 1);
  c.notifier(loader).setData(2);
  c.invalidate(loader);
  c.notifier(loader).setError("read failed");  // an error keeps it as well
  EXPECT_EQ(c.read(shown), 2);
  c.notifier(user).set("u2");
  EXPECT_TRUE(c.read(loader).isLoading());
  EXPECT_EQ(c.read(shown), -1);
  // Listeners hear every rebuild, and none of them before the key change saw "no value".
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 2, 2, 2, -1}));
}

TEST_F(ContainerTest, SelfDependencyIsAnErrorNotAHang) {
  extern const Provider<int> loopProvider;
  ProviderContainer c;
  EXPECT_THROW(c.read(loopProvider), std::logic_error);
}
const Provider<int> loopProvider("loop", [](Ref& ref) { return ref.read(loopProvider) + 1; });

}  // namespace
}  // namespace vp::state
