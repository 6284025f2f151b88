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

#include <zlib.h>
#include "support/Fixtures.h"
#include "support/ParamNames.h"

namespace {

// Read in one piece: the images are tens of MiB, and byte by byte is slow under the sanitizers.
std::vector<uint8_t> ReadImage(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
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

namespace {

// An ISO base media file of the given ftyp brands: ftyp, moov, mdat, then
// old bytes; with no brands, a QuickTime movie of before ftyp: moov, mdat.
std::vector<uint8_t> IsoMedia(const std::vector<std::string>& brands) {
  std::vector<uint8_t> b;
  auto put32 = [&b](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  };
  auto text = [&b](const std::string& s) {
    for (char c : s) b.push_back(static_cast<uint8_t>(c));
  };
  if (!brands.empty()) {
    put32(static_cast<uint32_t>(16 + 4 * brands.size()));  // ftyp size
    text("ftyp");
    text(brands[0]);  // major brand
    put32(0);         // minor version
    for (size_t i = 1; i < brands.size(); ++i) text(brands[i]);  // compatible brands
    text(brands[0]);
  }
  put32(16);  // moov, holding a movie header box of no fields
  text("moov");
  put32(8);
  text("mvhd");
  put32(24);  // mdat of 16 bytes
  text("mdat");
  for (int i = 0; i < 16; ++i) b.push_back(0x5A);
  for (int i = 0; i < 700; ++i) b.push_back(0xC3);  // old bytes: no box
  return b;
}

struct BrandCase {
  const char* what;
  std::vector<std::string> brands;
  int32_t type;
};
void PrintTo(const BrandCase& c, std::ostream* os) { *os << c.what; }
class IsoMediaBrands : public ::testing::TestWithParam<BrandCase> {};

TEST_P(IsoMediaBrands, KindFromTheBrandsAndEndFromTheBoxes) {
  const std::vector<uint8_t> file = IsoMedia(GetParam().brands);
  const std::unique_ptr<CBaseFile> found = WalkCarvedContent(ByteSpan(file));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->typeCode, GetParam().type);
  EXPECT_EQ(found->GetLength(kCarvedProbeSector), file.size() - 700);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IsoMediaBrands,
    ::testing::Values(BrandCase{"mp42", {"mp42", "isom"}, kTypeMp4}, BrandCase{"QuickTime", {"qt  "}, kTypeMov},
                      BrandCase{"3GPP2", {"3g2a", "3g2a"}, kType3g2},
                      BrandCase{"Canon_raw", {"crx ", "isom"}, kTypeCr3},
                      BrandCase{"a maker's brand with a known compatible one", {"XAVC", "XAVC", "mp42", "iso2"}, kTypeMp4},
                      BrandCase{"a maker's brand alone", {"caqv", "caqv"}, kTypeMp4},
                      BrandCase{"QuickTime of before ftyp", {}, kTypeMov}),
    NameFromWhat());

// A low-overhead picture: ftyp of brand mif3, its coding where the minor
// version stands, then one mini box holding the description and the data.
std::vector<uint8_t> LowOverheadPicture(const std::string& coding) {
  std::vector<uint8_t> b{0, 0, 0, 16};
  for (char c : "ftypmif3" + coding) b.push_back(static_cast<uint8_t>(c));
  for (char c : std::string("\0\0\x01\x08mini", 8)) b.push_back(static_cast<uint8_t>(c));  // mini of 264 bytes
  for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i * 7));
  return b;
}

TEST(IsoMediaLowOverhead, KindFromTheMinorVersionAndEndFromTheMiniBox) {
  for (const auto& [coding, type] : {std::pair{"avif", kTypeAvif}, std::pair{"heic", kTypeHeic}}) {
    std::vector<uint8_t> file = LowOverheadPicture(coding);
    const size_t length = file.size();
    file.resize(length + 700, 0xC3);  // old bytes: no box
    const std::unique_ptr<CBaseFile> found = WalkCarvedContent(ByteSpan(file));
    ASSERT_NE(found, nullptr) << coding;
    EXPECT_EQ(found->typeCode, type) << coding;
    EXPECT_EQ(found->GetLength(kCarvedProbeSector), length) << coding;
  }
}

}  // namespace

