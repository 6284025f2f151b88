/*
 * Turns the drive step's actions into calls on the platform's drive table and the scan session,
 * and turns their results into the Chinese texts the user is shown. An added image is registered,
 * then forgotten again when its drives do not look like a disk. A chosen drive is opened at once,
 * and the session's previous choice is put back when it cannot be. A backup's closing figures are
 * read from its job's map.
 */
#include "app/DriveStep.h"

#include "app/ReasonTexts.h"
#include "app/DriveRows.h"
#include "app/FileRows.h"
#include "app/ImagingJob.h"
#include "app/ScanSession.h"
#include "platform/Drives.h"

AddedImage AddImageFile(const std::string& path) {
  AddedImage added;
  std::string error;
  std::vector<char> letters;
  if (!RegisterImage(path, &error, nullptr, &letters)) {
    added.refusal = "无法使用映像文件: " + ReasonInChinese(error);
    return added;
  }
  // A photo or a document picked by mistake would only scan into an empty result.
  if (!LooksLikeDiskImage(DrivesOfLetters(letters))) {
    // Every letter RegisterImage handed out is forgotten, so a refused file leaves no drive
    // behind.
    for (char l : letters) ForgetDrive(l);
    added.refusal = "不是磁盘映像: " + path + "\n这个文件既没有可识别的文件系统或分区表, 大小也不是整数个扇区。";
    return added;
  }
  added.letters = std::move(letters);
  return added;
}

char FirstImageLetter(const std::vector<DriveInfo>& drives) {
  char first = 0;
  for (const DriveInfo& drive : drives) {
    // Partition 0 is passed over, as the drive rows name it the space outside the partitions; the
    // smallest letter wins, whatever the list's order.
    if (drive.isImage && drive.partition != 0 && (first == 0 || drive.letter < first)) first = drive.letter;
  }
  return first;
}

std::string ChooseDrive(ScanSession& session, char letter) {
  // A drive that cannot be read is reported now, with the system's reason,
  // rather than after a scan that found nothing.
  std::string error;
  const char previous = session.selectedDrive;
  // Set before the open, which opens whatever the session has selected; put back at once when that
  // fails.
  session.selectedDrive = letter;
  if (OpenSelectedDrive(session, &error)) return {};
  session.selectedDrive = previous;
  return "无法打开" + std::string(1, letter) + "盘: " + ReasonInChinese(error);
}

std::string SuggestedBackupName(char letter) { return std::string(1, letter) + "盘备份.img"; }

std::string WithImageSuffix(const std::string& path) {
  if (path.empty()) return path;
  const size_t name = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // A dot counts only after the last separator, not first in the name and not last: D:\a.b\disk
  // and D:\x\.hidden both get ".img", while disk.bin keeps its name.
  const bool hasEnding = dot != std::string::npos && (name == std::string::npos || dot > name + 1) && dot + 1 < path.size();
  return hasEnding ? path : path + ".img";
}

std::string BackupProgressText(const ImagingProgress& p) {
  return "已复制 " + FormatSize(p.copied) + ", 坏扇区 " + FormatSize(p.bad) + ", 未读 " + FormatSize(p.left) +
         ", 速度 " + FormatSize(static_cast<uint64_t>(p.bytesPerSecond)) + "/秒";
}

std::string BackupOutcomeText(const CImagingJob& job, ImagingOutcome outcome) {
  const CRescueMap& map = job.Map();
  // What is neither copied nor bad (untried, or failed in a larger read) counts as not read.
  const std::string figures = "已复制 " + FormatSize(map.BytesIn(kFinished)) + ", 坏扇区 " +
                              FormatSize(map.BytesIn(kBadSector)) + ", 未读 " +
                              FormatSize(map.Size() - map.BytesIn(kFinished) - map.BytesIn(kBadSector)) +
                              "。映射文件: " + job.MapPath();
  switch (outcome) {
    case ImagingOutcome::Finished:
      return "备份完成\n" + figures;
    case ImagingOutcome::Stopped:
    // A drive that stopped answering ends like a stop, since what it did not reach stays in the
    // map to be tried again.
    case ImagingOutcome::SourceStoppedAnswering:
      return "备份已停止: 再次备份到同一个映像文件, 会从停止的地方继续。\n" + figures +
             (job.Error().empty() ? std::string() : "\n详细信息: " + ReasonInChinese(job.Error()));
    case ImagingOutcome::TargetFailed:
      break;
  }
  return "备份失败: " + ReasonInChinese(job.Error());
}

std::string BackupRefusalText(const std::string& error) { return "无法备份: " + ReasonInChinese(error); }

char ListedImageLetter(const std::string& imagePath) {
  for (const DriveInfo& drive : ListDrives()) {
    if (drive.isImage && drive.devicePath == imagePath) return drive.letter;
  }
  return 0;
}
