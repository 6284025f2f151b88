#pragma once
// What a scan file holds: the layout of its tables, and the identity of the
// drive it was saved from.

#include <cstdint>
#include <string>

class CDevice;

// What tells a drive from another: its size and the digests of its ends.
struct SourceIdentity {
  uint64_t size = 0;
  std::string head;
  std::string tail;
};

// The layout of the tables; a file of another version is refused.
inline constexpr int kFormatVersion = 2;
inline constexpr uint32_t kIdentityBytes = 1u << 20;

inline constexpr const char* kSchema = R"sql(
CREATE TABLE scan(key TEXT PRIMARY KEY, value);
CREATE TABLE notes(n INTEGER PRIMARY KEY, text TEXT);
CREATE TABLE directories(id INTEGER PRIMARY KEY, deleted INTEGER, parent INTEGER, name TEXT);
CREATE TABLE files(n INTEGER PRIMARY KEY, id INTEGER, parent INTEGER, name TEXT, time INTEGER, utc INTEGER,
                   size INTEGER, kind INTEGER, stream INTEGER, former INTEGER, walked INTEGER);
CREATE TABLE carved(n INTEGER PRIMARY KEY, type INTEGER, first INTEGER, last INTEGER, lastByte INTEGER,
                    extension TEXT, established INTEGER, guessed INTEGER, pieces BLOB, checked INTEGER,
                    verdict INTEGER, why TEXT);
CREATE TABLE walked(n INTEGER PRIMARY KEY, size INTEGER, firstRun INTEGER, runCount INTEGER, verdict INTEGER,
                    why INTEGER, scanned INTEGER, scannedVerdict INTEGER, scannedWhy INTEGER);
CREATE TABLE walked_runs(n INTEGER PRIMARY KEY, lcn INTEGER, clusters INTEGER, startVCN INTEGER, lastVCN INTEGER);
CREATE TABLE walked_texts(n INTEGER PRIMARY KEY, text TEXT);
CREATE TABLE structures_met(n INTEGER PRIMARY KEY, search INTEGER, at INTEGER, value INTEGER);
)sql";

// The drive's size and the digests of its first and last MiB: a different
// disk, or the same one changed at either end, is told apart.
bool IdentityOf(CDevice& device, SourceIdentity* identity, std::string* error);
