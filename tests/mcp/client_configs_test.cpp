// The AI clients' snippets and entries, and installing into their files on a temporary home.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "domain/models/bad_state_error.h"
#include "mcp/client_configs.h"

namespace fs = std::filesystem;

namespace vp::mcp {
namespace {

// The endpoint and token are fixed because the expected snippets and entries below spell both out
// inside string literals. Changing either one means changing those literals too.
const char* const kEndpoint = "http://127.0.0.1:51763/mcp";
const char* const kToken = "tok";

// Sets or unsets an environment variable for the life of the object.
class EnvVar {
 public:
  // The name is kept as a pointer, so it must outlive the object; the callers pass string
  // literals. The old value is saved before anything is written. An empty string and nullopt
  // differ here: "" leaves the variable set but empty, nullopt removes it.
  EnvVar(const char* name, const std::optional<std::string>& value) : _name(name) {
    if (const char* old = std::getenv(name)) _old = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  // A variable that was unset before is unset again rather than left empty, because `_old` stays
  // nullopt in that case.
  ~EnvVar() {
    if (_old) setenv(_name, _old->c_str(), 1);
    else unsetenv(_name);
  }

 private:
  const char* _name;
  std::optional<std::string> _old;
};

// Reads in binary, so the bytes compare exactly with what was written. A file that cannot be
// opened gives an empty string, not an error, so a comparison with non-empty text fails in the
// test itself.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `check` as a user without root's way through permissions (in a death-test child)
// and exits 0 when it holds.
template <class F>
void asUnprivileged(F check) {
  // Root passes permission checks whatever the mode bits say, so the check would prove nothing
  // without dropping the user first. Exit code 2 marks a failed drop and 1 a failed check, which
  // keeps the two apart in a death test's output.
  if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(2);
  // _Exit ends the process without unwinding or running exit handlers, so this function does not
  // return and belongs inside EXPECT_EXIT.
  std::_Exit(check() ? 0 : 1);
}

// Creates missing parent folders and replaces any earlier content. The stream is a temporary, so
// it is flushed and closed before the function returns and the next line of a test can read the
// file.
void writeText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(ClientConfigs, SixClientsWithTheirSnippetsAndEntries) {
  // Both variables must be set before the configs are built, because the expected paths below come
  // from them.
  EnvVar home("HOME", "/home/ann"), appData("APPDATA", "/home/ann/AppData");
  const auto configs = buildClientConfigs(kEndpoint, kToken);
  std::vector<std::string> ids;
  for (const auto& c : configs) ids.push_back(c.id);
  // The order matters beyond this test: the fixture and other tests pick clients by position, such
  // as 2 for cursor, 4 for gemini-cli and 5 for claude-desktop.
  EXPECT_EQ(ids, (std::vector<std::string>{"claude-code", "lm-studio", "cursor", "windsurf", "gemini-cli",
                                           "claude-desktop"}));
  EXPECT_EQ(configs[0].snippet,
            "claude mcp add --transport http vorn-plix http://127.0.0.1:51763/mcp --header \"Authorization: Bearer tok\"");
  EXPECT_EQ(toString(configs[0].format), "McpConfigFormat.command");
  // A client set up by a shell command has no JSON entry to merge into a file.
  EXPECT_FALSE(configs[0].entry);
  EXPECT_EQ(configs[1].snippet,
            "{\n  \"mcpServers\": {\n    \"vorn-plix\": {\n      \"url\": \"http://127.0.0.1:51763/mcp\",\n"
            "      \"headers\": {\n        \"Authorization\": \"Bearer tok\"\n      }\n    }\n  }\n}");
  // With no path there is no file to install into; FailuresLeaveTheFileAsItWas checks the error
  // that follows from this.
  EXPECT_FALSE(configs[1].configPath);
  EXPECT_EQ(configs[2].configPath, "/home/ann/.cursor/mcp.json");
  EXPECT_EQ(configs[3].configPath, "/home/ann/.codeium/windsurf/mcp_config.json");
  // dump() without arguments writes compact JSON, and the comparison is on text, so the order of
  // the keys counts as well as their values. This client names its address serverUrl where
  // Cursor's entry uses url.
  EXPECT_EQ(configs[3].entry->dump(), "{\"serverUrl\":\"http://127.0.0.1:51763/mcp\",\"headers\":{\"Authorization\":\"Bearer tok\"}}");
  EXPECT_EQ(configs[4].configPath, "/home/ann/.gemini/settings.json");
  EXPECT_EQ(configs[4].entry->begin().key(), "httpUrl");
  EXPECT_TRUE(configs[4].runsInTerminal);
  EXPECT_EQ(configs[5].configPath, "/home/ann/AppData/Claude/claude_desktop_config.json");
  EXPECT_TRUE(configs[5].needsBridge);
  // The bridge package is pinned: npx never runs whatever is newest.
  EXPECT_EQ(configs[5].entry->dump(),
            "{\"command\":\"npx\",\"args\":[\"-y\",\"mcp-remote@0.15.1\",\"http://127.0.0.1:51763/mcp\",\"--header\","
            "\"Authorization: Bearer tok\",\"--transport\",\"http-only\"]}");
  // The two escaped bytes are the UTF-8 form of a middle dot. The space after them ends the hex
  // escape, which would otherwise swallow following hex digits.
  EXPECT_EQ(configs[5].subtitle, "Free plan \xC2\xB7 via mcp-remote bridge");
  for (const auto& c : configs) {
    EXPECT_EQ(c.serverKey, "vorn-plix") << c.id;
    // rfind with position 0 can match only at the start, so a result of 0 means the text has this
    // prefix.
    EXPECT_EQ(c.downloadUrl.rfind("https://", 0), 0u) << c.id;
  }
}

TEST(ClientConfigs, HomeComesFromHomeThenUserProfile) {
  const struct {
    const char* name;
    std::optional<std::string> home, profile, appData;
    // The expected paths for configs[2] and configs[5]; nullopt means that the client gets no
    // path.
    std::optional<std::string> cursor, desktop;
  } cases[] = {
      {"HOME", "/h", "/p", "/a", "/h/.cursor/mcp.json", "/a/Claude/claude_desktop_config.json"},
      {"USERPROFILE", std::nullopt, "/p", std::nullopt, "/p/.cursor/mcp.json", std::nullopt},
      {"empty HOME is unset", "", "/p", "/a", "/p/.cursor/mcp.json", "/a/Claude/claude_desktop_config.json"},
      {"neither", std::nullopt, std::nullopt, "/a", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so each case starts from the restored environment and sets all
    // three variables, including the ones it wants absent.
    EnvVar home("HOME", c.home), profile("USERPROFILE", c.profile), appData("APPDATA", c.appData);
    const auto configs = buildClientConfigs(kEndpoint, kToken);
    EXPECT_EQ(configs[2].configPath, c.cursor) << c.name;
    EXPECT_EQ(configs[5].configPath, c.desktop) << c.name;
    // The last case sets APPDATA to "/a" and still expects no path, even for the desktop client
    // whose path is built from it: without a home folder no client has a file.
    if (!c.cursor) {
      for (const auto& config : configs) EXPECT_FALSE(config.configPath) << c.name << " " << config.id;
    }
  }
}

class ClientInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random number keeps test runs that share the temporary folder apart.
    root = fs::temp_directory_path() / ("vp_clients_" + std::to_string(rd()));
    fs::create_directories(root);
    home = std::make_unique<EnvVar>("HOME", root.string());
    appData = std::make_unique<EnvVar>("APPDATA", (root / "AppData").string());
    // Built after HOME and APPDATA point into the temporary root, so the installs in these tests
    // write there and not into the real home.
    configs = buildClientConfigs(kEndpoint, kToken);
    cursor = configs[2];
  }
  void TearDown() override {
    std::error_code ec;
    // A test may have made this folder read-only, and its files could not be deleted then, so the
    // rights come back first. The error code takes the failure when the folder does not exist.
    fs::permissions(root / ".cursor", fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }
  // Needs a config with a path, which SetUp provides by setting HOME: root/.cursor/mcp.json.
  fs::path file() const { return *cursor.configPath; }
  // The folder must exist, since directory_iterator throws on a missing one. The search is for a
  // substring, so a backup with a further suffix or number would be listed too and fail the
  // comparisons.
  std::vector<std::string> backups() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(file().parent_path()))
      if (e.path().filename().string().find(".vorn-backup") != std::string::npos)
        names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root;
  // Held by pointer because they can be made only once `root` is known. They put the old
  // environment back when the fixture is destroyed, after TearDown.
  std::unique_ptr<EnvVar> home, appData;
  std::vector<McpClientConfig> configs;
  McpClientConfig cursor;
};

// The entry in compact form, with its keys in the order they are written, ready to be pasted into
// the expected texts below.
const std::string kEntry =
    "{\"url\":\"http://127.0.0.1:51763/mcp\",\"headers\":{\"Authorization\":\"Bearer tok\"}}";

TEST_F(ClientInstallTest, InstallKeepsTheRestAndBacksUpWhatWasThere) {
  const struct {
    const char* name;
    std::optional<std::string> before;  // none: no file
    std::string after;                   // compact JSON of the file after the install
    std::vector<std::string> backups;
  } cases[] = {
      {"missing file", std::nullopt, "{\"mcpServers\":{\"vorn-plix\":" + kEntry + "}}", {}},
      {"other keys and servers",
       "{\"theme\":1,\"mcpServers\":{\"other\":{\"url\":\"x\"},\"vorn-plix\":{\"url\":\"old\"}},\"z\":[]}",
       "{\"theme\":1,\"mcpServers\":{\"other\":{\"url\":\"x\"},\"vorn-plix\":" + kEntry + "},\"z\":[]}",
       {"mcp.json.vorn-backup"}},
      {"blank", " \n", "{\"mcpServers\":{\"vorn-plix\":" + kEntry + "}}", {"mcp.json.vorn-backup"}},
      {"null servers", "{\"mcpServers\":null}", "{\"mcpServers\":{\"vorn-plix\":" + kEntry + "}}",
       {"mcp.json.vorn-backup"}},
  };
  for (const auto& c : cases) {
    // Removes the config and its backup from the previous case, so the backup list belongs to this
    // case alone.
    fs::remove_all(root / ".cursor");
    if (c.before) writeText(file(), *c.before);
    installClientConfig(cursor);
    // Parsing and dumping again drops the indentation, so the comparison covers keys, values and
    // their order but not the layout.
    EXPECT_EQ(Json::parse(readText(file())).dump(), c.after) << c.name;
    EXPECT_EQ(backups(), c.backups) << c.name;
    if (c.before && !c.backups.empty()) {
      // The backup is compared byte for byte, so even the blank file's " \n" must be kept as it
      // was.
      EXPECT_EQ(readText(file().string() + ".vorn-backup"), *c.before) << c.name;
    }
    EXPECT_TRUE(isClientConfigInstalled(cursor)) << c.name;
  }
  // Written with two-space indentation.
  EXPECT_EQ(readText(file()).substr(0, 20), "{\n  \"mcpServers\": {\n");
}

TEST_F(ClientInstallTest, LinksAndTextThatIsNoJsonObjectAreLeftAsTheyWere) {
  // The target lies outside .cursor because a real dotfiles setup does too, and because removing
  // .cursor takes away just the link. It therefore needs its own removal in the loop.
  const fs::path target = root / "dotfiles" / "cursor.json";
  const std::string linked = "{\"mine\":true}";
  const struct {
    const char* name;
    std::optional<std::string> text;  // none: a symbolic link to `target`
    bool targetExists;
    const char* why;
  } cases[] = {
      {"invalid JSON", "{ // comment\n}", true, "is not a valid JSON object"},
      {"array", "[1]", true, "is not a valid JSON object"},
      {"null", "null", true, "is not a valid JSON object"},
      {"cut short", "{\"mcpServers\":{", true, "is not a valid JSON object"},
      {"link", std::nullopt, true, "is a symbolic link"},
      {"dangling link", std::nullopt, false, "is a symbolic link"},
  };
  for (const auto& c : cases) {
    fs::remove_all(root / ".cursor");
    fs::remove_all(target.parent_path());
    if (c.text) {
      writeText(file(), *c.text);
    } else {
      if (c.targetExists) writeText(target, linked);
      fs::create_directories(file().parent_path());
      fs::create_symlink(target, file());
    }
    try {
      installClientConfig(cursor);
      // Reached only when the install returns normally. An exception of another type leaves the
      // test body and fails the test as well.
      ADD_FAILURE() << c.name << ": installed";
    } catch (const McpConfigLeftAsIsError& e) {
      // Which file, why, and what to do.
      EXPECT_EQ(std::string(e.what()).rfind(file().string() + " " + c.why + ", so Vorn Plix left it as it is. ", 0), 0u)
          << c.name << ": " << e.what();
      // The advice depends on the cause: broken text can be corrected and installed again, while
      // for a link the user is pointed to the file behind it.
      EXPECT_NE(std::string(e.what()).find(c.text ? "press Install again" : "the file the link points to"),
                std::string::npos)
          << e.what();
    }
    if (c.text) {
      EXPECT_EQ(readText(file()), *c.text) << c.name;
    } else {
      // symlink_status looks at the link itself, while fs::exists below follows a path to its end.
      // Together they show that the link was not replaced by a file and that a dangling link did
      // not get its target created.
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file()))) << c.name;
      EXPECT_EQ(fs::exists(target), c.targetExists) << c.name;
      if (c.targetExists) {
        EXPECT_EQ(readText(target), linked) << c.name;
      }
    }
    EXPECT_EQ(backups(), std::vector<std::string>{}) << c.name;
  }
  // A link whose file lists the server: removal leaves it too, and says so.
  fs::remove(file());
  writeText(target, "{\"mcpServers\":{\"vorn-plix\":{}}}");
  fs::create_symlink(target, file());
  // Reading follows the link, so the entry counts as installed even though writing through the
  // link is refused.
  EXPECT_TRUE(isClientConfigInstalled(cursor));
  // The two removals differ in how they report: this one throws, and uninstallClientConfig
  // swallows the same refusal.
  EXPECT_THROW(removeClientConfig(cursor), McpConfigLeftAsIsError);
  uninstallClientConfig(cursor);
  EXPECT_EQ(readText(target), "{\"mcpServers\":{\"vorn-plix\":{}}}");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file())));
}

