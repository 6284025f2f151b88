/*
 * Describes every format the carver recognises as one table row: the start bytes that may open it,
 * a create function that tries to parse it from its first sector, the kinds (type code, folder,
 * name pattern, preview, extra extensions) it can yield, a description of how its end is found,
 * and an optional piece joiner and content check. CreateCarvedFile is the scanning entry: a static
 * StartFilter first turns away sectors whose bytes cannot begin any start, then formats are tried
 * in table order, and each format gets at most one create call per sector. The look-up functions
 * walk the same table to map type codes, extensions and leading bytes back to kinds, joiners,
 * folders and file names. Table order therefore decides which format gets a sector first and which
 * kind keeps an extension two kinds share. WalkCarvedContent feeds content already in memory
 * through a CandidateHolder, sector by sector, to find the file that begins at its first byte.
 */
#include "filetypes/CarvedFormats.h"

#include <array>
#include <cctype>
#include <bitset>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "filetypes/AdtsFile.h"
#include "filetypes/AmrFile.h"
#include "filetypes/DvFile.h"
#include "filetypes/MxfFile.h"
#include "filetypes/PstFile.h"
#include "filetypes/TextFile.h"
#include "filetypes/AiffFile.h"
#include "filetypes/AsfFile.h"
#include "filetypes/FlacFile.h"
#include "filetypes/Mp3File.h"
#include "filetypes/BmpFile.h"
#include "filetypes/IcoFile.h"
#include "filetypes/CompoundFile.h"
#include "filetypes/PdfFile.h"
#include "filetypes/JPGFile.h"
#include "filetypes/FlvFile.h"
#include "filetypes/GifFile.h"
#include "filetypes/IsoMediaFile.h"
#include "filetypes/MatroskaFile.h"
#include "filetypes/PngFile.h"
#include "filetypes/PsdFile.h"
#include "filetypes/RiffFile.h"
#include "filetypes/SevenZipFile.h"
#include "filetypes/MpegPsFile.h"
#include "filetypes/MpegTsFile.h"
#include "filetypes/PieceSearch.h"
#include "filetypes/RarFile.h"
#include "filetypes/SqliteFile.h"
#include "filetypes/GzipFile.h"
#include "filetypes/OggFile.h"
#include "filetypes/RtfFile.h"
#include "filetypes/TiffFile.h"
#include "filetypes/ZipFile.h"

