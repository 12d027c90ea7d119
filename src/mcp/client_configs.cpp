/*
 * Builds a setup card for each supported AI client and installs, checks or removes the server's
 * entry in that client's JSON config. buildClientConfigs makes the cards from an endpoint and a
 * token; install, check and removal take one card and work on the file its configPath names. A
 * config is read and checked in full before it is changed. New text goes to a temporary file that
 * then replaces the target by a rename, and installing first backs up a file that was already
 * there.
 */
#include "mcp/client_configs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "domain/models/bad_state_error.h"
#include "domain/utils/unicode.h"

// The clients' own pages and the bridge package are build settings (CMakeLists.txt).
#ifndef VP_MCP_REMOTE_PACKAGE
#define VP_MCP_REMOTE_PACKAGE "mcp-remote@0.15.1"
#endif
#ifndef VP_CLAUDE_CODE_URL
#define VP_CLAUDE_CODE_URL ""
#endif
#ifndef VP_LM_STUDIO_URL
#define VP_LM_STUDIO_URL ""
#endif
#ifndef VP_CURSOR_URL
#define VP_CURSOR_URL ""
#endif
#ifndef VP_WINDSURF_URL
#define VP_WINDSURF_URL ""
#endif
#ifndef VP_GEMINI_CLI_URL
#define VP_GEMINI_CLI_URL ""
#endif
#ifndef VP_CLAUDE_DESKTOP_URL
#define VP_CLAUDE_DESKTOP_URL ""
#endif

namespace fs = std::filesystem;

