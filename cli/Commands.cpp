/*
 * Carries out the drives, scan and recover commands of the command-line tool. Scan is the path
 * scan and recover share: PrepareDrives sets diagnostics, the code page and images,
 * ChooseImageDrive picks an image's partition, and the drive is opened. Then a saved scan is
 * loaded, or ScanThreadProc runs, with a CScanSaver taking checkpoints when a save file is set.
 * The filled session feeds a CResultsModel, which PrintJson or PrintTree walk node by node, or
 * which CRecovery writes after nodes are ticked or a search has run. Exit codes are 0 for success,
 * 1 for nothing found or files not all written, and 2 for errors that stop the run.
 */
#include "cli/Commands.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "app/Dfxml.h"
#include "app/DriveRows.h"
#include "app/FileRows.h"
#include "app/ReasonTexts.h"
#include "app/Recovery.h"
#include "app/SavedScan.h"
#include "app/ResultsModel.h"
#include "cli/ConsoleProgress.h"
#include "cli/JsonWriter.h"
#include "platform/Diagnostics.h"
#include "platform/Drives.h"
#include "platform/FileOutput.h"
#include "platform/Text.h"
#include "volume/VolumeAccess.h"
#include "scan/FileSystems.h"
#include "scan/ScanThread.h"

namespace {

// How a file was found, as reports name it: carved, or the file system that listed it.
std::string KindName(const ScanSession& session, const FileRow& row) {
  // Carved files have no file system. Other kinds go by their file system's entry, falling back to
  // the session's result source when the kind has none. An entry names itself through reportKind
  // if it has one, else by its lower-cased name.
  if (row.kind == FoundKind::Carved) return "carved";
  const FileSystemEntry* system = FileSystemOfFoundKind(row.kind);
  if (system == nullptr) return ResultSourceName(session.resultSource);
  return system->reportKind != nullptr ? system->reportKind(session) : Utf8ToLower(system->name);
}

// What the file system that listed a file says of it beyond its name, size and time.
void PrintReportFields(const ScanSession& session, const FileRow& row) {
  const FileSystemEntry* system = FileSystemOfFoundKind(row.kind);
  // Fields come only from an entry with reportFields and from a row tied to a found file, since
  // foundIndex is what indexes foundFiles.
  if (system == nullptr || system->reportFields == nullptr || !row.foundIndex) return;
  for (const ReportField& field : system->reportFields(session, session.foundFiles[*row.foundIndex])) {
    // Each field is written as one more member of the JSON object PrintJson has open. Numbers are
    // printed bare; everything else is quoted through JsonString.
    std::printf(", \"%s\": %s", field.name, field.number ? field.value.c_str() : JsonString(field.value).c_str());
  }
}

// "partition" and "offset" of a drive on a partitioned disk, and its container, as JSON members.
std::string JsonPartition(const DriveInfo& d) {
  std::string members;
  // A negative partition marks a drive not on a partitioned disk, so such a drive gets no
  // partition, offset or found members.
  if (d.partition >= 0) {
    members += "\"partition\": " + std::to_string(d.partition) + ", \"offset\": " + std::to_string(d.offset) + ", ";
    if (d.found) members += "\"found\": true, ";
  }
  if (!d.container.empty()) members += "\"container\": " + JsonString(d.container) + ", ";
  // Each member ends in ', ' so the caller can write its next member straight after. Returns empty
  // when there is nothing to add.
  return members;
}

}  // namespace

bool PrepareDrives(const CliArguments& args, char* letter, std::vector<char>* imageLetters) {
  // Diagnostics must not mix with the data this tool prints, and are silent unless asked for.
  SetDiagnosticStream(args.verbose && !args.quiet ? stderr : nullptr);
  std::string error;
  // An empty codepage leaves the code page as it was. A bad name ends the run before any image is
  // opened.
  if (!args.codepage.empty() && !SetAnsiCodePage(args.codepage, &error)) {
    std::fprintf(stderr, "marovi-cli: %s\n", ReasonInEnglish(error).c_str());
    return false;
  }
  // letter and imageLetters are handed to RegisterImage for each image in turn. The first image
  // that cannot be opened ends the run.
  for (const std::string& image : args.images) {
    if (!RegisterImage(image, &error, letter, imageLetters)) {
      std::fprintf(stderr, "marovi-cli: cannot open %s\n", ReasonInEnglish(error).c_str());
      return false;
    }
  }
  return true;
}