namespace {

void PutBE(std::vector<uint8_t>& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
void PutLE(std::vector<uint8_t>& b, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
void PutText(std::vector<uint8_t>& b, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) b.push_back(static_cast<uint8_t>(*c));
}

// A whole PNG of one pixel: signature, IHDR, IDAT, IEND, each under its CRC.
std::vector<uint8_t> TinyPng() {
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto chunk = [&png](const char* type, std::vector<uint8_t> data) {
    PutBE(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> typed;
    PutText(typed, type);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    PutBE(png, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
  };
  chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});  // 1 x 1, 8-bit grey
  chunk("IDAT", {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01});
  chunk("IEND", {});
  return png;
}

// The first cluster of an AVI left among old bytes: its RIFF size claims
// sectors its chunks do not fill, where a PNG lies now. The PNG is found; no AVI is.
TEST(RiffChunks, AStaleHeaderHidesNothingAfterIt) {
  std::vector<uint8_t> run;
  PutText(run, "RIFF");
  PutLE(run, 3000);  // the size the whole file had
  PutText(run, "AVI LIST");
  PutLE(run, 104);  // the header list, within the cluster
  PutText(run, "hdrlavih");
  run.resize(run.size() + 96, 0x11);
  run.resize(2048, 0xC3);  // old bytes where the next chunk should be
  const std::vector<uint8_t> png = TinyPng();
  run.insert(run.end(), png.begin(), png.end());
  run.resize(8192, 0xC3);
  CandidateHolder holder(512, nullptr);
  holder.runLimitSector = 100 + run.size() / 512 - 1;
  holder.BeginRun(ByteSpan(run), false);
  for (size_t at = 0; at < run.size(); at += 512) holder.Offer(at, 100 + at / 512);
  holder.EndRun();
  ASSERT_EQ(holder.completed.size(), 1u);
  EXPECT_EQ(holder.completed[0]->typeCode, kTypePng);
  EXPECT_EQ(holder.completed[0]->firstSector, 104u);
  EXPECT_EQ(holder.completed[0]->GetLength(512), png.size());
}


// A HEIC picture of one HEVC item of two NAL units, 1,500 bytes each: ftyp,
// a meta box whose iloc places the item in the media data, the media data.
// From the given offset in the item on lie another file's bytes, as when a
// photo's first clusters outlive the rest of it.
constexpr size_t kNotOverwritten = SIZE_MAX;
std::vector<uint8_t> Heic(size_t overwrittenFrom, size_t* itemAt) {
  std::vector<uint8_t> b;
  auto put = [&b](uint64_t v, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  };
  auto text = [&b](const std::string& t) { b.insert(b.end(), t.begin(), t.end()); };
  put(24, 4), text("ftypheic"), put(0, 4), text("mif1heic");
  const size_t metaAt = b.size();
  put(0, 4), text("meta"), put(0, 4);                                  // size set below; version, flags
  put(33, 4), text("hdlr"), put(0, 4), put(0, 4), text("pict"), put(0, 4), put(0, 4), put(0, 4), b.push_back(0);
  put(35, 4), text("iinf"), put(0, 4), put(1, 2);                     // one entry
  put(21, 4), text("infe"), b.push_back(2), put(0, 3), put(1, 2), put(0, 2), text("hvc1"), b.push_back(0);
  put(30, 4), text("iloc"), put(0, 4), b.push_back(0x44), b.push_back(0x00), put(1, 2);  // 4-byte offsets, lengths
  const size_t offsetAt = b.size() + 6;
  put(1, 2), put(0, 2), put(1, 2), put(0, 4), put(3000, 4);          // item 1, one extent of 3,000 bytes
  const uint64_t metaSize = b.size() - metaAt;
  for (int i = 0; i < 4; ++i) b[metaAt + i] = static_cast<uint8_t>(metaSize >> (24 - 8 * i));
  put(8 + 3000 + 1024, 4), text("mdat");
  b.resize(b.size() + 1024, 0x21);  // other data first: the item lies two sectors on
  const uint64_t item = b.size();
  for (int i = 0; i < 4; ++i) b[offsetAt + i] = static_cast<uint8_t>(item >> (24 - 8 * i));
  for (int unit = 0; unit < 2; ++unit) {
    put(1496, 4), put(0x2601, 2);  // a NAL unit's length and header
    b.resize(item + 1500 * (unit + 1), 0x42);
  }
  if (overwrittenFrom != kNotOverwritten) {
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(item + overwrittenFrom), b.end(), 0xC3);
  }
  *itemAt = item;
  return b;
}

// A stale header hides nothing: a picture whose item was overwritten, at its
// start or at its second unit, is no file, and the PNG laid over its data is found.
TEST(HeifItems, APictureIsWholeOnlyWhenItsItemsHoldWhereItsMetaSays) {
  for (const size_t from : {kNotOverwritten, size_t{0}, size_t{1500}}) {
    size_t item = 0;
    std::vector<uint8_t> run = Heic(from, &item);
    const size_t heicSize = run.size();
    const size_t pngAt = from == kNotOverwritten ? (heicSize / 512 + 1) * 512 : (item + from) / 512 * 512 + 512;
    run.resize(std::max(run.size(), pngAt + 8192), 0xC3);
    const std::vector<uint8_t> png = TinyPng();
    std::copy(png.begin(), png.end(), run.begin() + static_cast<std::ptrdiff_t>(pngAt));
    CandidateHolder holder(512, nullptr);
    holder.runLimitSector = 100 + run.size() / 512 - 1;
    holder.BeginRun(ByteSpan(run), false);
    for (size_t at = 0; at < run.size(); at += 512) holder.Offer(at, 100 + at / 512);
    holder.EndRun();
    const bool whole = from == kNotOverwritten;
    ASSERT_EQ(holder.completed.size(), whole ? 2u : 1u) << from;
    if (whole) {
      EXPECT_EQ(holder.completed[0]->typeCode, kTypeHeic);
      EXPECT_EQ(holder.completed[0]->GetLength(512), heicSize);
    }
    EXPECT_EQ(holder.completed.back()->typeCode, kTypePng);
    EXPECT_EQ(holder.completed.back()->firstSector, 100 + pngAt / 512);
  }
}

struct StaleCase {
  const char* what;
  const char* image;
  const char* name;  // of the file on the fixture, by its manifest
};
void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.what; }
class StaleFirstCluster : public ::testing::TestWithParam<StaleCase> {};

