#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dravenka::server {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Receives one line of text about the database (lost, reached again, a failure); never
// the password.
using StoreNotes = std::function<void(std::string_view note)>;

struct StoreSettings {
  int burst = 5;        // uploads one client address may make at once
  double rate = 1.0;    // uploads per second it regains
  int connections = 4;  // connections a PostgreSQL store keeps; an SQLite file has one
  StoreNotes notes;     // may be empty
};

enum class Outcome {
  done,         // counted, charged or read
  limited,      // the client address has no upload left for now
  tooLarge,     // the total would pass the largest 64-bit count
  unavailable,  // the database failed or could not be reached
};

// What the store answers. Unless the outcome is `done`, nothing has changed.
struct StoreAnswer {
  Outcome outcome = Outcome::done;
  std::optional<std::int64_t> total;  // the new or the current total, for a done upload or read
};

// The world-wide kill total and the per-address limit on uploads. Every upload is one
// atomic statement that adds its count and gives back the new total; uploads that
// arrive while the database works are committed together, and each is answered only
// after its commit. Safe to call from many threads.
class KillStore {
 public:
  // Called once, on a thread of the store, or at once when no database is needed.
  using Done = std::function<void(const StoreAnswer&)>;

  virtual ~KillStore() = default;

  // The total from memory when this server knows it is current; nullopt when it has to
  // be read with fetchTotal.
  virtual std::optional<std::int64_t> knownTotal() const = 0;

  // Reads the total.
  virtual void fetchTotal(Done done) = 0;

  // Takes one of `client`'s uploads and, in the same commit, adds `count` (>= 0).
  virtual void add(std::string client, std::int64_t count, Done done) = 0;

  // Takes one of `client`'s uploads for an attempt that adds nothing, such as a forged one.
  virtual void charge(std::string client, Done done) = 0;
};

// True for a postgresql:// or postgres:// URI, the two prefixes libpq takes.
bool isPostgresUri(std::string_view db);

// A PostgreSQL store for such a URI, else an SQLite file at that path. Creates the schema
// when it is missing; throws StoreError when the database cannot be opened or reached,
// with the password never in the message.
std::unique_ptr<KillStore> openKillStore(const std::string& db, const StoreSettings& settings);

// One step of a store's schema: the statements that take it from `version - 1` to `version`.
struct SchemaStep {
  int version;
  const char* sql;
};

// The steps still to run on a database at `current`, in order. Throws StoreError when
// `current` is newer than the last step: a newer server has changed it.
std::span<const SchemaStep> stepsAfter(int current, std::span<const SchemaStep> steps);

}  // namespace dravenka::server