namespace {

std::string PartitionLine(const DriveInfo& d) {
  char line[160];
  // The columns are number, file system (or '-') and size. snprintf cuts anything beyond the 160
  // bytes.
  std::snprintf(line, sizeof line, "  %-4s %-8s %s", std::to_string(d.partition).c_str(),
                d.fileSystem.empty() ? "-" : d.fileSystem.c_str(), FormatSize(d.totalSize).c_str());
  // Partition 0 is the space outside every partition. found marks a partition located by its boot
  // sector.
  return std::string(line) + (d.partition == 0 ? "  outside every partition" : d.found ? "  found by its boot sector" : "") +
         "\n";
}

std::string PartitionList(const std::vector<DriveInfo>& drives) {
  std::string text = "  part fs       size\n";
  for (const DriveInfo& d : drives) text += PartitionLine(d);
  return text;
}

// The drive of the image to scan: the one asked for with --partition, else
// the only partition holding a file system.
bool ChooseImageDrive(const CliArguments& args, const std::vector<char>& letters, char* letter) {
  const std::vector<DriveInfo> drives = DrivesOfLetters(letters);
  const std::string& image = args.images.front();
  // One drive with no partition number means the image holds no partition table, so --partition
  // has nothing to choose there.
  if (drives.size() == 1 && drives.front().partition < 0) {
    if (args.partition >= 0) {
      std::fprintf(stderr, "marovi-cli: %s has no partition table; leave out --partition\n", image.c_str());
      return false;
    }
    *letter = drives.front().letter;
    return true;
  }
  std::vector<DriveInfo> chosen;
  for (const DriveInfo& d : drives) {
    // With --partition the number must match. Without it only numbered partitions holding a file
    // system count, so partition 0 and empty partitions are passed over. For example, an NTFS
    // partition 1 beside an unformatted partition 2 chooses 1.
    const bool wanted = args.partition >= 0 ? d.partition == args.partition : d.partition > 0 && !d.fileSystem.empty();
    if (wanted) chosen.push_back(d);
  }
  if (chosen.size() == 1) {
    *letter = chosen.front().letter;
    return true;
  }
  // With no match, or with several, every partition is listed so the user can name one with
  // --partition.
  if (args.partition >= 0) {
    std::fprintf(stderr, "marovi-cli: %s has no partition %d; its partitions are:\n%s", image.c_str(), args.partition,
                 PartitionList(drives).c_str());
  } else {
    std::fprintf(stderr, "marovi-cli: %s has %zu partitions holding a file system; choose one with --partition N:\n%s",
                 image.c_str(), chosen.size(), PartitionList(drives).c_str());
  }
  return false;
}

// Where the scan is saved: --save FILE, or the file a scan goes on from.
std::string SavePath(const CliArguments& args) { return args.savePath.empty() && args.resume ? args.loadPath : args.savePath; }

// Runs the scan of the chosen source into the session; false when the source cannot be read.
bool Scan(const CliArguments& args, ScanSession& session, DriveInfo* drive) {
  // letter starts as --drive and is replaced by the image's drive when the source is an image.
  char letter = args.drive;
  std::vector<char> imageLetters;
  if (!PrepareDrives(args, &letter, &imageLetters)) return false;
  if (!args.images.empty() && !ChooseImageDrive(args, imageLetters, &letter)) return false;
  if (!FindDrive(letter, drive)) {
    std::fprintf(stderr, "marovi-cli: drive %c: does not exist (see 'marovi-cli drives')\n", letter);
    return false;
  }
  session.selectedDrive = drive->letter;
  // ParseArguments has already checked the mode, so anything but universal means deleted.
  session.recoveryMode = args.mode == "universal" ? ModeUniversal : ModeDeletedFiles;
  session.rescueMapPath = args.mapPath;
  // The live progress line is drawn only when stderr is a terminal and --quiet is not given.
  CConsoleProgress progress(!args.quiet && isatty(STDERR_FILENO), args.quiet, session.volumeLabel);
  std::string openError;
  // The drive is opened first, so PrepareResume and LoadScan both get a session whose source is
  // already open.
  if (!OpenSelectedDrive(session, &openError)) {
    std::fprintf(stderr, "marovi-cli: cannot open %s\n", ReasonInEnglish(openError).c_str());
    return false;
  }
  if (!args.loadPath.empty()) {
    std::string error;
    // With --resume the saved scan is readied and the scan below runs. Without it the loaded
    // findings are the result and nothing is scanned.
    const bool loaded = args.resume ? PrepareResume(session, args.loadPath, &error) : LoadScan(session, args.loadPath, &error);
    if (!loaded) {
      std::fprintf(stderr, "marovi-cli: %s\n", ReasonInEnglish(error).c_str());
      return false;
    }
    if (!args.resume) return true;
  }
  // With --resume and no --save, the scan saves back to the --load file.
  const std::string savePath = SavePath(args);
  std::unique_ptr<CScanSaver> saver;
  if (!savePath.empty()) {
    std::string refusal;
    // The save file is checked before a saver exists, so a refused path stops the run before any
    // reading.
    if (IsRefusedScanFile(session, savePath, &refusal)) {
      std::fprintf(stderr, "marovi-cli: %s\n", ReasonInEnglish(refusal).c_str());
      return false;
    }
    saver = std::make_unique<CScanSaver>(session, savePath, args.saveEvery);
    // The session holds only a raw pointer to the saver, so it is cleared right after the scan,
    // before saver is destroyed.
    session.checkpoints = saver.get();
  }
  ScanThreadProc(progress, session);
  session.checkpoints = nullptr;
  // A checkpoint that failed is reported but does not fail the scan, since the findings are still
  // in the session.
  if (saver && !saver->Error().empty()) {
    std::fprintf(stderr, "marovi-cli: the scan could not be saved to %s as it went: %s\n", savePath.c_str(),
                 ReasonInEnglish(saver->Error()).c_str());
  }
  // This goes to the diagnostic stream, so it shows only with --verbose and without --quiet. It
  // carries the reader's description of the unreadable sectors.
  if (session.unreadableSectors != 0) {
    DiagnosticPrintf("%" PRIu64 " sectors could not be read and were taken as zeros: %s\n", session.unreadableSectors,
                     session.reader->DescribeUnreadableSince(0).c_str());
  }
  // A source error fails the command only after the scan has ended and the saver has had its last
  // checkpoint.
  if (!session.sourceError.empty()) {
    std::fprintf(stderr, "marovi-cli: cannot read %s: %s\n", DriveDeviceText(*drive).c_str(),
                 ReasonInEnglish(session.sourceError).c_str());
    return false;
  }
  return true;
}

// A file put together from pieces lists them, each where it lies on the volume.
void PrintPieces(const FileRow& row) {
  // Only files with content in two or more runs are listed, since a single run adds nothing to
  // byteOffset.
  if (row.file == nullptr) return;
  const ContentLayout layout = row.file->Layout();
  if (layout.runs.size() < 2) return;
  std::printf(", \"pieces\": [");
  for (size_t i = 0; i < layout.runs.size(); ++i) {
    std::printf("%s{\"byteOffset\": %" PRIu64 ", \"length\": %" PRIu64 "}", i == 0 ? "" : ", ",
                layout.runs[i].volumeOffset, layout.runs[i].length);
  }
  std::printf("]");
}

uint64_t CarvedVolumeOffset(const ScanSession& session, const FileRow& row) {
  if (row.file != nullptr) {
    const ContentLayout layout = row.file->Layout();
    if (!layout.runs.empty()) return layout.runs.front().volumeOffset;
  }
  // Without runs, the row's number is taken as a sector and turned into a volume offset. With no
  // volume access the result is 0.
  return session.volumeAccess ? session.volumeAccess->SectorToVolumeOffset(row.number) : 0;
}

void PrintJson(const DriveInfo& drive, CResultsModel& model) {
  const ScanSession& session = model.Session();
  // Opens one JSON object. The file list is written row by row below, and the object's closing ]}
  // comes last.
  std::printf("{\"drive\": %s, \"device\": %s, %s\"fileSystem\": %s, \"mode\": %s, \"resultSource\": %s, ",
              JsonString(std::string(1, drive.letter)).c_str(), JsonString(drive.devicePath).c_str(),
              JsonPartition(drive).c_str(),
              JsonString(session.fileSystem).c_str(), JsonString(session.recoveryMode == ModeUniversal ? "universal" : "deleted").c_str(),
              JsonString(ResultSourceName(session.resultSource)).c_str());
  std::printf("\"notes\": [");
  for (size_t i = 0; i < session.notes.size(); ++i) {
    std::printf("%s%s", i == 0 ? "" : ", ", JsonString(ReasonInEnglish(session.notes[i])).c_str());
  }
  std::printf("], \"details\": [");
  for (size_t i = 0; i < session.details.size(); ++i) {
    std::printf("%s%s", i == 0 ? "" : ", ", JsonString(ReasonInEnglish(session.details[i])).c_str());
  }
  std::printf("], \"unreadableSectors\": %" PRIu64 ", \"files\": [", session.unreadableSectors);
  bool first = true;
  // Rows come node by node in the tree's order, each carrying its node's path.
  for (const CTreeNode* node : model.Tree().AllNodes()) {
    const std::string path = CFolderTree::PathOf(node);
    const std::string storedPath = CFolderTree::StoredPathOf(node);
    for (const FileRow& row : model.RowsOfNode(node)) {
      // first decides whether a comma goes before the row, and every row object starts on its own
      // line.
      std::printf("%s\n  {\"path\": %s, \"name\": %s, \"size\": %" PRIu64 ", \"time\": %s, \"kind\": %s",
                  first ? "" : ",", JsonString(path).c_str(), JsonString(row.name).c_str(), row.size,
                  JsonString(row.timeText).c_str(), JsonString(KindName(session, row)).c_str());
      // Names partly guessed, beside what the entries hold.
      if (storedPath != path) std::printf(", \"storedPath\": %s", JsonString(storedPath).c_str());
      if (!row.storedName.empty()) std::printf(", \"storedName\": %s", JsonString(row.storedName).c_str());
      // A carved copy of a file listed by name, which recovery writes once, by that name.
      if (!row.twinOf.empty()) std::printf(", \"twinOf\": %s", JsonString(row.twinOf).c_str());
      switch (row.kind) {
        case FoundKind::Carved: {
          // Numbers for dd: the sector of the volume the file starts at, and its byte.
          const uint64_t offset = CarvedVolumeOffset(session, row);
          const uint32_t sectorSize = session.volumeAccess ? session.volumeAccess->GetSectorSize() : 0;
          // With no sector size, the row's number is printed as the first sector instead. For
          // example, offset 1048576 with 512-byte sectors gives firstSector 2048.
          std::printf(", \"firstSector\": %" PRIu64 ", \"byteOffset\": %" PRIu64 ", \"type\": %d",
                      sectorSize ? offset / sectorSize : row.number, offset, row.typeCode);
          PrintPieces(row);
          break;
        }
        default: PrintReportFields(session, row); break;
      }
      // The callers run Conditions().RunHere() before printing, so every row already has its
      // condition.
      const FileCondition condition = model.Conditions().OfRow(row);
      std::printf(", \"condition\": %s", JsonString(ConditionName(condition)).c_str());
      const std::string why = model.Conditions().WhyOfRow(row);
      if (!why.empty()) std::printf(", \"conditionWhy\": %s", JsonString(ReasonInEnglish(why)).c_str());
      std::printf("}");
      first = false;
    }
  }
  // The closing newline is written only after at least one row, so an empty list prints as
  // "files": []}.
  std::printf("%s]}\n", first ? "" : "\n");
}

void PrintTree(const DriveInfo& drive, CResultsModel& model) {
  const ScanSession& session = model.Session();
  std::printf("%c: %s (%s)\n", drive.letter, DriveDeviceText(drive).c_str(),
              session.fileSystem.empty() ? "unknown file system" : session.fileSystem.c_str());
  for (const std::string& note : session.notes) std::printf("note: %s\n", ReasonInEnglish(note).c_str());
  for (const std::string& detail : session.details) std::printf("detail: %s\n", ReasonInEnglish(detail).c_str());
  if (session.unreadableSectors != 0) {
    std::printf("note: %" PRIu64 " sectors could not be read; they were taken as zeros\n", session.unreadableSectors);
  }
  size_t total = 0;
  for (const CTreeNode* node : model.Tree().AllNodes()) {
    int depth = 0;
    // Depth is the number of parents, which gives two spaces of indent per level.
    for (const CTreeNode* p = node->parent; p; p = p->parent) ++depth;
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    std::printf("%s%s\n", indent.c_str(), node->caption.c_str());
    for (const FileRow& row : model.RowsOfNode(node)) {
      std::printf("%s  - %s  %s%s%s  [%s]\n", indent.c_str(), row.name.c_str(), row.sizeText.c_str(),
                  row.timeText.empty() ? "" : "  ", row.timeText.c_str(), ConditionName(model.Conditions().OfRow(row)));
      ++total;
    }
  }
  std::printf("%zu files found\n", total);
}

bool CheckChosenNodes(const CliArguments& args, CResultsModel& model) {
  CFolderTree& tree = model.Tree();
  if (args.all) {
    // --all ticks the drive node, which is clicked only when it is not already checked.
    if (!tree.GetDriveNode()->checked) model.ClickNodeCheckBox(tree.GetDriveNode());
    return true;
  }
  for (const std::string& path : args.nodes) {
    CTreeNode* node = tree.FindByPath(path);
    // The drive node is refused as a --node path; --all is the way to choose it.
    if (node == nullptr || node == tree.GetDriveNode()) {
      std::fprintf(stderr, "marovi-cli: no node '%s' in the results (see 'marovi-cli scan')\n", path.c_str());
      return false;
    }
    // As with --all, a node already checked is left as it is, not clicked again.
    if (!node->checked) model.ClickNodeCheckBox(node);
  }
  return true;
}

int ReportRecovery(const RecoveryReport& report) {
  // A refused recovery ends with 2. Nothing ticked, any failed file or a stopped recovery ends
  // with 1. A full recovery ends with 0.
  if (report.refused) {
    std::fprintf(stderr, "marovi-cli: %s\n", report.refusalText.c_str());
    return 2;
  }
  if (report.nothingChecked) {
    std::fprintf(stderr, "marovi-cli: nothing to recover: the chosen folders list no files\n");
    return 1;
  }
  if (report.stopped) {
    std::printf("恢复已停止: %s\n", report.stopReason.c_str());
  } else {
    std::printf("恢复完成\n");
  }
  std::printf("%u files written to %s, %u failed\n", report.written, report.rootPath.c_str(), report.failed);
  if (report.skipped != 0) std::printf("%u files left out for their condition\n", report.skipped);
  for (const std::string& failure : report.failures) std::printf("failed: %s\n", failure.c_str());
  if (!report.reportPath.empty()) std::printf("report: %s\n", report.reportPath.c_str());
  if (!report.reportError.empty()) std::printf("the report cannot be written: %s\n", ReasonInEnglish(report.reportError).c_str());
  return report.failed == 0 && !report.stopped ? 0 : 1;
}

}  // namespace

