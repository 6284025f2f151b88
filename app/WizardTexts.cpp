#include "app/WizardTexts.h"

#include <algorithm>

#include "app/ReasonTexts.h"
#include "app/FileRows.h"
#include "app/Recovery.h"
#include "app/ScanSession.h"

const ModeParagraph kModeParagraphs[2] = {
    {"<br><b>●删除文件恢复</b><br><font color=#6464E6>★适用于被直接删除。或从回收站里删除的文件</font><br><font "
     "color=#6464E6>★适用于装卸软件或病毒删除的文件</font>",
     ModeDeletedFiles},
    {"<br><b>●万能恢复</b><br><font color=#6464E6>★深度扫描丢失文件盘符</font><br><font "
     "color=#6464E6>★适用于文件名被破坏,方式一无法恢复的文件</font>",
     ModeUniversal},
};

std::string UnreadableDriveText(char letter, const std::string& error) {
  return "无法读取" + std::string(1, letter) + "盘: " + ReasonInChinese(error);
}

std::string StoppedScanText(const std::string& stopped, size_t found) {
  if (found == 0) return stopped + "\n没有找到文件。";
  return stopped + "\n\n已经找到 " + std::to_string(found) + " 个文件。";
}

std::string GoOnOfferText(char letter, const ResumableScan& cut) {
  // What going on keeps: the share of the free space searched, and the files found in it.
  return "上次对" + std::string(1, letter) + "盘的扫描没有完成: 已扫描 " + std::to_string(static_cast<int>(cut.done * 100)) +
         "% 的空闲空间, 找到了 " + std::to_string(cut.files) + " 个文件。\n是否从中断的地方继续扫描? 选\"否\"则从头扫描。";
}

std::string BannerText(const ScanSession& session) {
  // How the volume was read (a file system that could not be, carving instead) stands under the promise.
  std::string text = "只读扫描, 被扫描的盘不会被改动";
  for (const std::string& note : session.notes) text.append("\n").append(ReasonInChinese(note));
  // A scan stopped before its end lists only part of what is there.
  const auto& notes = session.notes;
  if (session.scanInterrupted && std::find(notes.begin(), notes.end(), kUnfinishedScanNote) == notes.end()) {
    text.append("\n扫描在结束前停止了: 只列出停止前找到的文件");
  }
  if (session.unreadableSectors != 0) {
    text.append("\n").append(std::to_string(session.unreadableSectors)).append(" 个扇区无法读取");
  }
  return text;
}

std::string BannerDetailsText(const ScanSession& session) {
  // The geometry of what was read is for whoever looks closer.
  std::string text = BannerText(session);
  for (const std::string& detail : session.details) text.append("\n").append(ReasonInChinese(detail));
  return text;
}

std::string SearchHeadingText(const std::string& query, size_t count) {
  return "查找 \"" + query + "\" 的结果: " + std::to_string(count) + " 个文件";
}

std::string OverwrittenWarningText(const std::string& name, const std::string& why) {
  return name + " 已被覆盖: 它的数据所在的位置已被其他文件占用, 恢复出来的不是原来的内容。\n" + ReasonInChinese(why);
}

const char* const kNothingCheckedText =
    "没有选中要恢复的文件。\n请先在左边的文件夹或右边的文件列表中勾选要恢复的文件。";

std::string RecoveryProgressText(const std::string& path, const RecoveryReport& soFar) {
  return "已恢复 " + std::to_string(soFar.written) + " 个文件, " + FormatSize(soFar.bytesWritten) + "\n" + path;
}

bool RecoveredOne(const RecoveryReport& report) {
  return !report.refused && report.failed == 0 && !report.files.empty();
}

std::string RecoveredOneText(const RecoveryReport& report, const std::string& chosenName) {
  if (report.refused) return report.refusalText;
  // A file that could not be written in full must not pass for recovered.
  if (!RecoveredOne(report)) {
    return "恢复失败: " + (report.failuresInChinese.empty() ? std::string() : report.failuresInChinese.front());
  }
  std::string text = "已恢复到: " + report.files.front().path;
  if (report.renamed != 0) text.append("\n目标位置已有 ").append(chosenName).append(", 没有替换它, 所以另存为这个新名字。");
  return text;
}

std::string NoFolderOpenerText(const std::string& folder) { return "没有可以打开文件夹的程序。恢复的文件在:\n" + folder; }
