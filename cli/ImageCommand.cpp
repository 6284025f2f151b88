// marovi-cli image: a failing drive copied to an image file once, with a map
// in GNU ddrescue's format, before it is scanned.

#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <csignal>
#include <cstdio>

#include "app/FileRows.h"
#include "app/ImagingJob.h"
#include "app/ReasonTexts.h"
#include "cli/Commands.h"

namespace {

// Set from the signal handler and polled by the imaging job through the cancel callback; an atomic
// flag is all the handler touches.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) { g_interrupted = true; }

// The path of --image PATH[=LETTER].
std::string ImagePath(const std::string& argument) {
  const size_t equals = argument.rfind('=');
  // The text after the last '=' counts as a drive letter only when it is a single character. For
  // example, "disk.img=E" gives "disk.img", while "a=bc" is kept whole.
  return equals != std::string::npos && equals + 2 == argument.size() ? argument.substr(0, equals) : argument;
}

void PrintProgress(const ImagingProgress& p) {
  std::fprintf(stderr, "\rpass %d: copied %s, bad %s, left %s, %s/s   ", p.pass, FormatSize(p.copied).c_str(),
               FormatSize(p.bad).c_str(), FormatSize(p.left).c_str(),
               FormatSize(static_cast<uint64_t>(p.bytesPerSecond)).c_str());
}

}  // namespace

int RunImageCommand(const CliArguments& args) {
  ImagingRequest request;
  request.letter = args.drive;
  // PrepareDrives registers the images named and may replace the letter with that of the first
  // image.
  if (!PrepareDrives(args, &request.letter)) return 2;
  // An image or disk given by path is copied whole, whatever its partitions.
  if (!args.images.empty()) request.sourcePath = ImagePath(args.images.front());
  request.imagePath = args.targetFolder;
  request.mapPath = args.mapPath;
  CImagingJob job;
  std::string error;
  if (!job.Prepare(request, &error)) {
    std::fprintf(stderr, "marovi-cli: %s\n", ReasonInEnglish(error).c_str());
    return 2;
  }
  // The handlers are installed only once the job is prepared, so Ctrl-C during the copy stops it
  // between steps and keeps the map, instead of killing the process.
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  // The progress line is shown only when standard error is a terminal and quiet is off, so
  // redirected logs get no carriage-return noise.
  const bool showProgress = !args.quiet && isatty(STDERR_FILENO);
  const ImagingOutcome outcome = job.Run([] { return g_interrupted.load(); }, [&](const ImagingProgress& p) {
    if (showProgress) PrintProgress(p);
  });
  // The default handlers are restored, so a later Ctrl-C ends the process at once.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  if (showProgress) std::fputc('\n', stderr);
  const CRescueMap& map = job.Map();
  const uint64_t bad = map.BytesIn(kBadSector);
  // Whatever is neither finished nor bad is counted as not yet read. For example, a map of 1000
  // bytes with 900 finished and 40 bad leaves 60.
  const uint64_t left = map.Size() - map.BytesIn(kFinished) - bad;
  std::printf("copied %" PRIu64 " of %" PRIu64 " bytes to %s; %" PRIu64 " bytes in bad sectors, %" PRIu64
              " not read yet; map: %s\n",
              map.BytesIn(kFinished), map.Size(), job.ImagePath().c_str(), bad, left, job.MapPath().c_str());
  switch (outcome) {
    case ImagingOutcome::Finished:
      std::printf("备份完成\n");
      // A finished copy that still holds bad sectors exits with 1, not 0.
      return bad == 0 ? 0 : 1;
    case ImagingOutcome::Stopped:
      std::printf("stopped: run the same command again to go on where it stopped\n");
      return 1;
    case ImagingOutcome::SourceStoppedAnswering:
      std::printf("stopped: %s; run the same command again to go on\n", ReasonInEnglish(job.Error()).c_str());
      return 1;
    case ImagingOutcome::TargetFailed:
      // A failing target falls through to the error message and status 2, the same as a bad
      // source.
      break;
  }
  std::fprintf(stderr, "marovi-cli: %s\n", ReasonInEnglish(job.Error()).c_str());
  return 2;
}
