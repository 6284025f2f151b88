#include "support/ManifestCheck.h"

#include <gtest/gtest.h>

#include <set>

#include "support/Fixtures.h"
#include "support/Sha256.h"

size_t ExpectRecoveredAsManifest(const std::string& root, const FixtureCase& c) {
  size_t expected = 0;
  const std::vector<ManifestEntry> manifest = LoadManifest(c.Manifest());
  // A carved copy of a file listed by name is that file, written once by its name.
  std::set<std::string> named;
  for (const ManifestEntry& e : manifest) {
    if (e.state == "deleted" && ExpectedWhole(e.state, e.path, c)) named.insert(e.sha256);
  }
  for (const ManifestEntry& e : manifest) {
    if (!ExpectedWhole(e.state, e.path, c)) continue;
    if ((e.state == "carved" || e.state == "pieces") && named.count(e.sha256) != 0) continue;
    ++expected;
    bool same = false;
    // A stream, listed as "file:stream", is written as "file[stream]".
    std::string written = e.name;
    if (const size_t colon = written.find(':'); colon != std::string::npos) {
      written = written.substr(0, colon) + "[" + written.substr(colon + 1) + "]";
    }
    for (const std::string& path : FindFilesMatching(root, e.path + "/" + written)) {
      // A file whose clusters were taken since is written, with what they now hold.
      same = same || e.state == "overwritten" || Sha256OfFile(path) == e.sha256;
    }
    EXPECT_TRUE(same) << e.path << "/" << e.name;
  }
  return expected;
}


size_t CountListedInPart(const FixtureCase& c) {
  size_t count = 0;
  for (const ManifestEntry& e : LoadManifest(c.Manifest())) count += ListedInPart(e.state, e.path, c) ? 1 : 0;
  return count;
}