int RunDrivesCommand(const CliArguments& args) {
  char letter = 0;
  // Images given with --image are registered first, so they are among the drives ListDrives
  // returns.
  if (!PrepareDrives(args, &letter)) return 2;
  const std::vector<DriveInfo> drives = ListDrives();
  if (args.json) std::printf("[");
  bool first = true;
  std::string lastNote;
  for (const DriveInfo& d : drives) {
    // Every drive that is not removable, images included, is shown as fixed.
    const char* type = d.type == DriveType::Removable ? "removable" : "fixed";
    if (args.json) {
      std::printf("%s\n  {\"letter\": %s, \"device\": %s, \"type\": %s, \"fileSystem\": %s, \"size\": %" PRIu64
                  ", %s\"image\": %s",
                  first ? "" : ",", JsonString(std::string(1, d.letter)).c_str(),
                  JsonString(d.devicePath).c_str(), JsonString(type).c_str(),
                  JsonString(d.fileSystem).c_str(), d.totalSize, JsonPartition(d).c_str(), d.isImage ? "true" : "false");
      if (!d.note.empty()) std::printf(", \"note\": %s", JsonString(ReasonInEnglish(d.note)).c_str());
      std::printf("}");
    } else {
      std::printf("%c:  %-24s %-9s %-6s %s\n", d.letter, DriveDeviceText(d).c_str(), type,
                  d.fileSystem.empty() ? "-" : d.fileSystem.c_str(), FormatSize(d.totalSize).c_str());
      // Drives of one image share their table's note: once is enough.
      if (!d.note.empty() && d.note != lastNote) std::printf("    note: %s\n", ReasonInEnglish(d.note).c_str());
      // lastNote changes on each row, so a note is printed again only after a different note or a
      // drive without one.
      lastNote = d.note;
    }
    first = false;
  }
  if (args.json) std::printf("%s]\n", first ? "" : "\n");
  return 0;
}

