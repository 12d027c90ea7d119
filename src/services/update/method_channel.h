#pragma once
// A named in-process channel through which the host side of the app calls into a service
// by method name; every call is answered with no result.
#include <functional>
#include <string>

namespace vp::update {

class MethodChannel {
 public:
  using Reply = std::function<void()>;
  using Handler = std::function<void(const std::string& method, Reply reply)>;

  explicit MethodChannel(std::string name) : _name(std::move(name)) {}
  const std::string& name() const { return _name; }
  void setMethodCallHandler(Handler handler) { _handler = std::move(handler); }
  bool hasHandler() const { return static_cast<bool>(_handler); }
  // Without a handler the call is answered at once.
  void invokeMethod(const std::string& method, Reply reply = {}) {
    if (!reply) reply = [] {};
    if (!_handler) {
      reply();
      return;
    }
    _handler(method, std::move(reply));
  }

 private:
  std::string _name;
  Handler _handler;
};

inline constexpr const char* kUpdatesChannelName = "com.vornplix.vornPlix/updates";

}  // namespace vp::update
