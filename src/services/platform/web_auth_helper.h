#pragma once
// The browser sign-in helper: shows the browser at an address and waits for the redirect
// to a custom scheme. The double below answers as a test tells it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vp::backend {

// Ends with the address the browser was sent back to, or with an error code ("CANCELED"
// when the flow was closed before it came back).
class WebAuthHelper {
 public:
  struct Outcome {
    std::optional<std::string> callbackUrl;
    std::string errorCode;
    std::string errorMessage;
  };
  virtual ~WebAuthHelper() = default;
  virtual void authenticate(const std::string& url, const std::string& callbackScheme,
                            std::function<void(const Outcome&)> done) = 0;
};

inline constexpr const char* kWebAuthCanceled = "CANCELED";
// The custom scheme the browser sign-in comes back on.
inline constexpr const char* kOAuthSchemeName = "io.supabase.vornplix";

// Keeps each request; answers at once with `answer` when one is set, else when told.
class ScriptedWebAuthHelper final : public WebAuthHelper {
 public:
  std::optional<Outcome> answer;
  std::vector<std::string> urls;

  void authenticate(const std::string& url, const std::string&, std::function<void(const Outcome&)> done) override {
    urls.push_back(url);
    if (answer) return done(*answer);
    _pending = std::move(done);
  }
  bool pending() const { return bool(_pending); }
  void finish(const Outcome& outcome) {
    auto done = std::move(_pending);
    _pending = nullptr;
    if (done) done(outcome);
  }

 private:
  std::function<void(const Outcome&)> _pending;
};

}  // namespace vp::backend
