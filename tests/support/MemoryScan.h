#pragma once
// An image held in memory scanned as a drive, as the program scans one: the
// session as the scan left it.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/ScanSession.h"
#include "platform/MemoryDevice.h"
#include "scan/ScanThread.h"
#include "support/FakeProgress.h"

struct MemoryScan {
  // letter: the drive letter the session names, none by default.
  MemoryScan(std::vector<uint8_t> image, int32_t mode, char letter = 0) {
    session.selectedDrive = letter;
    session.device = std::make_shared<CMemoryDevice>(std::make_shared<const std::vector<uint8_t>>(std::move(image)));
    session.recoveryMode = mode;
    ScanThreadProc(progress, session);
  }

  ScanSession session;
  FakeProgress progress;
};
