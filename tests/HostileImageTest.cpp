/*
 * Pushes crafted, damaged or contradictory NTFS and FAT images through a whole scan, listing and
 * recovery, and checks that each ends with the expected counts, writes nothing beside its target
 * folder and finishes within 20 seconds. Each table row pairs an image builder and a scan mode
 * with a predicate over the Outcome that ScanAndRecover fills: whether the MFT walk ran, how many
 * rows were listed, and how many files were written or failed. Recovery marks the drive node's
 * check box, and a look at the target's parent afterwards catches names that escaped the target.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "app/ScanSession.h"
#include "platform/MemoryDevice.h"
#include "app/Recovery.h"
#include "ntfs/FileRecord.h"
#include "scan/ntfs/NtfsScan.h"
#include "platform/Drives.h"
#include "scan/ScanThread.h"
#include "support/FakeProgress.h"
#include "support/MemoryScan.h"
#include "support/FatImageBuilder.h"
#include "support/Fixtures.h"
#include "support/NtfsImageBuilder.h"
#include "support/ParamNames.h"

namespace fs = std::filesystem;

namespace {

// Counters from one scan-and-recover pass; each case's predicate judges only these.
struct Outcome {
  bool ntfsReady = false;  // the MFT walk ran
  size_t files = 0;        // rows listed in the whole tree
  // written and failed come from the recovery report of the checked files.
  size_t written = 0;
  size_t failed = 0;
  bool inside = true;      // nothing was written beside the target folder
};

// expected is a predicate rather than fixed numbers, so a case can accept a range such as at least
// one file.
struct HostileCase {
  const char* what;
  Bytes (*image)();
  int32_t mode;
  bool (*expected)(const Outcome&);
};

// Shows the case by its description in test output.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

// Scans an image, lists everything, recovers everything into a fresh folder.
Outcome ScanAndRecover(const HostileCase& c) {
  MemoryScan scan(c.image(), c.mode, 'H');
  ScanSession& session = scan.session;
  Outcome out;
  // True only when an NTFS scan state exists and holds a record prototype; for FAT images, or a
  // boot sector the NTFS reader refused, it stays false.
  out.ntfsReady = StateIfAny<NtfsScanState>(session) != nullptr && StateIfAny<NtfsScanState>(session)->recordPrototype != nullptr;
  CResultsModel model(session);
  // Sums the rows under each node of the results tree.
  for (const CTreeNode* node : model.Tree().AllNodes()) out.files += model.RowsOfNode(node).size();
  // Marks the drive node, which RecoverChecked then recovers from, so the listed files are
  // attempted.
  model.ClickNodeCheckBox(model.Tree().GetDriveNode());
  // The target is a child of a fresh temporary folder, so anything written outside it appears as a
  // second entry in the parent.
  const std::string parent = MakeTempFolder();
  const std::string target = parent + "/target";
  fs::create_directory(PathOf(target));
  const RecoveryReport report = CRecovery(model).RecoverChecked(target);
  out.written = report.written;
  out.failed = report.failed;
  // A hostile name must not reach the target's parent.
  for (const auto& e : fs::directory_iterator(PathOf(parent))) out.inside = out.inside && e.path() == PathOf(target);
  return out;
}

class HostileImage : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileImage, EndsInTheExpectedResultInBoundedTime) {
  const auto start = std::chrono::steady_clock::now();
  const Outcome out = ScanAndRecover(GetParam());
  EXPECT_TRUE(GetParam().expected(out)) << GetParam().what << ": ready " << out.ntfsReady << ", files "
                                        << out.files << ", written " << out.written << ", failed " << out.failed;
  EXPECT_TRUE(out.inside) << GetParam().what;
  // The limit of 20 seconds is where cycles, huge claimed sizes or wild chains would show if a
  // walk failed to stop.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << GetParam().what;
}

// 0x30 and 0x80 are the NTFS file-name and data attribute types; the first argument is the parent
// record.
Bytes FileName(uint64_t parent, const std::u16string& name) { return ResidentAttr(0x30, FileNameValue(parent, name, 1, 5)); }
Bytes Data(const char* text) { return ResidentAttr(0x80, Bytes(text, text + std::strlen(text))); }

// Passes the record number both to the builder and into the record bytes, then returns the builder
// for chaining.
NtfsImageBuilder& Put(NtfsImageBuilder& b, uint64_t n, uint16_t flags, std::vector<Bytes> attrs) {
  b.PutRecord(n, FileRecordBytes(flags, attrs, n));
  return b;
}

// Records 16 and 17 name each other as parent and 19 names itself, so walking up from either file
// never reaches root record 5; both files must still be listed and written.
Bytes ParentCycle() {
  NtfsImageBuilder b;
  Put(b, 16, kRecordIsDirectory, {FileName(17, u"a")});
  Put(b, 17, kRecordIsDirectory, {FileName(16, u"b")});
  Put(b, 18, 0, {FileName(16, u"in cycle.txt"), Data("lost")});
  Put(b, 19, kRecordIsDirectory, {FileName(19, u"self")});
  Put(b, 20, 0, {FileName(19, u"in self.txt"), Data("self")});
  return b.Image();
}

// zero's length field (bytes 4 to 7) is cleared; byte 5 of past adds 0x2000 to its length, running
// it beyond the record; list.txt carries an attribute list (type 0x20) sending its data to record
// 19.
Bytes AttributeLengths() {
  NtfsImageBuilder b;
  Bytes zero = Data("zero");
  std::memset(zero.data() + 4, 0, 4);
  Bytes past = Data("past");
  past[5] = 0x20;
  Put(b, 16, 0, {FileName(5, u"zero.txt"), zero});
  Put(b, 17, 0, {FileName(5, u"past.txt"), past});
  Put(b, 18, 0, {FileName(5, u"list.txt"), ResidentAttr(0x20, AttrListEntry(0x80, 0, 19, 0)), Data("list")});
  return b.Image();
}

// Each record holds a data run list built out of range, as the file names and the case say; all
// three must be listed and every one must fail, none written.
Bytes HostileRuns() {
  NtfsImageBuilder b;
  Put(b, 16, 0, {FileName(5, u"huge.bin"),
                 NonResidentAttr(0x80, {0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0,
                                 ~0ULL >> 1, 1 << 20)});
  Put(b, 17, 0, {FileName(5, u"negative.bin"), NonResidentAttr(0x80, {0x11, 0x04, 0x10, 0x11, 0x02, 0x80, 0}, 0, 5, 6 * 4096)});
  Put(b, 18, 0, {FileName(5, u"far.bin"), NonResidentAttr(0x80, {0x18, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x40, 0}, 0, 0, 4096)});
  return b.Image();
}

// Builds a healthy volume with one file, then overwrites a single boot-sector byte.
Bytes BootField(size_t offset, uint8_t value) {
  NtfsImageBuilder b;
  Put(b, 16, 0, {FileName(5, u"x.txt"), Data("x")});
  b.Image()[offset] = value;
  return b.Image();
}
Bytes ZeroSectorsPerCluster() { return BootField(0x0D, 0); }
// Bytes per sector spans 0x0B and 0x0C, so both bytes are cleared to make the value 0.
Bytes ZeroBytesPerSector() { Bytes b = BootField(0x0B, 0); b[0x0C] = 0; return b; }
// Per the case's description, 2 at 0x40 makes file records larger than a cluster; the predicate
// asks only that each listed file is written or failed.
Bytes RecordsLargerThanClusters() { return BootField(0x40, 2); }

Bytes HugeMft() {
  // The MFT claims 2^50 bytes of records; its runs map 16 clusters.
  NtfsImageBuilder b;
  b.PutMftRecord({NonResidentAttr(0x80, RunList({{NtfsImageBuilder::kMftCluster, 16}}), 0, (1ULL << 38) - 1, 1ULL << 50)});
  // Only x.txt is expected, so the walk must end within the clusters its runs map instead of
  // following the claimed size.
  Put(b, 16, 0, {FileName(5, u"x.txt"), Data("x")});
  return b.Image();
}

// Cut after the cluster of the file's record, in the middle of the MFT's
// run: the records that lie in the image are read.
Bytes TruncatedNtfs() {
  NtfsImageBuilder b;
  Put(b, 16, 0, {FileName(5, u"x.txt"), Data("x")});
  // Keeps the image up to 5 clusters after the MFT's first cluster, and drops the rest of its run.
  b.Image().resize((NtfsImageBuilder::kMftCluster + 5) * NtfsImageBuilder::kClusterSize);
  return b.Image();
}

// Covers "..", ".", a path climbing two levels, a backslash with control characters, and "/" as a
// folder name; records 17, 18, 19 and 21 carry data, and all four must be written inside the
// target.
Bytes HostileNames() {
  NtfsImageBuilder b;
  Put(b, 16, kRecordIsDirectory, {FileName(5, u"..")});
  Put(b, 17, 0, {FileName(16, u"."), Data("dot")});
  Put(b, 18, 0, {FileName(16, u"../../escape"), Data("up")});
  Put(b, 19, 0, {FileName(5, u"a\\b\x01\x1F"), Data("ctl")});
  Put(b, 20, kRecordIsDirectory, {FileName(5, u"/")});
  Put(b, 21, 0, {FileName(20, u"root.txt"), Data("root")});
  return b.Image();
}

// Concatenates the entries into cluster 2, the root folder's cluster in these images.
FatImageBuilder FatWithRoot(const std::vector<Bytes>& entries) {
  FatImageBuilder b;
  b.WriteCluster(2, Concat(entries));
  return b;
}

Bytes CyclicFatChains() {
  // The root's chain loops 2 -> 3 -> 2; a deleted file points into it.
  FatImageBuilder b = FatWithRoot({ShortEntry("\xE5" "ILE    TXT", 0x20, 10, 100)});
  b.SetFat(2, 3);
  b.SetFat(3, 2);
  // Cluster 3 holds a second deleted entry, reachable only through the loop.
  b.WriteCluster(3, ShortEntry("\xE5" "ECOND  TXT", 0x20, 11, 100));
  return b.Image();
}

Bytes DirectoryContainingItself() {
  // The deleted folder starts at cluster 3, and cluster 3 lists ".", "..", that same folder and
  // one deleted file; only the file must be listed and written.
  FatImageBuilder b = FatWithRoot({ShortEntry("\xE5" "OOP       ", 0x10, 3, 0)});
  b.WriteCluster(3, Concat({ShortEntry(".          ", 0x10, 3, 0), ShortEntry("..         ", 0x10, 0, 0),
                            ShortEntry("\xE5" "OOP       ", 0x10, 3, 0), ShortEntry("\xE5" "ILE    TXT", 0x20, 12, 10)}));
  return b.Image();
}

Bytes FatPointingAnywhere() {
  // The deleted file claims 0xFFFFFF00 bytes and the live folder a start cluster of 0x0FFFFF00;
  // each FAT entry from 3 to 2047 is set to c * 7919 % 4096, for example 3 -> 23757 % 4096 = 3277.
  FatImageBuilder b = FatWithRoot({ShortEntry("\xE5" "IG    BIN", 0x20, 5, 0xFFFFFF00), ShortEntry("LIVE       ", 0x10, 0x0FFFFF00, 0)});
  for (uint32_t c = 3; c < 2048; ++c) b.SetFat(c, c * 7919 % 4096);
  return b.Image();
}

// Cut after its root folder: the deleted file is listed, its data is gone.
Bytes TruncatedFat32() {
  FatImageBuilder b = FatWithRoot({ShortEntry("\xE5" "ILE    TXT", 0x20, 10, 100)});
  // The image ends where cluster 3 begins, so the root in cluster 2 is whole but the file's data
  // from cluster 10 is gone.
  b.Image().resize(b.ClusterOffset(3));
  return b.Image();
}

// Cut inside its FAT: no folder can be read.
Bytes Fat32CutInItsFat() {
  Bytes image = FatWithRoot({ShortEntry("\xE5" "ILE    TXT", 0x20, 10, 100)}).Image();
  // 40 sectors are 20,480 bytes, which end inside the FAT, so no folder can be read and nothing is
  // listed.
  image.resize(40 * 512);
  return image;
}

Bytes GarbageBootSector() {
  Bytes image(256 * 1024);
  // A multiply-and-shift of each index fills the image with varying bytes, then the NTFS name at
  // offset 3 makes the boot sector claim NTFS while its fields are noise.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  std::memcpy(image.data() + 3, "NTFS    ", 8);
  return image;
}

// Each folder chain in the cycle holds one file, and both must be written.
bool ListsTheRecoverableFiles(const Outcome& o) { return o.files == 2 && o.written == 2; }
bool NotReadyAndNothingListed(const Outcome& o) { return !o.ntfsReady && o.files == 0; }
// A boot sector that cannot be used: the volume is read raw, and its file
// records found there still give their files back.
bool NotReadyRecordsReadBack(const Outcome& o) { return !o.ntfsReady && o.files >= 1 && o.written == o.files; }
bool NothingListed(const Outcome& o) { return o.files == 0 && o.written == 0; }
// Lenient: any number of rows, each either written or failed, none left unaccounted for.
bool SomeFilesListedAndNoneCrashed(const Outcome& o) { return o.files >= 1 && o.written + o.failed == o.files; }
// Listed by its entry, and its recovery fails with a reason: its data lay past the image's end.
bool ListedItsDataGone(const Outcome& o) { return o.files == 1 && o.written == 0 && o.failed == 1; }
bool AllNamesKeptInside(const Outcome& o) { return o.files == 4 && o.written == 4; }
bool BadStreamsFail(const Outcome& o) { return o.files == 3 && o.failed == 3 && o.written == 0; }
bool ValidOnesOnly(const Outcome& o) { return o.files == 1 && o.written == 1; }
// The walks end at the bad attribute: the names before it are listed, and the
// files whose data stood behind it fail with a reason.
bool NamesKeptDataCutShort(const Outcome& o) { return o.files == 3 && o.written == 1 && o.failed == 2; }
bool FatCycleFiles(const Outcome& o) { return o.files >= 1 && o.written + o.failed == o.files; }

// Universal mode is used where the boot sector is unusable or the NTFS image is cut short; the
// other rows scan in deleted-files mode.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileImage,
    ::testing::Values(
        HostileCase{"MFT parent cycles", ParentCycle, ModeDeletedFiles, ListsTheRecoverableFiles},
        HostileCase{"attribute and list lengths of 0 or past the record", AttributeLengths, ModeDeletedFiles,
                    NamesKeptDataCutShort},
        HostileCase{"run lists with huge or negative lengths", HostileRuns, ModeDeletedFiles, BadStreamsFail},
        HostileCase{"sectors per cluster of 0", ZeroSectorsPerCluster, ModeUniversal, NotReadyRecordsReadBack},
        HostileCase{"bytes per sector of 0", ZeroBytesPerSector, ModeUniversal, NotReadyRecordsReadBack},
        HostileCase{"file records larger than a cluster", RecordsLargerThanClusters, ModeDeletedFiles,
                    SomeFilesListedAndNoneCrashed},
        HostileCase{"MFT size far beyond its runs", HugeMft, ModeDeletedFiles, ValidOnesOnly},
        HostileCase{"truncated NTFS image", TruncatedNtfs, ModeUniversal, ValidOnesOnly},
        HostileCase{"names with separators, dots and control characters", HostileNames, ModeDeletedFiles,
                    AllNamesKeptInside},
        HostileCase{"garbage boot sector", GarbageBootSector, ModeUniversal, NotReadyAndNothingListed},
        HostileCase{"cyclic FAT chains", CyclicFatChains, ModeDeletedFiles, FatCycleFiles},
        HostileCase{"a directory that contains itself", DirectoryContainingItself, ModeDeletedFiles,
                    ValidOnesOnly},
        HostileCase{"FAT pointing anywhere, sizes beyond the volume", FatPointingAnywhere, ModeDeletedFiles,
                    SomeFilesListedAndNoneCrashed},
        HostileCase{"truncated FAT32 image", TruncatedFat32, ModeDeletedFiles, ListedItsDataGone},
        HostileCase{"FAT32 image cut inside its FAT", Fat32CutInItsFat, ModeDeletedFiles, NothingListed}),
    NameFromWhat());

}  // namespace