namespace {

using namespace std::string_view_literals;

// Each start pairs an offset into the first sector with the bytes that must stand there. A format
// may list several starts. The first one that matches sends the sector to the format's create
// function, and the format's other starts are then not tried.
constexpr SignatureStart kJpegStarts[] = {{0, "\xFF\xD8\xFF"sv}};
constexpr SignatureStart kZipStarts[] = {{0, "PK\x03\x04"sv}};
// Alternatives for one format all sit at offset 0 here, so the filter only adds the first byte of
// each to its offset-0 column.
constexpr SignatureStart kBmpStarts[] = {{0, "BM"sv}, {0, "BA"sv}};
constexpr SignatureStart kIcoStarts[] = {{0, "\x00\x00\x01\x00"sv}, {0, "\x00\x00\x02\x00"sv}};
// The offset-6 start is the only start at that offset, so it gives StartFilter a column of its
// own. A sector can then pass the filter on its seventh byte alone.
constexpr SignatureStart kTiffStarts[] = {{0, "II\x2A\x00"sv}, {0, "MM\x00\x2A"sv}, {0, "II\x2B\x00"sv}, {0, "MM\x00\x2B"sv},
                                          {0, "IIRO"sv},        {0, "IIRS"sv},        {0, "IIU\x00"sv},
                                          {0, "FUJIFILMCCD-RAW "sv}, {6, "HEAPCCDR"sv},
                                          {0, "FOVb"sv}};
constexpr SignatureStart kPngStarts[] = {{0, "\x89PNG"sv}};
constexpr SignatureStart kGifStarts[] = {{0, "GIF8"sv}};
constexpr SignatureStart kRiffStarts[] = {{0, "RIFF"sv}};
// These starts leave the first four bytes free to hold any value. StartFilter keeps a separate
// offset-4 column for them.
constexpr SignatureStart kIsoMediaStarts[] = {{4, "ftyp"sv}, {4, "moov"sv}, {4, "wide"sv}};
constexpr SignatureStart kMatroskaStarts[] = {{0, "\x1A\x45\xDF\xA3"sv}};
constexpr SignatureStart k7zStarts[] = {{0, "7z\xBC\xAF\x27\x1C"sv}};
constexpr SignatureStart kSqliteStarts[] = {{0, "SQLite format 3"sv}};
constexpr SignatureStart kGzipStarts[] = {{0, "\x1F\x8B\x08"sv}};
constexpr SignatureStart kRtfStarts[] = {{0, "{\\rtf"sv}};
constexpr SignatureStart kOggStarts[] = {{0, "OggS"sv}};
constexpr SignatureStart kPdfStarts[] = {{0, "%PDF-"sv}};
constexpr SignatureStart kCompoundStarts[] = {{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}};
// A one-byte start matches a great many sectors, so the create call itself has to reject most of
// them. Three formats open with the same three-letter start: FLAC, MP3 and ADTS. CreateCarvedFile
// tries formats in table order, so FLAC gets such a sector first, then MP3, then ADTS, each only
// when the one before returned null.
constexpr SignatureStart kMp3Starts[] = {{0, "ID3"sv}, {0, "\xFF"sv}};
constexpr SignatureStart kFlacStarts[] = {{0, "fLaC"sv}, {0, "ID3"sv}};
constexpr SignatureStart kRarStarts[] = {{0, "Rar!\x1A\x07"sv}};
constexpr SignatureStart kPsdStarts[] = {{0, "8BPS"sv}};
constexpr SignatureStart kAiffStarts[] = {{0, "FORM"sv}};
constexpr SignatureStart kFlvStarts[] = {{0, "FLV\x01"sv}};
constexpr SignatureStart kMpegPsStarts[] = {{0, "\x00\x00\x01\xBA"sv}};
// The second start is the same single byte four bytes in, for streams whose packets carry four
// bytes ahead of the sync byte. It adds the sync byte to the offset-4 column beside the ISO media
// starts.
constexpr SignatureStart kMpegTsStarts[] = {{0, "\x47"sv}, {4, "\x47"sv}};
constexpr SignatureStart kAdtsStarts[] = {{0, "\xFF"sv}, {0, "ID3"sv}};
constexpr SignatureStart kAmrStarts[] = {{0, "#!AMR"sv}};
constexpr SignatureStart kPstStarts[] = {{0, "!BDN"sv}};
// All text starts are at offset 0 and are compared byte for byte, so case matters. That is why
// upper and lower case spellings are listed separately.
constexpr SignatureStart kTextStarts[] = {{0, "<?xml "sv}, {0, "<?XML "sv}, {0, "<!DOCTYPE"sv}, {0, "<!doctype"sv},
                                          {0, "<html"sv},   {0, "<HTML"sv},   {0, "#!/"sv},        {0, "From "sv},
                                          {0, "From: "sv},  {0, "Return-Path: "sv}, {0, "Received: "sv},
                                          {0, "Delivered-To: "sv}, {0, "MIME-Version: "sv}, {0, "Message-ID: "sv},
                                          {0, "\xEF\xBB\xBF<"sv}};
constexpr SignatureStart kDvStarts[] = {{0, "\x1F\x07\x00"sv}};
constexpr SignatureStart kMxfStarts[] = {{0, "\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01\x02"sv}};
constexpr SignatureStart kAsfStarts[] = {{0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv}};

// The name pattern goes to snprintf with the first sector as an unsigned long long, so it must
// hold exactly one %llu. Its extension after the last dot, and each word of the optional
// space-separated list at the end of the row, are what FindCarvedKindOfExtension maps back to this
// kind.
constexpr CarvedKind kJpegKinds[] = {{kTypeJpg, "JPG", "pic%llu.jpg", kImageJpg, PreviewKind::Picture, "jpeg jpe jfif"}};
// A format with more than one kind never answers in FindCarvedKindOfStart. The kind of a carved
// file comes from the object the create call builds, and the first row here is only the first
// place that look-up by type code can find.
constexpr CarvedKind kZipKinds[] = {
    {kTypeZip, "ZIP", "Zip%llu.ZIP", kImageArchive, PreviewKind::ZipListing},
    {kTypeDocx, "word", "word%llu.docx", kImageOther, PreviewKind::Hex, "docm dotx"},
    {kTypeXlsx, "xlsx", "ID_XLSX%llu.xlsx", kImageOther, PreviewKind::Hex, "xlsm xltx"},
    {kTypePptx, "ppt", "ppt%llu.pptx", kImageOther, PreviewKind::Hex, "ppsx"},
    {kTypeVsdx, "VSDX", "drawing%llu.vsdx", kImageOther, PreviewKind::ZipListing},
    {kTypeXps, "XPS", "doc%llu.xps", kImageOther, PreviewKind::ZipListing},
    {kTypeOdt, "ODT", "doc%llu.odt", kImageOther, PreviewKind::ZipListing},
    {kTypeOds, "ODS", "sheet%llu.ods", kImageOther, PreviewKind::ZipListing},
    {kTypeOdp, "ODP", "slides%llu.odp", kImageOther, PreviewKind::ZipListing},
    {kTypeEpub, "EPUB", "book%llu.epub", kImageOther, PreviewKind::ZipListing},
    {kTypeJar, "JAR", "archive%llu.jar", kImageArchive, PreviewKind::ZipListing},
    {kTypeApk, "APK", "app%llu.apk", kImageArchive, PreviewKind::ZipListing},
};
constexpr CarvedKind kBmpKinds[] = {{kTypeBmp, "BMP", "pic%llu.bmp", kImageBmp, PreviewKind::Picture}};
// The extra word makes FindCarvedKindOfExtension("cur") return this ICO kind as well.
constexpr CarvedKind kIcoKinds[] = {{kTypeIco, "ICO", "pic%llu.ico", kImageJpg, PreviewKind::Picture, "cur"}};
constexpr CarvedKind kPngKinds[] = {{kTypePng, "PNG", "pic%llu.png", kImageJpg, PreviewKind::Picture}};
constexpr CarvedKind kGifKinds[] = {{kTypeGif, "GIF", "pic%llu.gif", kImageJpg, PreviewKind::Picture}};
// All three kinds share one start, so the create call must tell them apart from the content after
// it.
constexpr CarvedKind kRiffKinds[] = {
    {kTypeWebp, "WebP", "pic%llu.webp", kImageJpg, PreviewKind::Picture},
    {kTypeAvi, "AVI", "video%llu.avi", kImageOther, PreviewKind::Video},
    {kTypeWav, "WAV", "audio%llu.wav", kImageOther, PreviewKind::Hex},
};
// The extension lists here and in the other rows are what tie "heif", "hif" and "m4b" to their
// kinds.
constexpr CarvedKind kIsoMediaKinds[] = {
    {kTypeMp4, "MP4", "video%llu.mp4", kImageOther, PreviewKind::Video},
    {kTypeMov, "MOV", "video%llu.mov", kImageOther, PreviewKind::Video},
    {kType3gp, "3GP", "video%llu.3gp", kImageOther, PreviewKind::Video},
    {kTypeM4v, "M4V", "video%llu.m4v", kImageOther, PreviewKind::Video},
    {kTypeHeic, "HEIC", "pic%llu.heic", kImageJpg, PreviewKind::HeifPicture, "heif hif"},
    {kTypeAvif, "AVIF", "pic%llu.avif", kImageJpg, PreviewKind::HeifPicture},
    {kTypeM4a, "M4A", "audio%llu.m4a", kImageOther, PreviewKind::Hex, "m4b"},
    {kType3g2, "3G2", "video%llu.3g2", kImageOther, PreviewKind::Video},
    {kTypeCr3, "CR3", "pic%llu.cr3", kImageJpg, PreviewKind::Hex},
};
constexpr CarvedKind k7zKinds[] = {{kType7z, "7z", "archive%llu.7z", kImageArchive, PreviewKind::Hex}};
constexpr CarvedKind kSqliteKinds[] = {{kTypeSqlite, "SQLite", "db%llu.sqlite", kImageOther, PreviewKind::Hex}};
constexpr CarvedKind kGzipKinds[] = {{kTypeGzip, "GZ", "archive%llu.gz", kImageArchive, PreviewKind::Hex}};
constexpr CarvedKind kRtfKinds[] = {{kTypeRtf, "RTF", "doc%llu.rtf", kImageOther, PreviewKind::Hex}};
constexpr CarvedKind kOggKinds[] = {{kTypeOgg, "Ogg", "audio%llu.ogg", kImageOther, PreviewKind::Hex, "ogv oga opus spx"}};
constexpr CarvedKind kPdfKinds[] = {{kTypePdf, "PDF", "doc%llu.pdf", kImageOther, PreviewKind::Hex}};
constexpr CarvedKind kCompoundKinds[] = {
    {kTypeDoc, "DOC", "doc%llu.doc", kImageOther, PreviewKind::Hex},
    {kTypeXls, "XLS", "sheet%llu.xls", kImageOther, PreviewKind::Hex},
    {kTypePpt, "PPT97", "slides%llu.ppt", kImageOther, PreviewKind::Hex},
    {kTypeMsg, "MSG", "mail%llu.msg", kImageOther, PreviewKind::Hex},
    {kTypeOle, "OLE", "file%llu.ole", kImageOther, PreviewKind::Hex},
};
constexpr CarvedKind kMp3Kinds[] = {{kTypeMp3, "MP3", "audio%llu.mp3", kImageOther, PreviewKind::Hex}};
constexpr CarvedKind kFlacKinds[] = {{kTypeFlac, "FLAC", "audio%llu.flac", kImageOther, PreviewKind::Hex}};
constexpr CarvedKind kPsdKinds[] = {{kTypePsd, "PSD", "pic%llu.psd", kImageJpg, PreviewKind::Hex}};
constexpr CarvedKind kRarKinds[] = {{kTypeRar, "RAR", "archive%llu.rar", kImageArchive, PreviewKind::Hex}};
// The plain TIFF kind also answers to "tiff". The RAW kind's own extension is "raw", and its list
// maps every maker extension it names back to this one kind.
constexpr CarvedKind kTiffKinds[] = {
    {kTypeTiff, "TIFF", "pic%llu.tif", kImageJpg, PreviewKind::Picture, "tiff"},
    {kTypeRaw, "RAW", "pic%llu.raw", kImageJpg, PreviewKind::Hex, "dng cr2 nef nrw arw sr2 orf pef rw2 srw raf"},
};
constexpr CarvedKind kAiffKinds[] = {{kTypeAiff, "AIFF", "audio%llu.aif", kImageOther, PreviewKind::Hex, "aiff aifc"}};
constexpr CarvedKind kFlvKinds[] = {{kTypeFlv, "FLV", "video%llu.flv", kImageOther, PreviewKind::Video}};
constexpr CarvedKind kMpegPsKinds[] = {{kTypeMpg, "MPG", "video%llu.mpg", kImageOther, PreviewKind::Video, "mpeg vob"}};
constexpr CarvedKind kMpegTsKinds[] = {
    {kTypeTs, "TS", "video%llu.ts", kImageOther, PreviewKind::Video},
    {kTypeM2ts, "MTS", "video%llu.mts", kImageOther, PreviewKind::Video, "m2ts"},
};
constexpr CarvedKind kAdtsKinds[] = {{kTypeAac, "AAC", "audio%llu.aac", kImageOther, PreviewKind::Hex}};
constexpr CarvedKind kAmrKinds[] = {{kTypeAmr, "AMR", "audio%llu.amr", kImageOther, PreviewKind::Hex, "awb"}};
// One kind stands for every text flavour. Each listed extension resolves to it, and CarvedFileName
// can swap the extension for the one the text analyser chose.
constexpr CarvedKind kTextKinds[] = {{kTypeText, "TXT", "doc%llu.txt", kImageOther, PreviewKind::Hex, "csv json xml svg html htm eml mbox"}};
constexpr CarvedKind kPstKinds[] = {{kTypePst, "PST", "mail%llu.pst", kImageOther, PreviewKind::Hex, "ost"}};
constexpr CarvedKind kDvKinds[] = {{kTypeDv, "DV", "video%llu.dv", kImageOther, PreviewKind::Video}};
constexpr CarvedKind kMxfKinds[] = {{kTypeMxf, "MXF", "video%llu.mxf", kImageOther, PreviewKind::Video}};
constexpr CarvedKind kAsfKinds[] = {
    {kTypeWmv, "WMV", "video%llu.wmv", kImageOther, PreviewKind::Video},
    {kTypeWma, "WMA", "audio%llu.wma", kImageOther, PreviewKind::Hex},
    {kTypeAsf, "ASF", "video%llu.asf", kImageOther, PreviewKind::Video},
};
constexpr CarvedKind kMatroskaKinds[] = {
    {kTypeMkv, "MKV", "video%llu.mkv", kImageOther, PreviewKind::Video},
    {kTypeWebm, "WebM", "video%llu.webm", kImageOther, PreviewKind::Video},
};

// Adapts the JPEG factory to the create signature shared by every row, dropping the
// bytes-per-sector argument, which that factory does not take.
std::unique_ptr<CBaseFile> CreateJpeg(ByteSpan data, uint64_t sector, uint32_t, CVolumeAccess* access) {
  return CJPGFile::TryCreate(data, sector, access);
}

// Binds a content-check function to two flags whose meaning is set where the check is used. JPEG
// sets both flags, PNG and Ogg only the first, and ZIP neither.
constexpr ContentCheck kJpegCheck{&CheckJpegData, true, true};
constexpr ContentCheck kPngCheck{&CheckPngChunks, true, false};
constexpr ContentCheck kOggCheck{&CheckOggPages, true, false};
// An archive's members say nothing of its end records: its outline is asked too.
constexpr ContentCheck kZipCheck{&CheckZipMembers, false, false};

// JPEG, ZIP and BMP starts come first; a TIFF header only where none of them is.
const CarvedFormat kFormats[] = {
    {"JPEG", kJpegStarts, &CreateJpeg, kJpegKinds,
     "walked marker by marker, every segment stepped over by its length (an EXIF thumbnail's end is never "
     "the end), through the entropy-coded data of every scan to the End Of Image after the last; then on "
     "through the previews an APP2 MPF segment lists, and a second picture that follows at once; a phone's "
     "picture on through the items its XMP lists (a motion photo's video, an Ultra HDR gain map, the padding "
     "after the primary image; an older motion photo's `MicroVideoOffset`) and a Samsung trailer, whose SEFH "
     "directory must reach back to the picture's end", &kJpegJoiner,
     &kJpegCheck},
    {"ZIP", kZipStarts, &CZipFile::TryCreate, kZipKinds,
     "its end of central directory; a member whose sizes follow its data (LibreOffice, streaming writers) "
     "to the data descriptor, with or without its signature, whose compressed size matches; ZIP64 sizes "
     "and end records. Packages are told by their stored `mimetype` member or their manifest and part "
     "folders (Word, Excel, PowerPoint, Visio, XPS)", &kZipJoiner, &kZipCheck},
    {"BMP", kBmpStarts, &CBmpFile::TryCreate, kBmpKinds,
     "its stated size, checked against the rows its header describes (OS/2 headers included; a size that "
     "counts only the headers is taken from the rows); an OS/2 bitmap array to its last bitmap's end"},
    {"ICO", kIcoStarts, &CIcoFile::TryCreate, kIcoKinds,
     "the last image its directory lists, every image starting as a PNG or a bitmap where it says (a "
     "cursor is named `.cur`)"},
    {"PNG", kPngStarts, &CPngFile::TryCreate, kPngKinds,
     "its chunks, each under its CRC, to IEND (and a second IEND at once after it, as some writers "
     "leave)", &kPngJoiner, &kPngCheck},
    {"GIF", kGifStarts, &CGifFile::TryCreate, kGifKinds,
     "its blocks, to the trailer"},
    {"RIFF", kRiffStarts, &CRiffFile::TryCreate, kRiffKinds,
     "its chunks walked to the RIFF size (a stale header whose size its chunks do not fill is none), and "
     "an AVI's OpenDML parts after it"},
    {"ISO base media", kIsoMediaStarts, &CIsoMediaFile::TryCreate, kIsoMediaKinds,
     "its boxes from `ftyp`, 64-bit sizes included, whose major brand names the kind, else its first "
     "compatible brand that does (a maker's own brand alone makes an MP4); a QuickTime movie without "
     "`ftyp` from its `moov` or `wide` box; a maker's box after the movie (Samsung's `sefd`) belongs to it; "
     "a low-overhead HEIC or AVIF picture (brand `mif3`) to the end of its one `mini` box. "
     "A HEIC or AVIF picture's items, where its `iloc` places them, and a movie's AVC and HEVC video "
     "chunks, where its `stco` places them, must each start as their coding (NAL units, AV1 OBUs, JPEG) "
     "does, an item's units and a chunk's (its length from `stsz` and `stsc`) following one another to its "
     "end. A video in pieces (a camera writing two files at once) is put together where its NAL units run "
     "on, from its movie box found where its media data ends", &kMovieJoiner},
    {"Matroska", kMatroskaStarts, &CMatroskaFile::TryCreate, kMatroskaKinds,
     "the Segment's size or, when unknown, its last element"},
    {"7z", k7zStarts, &C7zFile::TryCreate, k7zKinds,
     "its start header, whose CRC is checked"},
    {"SQLite", kSqliteStarts, &CSqliteFile::TryCreate, kSqliteKinds,
     "its page size times its pages while the header's change counter vouches for them, else the last page "
     "its b-trees, overflow chains and free list reach"},
    {"GZIP", kGzipStarts, &CGzipFile::TryCreate, kGzipKinds,
     "its member inflated by zlib to the stream's end, checked against its CRC-32 and size"},
    {"RTF", kRtfStarts, &CRtfFile::TryCreate, kRtfKinds,
     "its braces counted to the one that closes the first, escaped braces and `\\bin` runs taken into "
     "account"},
    {"Ogg", kOggStarts, &COggFile::TryCreate, kOggKinds,
     "its pages, each under its CRC (a page whose CRC fails but after which the next page follows is "
     "kept, and the file called damaged), to the page that ends the last stream, and on into a stream chained "
     "after it; named by its first stream's codec (`.ogv` for Theora, `.opus`, `.oga` for FLAC, `.spx`)",
     nullptr, &kOggCheck},
    {"PDF", kPdfStarts, &CPdfFile::TryCreate, kPdfKinds,
     "the `%%EOF` whose `startxref` leads to a cross-reference section, followed through the incremental "
     "updates after it; an end no cross-reference vouches for is a guess, its condition unknown"},
    {"Compound file", kCompoundStarts, &CCompoundFile::TryCreate, kCompoundKinds,
     "the last sector its allocation table uses; the kind from the root storage's streams"},
    {"FLAC", kFlacStarts, &CFlacFile::TryCreate, kFlacKinds,
     "its metadata blocks (of the types the format defines), then its frames, each ending where its CRC-16 "
     "holds and the next frame's header begins, to the total samples of STREAMINFO; behind an ID3v2 tag "
     "when a tagger put one there"},
    {"RAR", kRarStarts, &CRarFile::TryCreate, kRarKinds,
     "its blocks, under their CRCs, to the end-of-archive block"},
    {"PSD", kPsdStarts, &CPsdFile::TryCreate, kPsdKinds,
     "its header, the three section lengths (the layer section 64-bit in PSB) and the image data, raw or "
     "by its RLE row counts"},
    {"MP3", kMp3Starts, &CMp3File::TryCreate, kMp3Kinds,
     "its frames walked by their headers (to the count of a Xing or Info frame), from an ID3v2 tag (2.2 to "
     "2.4, the padding a writer leaves after it) to the tags after them: APE with or without a header, "
     "Lyrics3 v1 and v2, an appended ID3v2 with its footer, ID3v1 last"},
    {"TIFF", kTiffStarts, &CreateTiffOrCameraRaw, kTiffKinds,
     "classic or BigTIFF, either byte order (Panasonic RW2 and Samsung SRW too): the largest offset plus "
     "length of every directory and value, strip, tile, sub-directory, EXIF, GPS and interoperability "
     "directory and thumbnail its header leads to, and the zeros a writer pads it with to a multiple of "
     "four bytes; Fujifilm RAF by the offsets and lengths in its header, its JPEG and CFA header found "
     "where it says. Camera RAW files take the maker's extension (DNG, CR2, NEF, ARW, ORF, PEF, RW2, SRW, "
     "RAF); a maker's TIFF is its RAW only when it holds sensor data. Canon's older CRW by its CIFF heap, to the "
     "record table its last four bytes lead to (every value the records keep in the heap before it), and the "
     "recipe data Canon's software appends after it; Sigma's X3F to the section directory its last four bytes "
     "lead to, every section it lists before it"},
    {"AIFF", kAiffStarts, &CAiffFile::TryCreate, kAiffKinds,
     "its FORM size, its chunks (a COMM among them) adding up to it"},
    {"FLV", kFlvStarts, &CFlvFile::TryCreate, kFlvKinds,
     "its tags, each vouched for by the size after it, to the first bytes that are no tag"},
    {"MPEG program stream", kMpegPsStarts, &CMpegPsFile::TryCreate, kMpegPsKinds,
     "its packs (MPEG-1 or MPEG-2 headers, the system header and PES packets by their lengths) to the "
     "program end code, or to the first bytes that are no start code (a DVD's VOB has none); two packs, "
     "or one holding a chain of packets"},
    {"MPEG transport stream", kMpegTsStarts, &CMpegTsFile::TryCreate, kMpegTsKinds,
     "its packets, 188 bytes (TS) or 192 with a time code before each (camcorders' MTS and M2TS), to the "
     "first without its sync byte"},
    {"Text", kTextStarts, &CTextFile::TryCreate, kTextKinds,
     "text that opens with a header of its own (XML and SVG, HTML, an e-mail message or mbox folder, a "
     "script), after a UTF-8 byte order mark too: XML and SVG to where the root element closes, HTML to "
     "its closing tag, each with the line ending after it; other text to the first byte no text holds, "
     "its end a guess, as its condition says. Text without a header (notes, lists, logs) is told by its "
     "characters: a sector of free space that reads as words or figures in lines, after one that does not "
     "end in text, starts one; named `.csv` when its first lines hold the same count of separators, "
     "`.json` when it opens as JSON"},
    {"PST", kPstStarts, &CPstFile::TryCreate, kPstKinds,
     "the end of file its header's root gives, ANSI or Unicode, each allocation map page found where it "
     "lies before the file holds the sectors up to it; offline folders named `.ost`"},
    {"DV", kDvStarts, &CDvFile::TryCreate, kDvKinds,
     "its DIF sequences of 12,000 bytes, each opening with its header and subcode blocks numbered in turn, "
     "to the end of the last whole frame (10 sequences at 525 lines, 12 at 625); cut off within a frame, "
     "kept as cut"},
    {"MXF", kMxfStarts, &CMxfFile::TryCreate, kMxfKinds,
     "its KLV triplets from the header partition pack to the random index pack, or after the footer "
     "partition to the first bytes that are no key"},
    {"AMR", kAmrStarts, &CAmrFile::TryCreate, kAmrKinds,
     "its frames, each as long as its type says, to the first byte that is no frame header (a frame the "
     "recorder marked bad, or zeros, ends it); wideband named `.awb`"},
    {"ADTS", kAdtsStarts, &CAdtsFile::TryCreate, kAdtsKinds,
     "its frames by the length each header gives, every one of the same stream, to the first that is not; "
     "behind an ID3v2 tag when a tagger put one there"},
    {"ASF", kAsfStarts, &CAsfFile::TryCreate, kAsfKinds,
     "its data object's packets, each checked where it starts (a file cut off ends after the last one, "
     "kept as cut), then the file size its file properties give, or (broadcast) its index objects; a "
     "video stream makes it WMV, audio alone WMA"},
};

// The bytes that may begin a start, by offset: most sectors are turned away
// by one look-up per offset in use.
class StartFilter {
 public:
  // Builds one column per distinct start offset, in the order the offsets first appear in the
  // table, and sets the bit of each start's first byte in its column. This reads bytes[0], so it
  // relies on every start holding at least one byte, which each start in the table does.
  StartFilter() {
    for (const CarvedFormat& format : kFormats) {
      for (const SignatureStart& start : format.starts) Allow(start.offset, static_cast<uint8_t>(start.bytes[0]));
    }
  }
  // Passing only means that some start's first byte is in place, not that a whole start matches.
  // HoldsStart still checks every byte afterwards. A column whose offset lies past the data is
  // skipped: with two bytes of data only the offset-0 column can pass it.
  bool MayStart(ByteSpan data) const {
    for (const Column& column : m_columns) {
      if (column.offset < data.size() && column.bytes.test(data[column.offset])) return true;
    }
    return false;
  }