int RunScanCommand(const CliArguments& args) {
  ScanSession& session = TheSession();
  DriveInfo drive;
  if (!Scan(args, session, &drive)) return 2;
  // A scan cut short is saved where it can go on from, as it stopped.
  const std::string savePath = SavePath(args);
  // With --load and no --resume, savePath is empty, because ParseArguments refused --save there.
  // Loaded findings are therefore never written back.
  if (!savePath.empty() && !session.scanInterrupted) {
    std::string error;
    if (!SaveScan(session, savePath, &error)) {
      std::fprintf(stderr, "marovi-cli: cannot save the scan to %s: %s\n", savePath.c_str(), ReasonInEnglish(error).c_str());
      return 2;
    }
  }
  // Conditions are worked out on this thread before any output, since the printers read them.
  CResultsModel model(session);
  model.Conditions().RunHere();
  if (!args.dfxmlPath.empty()) {
    std::string error;
    // DFXML gets the device path, the image path when there is one, and the partition's offset on
    // its disk, or 0.
    if (!WriteDfxml(model, DfxmlSource{drive.devicePath, args.images.empty() ? std::string() : args.images.front(),
                                       drive.partition >= 0 ? drive.offset : 0},
                    args.dfxmlPath, &error)) {
      std::fprintf(stderr, "marovi-cli: cannot write %s: %s\n", args.dfxmlPath.c_str(), ReasonInEnglish(error).c_str());
      return 2;
    }
  }
  if (args.json) {
    PrintJson(drive, model);
  } else {
    PrintTree(drive, model);
  }
  return 0;
}

