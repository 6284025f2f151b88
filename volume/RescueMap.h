#pragma once
// What of a device has been copied to its image, in GNU ddrescue's mapfile
// format, so that ddrescue can go on with a copy made here and this program
// with one ddrescue made: blocks of the device, each with its status.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The statuses of a block, as ddrescue writes them.
enum RescueStatus : char {
  kNonTried = '?',
  kNonTrimmed = '*',
  kNonScraped = '/',
  kBadSector = '-',
  kFinished = '+',
};

struct RescueBlock {
  uint64_t pos = 0;
  uint64_t size = 0;
  char status = kNonTried;
};

class CRescueMap {
 public:
  // A device of size bytes, nothing of it tried yet.
  explicit CRescueMap(uint64_t size);
  // A mapfile's text for a device of size bytes; nullopt, with what is
  // wrong and on which line, when it is no mapfile or is for a larger device.
  // Bytes past what it maps are not tried yet.
  static std::optional<CRescueMap> Parse(const std::string& text, uint64_t size, std::string* error);
  std::string Text() const;

  // Gives [pos, pos + size) the status, joining neighbours of the same one.
  void Set(uint64_t pos, uint64_t size, char status);
  const std::vector<RescueBlock>& Blocks() const { return m_blocks; }
  uint64_t Size() const { return m_size; }
  // Bytes in the status.
  uint64_t BytesIn(char status) const;
  // Whether every byte of [pos, pos + size) has been copied.
  bool IsFinished(uint64_t pos, uint64_t size) const;

  // Where the copy was, what it was doing (ddrescue's current status
  // character) and in which pass.
  uint64_t currentPos = 0;
  char currentStatus = '?';
  int currentPass = 1;

 private:
  uint64_t m_size;
  std::vector<RescueBlock> m_blocks;
};
