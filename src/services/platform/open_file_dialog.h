#pragma once
// The platform's file open dialog, behind an interface so that pickers can be driven
// without a window. The Qt Widgets implementation lives in the UI layers.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp {

struct OpenFileRequest {
  std::string title;
  std::string filterName;                      // "Images"
  std::vector<std::string> allowedExtensions;  // without the dot: {"png", "jpg"}
  bool operator==(const OpenFileRequest&) const = default;
};

class OpenFileDialog {
 public:
  virtual ~OpenFileDialog() = default;
  // The chosen file's path, or nullopt when the user cancelled. May throw on a failure
  // of the dialog itself.
  virtual std::optional<std::string> chooseOpenPath(const OpenFileRequest& request) = 0;
  // Several files at once, in the order the dialog gives them; empty when the user
  // cancelled. Pickers without multiple selection answer with their one file.
  virtual std::vector<std::string> chooseOpenPaths(const OpenFileRequest& request) {
    auto one = chooseOpenPath(request);
    if (!one) return {};
    return {std::move(*one)};
  }
};

// Test double: answers with a set path (or cancels, or throws) and records requests.
class ScriptedOpenFileDialog : public OpenFileDialog {
 public:
  explicit ScriptedOpenFileDialog(std::optional<std::string> answer = std::nullopt) : _answer(std::move(answer)) {}
  void setAnswer(std::optional<std::string> answer) { _answer = std::move(answer); }
  void failWith(std::string message) { _failure = std::move(message); }
  // The answer of the multiple-selection call; unset, it answers with the single answer.
  void setAnswers(std::vector<std::string> answers) { _answers = std::move(answers); }

  std::optional<std::string> chooseOpenPath(const OpenFileRequest& request) override {
    requests.push_back(request);
    if (_failure) throw std::runtime_error(*_failure);
    return _answer;
  }
  std::vector<std::string> chooseOpenPaths(const OpenFileRequest& request) override {
    if (!_answers) return OpenFileDialog::chooseOpenPaths(request);
    requests.push_back(request);
    if (_failure) throw std::runtime_error(*_failure);
    return *_answers;
  }

  std::vector<OpenFileRequest> requests;

 private:
  std::optional<std::string> _answer;
  std::optional<std::string> _failure;
  std::optional<std::vector<std::string>> _answers;
};

}  // namespace vp