int RunRecoverCommand(const CliArguments& args) {
  ScanSession& session = TheSession();
  DriveInfo drive;
  if (!Scan(args, session, &drive)) return 2;
  CResultsModel model(session);
  CRecovery recovery(model);
  recovery.SetConditionFilter(args.conditions);
  // What to recover is settled before anything is made at the target.
  if (args.hasFind && model.FindFiles(args.findText) == 0) {
    std::fprintf(stderr, "没有找到文件\n");
    return 1;
  }
  // A --node path missing from the results ends with 2, still before the target is made.
  if (!args.hasFind && !CheckChosenNodes(args, model)) return 2;
  std::string error;
  // The target folder is made only now, after the choice of files has succeeded. If it cannot be
  // made, the command ends with 2.
  if (!CreateFolderTree(args.targetFolder, &error)) {
    std::fprintf(stderr, "marovi-cli: cannot create %s: %s\n", args.targetFolder.c_str(), ReasonInEnglish(error).c_str());
    return 2;
  }
  // After FindFiles, model.Rows() is what is passed as the rows to write. The other choices
  // recover the ticked nodes.
  if (args.hasFind) return ReportRecovery(recovery.RecoverRows(model.Rows(), args.targetFolder));
  return ReportRecovery(recovery.RecoverChecked(args.targetFolder));
}
