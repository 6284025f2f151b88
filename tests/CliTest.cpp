/*
 * Runs the command-line program as a child process against fixture images and checks its exit
 * status and output text. Cli runs it through the shell with popen and returns what it printed,
 * and CliStderr keeps only its standard error. SpawnCli starts it directly with posix_spawn and
 * sends standard output to a file, for tests that must kill the child or watch a broken pipe.
 * Expected JSON and listing text is matched by substring, so only the quoted fragments are pinned.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "support/ParamNames.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Declared here because the POSIX headers need not declare it; passed to posix_spawn so each child
// gets this process's environment.
extern char** environ;

#include "filetypes/CarvedFormats.h"
#include "support/Fixtures.h"
#include "support/NtfsImageBuilder.h"
#include "support/Sha256.h"

namespace {

// Result of one run of the program, as Cli fills it in.
struct CliRun {
  // Exit code when the child exited normally, and -1 when it ended some other way, such as by a
  // signal.
  int status;
  std::string out;
};

// Runs the CLI with its standard error sent where redirection says (with standard output by default).
CliRun Cli(const std::string& arguments, const std::string& redirection = " 2>&1") {
  // The shell gets the arguments exactly as written, so spaces split words and any redirections in
  // them take effect.
  const std::string command = std::string(MAROVI_CLI) + " " + arguments + redirection;
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  // pclose waits for the shell and returns its wait status, which must be decoded with the W
  // macros.
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// What the CLI writes on standard error alone.
std::string CliStderr(const std::string& arguments) {
  // The shell applies redirections left to right: standard error first joins the pipe, then
  // standard output alone goes to /dev/null. In the other order both would be discarded.
  return Cli(arguments, " 2>&1 >/dev/null").out;
}

// The NTFS fixture most tests scan or recover from.
const std::string kSample = FixturePath("ntfs-sample.img");

// The list of carved formats in the documentation is the table's own: a
// format added, or its end described anew, shows here until the list is
// written again.
TEST(Cli, TheDocumentedFormatsAreTheTables) {
  // Standard error is discarded so that only the printed table is compared with the file.
  const CliRun r = Cli("formats", " 2>/dev/null");
  ASSERT_EQ(r.status, 0);
  // The docs folder sits next to the source fixtures folder.
  std::ifstream in(std::string(MAROVI_SOURCE_FIXTURES) + "/../docs/formats.md", std::ios::binary);
  const std::string documented((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The message gives the command that rewrites the documentation from the program's own output.
  EXPECT_EQ(r.out, documented) << "write it again: build/marovi-cli formats > docs/formats.md";
  for (const CarvedFormat& format : CarvedFormatTable()) {
    // Each format name in the table must appear as a table cell, with a bar and space on each
    // side.
    EXPECT_NE(r.out.find("| " + std::string(format.name) + " |"), std::string::npos) << format.name;
  }
}

// A named stream is a file of its own: its stream and the name it is written under.
TEST(Cli, StreamsAreListedWithTheNameTheyAreWrittenUnder) {
  // The stream fixture has a file with a named stream; only the JSON fragments below are checked.
  const CliRun r = Cli("scan --image " + FixturePath("ntfs-streams.img") + " --json --quiet", " 2>/dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\"name\": \"host.bin:Zone.Identifier\", \"size\": 64,"), std::string::npos) << r.out;
  // The listed name joins host and stream with a colon, while the name it is written under uses
  // brackets.
  EXPECT_NE(r.out.find("\"stream\": \"Zone.Identifier\", \"writtenAs\": \"host.bin[Zone.Identifier]\""),
            std::string::npos)
      << r.out;
}

TEST(Cli, ScanPrintsJsonOfEveryDeletedFile) {
  // The =E after the image path gives the image the drive letter E, which comes back in the
  // "drive" field.
  CliRun r = Cli("scan --image " + kSample + "=E --json --quiet");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\"drive\": \"E\", \"device\": \"" + kSample + "\", \"fileSystem\": \"NTFS\", \"mode\": \"deleted\", \"resultSource\": \"ntfs\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"path\": \"删除的文件/old/inner\", \"name\": \"b.bin\", \"size\": 70000, \"time\": \"2024-03-15  10:30\", \"kind\": \"ntfs\", \"record\": "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"path\": \"找到的文件/dir1\", \"name\": \"orphan.bin\""), std::string::npos);
}

TEST(Cli, ScanListsCarvedAndFat32Files) {
  CliRun raw = Cli("scan --image " + FixturePath("raw-carve.img") + " --json --quiet");
  EXPECT_EQ(raw.status, 0) << raw.out;
  EXPECT_NE(raw.out.find("\"resultSource\": \"other\""), std::string::npos);
  // The byte offset is the first sector times 512: 5100 × 512 = 2611200.
  EXPECT_NE(raw.out.find("{\"path\": \"按类型分类的文件/xlsx\", \"name\": \"ID_XLSX5100.xlsx\", \"size\": 9310, \"time\": \"\", "
                         "\"kind\": \"carved\", \"firstSector\": 5100, \"byteOffset\": 2611200, \"type\": 4, \"condition\": \"intact\"}"),
            std::string::npos) << raw.out;
  CliRun fat = Cli("scan --image " + FixturePath("fat32-sample.img") + " --json --quiet");
  EXPECT_EQ(fat.status, 0) << fat.out;
  EXPECT_NE(fat.out.find("\"path\": \"删除的文件/Old Stuff/Inner\", \"name\": \"Beta.bin\", \"size\": 70000, "
                         "\"time\": \"2024-03-15  10:30\", \"kind\": \"fat32\", \"firstCluster\": "),
            std::string::npos) << fat.out;
}

// A carved file's firstSector and byteOffset name where it lies on the
// volume, on every file system: dd reads its first bytes there.
TEST(Cli, CarvedFilesAreWhereTheirNumbersSay) {
  // Each fixture is paired with its sector size; fat32-2k.img uses 2048-byte sectors, so there an
  // offset is the sector times 2048.
  for (const auto& [fixture, sectorSize] : {std::pair{"fat32-sample.img", 512ull}, std::pair{"fat32-2k.img", 2048ull},
                                            std::pair{"exfat.img", 512ull}, std::pair{"ntfs-sample.img", 512ull},
                                            std::pair{"raw-carve.img", 512ull}}) {
    const std::string image = FixturePath(fixture);
    CliRun r = Cli("scan --image " + image + " --mode universal --json --quiet");
    ASSERT_EQ(r.status, 0) << fixture;
    std::ifstream in(image, std::ios::binary);
    size_t checked = 0;
    // Each search starts one byte past the last match, so every carved entry in the output is
    // visited once.
    for (size_t at = r.out.find("\"firstSector\": "); at != std::string::npos;
         at = r.out.find("\"firstSector\": ", at + 1)) {
      unsigned long long sector = 0, offset = 0;
      int type = 0;
      // All three fields must come right after one another in this order; a count of 3 means each
      // one was parsed.
      ASSERT_EQ(std::sscanf(r.out.c_str() + at, "\"firstSector\": %llu, \"byteOffset\": %llu, \"type\": %d", &sector,
                            &offset, &type),
                3)
          << fixture;
      // For example, sector 5100 with 512-byte sectors must give offset 2611200.
      EXPECT_EQ(offset, sector * sectorSize) << fixture;
      char head[2] = {};
      in.seekg(static_cast<std::streamoff>(offset));
      in.read(head, 2);
      const std::string start(head, 2);
      // Only types 1, 2 to 5 and 6 have a known two-byte start here; entries of other types have
      // only their offset checked.
      const char* expected = type == 1 ? "\xFF\xD8" : type >= 2 && type <= 5 ? "PK" : type == 6 ? "BM" : nullptr;
      if (expected != nullptr) {
        EXPECT_EQ(start, expected) << fixture << " at " << offset;
      }
      // Counts every entry, including those whose start is not checked.
      ++checked;
    }
    // Without at least one carved file the loop would check nothing, so an empty result fails.
    EXPECT_GT(checked, 0u) << fixture;
  }
}

// Files put together from pieces list them, one for each piece the card's
// layout gives.
TEST(Cli, FilesInPiecesListTheirPieces) {
  CliRun r = Cli("scan --image " + FixturePath("used-card.img") + " --mode universal --json --quiet");
  ASSERT_EQ(r.status, 0);
  // One line per file of the card after a header line; each run of a file holds one colon.
  std::ifstream layout(std::string(MAROVI_SOURCE_FIXTURES) + "/used-card.img.layout.tsv");
  std::string line;
  std::getline(layout, line);  // column names
  size_t inPieces = 0, pieces = 0;
  while (std::getline(layout, line)) {
    // Counting colons gives the file's runs. A line with three colons is a file in three pieces,
    // and a line with one is a single piece.
    const size_t runs = static_cast<size_t>(std::count(line.begin(), line.end(), ':'));
    if (runs > 1) ++inPieces, pieces += runs;
  }
  size_t listed = 0, listedPieces = 0;
  // Each "pieces" array is one file listed in pieces, and each "length" key before its closing
  // bracket is one piece.
  for (size_t at = r.out.find("\"pieces\": ["); at != std::string::npos; at = r.out.find("\"pieces\": [", at + 1)) {
    ++listed;
    const size_t end = r.out.find(']', at);
    for (size_t p = r.out.find("\"length\"", at); p < end; p = r.out.find("\"length\"", p + 1)) ++listedPieces;
  }
  // The program must list in pieces exactly the files the layout has in more than one run, with
  // the same total number of pieces.
  EXPECT_EQ(listed, inPieces);
  EXPECT_EQ(listedPieces, pieces);
}

TEST(Cli, RecoverReportsWhatWasWritten) {
  const std::string target = MakeTempFolder();
  // --node limits recovery to the named folder of the scan tree.
  CliRun r = Cli("recover --image " + kSample + " --to " + target + " --node 删除的文件/docs --quiet");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("恢复完成"), std::string::npos);
  EXPECT_NE(r.out.find("3 files written"), std::string::npos) << r.out;
}

// Diagnostic lines and rejected structures go to standard error only when
// asked for; the notes of how the volume was read are part of the results.
TEST(Cli, DiagnosticsOnlyWithVerbose) {
  // Record 17 gets a file name attribute, so the image has a readable record just before the
  // damaged one.
  NtfsImageBuilder b;
  b.PutRecord(17, FileRecordBytes(0, {ResidentAttr(0x30, FileNameValue(5, u"x.txt"))}, 17));
  // Records are 1024 bytes from the start of the MFT cluster. Writing 'B' over the first byte of
  // record 18 breaks its signature, which the verbose message reports as found 0x42.
  b.Image()[NtfsImageBuilder::kMftCluster * NtfsImageBuilder::kClusterSize + 18 * 1024] = 'B';  // record 18
  const std::string image = MakeTempFolder() + "/damaged.img";
  std::FILE* file = std::fopen(image.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(b.Image().data(), 1, b.Image().size(), file);
  std::fclose(file);

  // Without --verbose nothing goes to standard error. With --verbose and --quiet together nothing
  // does either, so --quiet wins.
  EXPECT_EQ(CliStderr("scan --image " + image), "");
  EXPECT_EQ(CliStderr("scan --image " + image + " --verbose --quiet"), "");
  const std::string verbose = CliStderr("scan --image " + image + " --verbose");
  EXPECT_NE(verbose.find("rejected: FILE record 18, byte 0x0 (signature): found 0x42"), std::string::npos) << verbose;

  const std::string raw = FixturePath("raw-carve.img");
  EXPECT_EQ(CliStderr("scan --image " + raw + " --mode universal"), "");
  // On the raw image, --verbose alone also prints the run time on standard error.
  EXPECT_NE(CliStderr("scan --image " + raw + " --verbose").find("The run time is:"), std::string::npos);
  CliRun json = Cli("scan --image " + raw + " --json", " 2>/dev/null");
  // The note about the missing file system is part of the results: it appears in the JSON notes
  // array on standard output.
  EXPECT_NE(json.out.find("\"notes\": [\"No known file system: every sector is searched for files\"]"),
            std::string::npos) << json.out;
  CliRun tree = Cli("scan --image " + raw, " 2>/dev/null");
  // The tree listing prints the note right after the unknown-file-system line.
  EXPECT_NE(tree.out.find("(unknown file system)\nnote: No known file system"), std::string::npos) << tree.out;
}

// Each partition of a whole disk is a drive: listed with its number and
// offset, and scanned and recovered from by its number.
TEST(Cli, PartitionsOfADiskImageAreDrivesOfTheirOwn) {
  const std::string disk = FixturePath("disk-fs.img");
  // The =P suffix gives the disk image the letter P, and each partition is listed as a row of its
  // own.
  CliRun drives = Cli("drives --json --image " + disk + "=P");
  EXPECT_EQ(drives.status, 0) << drives.out;
  // The last row, partition 0 at offset 0 with no file system, is the space outside every
  // partition, as the error table below also lists it.
  for (const char* row : {"{\"letter\": \"P\", \"device\": \"DISK\", \"type\": \"fixed\", \"fileSystem\": \"NTFS\", "
                          "\"size\": 25165824, \"partition\": 1, \"offset\": 1048576, \"image\": true}",
                          "\"fileSystem\": \"FAT32\", \"size\": 41943040, \"partition\": 5, \"offset\": 28311552,",
                          "\"fileSystem\": \"NTFS\", \"size\": 16777216, \"partition\": 6, \"offset\": 71303168,",
                          "\"fileSystem\": \"\", \"size\": 16777216, \"partition\": 0, \"offset\": 0,"}) {
    std::string wanted = row;
    const size_t at = wanted.find("DISK");
    // The image path is known only at run time, so it is put into the first row where the word
    // DISK stands.
    if (at != std::string::npos) wanted.replace(at, 4, disk);
    EXPECT_NE(drives.out.find(wanted), std::string::npos) << wanted << "\n" << drives.out;
  }
  // --partition picks a partition by the number from the drives listing.
  CliRun scan = Cli("scan --image " + disk + " --partition 5 --json --quiet");
  EXPECT_EQ(scan.status, 0) << scan.out;
  EXPECT_NE(scan.out.find("\"partition\": 5, \"offset\": 28311552, \"fileSystem\": \"FAT32\""), std::string::npos) << scan.out;
  EXPECT_NE(scan.out.find("\"name\": \"Report Long Name.txt\", \"size\": 3000"), std::string::npos) << scan.out;
  const std::string target = MakeTempFolder();
  // Partition 6 is the second NTFS partition; --all recovers every file found there.
  CliRun recover = Cli("recover --image " + disk + " --partition 6 --all --quiet --to " + target);
  EXPECT_EQ(recover.status, 0) << recover.out;
  EXPECT_NE(recover.out.find("2 files written"), std::string::npos) << recover.out;
}

// What the table says of a partition comes with its results.
TEST(Cli, APartitionCutShortSaysSoWithItsResults) {
  CliRun scan = Cli("scan --image " + FixturePath("disk-cut.img") + " --partition 6 --quiet");
  EXPECT_EQ(scan.status, 0) << scan.out;
  // Of the 20480000 bytes the table gives partition 6, only 12582912 are in the image, and the
  // scan still exits with 0.
  EXPECT_NE(scan.out.find("note: the partition runs past the end of the disk: 12582912 of its 20480000 bytes are there"),
            std::string::npos) << scan.out;
}

// With one partition holding a file system, --image alone scans it.
TEST(Cli, TheOnlyFileSystemOfADiskIsScannedWithoutAsking) {
  const std::vector<uint8_t> volume = ReadWholeFile(kSample);
  // One MiB of zeros comes before the volume, so the partition starts at sector 2048 (2048 × 512 =
  // 1 << 20).
  std::vector<uint8_t> disk((1u << 20) + volume.size(), 0);
  std::copy(volume.begin(), volume.end(), disk.begin() + (1u << 20));
  // The first partition entry of the MBR begins at byte 446; the other three stay zero and so hold
  // no partition.
  uint8_t* entry = &disk[446];
  entry[4] = 0x07;                                            // type: NTFS
  const uint32_t first = 2048, sectors = static_cast<uint32_t>(volume.size() / 512);
  // The start sector and sector count are written little-endian, as the MBR layout requires.
  for (int i = 0; i < 4; ++i) entry[8 + i] = static_cast<uint8_t>(first >> (8 * i));     // first sector
  for (int i = 0; i < 4; ++i) entry[12 + i] = static_cast<uint8_t>(sectors >> (8 * i));  // sectors
  // 0x55 0xAA at bytes 510 and 511 marks the sector as a boot record with a partition table.
  disk[510] = 0x55;
  disk[511] = 0xAA;
  const std::string path = MakeTempFolder() + "/one-partition.img";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
  CliRun scan = Cli("scan --image " + path + "=Q --quiet");
  EXPECT_EQ(scan.status, 0) << scan.out;
  // The drive line names the partition as #1 after the image path, even though no --partition was
  // given.
  EXPECT_NE(scan.out.find("Q: " + path + " #1 (NTFS)"), std::string::npos) << scan.out;
  // b.bin is 70000 bytes, as the NTFS listing above shows, and the tree prints it as 68.3KB.
  EXPECT_NE(scan.out.find("- b.bin  68.3KB"), std::string::npos) << scan.out;
}

// A command line that must fail, and a fragment of the message it must print.
struct BadCase {
  const char* arguments;
  const char* message;
};

// Shows the case by its description in test output.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.arguments; }

class CliErrors : public ::testing::TestWithParam<BadCase> {};

// Every bad command line must exit with status 2, with its message in the combined output.
TEST_P(CliErrors, ExitWithStatusTwoAndSayWhy) {
  CliRun r = Cli(GetParam().arguments);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
}

// MAROVI_FIXTURE_DIR is joined to the text around it as adjacent string literals, so it must
// expand to a string literal.
INSTANTIATE_TEST_SUITE_P(
    Table, CliErrors,
    ::testing::Values(BadCase{"scan --image /no/such.img", "cannot open /no/such.img: No such file or directory"},
                      BadCase{"frobnicate", "unknown command"},
                      BadCase{"scan", "give one source"},
                      BadCase{"scan --drive 7", "drive letter"},
                      BadCase{"recover --image /dev/null --to /tmp", "one of --all"},
                      BadCase{"scan --drive Y --quiet", "drive Y: does not exist"},
                      BadCase{"scan --drive Y --partition 1", "--partition chooses a partition of the image"},
                      BadCase{"scan --image x --partition one", "--partition takes a partition number, not 'one'"},
                      BadCase{"scan --image " MAROVI_FIXTURE_DIR "/disk-fs.img --quiet",
                              "has 3 partitions holding a file system; choose one with --partition N:\n"
                              "  part fs       size\n  1    NTFS     24.0M\n  5    FAT32    40.0M\n  6    NTFS     16.0M\n"
                              "  0    -        16.0M  outside every partition"},
                      BadCase{"scan --image " MAROVI_FIXTURE_DIR "/disk-fs.img --partition 3 --quiet",
                              "has no partition 3; its partitions are:"},
                      BadCase{"scan --image " MAROVI_FIXTURE_DIR "/ntfs-sample.img --partition 1 --quiet",
                              "has no partition table; leave out --partition"},
                      BadCase{"scan --image " MAROVI_FIXTURE_DIR "/ntfs-sample.img --codepage UTF-16 --quiet",
                              "UTF-16 is not a single- or double-byte ANSI code page"},
                      BadCase{"scan --image " MAROVI_FIXTURE_DIR "/ntfs-sample.img --codepage UTF-32LE --quiet",
                              "UTF-32LE is not a single- or double-byte ANSI code page"},
                      BadCase{"recover --image " MAROVI_FIXTURE_DIR "/ntfs-sample.img --node nowhere --to "
                              "/tmp/marovi-never-made --quiet",
                              "no node 'nowhere'"},
                      BadCase{"scan --image " MAROVI_FIXTURE_DIR "/ntfs-sample.img --save " MAROVI_FIXTURE_DIR
                              "/ntfs-sample.img --quiet",
                              "ntfs-sample.img lies on the drive being scanned"},
                      BadCase{"scan --image x --resume", "--resume goes on with the scan in --load FILE"},
                      BadCase{"scan --image " MAROVI_FIXTURE_DIR "/ntfs-sample.img --load /no/such.scan --resume --quiet",
                              "cannot open /no/such.scan"},
                      BadCase{"scan --image x --save-every soon", "--save-every takes a number of seconds"}),
    NameFromIndex());

TEST(Cli, HelpAndVersionGoToStandardOutput) {
  // rfind with position 0 only matches at the start, so every form of asking for help must begin
  // its standard output with "usage:".
  for (const char* asked : {"--help", "-h", "help", "scan --help"}) {
    CliRun r = Cli(asked, " 2>/dev/null");
    EXPECT_EQ(r.status, 0) << asked;
    EXPECT_EQ(r.out.rfind("usage:\n", 0), 0u) << asked << ": " << r.out;
  }
  CliRun version = Cli("--version", " 2>/dev/null");
  EXPECT_EQ(version.status, 0);
  // The version is compared whole, trailing newline included.
  EXPECT_EQ(version.out, "marovi-cli 1.6\n");
}

TEST(Cli, QuietRunsWriteNothingOnStandardError) {
  const std::string target = MakeTempFolder();
  // With --quiet, neither a universal scan nor a full recovery may write anything to standard
  // error.
  EXPECT_EQ(CliStderr("scan --image " + kSample + " --mode universal --quiet"), "");
  EXPECT_EQ(CliStderr("recover --image " + kSample + " --all --to " + target + " --quiet"), "");
}

TEST(Cli, AnOutputThatCannotBeWrittenIsAFailure) {
  // Standard error joins the pipe and standard output goes to /dev/full, where every write fails;
  // the program must notice this and exit with 3.
  CliRun full = Cli("scan --image " + kSample + " --quiet", " 2>&1 >/dev/full");
  EXPECT_EQ(full.status, 3);
  EXPECT_NE(full.out.find("cannot write standard output"), std::string::npos) << full.out;
  // A reader that went away: the pipe is closed before the CLI writes to it.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // With the read end closed before the spawn, the pipe has no reader, so the child's writes to it
  // fail or raise SIGPIPE.
  close(ends[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string cli = MAROVI_CLI;
  std::vector<std::string> words = {cli, "scan", "--image", kSample, "--quiet"};
  std::vector<char*> argv;
  // posix_spawn takes non-const char pointers. words outlives the spawn, so these pointers stay
  // valid.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, cli.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its own copy of the write end, so only the child holds the pipe.
  close(ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by SIGPIPE fails here. The program must survive the lost reader and report it
  // with exit code 3.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(Cli, AnExistingDfxmlFileIsNeverReplaced) {
  const std::string xml = MakeTempFolder() + "/found.xml";
  // A file already at the --dfxml path must make the scan fail with status 2 and leave its
  // contents as they were.
  std::ofstream(xml) << "keep me";
  CliRun r = Cli("scan --image " + kSample + " --dfxml " + xml + " --quiet");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("File exists"), std::string::npos) << r.out;
  std::ifstream in(xml);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "keep me");
}

TEST(Cli, AnImageTooSmallForASectorIsRefused) {
  const std::string tiny = MakeTempFolder() + "/tiny.img";
  // A 100-byte image is smaller than one sector; an empty file below gets its own message.
  std::ofstream(tiny) << std::string(100, 'x');
  CliRun r = Cli("scan --image " + tiny + " --quiet");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find(tiny + " holds only 100 bytes, less than one sector"), std::string::npos) << r.out;
  const std::string empty = MakeTempFolder() + "/empty.img";
  // Building and dropping a temporary stream creates the file with no bytes.
  std::ofstream{empty};
  r = Cli("scan --image " + empty + " --quiet");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find(empty + " is empty (0 bytes)"), std::string::npos) << r.out;
}

TEST(Cli, RecoverChoosesBeforeMakingAnythingAndFindSearchesEverything) {
  // The bad --node case in the error table names this folder; that run must fail before it creates
  // anything.
  EXPECT_FALSE(std::filesystem::exists("/tmp/marovi-never-made")) << "a bad --node made the target";
  const std::string target = MakeTempFolder() + "/out";
  CliRun none = Cli("recover --image " + kSample + " --find no-such-name --to " + target + " --quiet");
  // No match gives exit code 1, and the target folder is not created.
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.out.find("没有找到文件"), std::string::npos) << none.out;
  EXPECT_FALSE(std::filesystem::exists(target));
  // Carved files are searched too.
  CliRun carved = Cli("recover --image " + FixturePath("raw-carve.img") + " --find xlsx --to " + target + " --quiet");
  EXPECT_EQ(carved.status, 0) << carved.out;
  EXPECT_NE(carved.out.find("files written to " + target), std::string::npos) << carved.out;
  // A second run into the same folder keeps the first run's files beside its own.
  CliRun again = Cli("recover --image " + FixturePath("raw-carve.img") + " --find xlsx --to " + target + " --quiet");
  EXPECT_EQ(again.status, 0) << again.out;
  size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(target)) files += e.is_regular_file();
  size_t written = 0;
  // Reads the number printed on the line right after the expected heading, which is the count of
  // files written by the first run.
  sscanf(carved.out.substr(carved.out.find("恢复完成\n") + std::string("恢复完成\n").size()).c_str(), "%zu", &written);
  EXPECT_GT(written, 0u);
  // Each run writes its files plus one report. With 1 file written, the folder holds 2 × (1 + 1) =
  // 4 files.
  EXPECT_EQ(files, 2 * (written + 1)) << "both runs' files and both reports";
}

}  // namespace

// A drive image copied with its map, then scanned through it; an image onto
// its own source, or over a file no map describes, is refused.
TEST(Cli, ImageCopiesAndRefusesToWriteOverWhatItMustNot) {
  const std::string folder = MakeTempFolder();
  const std::string copy = folder + "/copy.img";
  // Copies the sample volume to copy.img; the hash check below requires the copy to match the
  // source byte for byte.
  const CliRun run = Cli("image --image " + kSample + " --to " + copy + " --quiet");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("备份完成"), std::string::npos) << run.out;
  EXPECT_EQ(Sha256OfFile(copy), Sha256OfFile(kSample));
  const CliRun again = Cli("image --image " + kSample + " --to " + copy + " --quiet");
  // Running the copy again onto a finished target must succeed without doing anything.
  EXPECT_EQ(again.status, 0) << "a finished copy run again has nothing left to do: " << again.out;
  const CliRun scan = Cli("scan --image " + copy + " --json --quiet");
  EXPECT_EQ(scan.status, 0);
  // A scan of the copy reports that it read the copy's map.
  EXPECT_NE(scan.out.find("map of its copy"), std::string::npos) << scan.out;
  // Copying the image onto its own source is refused with status 2.
  EXPECT_EQ(Cli("image --image " + kSample + " --to " + kSample).status, 2);
  // An existing copy with a different map named by --map is refused with status 2.
  EXPECT_EQ(Cli("image --image " + kSample + " --to " + copy + " --map " + folder + "/other.map").status, 2);
}

namespace {

// Starts the CLI with its standard output to a file; the child's pid.
pid_t SpawnCli(const std::vector<std::string>& arguments, const std::string& out) {
  // The program's path comes first, as argv[0].
  std::vector<std::string> all{MAROVI_CLI};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output goes to the file, which is truncated first, so each spawn's output replaces
  // the last one's.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so MAROVI_CLI must be a path to the executable. On failure
  // the caller gets -1 and its ASSERT_GT fails.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a missing file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A scan saved as it goes, killed at random moments (SIGKILL: nothing is
// cleaned up) and gone on with each time from what it saved, ends with the
// listing of the scan never killed.
TEST(Cli, AScanKilledAndGoneOnWithEndsAsOneNeverKilled) {
  const std::string folder = MakeTempFolder();
  const std::string image = folder + "/disk.img";
  {
    // Carving fixtures end to end, old bytes around every file: 104 MiB, six runs of the scan.
    std::ofstream out(image, std::ios::binary);
    for (const char* part : {"media-carve.img", "docs-carve.img", "media-carve.img"}) out << ReadAll(FixturePath(part));
  }
  const std::string wholeOut = folder + "/whole.json";
  const auto start = std::chrono::steady_clock::now();
  // The reference run goes uninterrupted. Its output is what every killed-and-resumed run must end
  // up printing.
  const pid_t whole = SpawnCli({"scan", "--image", image, "--mode", "universal", "--json", "--quiet", "--save",
                               folder + "/whole.marovi", "--save-every", "0"},
                              wholeOut);
  ASSERT_GT(whole, 0);
  int status = 0;
  waitpid(whole, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The reference run's length sets the range of kill moments, so kills fall anywhere from the
  // start to about the end of a scan.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const std::string scanFile = folder + "/scan.marovi";
  const std::string out = folder + "/out.json";
  // A fixed seed makes the kill moments the same on every run of the test.
  std::mt19937 random(29);
  std::uniform_real_distribution<double> when(0.0, seconds);
  int killed = 0;
  bool ended = false;
  // At most 40 rounds. The first 12 kill at random; the later ones wait up to 60 s, and a scan
  // still running then is killed too and counted.
  for (int round = 0; round < 40 && !ended; ++round) {
    const bool killing = round < 12;
    // If a save exists the scan is resumed from it; otherwise a new scan starts and saves to the
    // same file.
    const bool saved = std::filesystem::exists(scanFile);
    std::vector<std::string> arguments{"scan", "--image", image, "--json", "--quiet", "--save-every", "0"};
    if (saved) {
      arguments.insert(arguments.end(), {"--load", scanFile, "--resume"});
    } else {
      arguments.insert(arguments.end(), {"--mode", "universal", "--save", scanFile});
    }
    const pid_t pid = SpawnCli(arguments, out);
    ASSERT_GT(pid, 0);
    // The later rounds let the scan end.
    const double wait = killing ? when(random) : 60.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
    // Polls every 2 ms without blocking. At the deadline the child gets SIGKILL and is reaped, so
    // status always holds its end.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Only a child ended by a signal counts as killed; the next round resumes from what that child
    // saved.
    if (WIFSIGNALED(status)) {
      ++killed;
    } else if (killing) {
      // It ended before it was killed: again from the start, to be cut off.
      std::filesystem::remove(scanFile);
    } else {
      ended = true;
      if (WEXITSTATUS(status) != 0) {
        // Killed after its last save and before it printed: what it saved is whole.
        const pid_t load = SpawnCli({"scan", "--image", image, "--json", "--quiet", "--load", scanFile}, out);
        waitpid(load, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
    }
  }
  ASSERT_TRUE(ended);
  EXPECT_GT(killed, 0);
  // The output of the last run, which was resumed or loaded, must be byte for byte the output of
  // the run never killed.
  EXPECT_EQ(ReadAll(out), ReadAll(wholeOut));
}