// The first 4 KiB cluster of a file made by its real tool outlived the rest:
// a PNG lies in the next cluster, old bytes after. The PNG is found, and no
// file found holds it as established whole.
TEST_P(StaleFirstCluster, HidesNothingLaidAfterIt) {
  const std::vector<uint8_t> image = ReadImage(GetParam().image);
  ASSERT_FALSE(image.empty());
  const std::regex sectorOf(R"((\d+)\.)");
  for (const ManifestEntry& e : LoadManifest(GetParam().image)) {
    std::smatch match;
    if (e.name != GetParam().name || !std::regex_search(e.name, match, sectorOf)) continue;
    ASSERT_GT(e.size, 8192u);
    const size_t start = std::stoull(match[1].str()) * 512;
    std::vector<uint8_t> run(image.begin() + static_cast<std::ptrdiff_t>(start),
                             image.begin() + static_cast<std::ptrdiff_t>(start + 4096));
    const std::vector<uint8_t> png = TinyPng();
    run.insert(run.end(), png.begin(), png.end());
    run.resize(static_cast<size_t>(e.size) + 64 * 1024, 0xC3);
    CandidateHolder holder(512, nullptr);
    holder.runLimitSector = 100 + run.size() / 512 - 1;
    holder.BeginRun(ByteSpan(run), false);
    for (size_t at = 0; at < run.size(); at += 512) holder.Offer(at, 100 + at / 512);
    holder.EndRun();
    bool pngFound = false;
    for (const auto& file : holder.completed) {
      pngFound = pngFound || (file->typeCode == kTypePng && file->firstSector == 108);
      if (file->firstSector == 100 && file->lastSector >= 108) {
        EXPECT_FALSE(file->EndEstablished()) << e.name;
      }
    }
    EXPECT_TRUE(pngFound) << e.name;
    return;
  }
  FAIL() << GetParam().name << " is not on " << GetParam().image;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StaleFirstCluster,
    ::testing::Values(StaleCase{"word_document_from_libgsf", "docs-carve.img", "doc474.doc"},
                      StaleCase{"windows_media_video", "stream-carve.img", "video100.wmv"},
                      StaleCase{"zip_written_to_a_pipe", "zip-carve.img", "Zip102.ZIP"},
                      StaleCase{"flac_with_a_picture", "ogg-flac-carve.img", "audio234.flac"},
                      StaleCase{"dv_at_625_lines", "camcorder-carve.img", "video100.dv"},
                      StaleCase{"mp4_with_its_movie_first", "media-carve.img", "video1389.mp4"}),
    NameFromWhat());

