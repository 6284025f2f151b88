/*
 * Derives how found files are named, interns the reason texts of walked files' checks, and resets
 * a scan's results.
 */
#include "scan/ScanResults.h"

#include <algorithm>

#include "scan/ScanCheckpoint.h"

#include "filetypes/BaseFile.h"
#include "volume/VolumeAccess.h"

std::string NameToWrite(const FoundFile& file) {
  const std::string stream = StreamName(file);
  if (stream.empty()) return file.name;
  // For "a.txt:ads" with streamLength 3, this keeps "a.txt" and gives "a.txt[ads]".
  return file.name.substr(0, file.name.size() - stream.size() - 1) + "[" + stream + "]";
}

std::optional<uint8_t> WalkedTextIndex(ScanResults& results, const std::string& why) {
  std::vector<std::string>& texts = results.walkedTexts;
  const auto text = std::find(texts.begin(), texts.end(), why);
  if (text != texts.end()) return static_cast<uint8_t>(text - texts.begin());
  // At most 255 texts, so every index fits in a byte.
  if (texts.size() >= UINT8_MAX) return std::nullopt;
  texts.push_back(why);
  return static_cast<uint8_t>(texts.size() - 1);
}

std::string StreamName(const FoundFile& file) {
  // A name no longer than its stream length has no stream part.
  if (file.streamLength == 0 || file.name.size() <= file.streamLength) return {};
  return file.name.substr(file.name.size() - file.streamLength);
}

FileSystemState::~FileSystemState() = default;

ScanResults::ScanResults() = default;

// Clearing on destruction keeps the same release order.
ScanResults::~ScanResults() { Clear(); }

void ScanResults::Clear() {
  // Folders and files read through the access object: release them before it.
  fileSystemStates.clear();
  carvedFiles.clear();
  volumeAccess.reset();
  foundFiles.clear();
  walkedData.clear();
  walkedRuns.clear();
  walkedTexts.clear();
  directories.clear();
  placeholderCount = 0;
  reader.reset();
  device.reset();
  unreadableSectors = 0;
  unreadableCarried = 0;
  freeSpaceSearched = false;
  volumeLabel.clear();
  recoveryMode = ModeNone;
  resume.reset();
  scanInterrupted = false;
  fileSystem.clear();
  resultSource = SourceNtfs;
  fileSystemEntry = nullptr;
  sourceError.clear();
  notes.clear();
  details.clear();
}