namespace vp::mcp {

namespace {

// Install, check and removal all find the entry by this key, so after a change to it, entries
// already written would no longer be recognised.
constexpr const char* kServerKey = "vorn-plix";

// An empty variable counts as unset: a blank HOME would put the files under the root folder.
std::optional<std::string> environment(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> homeFolder() {
  if (auto home = environment("HOME")) return home;
  return environment("USERPROFILE");
}

// Without a home folder the result is empty and becomes the card's configPath, which turns
// auto-install off for that client.
std::optional<std::string> underHome(std::initializer_list<const char*> parts) {
  auto home = homeFolder();
  if (!home) return std::nullopt;
  fs::path p(*home);
  for (const char* part : parts) p /= part;
  return p.string();
}

Json headerEntry(const char* urlKey, const std::string& endpoint, const std::string& bearer) {
  // The doubled braces matter: a list of pairs that start with a string becomes a JSON object,
  // while a single pair of strings would become an array.
  return {{urlKey, endpoint}, {"headers", {{"Authorization", bearer}}}};
}

// The `replace` handler writes U+FFFD for invalid UTF-8, where the default handler would throw.
std::string pretty(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string jsonSnippet(const Json& entry) { return pretty(Json{{"mcpServers", {{kServerKey, entry}}}}); }

// What was found at a config path: nothing, something unreadable (text none) or its text.
struct FileText {
  bool exists = false;
  std::optional<std::string> text;
};

// When something is at the path but can't be read, the result is exists = true with no text. The
// installer then stops with an error instead of taking the file for missing and writing over it.
FileText readFile(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return {true, std::nullopt};
  if (!fs::exists(status)) return {};
  if (fs::is_directory(status)) return {true, std::nullopt};
  // Opened at its end so that tellg gives the size; binary mode keeps that size equal to the
  // number of bytes read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {fs::exists(path, ec), std::nullopt};  // gone since, or unreadable
  const std::streamoff size = in.tellg();
  if (size < 0) return {true, std::nullopt};
  std::string text(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(text.data(), size)) return {true, std::nullopt};
  return {true, std::move(text)};
}

std::optional<Json> jsonObjectOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  if (auto [start, end] = trimmedUtf8Span(*text); start == end) return std::nullopt;  // blank
  // A failed parse comes back as a discarded value, not an exception. A valid array or number is
  // turned down too, as the callers need an object.
  Json parsed = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

bool isSymlink(const fs::path& path) {
  // symlink_status looks at the link itself, where status would follow it.
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

[[noreturn]] void leftAsIs(const fs::path& path, const std::string& why, const std::string& whatToDo) {
  throw McpConfigLeftAsIsError(path.string() + " " + why + ", so Vorn Plix left it as it is. " + whatToDo);
}

// Saving ends in a rename, which would put a plain file in place of the link and leave the file it
// points to unchanged.
void refuseSymlink(const fs::path& path) {
  if (isSymlink(path))
    leftAsIs(path, "is a symbolic link",
             "Use \u201cCopy instead\u201d and add the config to the file the link points to yourself.");
}

// Writes `text` to a new file with `perms` (set before any byte is written); false when it exists already
// or anything fails (then nothing is left behind).
bool writeNewFile(const fs::path& path, const std::string& text, fs::perms perms) {
  std::error_code ec;
  if (fs::exists(path, ec) || ec) return false;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
  }
  fs::permissions(path, perms, ec);
  bool ok = !ec;
  if (ok) {
    // Opening the file again needs owner write permission, which is why replaceFile adds it to the
    // permissions it passes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check, so that an error in the final flush also counts as a failure.
    out.close();
    ok = static_cast<bool>(out);
  }
  if (!ok) fs::remove(path, ec);
  return ok;
}

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// The previous text goes beside the file as its one backup, replacing an older one, in
// one rename: a failure leaves the older backup whole. Owner-only, as it may hold a token.
void backUp(const fs::path& path, const std::optional<std::string>& text) {
  const fs::path backup = path.string() + ".vorn-backup";
  if (text) {
    std::random_device rd;
    // The temporary file sits in the same folder as the backup, so the rename stays within one
    // file system.
    const fs::path temp = backup.parent_path() / ("." + backup.filename().string() + ".vp-" + std::to_string(rd()));
    if (writeNewFile(temp, *text, kOwnerOnly)) {
      std::error_code ec;
      fs::rename(temp, backup, ec);
      if (!ec) return;
      fs::remove(temp, ec);
    }
  }
  // Reached when there is no text or a step failed; installClientConfig then ends before it
  // touches the config itself.
  throw McpConfigWriteError("Could not back up " + path.string());
}

// Replaces the file in one rename, so a failure half-way never leaves it cut short. A file
// that carries the token is owner-only; otherwise an existing one keeps its permissions.
void replaceFile(const fs::path& file, const std::string& text, bool existed, bool holdsToken) {
  fs::perms perms = kOwnerOnly;
  std::error_code ec;
  if (existed && !holdsToken) {
    auto status = fs::status(file, ec);
    // If the status can't be read, the owner-only default stays.
    if (!ec) perms = status.permissions();
  }
  std::random_device rd;
  const fs::path temp = file.parent_path() / ("." + file.filename().string() + ".vp-" + std::to_string(rd()));
  if (!writeNewFile(temp, text, perms | fs::perms::owner_write)) throw McpConfigWriteError("Could not write " + file.string());
  // A read-only file of mode 0444 is written as 0644 and set back to 0444 before the rename.
  if (perms != (perms | fs::perms::owner_write)) fs::permissions(temp, perms, ec);
  fs::rename(temp, file, ec);
  if (ec) {
    // The config still has its old content here; only the temporary file has to go.
    fs::remove(temp, ec);
    throw McpConfigWriteError("Could not write " + file.string());
  }
}

}  // namespace

std::string toString(McpConfigFormat format) {
  return format == McpConfigFormat::command ? "McpConfigFormat.command" : "McpConfigFormat.json";
}

Json buildBridgeEntry(const std::string& endpoint, const std::string& token) {
  return {{"command", "npx"},
          {"args", {"-y", VP_MCP_REMOTE_PACKAGE, endpoint, "--header", "Authorization: Bearer " + token,
                    "--transport", "http-only"}}};
}

std::vector<McpClientConfig> buildClientConfigs(const std::string& endpoint, const std::string& token) {
  const std::string bearer = "Bearer " + token;
  // The clients look for the address under different keys, so these three entries differ in that
  // key alone.
  const Json url = headerEntry("url", endpoint, bearer);
  const Json serverUrl = headerEntry("serverUrl", endpoint, bearer);
  const Json httpUrl = headerEntry("httpUrl", endpoint, bearer);
  const Json bridge = buildBridgeEntry(endpoint, token);
  // APPDATA is a Windows variable, normally unset elsewhere: then Claude Desktop's card
  // offers the snippet only, without auto-install.
  std::optional<std::string> claudeDesktopPath;
  if (auto appData = environment("APPDATA"); appData && homeFolder())
    claudeDesktopPath = (fs::path(*appData) / "Claude" / "claude_desktop_config.json").string();

  std::vector<McpClientConfig> configs;
  // This card has neither a path nor an entry, so installClientConfig refuses it and the user runs
  // the command instead.
  configs.push_back({"claude-code", "Claude Code (CLI)", "Best agentic quality \xC2\xB7 needs a subscription",
                     "Claude Code", VP_CLAUDE_CODE_URL, true, McpConfigFormat::command,
                     std::string("claude mcp add --transport http ") + kServerKey + " " + endpoint +
                         " --header \"Authorization: " + bearer + "\"",
                     kServerKey, std::nullopt, std::nullopt, false});
  // Has an entry but no path, so this one can't be installed automatically either.
  configs.push_back({"lm-studio", "LM Studio", "Fully local \xC2\xB7 free \xC2\xB7 offline", "LM Studio",
                     VP_LM_STUDIO_URL, false, McpConfigFormat::json, jsonSnippet(url), kServerKey, std::nullopt,
                     url, false});
  configs.push_back({"cursor", "Cursor", "Free tier \xC2\xB7 native", "Cursor", VP_CURSOR_URL, false,
                     McpConfigFormat::json, jsonSnippet(url), kServerKey, underHome({".cursor", "mcp.json"}), url,
                     false});
  configs.push_back({"windsurf", "Windsurf (Devin)", "Free tier \xC2\xB7 native", "Windsurf", VP_WINDSURF_URL, false,
                     McpConfigFormat::json, jsonSnippet(serverUrl), kServerKey,
                     underHome({".codeium", "windsurf", "mcp_config.json"}), serverUrl, false});
  configs.push_back({"gemini-cli", "Gemini CLI", "Terminal (CLI) \xC2\xB7 needs Google login", "Gemini CLI",
                     VP_GEMINI_CLI_URL, true, McpConfigFormat::json, jsonSnippet(httpUrl), kServerKey,
                     underHome({".gemini", "settings.json"}), httpUrl, false});
  configs.push_back({"claude-desktop", "Claude Desktop", "Free plan \xC2\xB7 via mcp-remote bridge", "Claude Desktop",
                     VP_CLAUDE_DESKTOP_URL, false, McpConfigFormat::json, jsonSnippet(bridge), kServerKey,
                     claudeDesktopPath, bridge, true});
  return configs;
}

bool mcpConfigHasEntry(const Json& root) {
  if (!root.is_object()) return false;
  auto it = root.find("mcpServers");
  return it != root.end() && it->is_object() && it->contains(kServerKey);
}

// Works on a copy. Other servers and top-level keys stay, and when ours was the last entry an
// empty `mcpServers` object remains. If `mcpServers` is missing or null, there is nothing to
// remove.
Json mcpConfigWithoutEntry(const Json& root) {
  auto it = root.find("mcpServers");
  if (it == root.end() || it->is_null()) return root;
  if (!it->is_object()) throw McpConfigTypeError("\"mcpServers\" is not a JSON object");
  Json copy = root;
  copy["mcpServers"].erase(kServerKey);
  return copy;
}

// Looks for the key only, so an entry with another token or endpoint still counts as installed. A
// file that can't be read or parsed counts as not installed.
bool isClientConfigInstalled(const McpClientConfig& config) {
  if (!config.configPath) return false;
  try {
    auto root = jsonObjectOf(readFile(*config.configPath).text);
    return root && mcpConfigHasEntry(*root);
  } catch (...) {
    return false;
  }
}

// Merges into the file: only our key under `mcpServers` is set, so a second install renews the
// entry instead of adding another. The checks on the content come before the backup, so a refused
// file keeps both its text and its older backup.
void installClientConfig(const McpClientConfig& config) {
  if (!config.configPath || !config.entry)
    throw BadStateError("Auto-install is not available for " + config.name + ".");
  const fs::path path(*config.configPath);
  refuseSymlink(path);
  const FileText found = readFile(path);
  Json root = Json::object();
  if (found.exists) {
    if (!found.text) throw McpConfigWriteError("Could not read " + path.string());
    // A blank file counts as an empty object; jsonObjectOf alone would make it look malformed.
    if (auto [start, end] = trimmedUtf8Span(*found.text); start != end) {
      auto existing = jsonObjectOf(found.text);
      if (!existing)
        leftAsIs(path, "is not a valid JSON object",
                 "Fix or delete that file and press Install again, or use \u201cCopy instead\u201d.");
      root = std::move(*existing);
    }
    // A null `mcpServers` is accepted and replaced below, but a list or string is refused, as
    // overwriting it would lose what the user had there.
    if (auto it = root.find("mcpServers"); it != root.end() && !it->is_null() && !it->is_object())
      throw McpConfigTypeError("\"mcpServers\" in " + path.string() + " is not a JSON object");
    backUp(path, found.text);
  } else {
    std::error_code ec;
    // Folders that exist already are no error, so this also covers a folder that merely lacks the
    // file.
    fs::create_directories(path.parent_path(), ec);
    if (ec) throw McpConfigWriteError("Could not create " + path.parent_path().string() + ": " + ec.message());
  }
  Json servers = Json::object();
  if (auto it = root.find("mcpServers"); it != root.end() && !it->is_null()) servers = *it;
  servers[kServerKey] = *config.entry;
  root["mcpServers"] = std::move(servers);
  // The file becomes owner-only even if others could read it before, because it now holds the
  // token.
  replaceFile(path, pretty(root), found.exists, /*holdsToken=*/true);
}

// Does nothing when there is no path, no file, no valid JSON object or no entry. An unreadable
// file throws instead, since the entry may still be in it.
void removeClientConfig(const McpClientConfig& config) {
  if (!config.configPath) return;
  const fs::path path(*config.configPath);
  const FileText found = readFile(path);
  if (!found.exists) return;
  if (!found.text) throw McpConfigWriteError("Could not read " + path.string());
  auto root = jsonObjectOf(found.text);
  if (!root || !mcpConfigHasEntry(*root)) return;
  // Reading followed the link, so the entry is known to be in its target. A link whose target has
  // no entry never gets here and raises no error.
  if (isSymlink(path))
    leftAsIs(path, "is a symbolic link", "Remove the \u201cvorn-plix\u201d entry from the file the link points to yourself.");
  // Our entry is no longer in the new text, so the file keeps the permissions it has.
  replaceFile(path, pretty(mcpConfigWithoutEntry(*root)), true, /*holdsToken=*/false);
}

// Drops every error from removeClientConfig, so a normal return does not prove that the entry is
// gone.
void uninstallClientConfig(const McpClientConfig& config) {
  try {
    removeClientConfig(config);
  } catch (...) {
  }
}

}  // namespace vp::mcp
