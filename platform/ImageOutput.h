#pragma once
// The image file a drive is copied to before it is scanned: written at any
// offset, kept across runs so that a stopped copy goes on into the same
// file. Paths are UTF-8.

#include <cstdint>
#include <memory>
#include <string>

class CImageOutput {
 public:
  virtual ~CImageOutput() = default;
  // Opens the image, creating it when missing; what it holds is kept. A link
  // is never followed. Null with the operating system's reason on failure.
  static std::unique_ptr<CImageOutput> Open(const std::string& path, std::string* error);
  virtual bool WriteAt(uint64_t offset, const void* data, uint32_t length) = 0;
  // Makes the file this long, as holes where nothing was written.
  virtual bool SetSize(uint64_t size) = 0;
  // Until what was written is on the target's disk.
  virtual bool Flush() = 0;
  virtual std::string LastErrorText() const = 0;
};

// Replaces path's content with text through a file beside it renamed over
// it, so that a crash leaves the old text or the new, never half of one.
bool ReplaceTextFile(const std::string& path, const std::string& text, std::string* error);
// Reads a whole text file; false when it cannot be read.
bool ReadTextFile(const std::string& path, std::string* text);
// Whether two paths name the same file (the same device and inode, or the same file index).
bool IsSameFile(const std::string& a, const std::string& b);
