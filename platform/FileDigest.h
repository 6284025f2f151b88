#pragma once
// Digests of a written file, read back from where it was written, for the
// recovery report.

#include <cstddef>
#include <string>

struct FileDigests {
  std::string sha256;  // lower-case hexadecimal
  std::string md5;
};

// Reads path whole; false, with the reason, when it cannot be read.
bool DigestFile(const std::string& path, FileDigests* digests, std::string* error);

// The SHA-256 of bytes in memory, lower-case hexadecimal; empty when the
// system's hash cannot be had.
std::string Sha256OfBytes(const unsigned char* data, size_t length);
