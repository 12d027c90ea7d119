#pragma once
// The credential store when it works; on a desktop without one, a file in the data folder
// that only this user may read (0600), as desktop apps without a keyring do. The person is
// told once; a setting refuses the file (then nothing is kept and sign-in is asked at each
// start).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "services/platform/credential_store.h"

namespace vp {
class PreferencesStore;
}

namespace vp::backend {

inline constexpr const char* kSessionFileNotice =
    "This desktop has no credential store, so your sign-in is kept in a file in the data folder that only you "
    "can read.";

class FallbackCredentialStore final : public CredentialStore {
 public:
  static constexpr const char* kFileName = "session.json";
  // Preference keys: whether the file may be used (default true), and whether the person
  // was told that it is.
  static constexpr const char* kAllowFileKey = "session_file_allowed";
  static constexpr const char* kNoticeShownKey = "session_file_notice_shown";
  // Set while this desktop could keep no session (no credential store, file refused), so
  // the next start can say why it asks for the sign-in again.
  static constexpr const char* kNotKeptKey = "session_not_kept";

  // `notice` runs once (ever, per preferences) when the file is first used, on the thread
  // that wrote; it should only post the message. `scope` is the session storage's (its
  // index is carried into the file by that name).
  FallbackCredentialStore(std::shared_ptr<CredentialStore> primary, std::filesystem::path folder,
                          std::shared_ptr<PreferencesStore> preferences, std::function<void()> notice,
                          std::string scope = {});

  std::optional<std::string> read(const std::string& key) override;
  bool write(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;

  bool usingFile();
  // False when the setting refuses the file.
  bool fileAllowed() const;
  // True once a write was refused by the credential store while the file was refused:
  // nothing is kept on this desktop.
  bool refusedToKeep();
  std::filesystem::path filePath() const { return _folder / kFileName; }

 private:
  std::map<std::string, std::string> _load();
  // Writes the whole map beside the file, then renames it into place: a failure leaves
  // the previous file as it was.
  bool _save(const std::map<std::string, std::string>& values);
  // The index and the entries it lists, read from the credential store (no lock held).
  std::map<std::string, std::string> _primaryEntries();
  void _switchToFile(const std::map<std::string, std::string>& fromPrimary);
  void _noteKept(bool kept);

  std::shared_ptr<CredentialStore> _primary;
  std::filesystem::path _folder;
  std::shared_ptr<PreferencesStore> _preferences;
  std::function<void()> _notice;
  std::string _scope;
  std::string _indexKey;
  std::mutex _mutex;  // the file and the flags; never held across a call of the credential store
  bool _file = false;
  bool _refused = false;
};

}  // namespace vp::backend
