/*
 * Implements the two CDelFile operations built on a subclass's OpenContent: recovering the whole
 * file to a new path and reading the content's first bytes.
 */
#include "volume/DelFile.h"

#include <algorithm>

bool CDelFile::RecoverTo(const std::string& path, std::string* error, WriteFault* fault) {
  ContentSource source;
  if (!OpenContent(&source, error)) {
    // The kind of failure comes from OpenFault, which subclasses may override.
    if (fault) *fault = OpenFault();
    return false;
  }
  return WriteFileContent(path, source.length, source.chunkSize, source.read, error, fault, source.readFault);
}

bool CDelFile::ReadHead(uint64_t cap, std::vector<uint8_t>* out, std::string* error) {
  ContentSource source;
  if (!OpenContent(&source, error)) return false;
  // For 150000 bytes of content and a cap of 100000, the default chunk size reads 65536 then 34464
  // bytes.
  const uint64_t length = std::min(source.length, cap);
  out->assign(static_cast<size_t>(length), 0);
  // Readers may fill whole chunks: every piece goes through a chunk-sized buffer.
  std::vector<uint8_t> chunk(source.chunkSize);
  for (uint64_t offset = 0; offset < length; offset += source.chunkSize) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(source.chunkSize, length - offset));
    if (!source.read(offset, chunk.data(), n)) {
      // The message names the offset of the chunk that failed.
      if (error) *error = ReadErrorText(offset, source.length, source.readFault);
      return false;
    }
    std::copy_n(chunk.data(), n, out->data() + offset);
  }
  return true;
}
