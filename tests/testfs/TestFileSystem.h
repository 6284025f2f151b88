#pragma once
// A file system of the tests' own, brought to the program the way any file
// system is: one table entry naming its recognition, its scan and how its
// found files are read again. Its volume is a header, a table of entries and
// the files' bytes:
//   sector 0: "MTSTFS01", the entry count (u32) at 8, the table's byte (u32) at 12
//   each 64-byte entry: flags (1 deleted, 2 folder) at 0, the name's length at
//   1, the parent (1 + its entry's index, 0 for the root; u16) at 2, the
//   content's byte (u64) at 8, its size (u64) at 16, the name (UTF-8) from 24

#include <cstdint>
#include <string>
#include <vector>

#include "scan/FileSystems.h"

extern const FileSystemEntry kTestFileSystem;

struct TestFsEntry {
  std::string name;
  bool deleted = true;
  bool folder = false;
  uint16_t parent = 0;  // 1 + the index of its folder's entry; 0 for the root
  std::vector<uint8_t> content;
};

// A volume of the entries, their contents after the table, and old bytes
// after those; size bytes in all.
std::vector<uint8_t> MakeTestFsVolume(const std::vector<TestFsEntry>& entries, size_t size);
