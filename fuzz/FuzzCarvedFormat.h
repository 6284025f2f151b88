// The candidate holder over fuzzed run buffers, for every analyser or one.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "filetypes/BaseFile.h"
#include "filetypes/CarvedFormats.h"

// The bytes split into two touching runs (at split, a multiple of the
// sector), so that records straddling them are read through the carried end
// of the first; every file completed must have a length.
inline void OfferInTwoRuns(const std::vector<uint8_t>& bytes, size_t split) {
  constexpr uint32_t kSector = 512;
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
}

// One analyser: the input follows the first start of the format named in the
// formats' table, so that every input reaches it.
inline int FuzzCarvedFormat(std::string_view name, const uint8_t* data, size_t size) {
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
  OfferInTwoRuns(bytes, (data[0] % 8) * 512u);
  return 0;
}
