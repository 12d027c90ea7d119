#pragma once
// The platform's file save dialog, behind an interface so that exports can be
// driven without a window. The Qt Widgets implementation lives in the UI layers.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp {

struct SaveFileRequest {
  std::string title;
  std::string suggestedFileName;
  std::vector<std::string> allowedExtensions;  // without the dot: {"csv"}
  bool operator==(const SaveFileRequest&) const = default;
};

class SaveFileDialog {
 public:
  virtual ~SaveFileDialog() = default;
  // The chosen path, or nullopt when the user cancelled. May throw on a failure of
  // the dialog itself.
  virtual std::optional<std::string> chooseSavePath(const SaveFileRequest& request) = 0;
};

// Test double: answers with a set path (or cancels, or throws) and records requests.
class ScriptedSaveFileDialog : public SaveFileDialog {
 public:
  explicit ScriptedSaveFileDialog(std::optional<std::string> answer = std::nullopt) : _answer(std::move(answer)) {}
  void failWith(std::string message) { _failure = std::move(message); }

  std::optional<std::string> chooseSavePath(const SaveFileRequest& request) override {
    requests.push_back(request);
    if (_failure) throw std::runtime_error(*_failure);
    return _answer;
  }

  std::vector<SaveFileRequest> requests;

 private:
  std::optional<std::string> _answer;
  std::optional<std::string> _failure;
};

}  // namespace vp
