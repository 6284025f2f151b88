// One analyser over random run buffers: the input follows the first start
// of the format named in the formats' table, so that every input reaches
// that analyser; the rest goes as fuzz_carvers does it, in two touching runs.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "filetypes/BaseFile.h"
#include "filetypes/CarvedFormats.h"

inline int FuzzCarvedFormat(std::string_view name, const uint8_t* data, size_t size) {
  constexpr uint32_t kSector = 512;
  if (size < 1) return 0;
  const CarvedFormat* format = nullptr;
  for (const CarvedFormat& f : CarvedFormatTable()) {
    if (f.name == name) format = &f;
  }
  if (format == nullptr || format->starts.empty()) __builtin_trap();
  const SignatureStart& start = format->starts.front();
  std::vector<uint8_t> bytes(start.offset, 0);
  bytes.insert(bytes.end(), start.bytes.begin(), start.bytes.end());
  bytes.insert(bytes.end(), data + 1, data + size);
  const size_t split = (data[0] % 8) * kSector;
  CandidateHolder holder(kSector, nullptr);
  uint32_t sector = 100;
  for (size_t from = 0; from < bytes.size();) {
    const size_t end = from == 0 && split != 0 ? std::min(split, bytes.size()) : bytes.size();
    const ByteSpan run(bytes.data() + from, end - from);
    holder.BeginRun(run, true);
    for (size_t at = 0; at + kSector <= run.size(); at += kSector) holder.Offer(at, sector++);
    holder.EndRun();
    from = end;
  }
  for (const auto& file : holder.completed) {
    if (file->GetLength(kSector) == 0) __builtin_trap();
  }
  return 0;
}