 private:
  // Offset of one column, and the set of byte values that may stand there.
  struct Column {
    uint32_t offset;
    std::bitset<256> bytes;
  };
  // Finds the column for this offset by a linear search, appending a new one the first time an
  // offset is seen. Duplicate bytes simply set the same bit again.
  void Allow(uint32_t offset, uint8_t byte) {
    for (Column& column : m_columns) {
      if (column.offset == offset) {
        column.bytes.set(byte);
        return;
      }
    }
    m_columns.push_back(Column{offset, {}});
    m_columns.back().bytes.set(byte);
  }
  std::vector<Column> m_columns;
};

// The offset is tested against the size before subtracting, so the subtraction cannot wrap. Each
// start char is compared as uint8_t so bytes above 0x7F match. Example: with five bytes and a
// one-byte start at offset 4, 4 <= 5 and 5 - 4 >= 1 both hold, and only data[4] is compared.
bool HoldsStart(ByteSpan data, const SignatureStart& start) {
  return start.offset <= data.size() && data.size() - start.offset >= start.bytes.size() &&
         std::equal(start.bytes.begin(), start.bytes.end(), data.begin() + start.offset,
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

}  // namespace

// The span views the static table, so its rows stay valid for the whole run of the program.
std::span<const CarvedFormat> CarvedFormatTable() { return kFormats; }

// Walks every kind of every format and returns the first with this type code. An unknown code
// gives null.
const CarvedKind* FindCarvedKind(int32_t typeCode) {
  for (const CarvedFormat& format : kFormats) {
    for (const CarvedKind& kind : format.kinds) {
      if (kind.typeCode == typeCode) return &kind;
    }
  }
  return nullptr;
}

namespace {
// The extension of a kind's name pattern ("jpg" of "pic%llu.jpg"), lower case.
std::string PatternExtension(const CarvedKind& kind) {
  // A pattern without a dot yields an empty extension, which KindsByExtension then erases.
  const std::string_view pattern(kind.namePattern);
  const size_t dot = pattern.rfind('.');
  std::string extension(dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1));
  // The char is cast to unsigned char before tolower, as tolower needs a value an unsigned char
  // can hold. "Zip%llu.ZIP" thus gives "zip" and "ID_XLSX%llu.xlsx" gives "xlsx".
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// Every extension of every kind, the first kind to name one keeping it:
// made once, as every row of the file list asks.
std::unordered_map<std::string, const CarvedKind*> KindsByExtension() {
  // emplace never overwrites, so when two kinds name one extension the kind earlier in kFormats
  // keeps it.
  std::unordered_map<std::string, const CarvedKind*> kinds;
  for (const CarvedFormat& format : kFormats) {
    for (const CarvedKind& kind : format.kinds) {
      kinds.emplace(PatternExtension(kind), &kind);
      // Splits the space-separated list word by word. substr(0, npos) takes the last word whole. A
      // doubled space would yield an empty word, which the erase below removes.
      for (std::string_view rest(kind.namedAlso); !rest.empty();) {
        const size_t space = rest.find(' ');
        kinds.emplace(std::string(rest.substr(0, space)), &kind);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
      }
    }
  }
  // Drops the empty key left by a pattern without a dot or by an empty word, so an empty extension
  // never finds a kind.
  kinds.erase("");
  return kinds;
}
}  // namespace

const CarvedKind* FindCarvedKindOfExtension(std::string_view extension) {
  // Built on the first call only; C++ initialises a function-local static once, even with
  // concurrent callers. Keys are lower case and have no dot. The look-up below matches exactly, so
  // an extension must arrive in that form to be found.
  static const std::unordered_map<std::string, const CarvedKind*> kinds = KindsByExtension();
  const auto it = kinds.find(std::string(extension));
  return it == kinds.end() ? nullptr : it->second;
}

// Needs no volume: the create call gets offset 0, the probe sector size as bytes per sector, and
// no access, and the object it returns is dropped at once. Only the first matching start of each
// format counts. Example: content opening with "%PDF-" reaches the PDF row, which has one kind,
// and yields that kind if the parser accepts it. A multi-kind format such as ZIP is passed over
// and the walk continues with later formats.
const CarvedKind* FindCarvedKindOfStart(ByteSpan content) {
  for (const CarvedFormat& format : kFormats) {
    for (const SignatureStart& start : format.starts) {
      if (!HoldsStart(content, start)) continue;
      if (format.kinds.size() == 1 && format.create(content, 0, kCarvedProbeSector, nullptr)) return &format.kinds[0];
      break;
    }
  }
  return nullptr;
}

// Returns the joiner of the format that owns this type code. The result is null for an unknown
// code, and also for a format whose row gives no joiner.
const PieceJoiner* FindPieceJoiner(int32_t typeCode) {
  for (const CarvedFormat& format : kFormats) {
    for (const CarvedKind& kind : format.kinds) {
      if (kind.typeCode == typeCode) return format.joiner;
    }
  }
  return nullptr;
}

// Example: the JPEG kind with first sector 1234 gives "pic1234.jpg", and with extension "jpeg"
// gives "pic1234.jpeg". The replacement keeps everything up to and including the last dot. An
// unknown type code gives an empty name.
std::string CarvedFileName(int32_t typeCode, uint64_t firstSector, const char* extension) {
  const CarvedKind* kind = FindCarvedKind(typeCode);
  if (kind == nullptr) return "";
  // The longest pattern plus the twenty digits an unsigned long long can take fits well inside
  // this buffer, and snprintf would truncate rather than overrun it.
  char name[96];
  std::snprintf(name, sizeof name, kind->namePattern, static_cast<unsigned long long>(firstSector));
  std::string text = name;
  if (extension != nullptr && *extension != '\0') text = text.substr(0, text.rfind('.') + 1) + extension;
  return text;
}

// Returns an empty folder name rather than null for an unknown type code, so callers can always
// use the result as a string.
const char* TypeFolderName(int32_t typeCode) {
  const CarvedKind* kind = FindCarvedKind(typeCode);
  return kind ? kind->folder : "";
}

// Answers from the start bytes alone, without any create call. It can therefore name a multi-kind
// format, but also a format whose parser would reject the bytes. A sector matching only MP3's
// one-byte start, for example, is named MP3.
const CarvedFormat* FindCarvedFormatOfStart(ByteSpan content) {
  for (const CarvedFormat& format : kFormats) {
    for (const SignatureStart& start : format.starts) {
      if (HoldsStart(content, start)) return &format;
    }
  }
  return nullptr;
}

// Returns the first file any format's create call accepts, trying formats in table order. Sectors
// the filter turns away never reach the per-byte comparison.
std::unique_ptr<CBaseFile> CreateCarvedFile(ByteSpan sector, uint64_t firstSector, uint32_t bytesPerSector,
                                            CVolumeAccess* access) {
  // Built from kFormats on the first call and shared by every later call.
  static const StartFilter filter;
  if (!filter.MayStart(sector)) return nullptr;
  for (const CarvedFormat& format : kFormats) {
    for (const SignatureStart& start : format.starts) {
      if (!HoldsStart(sector, start)) continue;
      // On failure the break skips this format's remaining starts and moves on to the next format.
      // Each format thus parses a sector at most once, even when several of its starts match.
      if (auto file = format.create(sector, firstSector, bytesPerSector, access)) return file;
      break;
    }
  }
  return nullptr;
}

// Text without a header of its own has no start in the table. It is judged here with the sector
// before it, and CTextFile::TryCreatePlain does all the work.
std::unique_ptr<CBaseFile> CreatePlainTextFile(ByteSpan sector, ByteSpan before, uint64_t firstSector,
                                               CVolumeAccess* access) {
  return CTextFile::TryCreatePlain(sector, before, firstSector, access);
}

std::unique_ptr<CBaseFile> WalkCarvedContent(ByteSpan content) {
  // The analysers read whole sectors: the last one is filled up with zeros.
  std::vector<uint8_t> padded(content.begin(), content.end());
  // Rounds up to whole probe sectors, zero-filled. With S the probe sector size, content of 2S+1
  // bytes becomes 3S bytes, three sectors.
  padded.resize((content.size() + kCarvedProbeSector - 1) / kCarvedProbeSector * kCarvedProbeSector, 0);
  // Empty content rounds to zero bytes, and there is nothing to walk.
  if (padded.empty()) return nullptr;
  CandidateHolder holder(kCarvedProbeSector, nullptr);
  // The index of the last sector, 2 for three sectors, so no run reaches past the padded buffer.
  holder.runLimitSector = padded.size() / kCarvedProbeSector - 1;
  holder.BeginRun(ByteSpan(padded), false);
  // Offers every sector in order, by its byte offset and its sector index, as a scan over a volume
  // would.
  for (size_t at = 0; at < padded.size(); at += kCarvedProbeSector) holder.Offer(at, at / kCarvedProbeSector);
  // Ending the run lets the holder finish the files still open. Only after that is its completed
  // list read.
  holder.EndRun();
  for (auto& file : holder.completed) {
    // Only a file that starts at the content's first byte counts; files found further in are
    // discarded with the holder.
    if (file->firstSector == 0) return std::move(file);
  }
  return nullptr;
}

// Gives 0 when no file is found starting at the content's first byte, otherwise that file's type
// code.
int32_t CarvedTypeOfContent(ByteSpan content) {
  const std::unique_ptr<CBaseFile> file = WalkCarvedContent(content);
  return file ? file->typeCode : 0;
}
