#pragma once
// The server's one LISTEN connection. A thread of its own waits on the socket and hands each
// notification on; when the connection drops it says so and opens it again with back-off.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vp::cloud::realtime {

inline constexpr const char* kNotifyChannel = "vp_realtime";

class ChangeListener {
 public:
  struct Callbacks {
    std::function<void()> connected;  // listening; the announcing triggers are attached
    std::function<void()> lost;       // the connection broke; notifications may be missed
    std::function<void(std::string payload)> notified;
  };

  // The callbacks run on the listener's thread.
  ChangeListener(std::string conninfo, Callbacks callbacks);
  ~ChangeListener();  // stops
  ChangeListener(const ChangeListener&) = delete;
  ChangeListener& operator=(const ChangeListener&) = delete;

  void start();
  void stop();

 private:
  void run();
  // Waits up to ms; false when stopping.
  bool pause(int ms);

  std::string _conninfo;
  Callbacks _callbacks;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::atomic<bool> _stopping{false};
  std::thread _thread;
};

}  // namespace vp::cloud::realtime
