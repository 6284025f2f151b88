/*
 * Turns the core's English reasons into Chinese by matching them against a table of English forms
 * and filling each form's Chinese with the values it captured. Each form's "{}" slots become lazy
 * regex groups, compiled once into a static list. A text is screened cheaply by the words before a
 * form's first slot, then tried against the forms in table order, and the first form that matches
 * the whole text wins. Each captured value is itself translated, to a fixed depth, so a system
 * error inside a reason comes out in Chinese while numbers and names that match no form pass
 * through unchanged.
 */
#include "app/ChineseText.h"

#include <regex>
#include <string_view>
#include <vector>

namespace {

// An English form with "{}" where a value stands, and its Chinese with
// "{0}", "{1}"... A value that itself has a known form is put in Chinese too.
struct ReasonForm {
  // Its "{}" slots are captured in order, the first becoming {0} in the Chinese, the second {1},
  // and so on.
  std::string_view english;
  // Placeholders are a single digit and may stand in any order: "{1} 个簇中有 {0}" puts the second
  // value first.
  std::string_view chinese;
};

// Longer forms first where a shorter one would also match.
constexpr ReasonForm kForms[] = {
    // The file's clusters against the volume's allocation.
    {"all {} of its clusters are in use by other files", "它的 {0} 个簇已全部被其他文件占用"},
    {"{} of its {} clusters are in use by other files: its bytes {}", "它的 {1} 个簇中有 {0} 个已被其他文件占用: 它的字节 {2}"},
    {"{} of its {} clusters are in use by other files", "它的 {1} 个簇中有 {0} 个已被其他文件占用"},
    {"its runs name more clusters than the volume has", "它的数据段指向的簇超出了卷的范围"},
    {"its first cluster, {}, now belongs to another file", "它的第一个簇 ({0}) 现在属于另一个文件"},
    {"its cluster {} now belongs to another file", "它的簇 {0} 现在属于另一个文件"},
    {"the entry names no cluster to read (first cluster {})", "目录项没有指明可读的簇 (第一个簇 {0})"},
    {"it runs past the end of the volume", "它超出了卷的末尾"},
    {"clusters {} to {} are not all on the volume", "簇 {0} 到 {1} 不全在卷上"},
    {"a data run starts past any volume (cluster {})", "有一个数据段从卷以外开始 (簇 {0})"},
    {"where its content lies is not known", "不知道它的内容在哪里"},
    {"an empty file", "空文件"},
    {"larger than the check reads", "文件太大, 没有检查"},
    {"it cannot be read back", "无法读回"},
    {"unreadable sectors at {}, written as zeros", "无法读取的扇区: {0}, 已写为零"},
    {"unreadable sectors at {}", "无法读取的扇区: {0}"},
    {"{} and {} more", "{0} 等, 另有 {1} 个"},
    // NTFS records.
    {"MFT record {} has been reused by another file", "MFT 记录 {0} 已被另一个文件使用"},
    {"MFT record {} is damaged: {}", "MFT 记录 {0} 已损坏: {1}"},
    {"MFT record {} is damaged", "MFT 记录 {0} 已损坏"},
    {"MFT record {} has no stream {}", "MFT 记录 {0} 没有名为 {1} 的数据流"},
    {"it is compressed by Windows (WOF, {}) and this build cannot decompress it", "它由 Windows 压缩 (WOF, {0}), 这个版本无法解压"},
    {"it is compressed by Windows (WOF, {}) but its stream {} is missing", "它由 Windows 压缩 (WOF, {0}), 但是缺少它的数据流 {1}"},
    {"its bytes are kept by Windows in a way not read here: {}", "Windows 以这里无法读取的方式保存它的数据: {0}"},
    {"its bytes are encrypted with the user's key (EFS)", "它的数据已用用户的密钥加密 (EFS), 没有密钥无法读取"},
    {"read error at byte {} of {}: compression unit {} at byte {}, {}",
     "读取第 {0} 字节时出错 (共 {1} 字节): 第 {3} 字节处的压缩单元 {2} 无法解压, {4}"},
    {"read error at byte {} of {}: {}", "读取第 {0} 字节时出错 (共 {1} 字节): {2}"},
    {"read error at byte {} of {}", "读取第 {0} 字节时出错 (共 {1} 字节)"},
    {"MFT record {} cannot be read: {}", "无法读取 MFT 记录 {0}: {1}"},
    {"MFT record {} cannot be read", "无法读取 MFT 记录 {0}"},
    {"MFT record {} has no data stream", "MFT 记录 {0} 没有数据流"},
    {"no NTFS volume is open", "没有打开 NTFS 卷"},
    // How the volume was read, shown above the results.
    {"MFT record {} fails its checks ({}): its copy in $MFTMirr is used", "MFT 记录 {0} 未通过检查 ({1}): 已使用它在 $MFTMirr 中的副本"},
    {"The volume bitmap ($Bitmap) cannot be read ({}): every cluster is searched for files",
     "无法读取卷位图 ($Bitmap) ({0}): 在每个簇中查找文件"},
    {"The allocation bitmap cannot be read: every cluster is searched for files", "无法读取分配位图: 在每个簇中查找文件"},
    {"No copy of the FAT can be read: every cluster is searched for files", "所有 FAT 副本都无法读取: 在每个簇中查找文件"},
    {"Every copy of the FAT has sectors that cannot be read: the clusters they map are searched as free space",
     "每个 FAT 副本都有无法读取的扇区: 它们对应的簇按空闲空间查找"},
    {"{} volume that cannot be read as such ({}): every sector is searched for files instead",
     "无法按 {0} 读取的卷 ({1}): 改为在每个扇区中查找文件"},
    {"{} volume: its deleted files cannot be listed; every sector is searched for files",
     "{0} 卷: 无法列出它的删除文件; 在每个扇区中查找文件"},
    {"No file system could be recognised, {}; every sector is searched for files", "无法识别文件系统, {0}; 在每个扇区中查找文件"},
    {"No known file system: every sector is searched for files", "没有已知的文件系统: 在每个扇区中查找文件"},
    {"{} files were found from the NTFS records of {}, all listed under {}",
     "从{1}的 NTFS 记录中找到了 {0} 个文件, 都列在“{2}”下"},
    {"{}: {}-byte clusters, MFT at byte {}", "{0}: 簇大小 {1} 字节, MFT 位于第 {2} 字节"},
    {"The image is read with the map of its copy ({}): the {} bytes the copy could not read are unreadable, not zeros",
     "映像文件按备份时的映射文件 ({0}) 读取: 备份时没能读出的 {1} 字节按无法读取处理, 不当作零"},
    {"the file system before a format", "格式化前的文件系统"},
    {"a volume whose boot sectors are gone", "引导扇区已丢失的卷"},
    {"{} further groups of NTFS records were left out: at most {} old volumes are listed",
     "另有 {0} 组 NTFS 记录没有列出: 最多列出 {1} 个旧卷"},
    {"More than {} NTFS records were found outside the MFT: those after them were not listed",
     "在 MFT 以外找到了超过 {0} 个 NTFS 记录: 其后的记录没有列出"},
    {"{} volume whose boot sector {} and which keeps no backup of it: read with the geometry its own structures give ({})",
     "{0} 卷的引导扇区{1}, 也没有备份: 已按它自身结构给出的几何参数读取 ({2})"},
    {"names no file system", "没有指明文件系统"},
    {"cannot be used ({})", "无法使用 ({0})"},
    {"{} volume whose boot sector names no file system: read through the backup at byte {}",
     "{0} 卷的引导扇区没有指明文件系统: 已通过第 {1} 字节处的备份引导扇区读取"},
    {"{} volume whose boot sector cannot be used ({}): read through the backup at byte {}",
     "{0} 卷的引导扇区无法使用 ({1}): 已通过第 {2} 字节处的备份引导扇区读取"},
    // Copies of a drive to an image file.
    {"{} lies on the drive being copied ({}): choose another drive for it", "{0} 在正要备份的盘 ({1}) 上: 请选择另一个盘"},
    {"{} lies on the drive being copied: choose another drive for it", "{0} 在正要备份的盘上: 请选择另一个盘"},
    {"{} already exists and no map ({}) says what it holds: give another name",
     "{0} 已经存在, 但没有映射文件 ({1}) 说明它的内容: 请换一个文件名"},
    {"the drive cannot be opened: {}", "无法打开这个盘: {0}"},
    {"the size of the drive cannot be read: {}", "无法读取这个盘的大小: {0}"},
    {"the map {} cannot be used: {}", "映射文件 {0} 无法使用: {1}"},
    {"the image {} cannot be opened for writing: {}", "无法写入映像文件 {0}: {1}"},
    {"the image cannot be made {} bytes long: {}", "映像文件无法扩展到 {0} 字节: {1}"},
    {"the image cannot be written at byte {}: {}", "映像文件的第 {0} 字节无法写入: {1}"},
    {"the image cannot be written to its disk: {}", "映像文件无法写入它所在的盘: {0}"},
    {"the map cannot be saved: {}", "映射文件无法保存: {0}"},
    {"the map cannot be saved", "映射文件无法保存"},
    // Scans saved and gone on with.
    {"{} lies on the drive being scanned ({}): choose a place on another drive", "{0} 在正在扫描的盘 ({1}) 上: 请选择另一个盘上的位置"},
    {"The scan was saved before it ended: the files it had found by then are listed",
     "扫描在结束前保存: 列出的是当时已经找到的文件"},
    {"The saved scan does not fit this volume's geometry: its free space was searched again from the start",
     "保存的扫描与这个卷的结构不符: 空闲空间已从头重新搜索"},
    {"the scan it holds ran to its end: there is nothing to go on with", "其中的扫描已经完成, 没有需要继续的部分"},
    {"the scan it holds was stopped before a point to go on from was kept", "其中的扫描在保存可继续的位置之前就停止了"},
    {"the drive failed {} reads in a row and counts as no longer answering", "这个盘连续 {0} 次读取失败, 已不再响应"},
    // The checks of the content against its format.
    {"a format without a structure check", "这种格式没有结构检查"},
    {"this build cannot decode JPEG", "这个版本无法解码 JPEG"},
    {"this is a {} image, which the Windows build cannot read; convert it to a raw image "
     "(qemu-img convert -O raw, or ewfexport for EWF) or use the Linux build",
     "这是 {0} 容器映像, Windows 版本无法读取。请先把它转换为原始映像 (qemu-img convert -O raw, EWF 用 ewfexport), "
     "或使用 Linux 版本。"},
    {"the JPEG decoder says: {}", "JPEG 解码器报告: {0}"},
    {"the system's JPEG decoder says: {}", "系统的 JPEG 解码器报告: {0}"},
    {"JPEG entropy-coded data at offset {}: found marker {}, expected stuffed 0xFF00, a restart or a segment",
     "JPEG 图像数据在偏移 {0} 处出现了不该有的标记 {1}: 数据已损坏"},
    {"JPEG end at offset {}: found the end of the data, expected the end marker 0xFFD9",
     "JPEG 在偏移 {0} 处就结束了, 没有结束标记 0xFFD9: 文件不完整"},
    {"JPEG start at offset {}: found {}, expected 0xFFD8", "JPEG 开头 (偏移 {0}) 是 {1}, 应为 0xFFD8"},
    {"JPEG segment at offset {}: found {}, expected a marker 0xFF..", "JPEG 在偏移 {0} 处应有标记 0xFF.., 却是 {1}"},
    {"JPEG segment length at offset {}: found {}, expected 2 or more", "JPEG 偏移 {0} 处的段长度为 {1}, 应至少为 2"},
    {"its end is a guess: no cross-reference section vouches for its last %%EOF",
     "它的结尾是推测的: 没有交叉引用表证实它最后的 %%EOF"},
    {"its end is a guess: nothing in text marks where it ends", "它的结尾是推测的: 文本中没有标明结尾的结构"},
    {"its last box runs to the end of the file, which nothing marks: it was taken to the end of the free space",
     "它的最后一个数据盒延续到文件结尾, 而结尾没有任何标记: 已按空闲空间的结尾处理"},
    {"its structure breaks off at byte {}: the rest of it was not found", "它的结构在第 {0} 字节处中断: 没有找到其余部分"},
    {"its structure needs {} bytes, the file has {}", "它的结构需要 {0} 字节, 文件只有 {1} 字节"},
    {"its structure breaks off before its end", "它的结构在结尾之前中断"},
    {"not a PNG", "不是 PNG 文件"},
    {"the chunk at byte {} is cut off by the file's end", "第 {0} 字节处的数据块被文件结尾截断"},
    {"chunk {} at byte {} of {} bytes runs past the file's end", "第 {1} 字节处的数据块 {0} ({2} 字节) 超出了文件结尾"},
    {"chunk {} at byte {}: CRC {}, expected {}", "第 {1} 字节处的数据块 {0}: CRC 为 {2}, 应为 {3}"},
    {"no Ogg page at byte {}", "第 {0} 字节处没有 Ogg 页"},
    {"the Ogg page at byte {} is cut off by the file's end", "第 {0} 字节处的 Ogg 页被文件结尾截断"},
    {"Ogg page at byte {}: CRC {}, expected {}", "第 {0} 字节处的 Ogg 页: CRC 为 {1}, 应为 {2}"},
    {"not a ZIP archive", "不是 ZIP 压缩包"},
    {"a ZIP64 archive", "ZIP64 压缩包"},
    {"no end of central directory in the file's last 64 KiB", "文件最后 64 KiB 中没有中央目录结尾记录"},
    {"no end of central directory", "没有中央目录结尾记录"},
    {"the central directory at byte {} of {} bytes overlaps its end record at byte {}",
     "第 {0} 字节处的中央目录 ({1} 字节) 与第 {2} 字节处的结尾记录重叠"},
    {"central header {} of {} missing at byte {}", "第 {2} 字节处缺少中央目录项 {0} (共 {1} 个)"},
    {"central header at byte {} runs into the end record", "第 {0} 字节处的中央目录项伸入了结尾记录"},
    {"no member could be checked", "没有可以检查的成员"},
    {"members larger in all than the check inflates", "成员总大小超过检查解压的上限"},
    {"zlib cannot start", "zlib 无法启动"},
    {"member {} is encrypted, of method {} or ZIP64", "成员 {0} 是加密的、压缩方法为 {1} 或 ZIP64"},
    {"member {}: no local header at byte {} (central header at {})", "成员 {0}: 第 {1} 字节处没有本地文件头 (中央目录项在 {2})"},
    {"member {}: its {} bytes at byte {} run past the file's end ({})",
     "成员 {0}: 第 {2} 字节处的 {1} 字节超出了文件结尾 ({3})"},
    {"member {}: its deflate stream is broken after {} bytes ({})", "成员 {0}: 压缩数据在 {1} 字节后损坏 ({2})"},
    {"member {}: its deflate stream is broken after {} bytes", "成员 {0}: 压缩数据在 {1} 字节后损坏"},
    {"member {}: CRC-32 {}, expected {}", "成员 {0}: CRC-32 为 {1}, 应为 {2}"},
    {"member {}: {} bytes, expected {}", "成员 {0}: {1} 字节, 应为 {2} 字节"},
    // Writing to the target.
    {"cannot create {}: {}", "无法创建 {0}: {1}"},
    {"cannot write {}: {}", "无法写入 {0}: {1}"},
    {"written, but cannot be read back: {}", "已写入, 但无法读回: {0}"},
    {"exists and is not a folder", "已存在, 且不是文件夹"},
    // Opening a drive or an image.
    {"not a disk image or block device", "不是磁盘映像或块设备"},
    {"not a block device or regular file", "不是块设备或普通文件"},
    {"the segments of the EWF image cannot be found: {}", "找不到 EWF 映像的分段文件: {0}"},
    {"the EWF image is incomplete or damaged: {}", "EWF 映像不完整或已损坏: {0}"},
    {"the {} image cannot be opened: {}", "无法打开 {0} 映像: {1}"},
    {"unknown image container {}", "未知的映像容器 {0}"},
    // The system's words for the faults a target meets most.
    {"No space left on device", "设备上没有空间"},
    {"Disk quota exceeded", "超出磁盘配额"},
    {"Permission denied", "权限不够"},
    {"Read-only file system", "只读文件系统"},
    {"Input/output error", "输入/输出错误"},
    {"File name too long", "文件名过长"},
    {"File exists", "文件已存在"},
    {"No such file or directory", "没有那个文件或目录"},
    {"File too large", "文件过大"},
    {"Is a directory", "是一个目录"},
};

// One table entry made ready for matching, built once by Forms.
struct CompiledForm {
  std::string_view lead;  // the words before the first value: most texts are told apart by them alone
  // The whole English form with each "{}" as a lazy capture group, matched against the whole text,
  // not a part of it.
  std::regex pattern;
  std::string_view chinese;
};

// Puts a backslash before each regex special character, so the form's own words, such as the
// parentheses in "(first cluster {})", match only themselves.
std::string EscapedForRegex(std::string_view text) {
  static constexpr std::string_view kSpecial = R"(\^$.|?*+()[]{}-)";
  std::string out;
  for (char c : text) {
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::regex PatternOf(std::string_view english) {
  std::string pattern;
  size_t from = 0;
  // Each "{}" becomes "(.+?)", a group of at least one character, and the text between slots is
  // escaped: "{} of its {} clusters are in use by other files" gives "(.+?) of its (.+?) clusters
  // are in use by other files", which on "3 of its 8 clusters are in use by other files" captures
  // "3" and "8".
  for (size_t at = english.find("{}"); at != std::string_view::npos; at = english.find("{}", from)) {
    pattern += EscapedForRegex(english.substr(from, at - from)) + "(.+?)";
    from = at + 2;
  }
  pattern += EscapedForRegex(english.substr(from));
  // Under the default ECMAScript grammar "." does not match a line break, so a value holding one
  // leaves its text unmatched.
  return std::regex(pattern);
}

const std::vector<CompiledForm>& Forms() {
  // Built on the first call only, as a function-local static, so the regexes are compiled once and
  // not again for every text.
  static const std::vector<CompiledForm> forms = [] {
    std::vector<CompiledForm> compiled;
    // A form with no slot keeps its whole English as lead, and a form opening with "{}" has an
    // empty lead, so its regex is tried on every text.
    for (const ReasonForm& form : kForms) compiled.push_back({form.english.substr(0, form.english.find("{}")), PatternOf(form.english), form.chinese});
    return compiled;
  }();
  return forms;
}

// Declared ahead because it and Translated call each other.
std::string Filled(std::string_view chinese, const std::smatch& match, int depth);

// A value is a name, a number, or a reason of its own: only the last is said again.
std::string Translated(const std::string& text, int depth) {
  // depth counts the levels still to be translated; at 0 the text is returned as it is.
  if (depth > 0) {
    for (const CompiledForm& form : Forms()) {
      // The lead is a cheap prefix test that spares most forms their regex.
      if (text.compare(0, form.lead.size(), form.lead) != 0) continue;
      std::smatch match;
      // The first matching form in table order wins, which is why a longer form must come first:
      // "read error at byte 10 of 20: x" also matches "read error at byte {} of {}", with "20: x"
      // as its second value.
      if (std::regex_match(text, match, form.pattern)) return Filled(form.chinese, match, depth - 1);
    }
  }
  // No form matched, or no depth was left: the text stays in English.
  return text;
}

// Copies the Chinese form, putting in each "{d}" the translated value of capture group d+1. The
// bytes of multi-byte UTF-8 characters are all 0x80 or above, so none of them is taken for a brace
// or a digit.
std::string Filled(std::string_view chinese, const std::smatch& match, int depth) {
  std::string out;
  for (size_t i = 0; i < chinese.size(); ++i) {
    // i + 2 < size keeps the closing brace inside the form; a brace not followed by a digit and
    // "}" is copied as it is.
    if (chinese[i] == '{' && i + 2 < chinese.size() && chinese[i + 2] == '}' && chinese[i + 1] >= '0' &&
        chinese[i + 1] <= '9') {
      // Group 0 is the whole match, so "{0}" reads group 1.
      const size_t group = static_cast<size_t>(chinese[i + 1] - '0') + 1;
      // A placeholder with no such group adds nothing. Each value is translated one level deeper:
      // a number or a name matches no form and comes back unchanged.
      if (group < match.size()) out += Translated(match[group].str(), depth);
      // Moves onto the closing brace, which the loop's increment then passes.
      i += 2;
    } else {
      out += chinese[i];
    }
  }
  return out;
}

// Deep enough for a failure whose reason holds a system error.
constexpr int kNesting = 3;

}  // namespace

std::string ReasonInChinese(const std::string& reason) {
  // An empty reason stays empty rather than becoming the bare prefix.
  if (reason.empty()) return reason;
  // With kNesting 3, "the image cannot be written at byte 4096: No space left on device" is
  // matched at depth 3 and its values at 2, so "No space left on device" becomes 设备上没有空间. A value
  // inside that would be tried at 1, and anything one level further down is kept as it is.
  const std::string chinese = Translated(reason, kNesting);
  // Output equal to the input means no form matched the whole reason, so the reason is kept in
  // English behind the prefix.
  return chinese != reason ? chinese : "详细信息: " + reason;
}
