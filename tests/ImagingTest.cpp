// A failing drive copied to an image once, with a map in GNU ddrescue's
// format: the map read and written, copies stopped and continued, a drive
// that stops answering, ddrescue going on with our copy and we with its, and
// the image scanned with its map.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <set>

#include "app/DriveImager.h"
#include "app/ReasonTexts.h"
#include "app/ScanSession.h"
#include "platform/Drives.h"
#include "platform/ImageOutput.h"
#include "scan/ScanThread.h"
#include "support/FailingDevice.h"
#include "support/FakeProgress.h"
#include "support/Fixtures.h"
#include "support/ParamNames.h"

namespace {

constexpr uint32_t kSector = 512;

std::shared_ptr<const std::vector<uint8_t>> RandomBytes(size_t size, unsigned seed) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(size);
  std::mt19937 random(seed);
  for (uint8_t& byte : *bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The blocks a copy of a device with these bad sectors must end with.
std::vector<std::pair<uint64_t, char>> ExpectedBlocks(uint64_t size, const std::set<uint64_t>& bad) {
  CRescueMap map(size);
  map.Set(0, size, kFinished);
  for (uint64_t sector : bad) map.Set(sector * kSector, kSector, kBadSector);
  std::vector<std::pair<uint64_t, char>> blocks;
  for (const RescueBlock& b : map.Blocks()) blocks.emplace_back(b.pos, b.status);
  return blocks;
}

std::vector<std::pair<uint64_t, char>> BlocksOf(const CRescueMap& map) {
  std::vector<std::pair<uint64_t, char>> blocks;
  for (const RescueBlock& b : map.Blocks()) blocks.emplace_back(b.pos, b.status);
  return blocks;
}

// The source's bytes with its bad sectors as the holes an image leaves for them.
std::vector<uint8_t> SourceOutsideBad(const std::vector<uint8_t>& source, const std::set<uint64_t>& bad) {
  std::vector<uint8_t> expected = source;
  for (uint64_t sector : bad) std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(sector * kSector), kSector, 0);
  return expected;
}

ImagingOptions SmallReads() {
  ImagingOptions options;
  options.largeRead = 64 * 1024;
  options.smallRead = 8 * 1024;
  options.firstSkip = 16 * 1024;
  options.deadAfter = 32;
  return options;
}

// One run over the device, the map written to and read back from its file between runs as a real copy does.
ImagingOutcome RunOnce(CDevice& device, const std::string& imagePath, const std::string& mapPath, uint64_t size,
                       const std::function<bool()>& stop) {
  std::string text, error;
  CRescueMap map(size);
  if (ReadTextFile(mapPath, &text)) {
    std::optional<CRescueMap> loaded = CRescueMap::Parse(text, size, &error);
    EXPECT_TRUE(loaded) << error;
    if (loaded) map = *loaded;
  }
  std::unique_ptr<CImageOutput> image = CImageOutput::Open(imagePath, &error);
  EXPECT_NE(image, nullptr) << error;
  CDriveImager imager(device, *image, map, kSector, SmallReads());
  return imager.Run(stop, [](const ImagingProgress&) {},
                    [&](const CRescueMap& m) { return ReplaceTextFile(mapPath, m.Text(), &error); });
}

struct MapCase {
  const char* what;
  const char* text;
  bool parses;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.what; }

class MapText : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapText, ReadAsDdrescueWritesIt) {
  std::string error;
  const std::optional<CRescueMap> map = CRescueMap::Parse(GetParam().text, 0x100000, &error);
  EXPECT_EQ(map.has_value(), GetParam().parses) << error;
  if (!map) {
    EXPECT_NE(ReasonInEnglish(error).find("line"), std::string::npos) << error;
    return;
  }
  // What is read is written back the same way, and a device past the map is untried.
  const std::optional<CRescueMap> again = CRescueMap::Parse(map->Text(), 0x100000, &error);
  ASSERT_TRUE(again);
  EXPECT_EQ(BlocksOf(*again), BlocksOf(*map));
  EXPECT_EQ(map->Blocks().back().pos + map->Blocks().back().size, 0x100000u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MapText,
    ::testing::Values(
        MapCase{"as_ddrescue_1_27_writes_it",
                "# Mapfile. Created by GNU ddrescue version 1.27\n# Command line: ddrescue /dev/sdb a.img a.map\n"
                "# Start time:   2026-12-13 11:00:00\n# current_pos  current_status  current_pass\n"
                "0x00010000     ?               1\n#      pos        size  status\n"
                "0x00000000  0x00010000  +\n0x00010000  0x00000200  -\n0x00010200  0x0000FE00  *\n",
                true},
        MapCase{"with_a_windows_line_end_and_decimal_numbers", "0 + 1\r\n0 512 +\r\n512 1024 -\r\n", true},
        MapCase{"no_current_position", "0x0 0x200 +\n", false},
        MapCase{"a_gap_between_blocks", "0x0 + 1\n0x0 0x200 +\n0x400 0x200 +\n", false},
        MapCase{"a_block_past_the_device", "0x0 + 1\n0x0 0x200000 +\n", false},
        MapCase{"an_unknown_status", "0x0 + 1\n0x0 0x200 x\n", false},
        MapCase{"a_negative_size", "0x0 + 1\n0x0 -5 +\n", false}),
    NameFromWhat());

TEST(RescueMap, SetSplitsAndJoinsBlocks) {
  CRescueMap map(10 * kSector);
  map.Set(2 * kSector, 3 * kSector, kFinished);
  map.Set(4 * kSector, kSector, kBadSector);
  map.Set(5 * kSector, 5 * kSector, kFinished);
  EXPECT_EQ(BlocksOf(map), (std::vector<std::pair<uint64_t, char>>{
                               {0, kNonTried}, {2 * kSector, kFinished}, {4 * kSector, kBadSector}, {5 * kSector, kFinished}}));
  map.Set(4 * kSector, kSector, kFinished);
  EXPECT_EQ(BlocksOf(map), (std::vector<std::pair<uint64_t, char>>{{0, kNonTried}, {2 * kSector, kFinished}}));
  EXPECT_TRUE(map.IsFinished(2 * kSector, 8 * kSector));
  EXPECT_FALSE(map.IsFinished(kSector, 2 * kSector));
}

const std::set<uint64_t> kBad{100, 101, 2000, 2040, 2041, 2042, 3999};
constexpr uint64_t kSize = 4000 * kSector;

// One run, and the same copy stopped every few reads and gone on with from
// its map file: the same image and the same map, the source's bytes outside
// its bad sectors.
TEST(DriveImager, CopiesGoodAreasAndMapsBadSectorsWhetherStoppedOrNot) {
  const auto source = RandomBytes(kSize, 1);
  for (const int readsPerRun : {0, 7, 40}) {
    const std::string folder = MakeTempFolder();
    const std::string imagePath = folder + "/copy.img", mapPath = imagePath + ".map";
    CFailingDevice device(source, kBad);
    int runs = 0;
    for (ImagingOutcome outcome = ImagingOutcome::Stopped; outcome != ImagingOutcome::Finished; ++runs) {
      ASSERT_LT(runs, 1000) << readsPerRun;
      int reads = 0;
      outcome = RunOnce(device, imagePath, mapPath, kSize, [&] { return readsPerRun != 0 && ++reads > readsPerRun; });
      ASSERT_NE(outcome, ImagingOutcome::TargetFailed);
    }
    EXPECT_EQ(runs > 1, readsPerRun != 0);
    EXPECT_EQ(ReadFile(imagePath), SourceOutsideBad(*source, kBad)) << readsPerRun;
    std::string text, error;
    ASSERT_TRUE(ReadTextFile(mapPath, &text));
    const std::optional<CRescueMap> map = CRescueMap::Parse(text, kSize, &error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(BlocksOf(*map), ExpectedBlocks(kSize, kBad)) << readsPerRun;
  }
}

// A drive that stops answering part way: the run ends with what it did not
// reach still to be tried, and the next run, the drive back, finishes the copy.
TEST(DriveImager, ADriveThatStopsAnsweringIsGoneOnWithLater) {
  const auto source = RandomBytes(kSize, 2);
  const std::string imagePath = MakeTempFolder() + "/copy.img", mapPath = imagePath + ".map";
  CFailingDevice dying(source, kBad, 1500);
  EXPECT_EQ(RunOnce(dying, imagePath, mapPath, kSize, [] { return false; }), ImagingOutcome::SourceStoppedAnswering);
  std::string text, error;
  ASSERT_TRUE(ReadTextFile(mapPath, &text));
  const std::optional<CRescueMap> partial = CRescueMap::Parse(text, kSize, &error);
  ASSERT_TRUE(partial) << error;
  EXPECT_TRUE(partial->IsFinished(1000 * kSector, 100 * kSector));
  EXPECT_FALSE(partial->IsFinished(1500 * kSector, kSector));
  CFailingDevice back(source, kBad);
  EXPECT_EQ(RunOnce(back, imagePath, mapPath, kSize, [] { return false; }), ImagingOutcome::Finished);
  EXPECT_EQ(ReadFile(imagePath), SourceOutsideBad(*source, kBad));
  ASSERT_TRUE(ReadTextFile(mapPath, &text));
  EXPECT_EQ(BlocksOf(*CRescueMap::Parse(text, kSize, &error)), ExpectedBlocks(kSize, kBad));
}

bool HaveDdrescue() { return std::system("ddrescue --version > /dev/null 2>&1") == 0; }

// GNU ddrescue goes on with a copy made here, and this copy with one ddrescue began.
TEST(DriveImager, DdrescueAndThisCopyGoOnWithEachOthersMaps) {
  if (!HaveDdrescue()) GTEST_SKIP() << "GNU ddrescue (gddrescue) is not installed";
  const auto source = RandomBytes(kSize, 3);
  const std::string folder = MakeTempFolder();
  const std::string sourcePath = folder + "/source.img";
  WriteFile(sourcePath, *source);
  CFailingDevice device(source, {});
  {
    const std::string imagePath = folder + "/ours-first.img", mapPath = imagePath + ".map";
    int reads = 0;
    EXPECT_EQ(RunOnce(device, imagePath, mapPath, kSize, [&] { return ++reads > 10; }), ImagingOutcome::Stopped);
    ASSERT_EQ(std::system(("ddrescue -q " + sourcePath + " " + imagePath + " " + mapPath).c_str()), 0);
    EXPECT_EQ(ReadFile(imagePath), *source);
  }
  {
    const std::string imagePath = folder + "/theirs-first.img", mapPath = imagePath + ".map";
    // ddrescue copies the first 300 KiB only: the rest of its map is untried.
    ASSERT_EQ(std::system(("ddrescue -q -s 300KiB " + sourcePath + " " + imagePath + " " + mapPath).c_str()), 0);
    EXPECT_EQ(RunOnce(device, imagePath, mapPath, kSize, [] { return false; }), ImagingOutcome::Finished);
    EXPECT_EQ(ReadFile(imagePath), *source);
  }
}

// The image of a drive whose sectors under a file's data were bad, scanned
// with its map: those sectors are unreadable, not zeros that pass for data.
TEST(DriveImager, AnImageIsScannedWithItsMap) {
  const std::vector<uint8_t> volume = ReadFile(FixturePath("fat32-sample.img"));
  ASSERT_FALSE(volume.empty());
  const auto source = std::make_shared<const std::vector<uint8_t>>(volume);
  const uint64_t size = volume.size();
  // Two sectors of the first FAT, which every scan of the card reads.
  const std::set<uint64_t> bad{33, 34};
  const std::string imagePath = MakeTempFolder() + "/card.img", mapPath = imagePath + ".map";
  CFailingDevice device(source, bad);
  ASSERT_EQ(RunOnce(device, imagePath, mapPath, size, [] { return false; }), ImagingOutcome::Finished);
  for (const bool withMap : {true, false}) {
    if (!withMap) std::remove(mapPath.c_str());
    std::string error;
    char letter = 0;
    ASSERT_TRUE(RegisterImage(imagePath, &error, &letter)) << error;
    ScanSession session;
    session.selectedDrive = letter;
    session.recoveryMode = ModeUniversal;
    ASSERT_TRUE(OpenSelectedDrive(session, &error)) << error;
    uint8_t sector[kSector];
    uint32_t got = 0;
    EXPECT_EQ(session.device->ReadAt(33 * kSector, sector, kSector, &got), !withMap);
    FakeProgress progress;
    ScanThreadProc(progress, session);
    EXPECT_EQ(session.unreadableSectors, withMap ? bad.size() : 0u);
    bool noted = false;
    for (const std::string& note : session.notes) noted = noted || ReasonInEnglish(note).find("map of its copy") != std::string::npos;
    EXPECT_EQ(noted, withMap);
    ForgetDrive(letter);
  }
}

}  // namespace
