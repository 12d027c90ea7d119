#pragma once
// An operation found the data in a state it cannot work on (an unbalanced split, a merge
// across symbols, a missing parent). The text is "Bad state: " followed by the message.
#include <stdexcept>
#include <string>

namespace vp {

class BadStateError : public std::runtime_error {
 public:
  explicit BadStateError(const std::string& message)
      : std::runtime_error("Bad state: " + message), _message(message) {}
  // The message without the "Bad state: " prefix.
  const std::string& message() const { return _message; }

 private:
  std::string _message;
};

}  // namespace vp