TEST_F(ClientInstallTest, EachInstallKeepsOneBackupOfThePreviousText) {
  writeText(file(), "{\"mine\":true}");
  installClientConfig(cursor);
  const std::string first = readText(file());
  // The first install backs up {"mine":true}. The second backs up `first` over it, and later ones
  // find the file already equal to `first`, so one backup with that text remains.
  for (int i = 0; i < 3; ++i) installClientConfig(cursor);
  EXPECT_EQ(backups(), (std::vector<std::string>{"mcp.json.vorn-backup"}));
  EXPECT_EQ(readText(file().string() + ".vorn-backup"), first);
  // From the second install on, the backup holds the token too, so it must be as private as the
  // config.
  EXPECT_EQ(fs::status(file().string() + ".vorn-backup").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ClientInstallTest, FailuresLeaveTheFileAsItWas) {
  // In this style the child runs the test again from its start up to the death test, SetUp
  // included. It therefore has its own random root, and paths inside the checked lambda are the
  // child's.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // LM Studio lacks a path and Claude Code lacks an entry; each ends in the same kind of error,
  // naming the client.
  for (const auto& [index, message] : {std::pair<size_t, const char*>{1, "Auto-install is not available for LM Studio."},
                                        {0, "Auto-install is not available for Claude Code (CLI)."}}) {
    try {
      installClientConfig(configs[index]);
      ADD_FAILURE() << "no error for " << configs[index].id;
    } catch (const BadStateError& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
  // This is a valid JSON object whose mcpServers has the wrong type, so it gets a different error
  // from text that is no object at all.
  writeText(file(), "{\"mcpServers\":[1]}");
  EXPECT_THROW(installClientConfig(cursor), McpConfigTypeError);
  EXPECT_EQ(readText(file()), "{\"mcpServers\":[1]}");
  EXPECT_FALSE(isClientConfigInstalled(cursor));

  // A path that is a folder is never replaced.
  fs::remove(file());
  fs::create_directories(file());
  EXPECT_THROW(installClientConfig(cursor), McpConfigWriteError);
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_FALSE(isClientConfigInstalled(cursor));
  // Must return without throwing although the path is a folder.
  uninstallClientConfig(cursor);
  // fs::remove deletes a folder only when it is empty, so this would throw if the failed install
  // had left something inside.
  fs::remove(file());

  // A folder the user may not write to: the backup fails and stops the install.
  writeText(file(), "{\"mine\":true}");
  const auto backupsBefore = backups();
  // Readable by all (the unprivileged child keeps root's group), writable by none.
  fs::permissions(file().parent_path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The lambda holds only for this exact message. An install that succeeds reaches the final
  // return false and exits with 1.
  EXPECT_EXIT(asUnprivileged([&] {
                try {
                  installClientConfig(cursor);
                } catch (const McpConfigWriteError& e) {
                  return std::string(e.what()) == "Could not back up " + file().string();
                }
                return false;
              }),
              ::testing::ExitedWithCode(0), "");
  // Write access is needed again for the cleanup and for any later step in this folder.
  fs::permissions(file().parent_path(), fs::perms::owner_all);
  EXPECT_EQ(readText(file()), "{\"mine\":true}");
  EXPECT_EQ(backups(), backupsBefore);
}

TEST_F(ClientInstallTest, ALargeFileKeepsItsContent) {
  // 4 << 20 is 4,194,304 characters. With the 10 characters of JSON around them the file and its
  // backup are 4,194,314 bytes.
  const size_t kBig = 4 << 20;
  const std::string big = "{\"big\":\"" + std::string(kBig, 'x') + "\"}";
  writeText(file(), big);
  installClientConfig(cursor);
  Json after = Json::parse(readText(file()));
  EXPECT_EQ(after["big"].get<std::string>().size(), kBig);
  EXPECT_TRUE(after["mcpServers"].contains("vorn-plix"));
  EXPECT_EQ(fs::file_size(file().string() + ".vorn-backup"), big.size());
}

TEST_F(ClientInstallTest, PermissionsOfNewAndExistingFiles) {
  installClientConfig(cursor);
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  writeText(root / ".gemini" / "settings.json", "{}");
  // The usual 0644, readable by group and others, which the install must narrow to 0600.
  const auto shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(root / ".gemini" / "settings.json", shared);
  // Rewritten with the token inside: owner-only from then on.
  installClientConfig(configs[4]);
  EXPECT_EQ(fs::status(root / ".gemini" / "settings.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Removing the entry takes the token out and keeps the file's permissions.
  fs::permissions(root / ".gemini" / "settings.json", shared);
  uninstallClientConfig(configs[4]);
  EXPECT_EQ(fs::status(root / ".gemini" / "settings.json").permissions() & fs::perms::all, shared);
}

TEST_F(ClientInstallTest, PresenceAndRemoval) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    std::optional<std::string> text;
    bool installed;
    std::optional<std::string> afterRemoval;  // compact JSON; none: file unchanged
  } cases[] = {
      {"no file", std::nullopt, false, std::nullopt},
      {"blank", "  \n", false, std::nullopt},
      {"another server only", "{\"mcpServers\":{\"other\":{}}}", false, std::nullopt},
      {"another port counts", "{\"mcpServers\":{\"vorn-plix\":{\"url\":\"http://127.0.0.1:1/mcp\"}}}", true,
       "{\"mcpServers\":{}}"},
      {"keeps the others", "{\"a\":1,\"mcpServers\":{\"x\":2,\"vorn-plix\":{}}}", true,
       "{\"a\":1,\"mcpServers\":{\"x\":2}}"},
      {"not JSON", "{oops", false, std::nullopt},
  };
  for (const auto& c : cases) {
    fs::remove_all(root / ".cursor");
    if (c.text) writeText(file(), *c.text);
    // Presence is asked before the removal, on the untouched file; the removal then runs for
    // absent entries as well and must do nothing there.
    EXPECT_EQ(isClientConfigInstalled(cursor), c.installed) << c.name;
    uninstallClientConfig(cursor);
    if (!c.text) {
      // Removing from a missing file must not create one.
      EXPECT_FALSE(fs::exists(file())) << c.name;
    } else if (c.afterRemoval) {
      EXPECT_EQ(Json::parse(readText(file())).dump(), *c.afterRemoval) << c.name;
    } else {
      // Compared as raw text, so a file without the entry is not even reformatted.
      EXPECT_EQ(readText(file()), *c.text) << c.name;
    }
    // The first operand also guards the second: without a file the folder is missing and backups()
    // would throw.
    EXPECT_TRUE(!c.text || backups().empty()) << c.name;  // removal makes no backup
  }
  // Unreadable: not installed, and removal stays silent.
  const std::string text = "{\"mcpServers\":{\"vorn-plix\":{}}}";
  writeText(file(), text);
  fs::permissions(file(), fs::perms::none);
  // Both calls run as an unprivileged user, because root could read the file despite its empty
  // mode. A true result means that the removal returned and the file counts as not installed.
  EXPECT_EXIT(asUnprivileged([&] {
                uninstallClientConfig(cursor);
                return !isClientConfigInstalled(cursor);
              }),
              ::testing::ExitedWithCode(0), "");
  fs::permissions(file(), fs::perms::owner_all);
  EXPECT_EQ(readText(file()), text);
}

TEST(ClientConfigs, EntryHelpers) {
  // The name as an element of a list is no entry; it must be a key of an mcpServers object.
  EXPECT_FALSE(mcpConfigHasEntry(Json::parse("{\"mcpServers\":[\"vorn-plix\"]}")));
  // A config without mcpServers comes back as it was, with no empty object added.
  EXPECT_EQ(mcpConfigWithoutEntry(Json::parse("{\"a\":1}")).dump(), "{\"a\":1}");
  EXPECT_THROW(mcpConfigWithoutEntry(Json::parse("{\"mcpServers\":3}")), McpConfigTypeError);
}

}  // namespace
}  // namespace vp::mcp
