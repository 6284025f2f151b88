/*
 * Runs a scan from a device in one of two ways: the whole scan its volume asks for, or only the
 * signature search of free space. Both entry points wrap the device in a resilient reader, hand it
 * to the volume's scan and then record the sectors that failed.
 */
#include "scan/ScanThread.h"

#include "scan/FileSystems.h"

namespace {
constexpr const char* kNoDevice = "no drive or image was opened for the scan";
}

namespace {
// False, with the reason kept, when no device was opened for the scan.
bool HasDevice(ScanResults& results) {
  if (results.device) return true;
  results.resultSource = SourceOther;
  if (results.sourceError.empty()) results.sourceError = kNoDevice;
  return false;
}

// Every read of the scan, and of recovery after it, goes through the resilient device.
void UseResilientReads(ScanResults& results) {
  if (!results.reader) {
    results.reader = std::make_shared<CResilientDevice>(results.device);
    // Replacing the device with the reader sends later reads through it. The check at the top
    // keeps a second call from wrapping it twice.
    results.device = results.reader;
  }
}

void TakeReadFailures(ScanResults& results) {
  // Adds the failures met before a saved scan was resumed.
  results.unreadableSectors = results.reader->UnreadableCount() + results.unreadableCarried;
  if (results.reader->IsDead() && results.sourceError.empty()) {
    results.sourceError = "the device fails every read (" + results.reader->LastErrorText() + "), " +
                          std::to_string(CResilientDevice::kDeadAfter) + " sectors in a row";
  }
}
}  // namespace

uint32_t ScanThreadProc(IScanProgress& dialog, ScanResults& results) {
  results.directories.clear();
  results.foundFiles.clear();
  results.fileSystemStates.clear();
  if (HasDevice(results)) {
    UseResilientReads(results);
    OpenVolumeScan(results)->Run(dialog, results);
    TakeReadFailures(results);
  }
  // The dialog gets OnOK even when no device was opened, unless the user cancelled.
  if (!dialog.IsCancelled()) dialog.OnOK();
  return 0;
}

uint32_t RunSignatureScan(IScanProgress& dialog, ScanResults& results) {
  dialog.SetPhase(ScanPhase::Preparing);
  if (!HasDevice(results)) return 0;
  UseResilientReads(results);
  OpenVolumeScan(results)->CarveFreeSpace(dialog, results);
  TakeReadFailures(results);
  return 0;
}