// A WMV from the stream fixture cut off halfway, old bytes after it, and a
// PNG where the rest of its packets should be: the file properties' size
// hides nothing. The WMV is kept to the last packet that starts as one, cut;
// the PNG is found.
TEST(AsfPackets, ACutFileEndsWhereItsPacketsDo) {
  const std::vector<uint8_t> image = ReadImage("stream-carve.img");
  ASSERT_FALSE(image.empty());
  const std::regex sectorOf(R"((\d+)\.wmv)");
  for (const ManifestEntry& e : LoadManifest("stream-carve.img")) {
    std::smatch match;
    if (!std::regex_search(e.name, match, sectorOf)) continue;
    const size_t start = std::stoull(match[1].str()) * 512;
    std::vector<uint8_t> run(image.begin() + static_cast<std::ptrdiff_t>(start),
                             image.begin() + static_cast<std::ptrdiff_t>(start + e.size / 2));
    run.resize((run.size() / 512 + 1) * 512, 0xC3);
    const size_t pngAt = run.size();
    const std::vector<uint8_t> png = TinyPng();
    run.insert(run.end(), png.begin(), png.end());
    run.resize(pngAt + e.size, 0xC3);
    CandidateHolder holder(512, nullptr);
    holder.runLimitSector = 100 + run.size() / 512 - 1;
    holder.BeginRun(ByteSpan(run), false);
    for (size_t at = 0; at < run.size(); at += 512) holder.Offer(at, 100 + at / 512);
    holder.EndRun();
    ASSERT_EQ(holder.completed.size(), 2u) << e.name;
    EXPECT_EQ(holder.completed[0]->typeCode, kTypeWmv);
    EXPECT_FALSE(holder.completed[0]->EndEstablished());
    EXPECT_LE(holder.completed[0]->GetLength(512), pngAt);
    EXPECT_EQ(holder.completed[1]->typeCode, kTypePng);
    EXPECT_EQ(holder.completed[1]->firstSector, 100 + pngAt / 512);
    return;
  }
  FAIL() << "no WMV on the stream fixture";
}

}  // namespace

namespace {

// A search for a tag after the audio looks no further than it is told: the
// text is found where it starts within the bound, carry and run read as one.
TEST(SectorViewFind, LooksNoFurtherThanItIsTold) {
  const std::string carryText = "....APE";
  const std::string runText = "TAGEX....................LYRICS200";
  const std::vector<uint8_t> carry(carryText.begin(), carryText.end());
  const std::vector<uint8_t> run(runText.begin(), runText.end());
  const SectorView view{ByteSpan(carry), ByteSpan(run), 0};
  int64_t found = 0;
  ASSERT_TRUE(view.Find(-7, "APETAGEX", 8, &found));  // across the carry's end
  EXPECT_EQ(found, -3);
  EXPECT_FALSE(view.Find(-7, "APETAGEX", 3, &found));
  ASSERT_TRUE(view.Find(0, "LYRICS200", &found));
  EXPECT_EQ(found, 25);
  EXPECT_TRUE(view.Find(0, "LYRICS200", 25, &found));
  EXPECT_FALSE(view.Find(0, "LYRICS200", 24, &found));
}

}  // namespace
