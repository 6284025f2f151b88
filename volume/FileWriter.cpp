/*
 * Copies a file's content from a reader callback into a newly created output file, one chunk-sized
 * buffer at a time, and turns each failure into a reason text and a WriteFault kind.
 * WriteFileContent creates the file, then reads and writes each chunk in turn, then closes the
 * file. ReadErrorText words a failed read. WriteTextFile sends an in-memory string through the
 * same path.
 */
#include "volume/FileWriter.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/Reason.h"

std::string ReadErrorText(uint64_t offset, uint64_t length, const std::function<std::string()>& readFault) {
  const std::string why = readFault ? readFault() : std::string();
  if (why.empty()) return Said(ReasonCode::ReadError, {std::to_string(offset), std::to_string(length)});
  return Said(ReasonCode::ReadErrorBecause, {std::to_string(offset), std::to_string(length), why});
}

bool WriteFileContent(const std::string& path, uint64_t length, uint32_t chunkSize, const ContentReader& read,
                      std::string* error, WriteFault* fault, const std::function<std::string()>& readFault) {
  WriteFault ignored = WriteFault::None;
  // kind refers to the caller's fault, or to a local one when none is given, so the steps below
  // can set it without null checks.
  WriteFault& kind = fault ? *fault : ignored;
  // Reset first, so that a success leaves None behind.
  kind = WriteFault::None;
  std::string reason;
  std::unique_ptr<COutputFile> out = COutputFile::Create(path, &reason, &kind);
  if (!out) {
    if (error) *error = Said(ReasonCode::CannotCreate, {path, reason});
    return false;
  }
  std::vector<uint8_t> buffer(chunkSize);
  for (uint64_t offset = 0; offset < length; offset += chunkSize) {
    // Only the last chunk is shorter: 2.5 MiB with 1 MiB chunks reads 1 MiB, 1 MiB, then 0.5 MiB.
    // A length of 0 skips the loop and leaves an empty file.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunkSize, length - offset));
    if (!read(offset, buffer.data(), n)) {
      if (error) *error = ReadErrorText(offset, length, readFault);
      kind = WriteFault::SourceRead;
      // The partial file is closed, but the read error stays the one reported.
      out->Close();
      return false;
    }
    if (!out->Write(buffer.data(), n)) {
      if (error) *error = Said(ReasonCode::CannotWrite, {path, out->LastErrorText()});
      kind = out->LastFault();
      out->Close();
      return false;
    }
  }
  // Close is checked on its own, and its failure is reported like a write failure.
  if (!out->Close()) {
    if (error) *error = Said(ReasonCode::CannotWrite, {path, out->LastErrorText()});
    kind = out->LastFault();
    return false;
  }
  return true;
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string* error, WriteFault* fault) {
  return WriteFileContent(path, text.size(), 1u << 20,
                          [&](uint64_t offset, uint8_t* buffer, uint32_t n) {
                            // offset + n never passes text.size(), since WriteFileContent caps n
                            // at length - offset.
                            std::copy_n(text.data() + offset, n, buffer);
                            return true;
                          },
                          error, fault);
}
