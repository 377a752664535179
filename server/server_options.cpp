/*
 * Turns command-line arguments into a ServerOptions and prints the matching help, both from one
 * table of flags. Each entry pairs a setter that checks the text with a function that shows the
 * current value, so parsing and help cannot list different flags. Parsing changes its own copy of
 * the defaults and stops at the first bad argument with a message. The upload secret is read
 * separately, from a file, and its failures come back through an error string.
 */
#include "server_options.h"

#include "database_uri.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string_view>

namespace dravenka::server {

namespace {

template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
  // from_chars stops at the first character that does not fit, so "80x" parses as 80 and only the
  // check on end rejects it. A value too large for Number comes back as an error.
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <typename Number>
bool setInRange(Number& target, std::string_view text, Number low, Number high) {
  const auto value = parseNumber<Number>(text);
  // Both bounds are inclusive. The test is negated as a whole so that a "nan" given for a double,
  // which fails every comparison, is refused; the target then keeps its old value.
  if (!value || !(*value >= low && *value <= high)) return false;
  target = *value;
  return true;
}

// A stream drops trailing zeros: 1.0 shows as "1", where std::to_string would give "1.000000".
std::string showNumber(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The name is stored without its dashes. A setter that returns false may already have changed the
// options, so the caller must discard them, as parseOptions does.
struct Flag {
  std::string_view name;
  std::string_view valueName;
  std::string_view meaning;
  std::function<bool(ServerOptions&, std::string_view)> set;
  std::function<std::string(const ServerOptions&)> show;
};

const std::vector<Flag>& flags() {
  // Built once and never changed, so the pointers findFlag returns stay valid. The order here is
  // the order of the help text.
  static const std::vector<Flag> table = {
      {"db", "FILE|URI", "SQLite file or postgresql:// URI holding the kill total",
       [](ServerOptions& o, std::string_view v) { o.db = v; return !v.empty(); },
       [](const ServerOptions& o) { return withoutPassword(o.db); }},
      {"port", "PORT", "TCP port to listen on; 0 picks a free one",
       [](ServerOptions& o, std::string_view v) { return setInRange(o.port, v, 0, 65535); },
       [](const ServerOptions& o) { return std::to_string(o.port); }},
      {"address", "ADDR", "address to listen on",
       [](ServerOptions& o, std::string_view v) { o.address = v; return !v.empty(); },
       [](const ServerOptions& o) { return o.address; }},
      {"secret-file", "FILE", "file holding the upload secret shared with the game",
       [](ServerOptions& o, std::string_view v) { o.secretFile = v; return !v.empty(); },
       [](const ServerOptions& o) { return o.secretFile; }},
      {"cap", "N", "largest kill count accepted in one upload",
       [](ServerOptions& o, std::string_view v) {
         // The type is spelled out because the literal 0 is an int and would clash with
         // std::int64_t in deduction.
         return setInRange<std::int64_t>(o.cap, v, 0, std::numeric_limits<std::int64_t>::max());
       },
       [](const ServerOptions& o) { return std::to_string(o.cap); }},
      {"burst", "N", "uploads one client address may make in a row",
       [](ServerOptions& o, std::string_view v) { return setInRange(o.burst, v, 1, 1000000000); },
       [](const ServerOptions& o) { return std::to_string(o.burst); }},
      {"rate", "R", "uploads per second a client address regains after its burst",
       [](ServerOptions& o, std::string_view v) {
         return setInRange(o.rate, v, 0.0, 1e9);
       },
       [](const ServerOptions& o) { return showNumber(o.rate); }},
      {"latest-version", "CODE", "version code answered by /DRV1verze.php",
       [](ServerOptions& o, std::string_view v) {
         return setInRange<std::int64_t>(o.latestVersion, v, 0, std::numeric_limits<std::int64_t>::max());
       },
       [](const ServerOptions& o) { return std::to_string(o.latestVersion); }},
      {"connections-per-address", "N", "connections one client address may hold open at once",
       [](ServerOptions& o, std::string_view v) { return setInRange(o.connectionsPerAddress, v, 1, 1000000); },
       [](const ServerOptions& o) { return std::to_string(o.connectionsPerAddress); }},
      {"play-dir", "DIR", "folder of the browser build served under /play/",
       [](ServerOptions& o, std::string_view v) { o.playDir = v; return !v.empty(); },
       [](const ServerOptions& o) { return o.playDir; }},
      {"db-connections", "N", "connections kept open to a PostgreSQL database",
       [](ServerOptions& o, std::string_view v) { return setInRange(o.databaseConnections, v, 1, 100); },
       [](const ServerOptions& o) { return std::to_string(o.databaseConnections); }},
  };
  return table;
}

const Flag* findFlag(std::string_view name) {
  for (const Flag& flag : flags()) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args, ServerOptions defaults) {
  ServerOptions options = std::move(defaults);
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after the help flag, so a later mistake is still reported.
      options.help = true;
      continue;
    }
    // What is echoed may be a database URI given without its flag: never with its password.
    if (!arg.starts_with("--")) return {std::nullopt, "unexpected argument: " + withoutPassword(args[i])};
    arg.remove_prefix(2);
    const auto equals = arg.find('=');
    // Only the first '=' splits: "port=80" gives "port" and "80", and a URI value keeps its own
    // '='. Without one, substr takes the whole argument.
    const Flag* flag = findFlag(arg.substr(0, equals));
    if (flag == nullptr) return {std::nullopt, "unknown option: --" + std::string(arg.substr(0, equals))};
    std::string value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value even if it starts with dashes, and the loop then
      // skips it.
      value = args[++i];
    } else {
      return {std::nullopt, "option --" + std::string(flag->name) + " needs a value"};
    }
    if (!flag->set(options, value)) {
      return {std::nullopt, "bad value for --" + std::string(flag->name) + ": " + withoutPassword(value)};
    }
  }
  return {options, ""};
}

std::string flagHelp(const ServerOptions& defaults) {
  std::string text;
  for (const Flag& flag : flags()) {
    std::string left = "  --" + std::string(flag.name) + " " + std::string(flag.valueName);
    // Pads to column 24 but leaves at least one space: "  --port PORT" grows from 13 to 24
    // characters, the 29 of connections-per-address to 30.
    left.resize(std::max<std::size_t>(left.size() + 1, 24), ' ');
    text += left + std::string(flag.meaning) + " (default: " + flag.show(defaults) + ")\n";
  }
  text += "  --help                show this text\n";
  return text;
}

std::string loadSecret(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read the secret file " + path;
    return "";
  }
  std::ostringstream content;
  content << file.rdbuf();
  const std::string text = content.str();
  constexpr std::string_view space = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(space);
  if (first == std::string::npos) {
    error = "the secret file " + path + " is empty";
    return "";
  }
  // Inner white space stays. For "  ab\n" first is 2 and the last match 3, giving length 2.
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace dravenka::server
