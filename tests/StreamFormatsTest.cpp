// The formats made of streams and forms, each variant as its writer made
// it, walked from where it lies on the stream fixture with the old bytes or
// the next file after it: each ends where its structure does, as its kind.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "filetypes/BaseFile.h"
#include "filetypes/CarvedFormats.h"
#include "support/Fixtures.h"

namespace {

std::vector<uint8_t> ReadImage(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(StreamFormats, EachVariantEndsWhereItsStructureDoes) {
  const std::vector<uint8_t> image = ReadImage("stream-carve.img");
  ASSERT_FALSE(image.empty());
  const std::regex sectorOf(R"((\d+)\.)");
  size_t checked = 0;
  for (const ManifestEntry& e : LoadManifest("stream-carve.img")) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(e.name, match, sectorOf)) << e.name;
    const size_t start = std::stoull(match[1].str()) * 512;
    // What lies after the file: the next file at once, or the old bytes.
    const size_t end = std::min(image.size(), start + static_cast<size_t>(e.size) + 64 * 1024);
    const std::unique_ptr<CBaseFile> file = WalkCarvedContent(ByteSpan(image.data() + start, end - start));
    ASSERT_NE(file, nullptr) << e.name << " is not recognised";
    EXPECT_EQ(file->GetLength(kCarvedProbeSector), e.size) << e.name;
    const std::string folder = e.path.substr(e.path.rfind('/') + 1);
    EXPECT_EQ(TypeFolderName(file->typeCode), folder) << e.name;
    ++checked;
  }
  EXPECT_GE(checked, 10u);
}

}  // namespace
