#pragma once
// The carved formats, in one table. An entry says how a file of the format
// starts (bytes at an offset of the sector), which analyser follows it to its
// end, and, for each type code that analyser can end with, the type folder,
// the name pattern, the file list's icon and the preview. The signature
// scan, the results tree, the file list and the preview all read this table.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "filetypes/FormatCheck.h"
#include "platform/ByteOrder.h"

class CBaseFile;
class CVolumeAccess;
struct PieceJoiner;

// Image indices of the file list's image list.
enum FileImage : int { kImageOther = 0, kImageFatFile = 1, kImageArchive = 2, kImageJpg = 3, kImageBmp = 4 };

// How the preview shows a file: a picture the desktop program decodes, the
// member list, hex; a video's first picture and a HEIF picture, decoded by
// the program's own libraries.
enum class PreviewKind { Picture, ZipListing, Hex, Video, HeifPicture };

// What a completed carved file is, by its type code.
struct CarvedKind {
  int32_t typeCode;
  const char* folder;       // the type folder under "按类型分类的文件"
  const char* namePattern;  // printf pattern taking the first sector as unsigned long long
  FileImage icon;
  PreviewKind preview;
  // Other extensions files of the kind are named with, beside the one of its
  // name pattern, space-separated, lower case.
  const char* namedAlso = "";
};

// Bytes that a file of the format holds at an offset of its first sector.
struct SignatureStart {
  uint32_t offset;
  std::string_view bytes;
};

using CarvedFactory = std::unique_ptr<CBaseFile> (*)(ByteSpan sector, uint64_t firstSector, uint32_t bytesPerSector,
                                                      CVolumeAccess* access);

// A check of a file's content beyond its outline: a picture decoded, the
// chunks or pages under their CRCs, an archive's members inflated.
struct ContentCheck {
  FormatCheck (*check)(ByteSpan content);
  // Passed, it settles the file's condition: the outline is not asked too,
  // whose end would take a camera's bytes after the picture for damage.
  bool settles;
  // Where it cannot check (no decoder), the outline says nothing either.
  bool alone;
};

struct CarvedFormat {
  const char* name;
  std::span<const SignatureStart> starts;
  // Checks the start further and makes the analyser; null when it is no such file.
  CarvedFactory create;
  // The type codes the analyser ends with; none for a format followed only
  // so that its bytes are not taken for another's start.
  std::span<const CarvedKind> kinds;
  // Where a file of the format ends, by its own structure, as the user's
  // documentation says it.
  const char* end;
  // Looks for the rest of a file whose structure broke; null for a format
  // whose files are not put together from pieces.
  const PieceJoiner* joiner = nullptr;
  // Checks its content; null for a format checked by its outline alone.
  const ContentCheck* contentCheck = nullptr;
};

// In the order starts are tried: the first analyser that accepts a sector wins.
std::span<const CarvedFormat> CarvedFormatTable();

// The kind of a type code; null for a code no format ends with.
const CarvedKind* FindCarvedKind(int32_t typeCode);
// The kind files named with an extension (lower case, without its dot) are; null for none.
const CarvedKind* FindCarvedKindOfExtension(std::string_view extension);
// The kind of a file by its first bytes, where its format has only one; null otherwise.
const CarvedKind* FindCarvedKindOfStart(ByteSpan content);
// The joiner of the format a type code belongs to; null for none.
const PieceJoiner* FindPieceJoiner(int32_t typeCode);
// Name of a carved file of a type found at a sector ("pic%u.jpg" ...), with
// the file's own extension when it gives one; empty for an unknown type.
std::string CarvedFileName(int32_t typeCode, uint64_t firstSector, const char* extension = nullptr);
// The type folder of a type code; empty for an unknown type.
const char* TypeFolderName(int32_t typeCode);

// The first format whose start bytes the content holds; null for none.
const CarvedFormat* FindCarvedFormatOfStart(ByteSpan content);
// The first analyser whose start the bytes at the sector hold.
std::unique_ptr<CBaseFile> CreateCarvedFile(ByteSpan sector, uint64_t firstSector, uint32_t bytesPerSector,
                                            CVolumeAccess* access);

// Text without a header of its own starting at the sector, before which lie
// the bytes before (empty when not known); null when it is none.
std::unique_ptr<CBaseFile> CreatePlainTextFile(ByteSpan sector, ByteSpan before, uint64_t firstSector,
                                               CVolumeAccess* access);

// The content of one file walked by the analysers as if it lay in free space
// from sector 0 (sectors of kCarvedProbeSector bytes): the file they find
// starting there, or null.
constexpr uint32_t kCarvedProbeSector = 512;
std::unique_ptr<CBaseFile> WalkCarvedContent(ByteSpan content);
// The type code the analysers give that file; 0 for none.
int32_t CarvedTypeOfContent(ByteSpan content);
