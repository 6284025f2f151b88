// marovi-cli image: a failing drive copied to an image file once, with a map
// in GNU ddrescue's format, before it is scanned.

#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "app/DriveImager.h"
#include "app/FileRows.h"
#include "app/ScanSession.h"
#include "cli/Commands.h"
#include "platform/Drives.h"
#include "platform/FileOutput.h"
#include "platform/ImageOutput.h"
#include "platform/SystemDrives.h"

namespace {

std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) { g_interrupted = true; }

// The path of --image PATH[=LETTER].
std::string ImagePath(const std::string& argument) {
  const size_t equals = argument.rfind('=');
  return equals != std::string::npos && equals + 2 == argument.size() ? argument.substr(0, equals) : argument;
}

// What the map says of a copy before it starts, or an empty map for a new one.
bool LoadMap(const std::string& imagePath, const std::string& mapPath, uint64_t size, CRescueMap* map) {
  std::string text;
  if (ReadTextFile(mapPath, &text)) {
    std::string why;
    std::optional<CRescueMap> loaded = CRescueMap::Parse(text, size, &why);
    if (!loaded) {
      std::fprintf(stderr, "marovi-cli: the map %s cannot be used: %s\n", mapPath.c_str(), why.c_str());
      return false;
    }
    *map = std::move(*loaded);
    return true;
  }
  // An image already there with no map: what it holds is not known, and it is not ours to overwrite.
  std::error_code failed;
  if (std::filesystem::exists(std::filesystem::u8path(imagePath), failed) || failed) {
    std::fprintf(stderr,
                 "marovi-cli: %s already exists and no map (%s) says what it holds: give another name, or its map "
                 "with --map\n",
                 imagePath.c_str(), mapPath.c_str());
    return false;
  }
  *map = CRescueMap(size);
  return true;
}

void PrintProgress(const ImagingProgress& p, bool quiet) {
  if (quiet) return;
  std::fprintf(stderr, "\rpass %d: copied %s, bad %s, left %s, %s/s   ", p.pass, FormatSize(p.copied).c_str(),
               FormatSize(p.bad).c_str(), FormatSize(p.left).c_str(),
               FormatSize(static_cast<uint64_t>(p.bytesPerSecond)).c_str());
}

}  // namespace

int RunImageCommand(const CliArguments& args) {
  char letter = args.drive;
  if (!PrepareDrives(args, &letter)) return 2;
  std::string sourcePath;
  std::string error;
  std::shared_ptr<CDevice> source;
  if (!args.images.empty()) {
    // The whole disk or image, whatever its partitions.
    sourcePath = ImagePath(args.images.front());
    source = system_drives::OpenPath(sourcePath, &error);
  } else {
    DriveInfo drive;
    if (FindDrive(letter, &drive)) sourcePath = drive.devicePath;
    source = OpenDrive(letter, &error);
  }
  if (source == nullptr) {
    std::fprintf(stderr, "marovi-cli: cannot open %s\n", error.c_str());
    return 2;
  }
  const std::string imagePath = args.targetFolder;
  const std::string mapPath = args.mapPath.empty() ? RescueMapBeside(imagePath) : args.mapPath;
  // Nothing is written to the drive being copied.
  for (const std::string& target : {imagePath, mapPath}) {
    std::string disk;
    if (IsSameFile(target, sourcePath) || (letter != 0 && IsPathOnDrive(target, letter, &disk))) {
      std::fprintf(stderr, "marovi-cli: %s lies on the drive being copied%s: choose another drive for it\n",
                   target.c_str(), disk.empty() ? "" : (" (" + disk + ")").c_str());
      return 2;
    }
  }
  DiskGeometry geometry;
  if (!source->GetGeometry(&geometry) || geometry.diskSize == 0) {
    std::fprintf(stderr, "marovi-cli: the size of %s cannot be read: %s\n", sourcePath.c_str(),
                 source->LastErrorText().c_str());
    return 2;
  }
  CRescueMap map(0);
  if (!LoadMap(imagePath, mapPath, geometry.diskSize, &map)) return 2;
  std::unique_ptr<CImageOutput> image = CImageOutput::Open(imagePath, &error);
  if (image == nullptr) {
    std::fprintf(stderr, "marovi-cli: cannot open %s for writing: %s\n", imagePath.c_str(), error.c_str());
    return 2;
  }
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  CDriveImager imager(*source, *image, map, geometry.bytesPerSector != 0 ? geometry.bytesPerSector : 512);
  const bool showProgress = !args.quiet && isatty(STDERR_FILENO);
  const ImagingOutcome outcome = imager.Run(
      [] { return g_interrupted.load(); }, [&](const ImagingProgress& p) { PrintProgress(p, !showProgress); },
      [&](const CRescueMap& m) {
        std::string why;
        if (ReplaceTextFile(mapPath, m.Text(), &why)) return true;
        std::fprintf(stderr, "\nmarovi-cli: cannot write the map %s: %s\n", mapPath.c_str(), why.c_str());
        return false;
      });
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  if (showProgress) std::fputc('\n', stderr);
  const uint64_t bad = map.BytesIn(kBadSector);
  const uint64_t left = map.Size() - map.BytesIn(kFinished) - bad;
  std::printf("copied %" PRIu64 " of %" PRIu64 " bytes to %s; %" PRIu64 " bytes in bad sectors, %" PRIu64
              " not read yet; map: %s\n",
              map.BytesIn(kFinished), map.Size(), imagePath.c_str(), bad, left, mapPath.c_str());
  switch (outcome) {
    case ImagingOutcome::Finished:
      std::printf("备份完成\n");
      return bad == 0 ? 0 : 1;
    case ImagingOutcome::Stopped:
      std::printf("stopped: run the same command again to go on where it stopped\n");
      return 1;
    case ImagingOutcome::SourceStoppedAnswering:
      std::printf("stopped: %s; run the same command again to go on\n", imager.Error().c_str());
      return 1;
    case ImagingOutcome::TargetFailed:
      break;
  }
  std::fprintf(stderr, "marovi-cli: %s\n", imager.Error().c_str());
  return 2;
}
