/*
 * Declares the reason codes, the packing of a code and its values into one string, and the reading
 * back or logging of such a string. MAROVI_REASON_CODES is the one list of codes. It is expanded
 * here into ReasonCode and in Reason.cpp into the name table, so a code's enum value is the index
 * of its name, and both agree in count and order. Only names are written into reason strings, and
 * ReadReason maps them back by name. Reordering or appending entries therefore leaves stored
 * strings readable, while renaming or removing a name makes ReadReason refuse every string that
 * holds it.
 */
#pragma once
// Why something failed, or what a user should know of how a drive was read,
// as a code and its values, never as words: the words come from a catalogue
// in the language of whoever shows the reason. A reason travels and is stored
// as one string holding its code's name and its values (Said), so a saved
// scan keeps codes, and a reason can be a value of another. A string not in
// that form is a library's or the system's own message, shown as it stands.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Each code with the stable name a saved scan keeps it by.
#define MAROVI_REASON_CODES(X)                                        \
  /* A file's clusters against the volume's allocation. */            \
  X(ClustersAllInUse, "clusters-all-in-use")                          \
  X(ClustersSomeInUse, "clusters-some-in-use")                        \
  X(ClustersSomeInUseAt, "clusters-some-in-use-at")                   \
  X(RunsPastVolume, "runs-past-volume")                               \
  X(FirstClusterTaken, "first-cluster-taken")                         \
  X(ClusterTaken, "cluster-taken")                                    \
  X(NoClusterToRead, "no-cluster-to-read")                            \
  X(PastVolumeEnd, "past-volume-end")                                 \
  X(ClustersOffVolume, "clusters-off-volume")                         \
  X(RunStartsOffVolume, "run-starts-off-volume")                      \
  X(ContentPlaceUnknown, "content-place-unknown")                     \
  X(EmptyFile, "empty-file")                                          \
  X(TooLargeToCheck, "too-large-to-check")                            \
  X(CannotReadBack, "cannot-read-back")                               \
  X(UnreadableSectors, "unreadable-sectors")                          \
  X(UnreadableSectorsZeroed, "unreadable-sectors-zeroed")             \
  X(AndMore, "and-more")                                              \
  X(SectorCount, "sector-count")                                      \
  /* NTFS records and streams. */                                     \
  X(RecordReused, "record-reused")                                    \
  X(RecordDamaged, "record-damaged")                                  \
  X(RecordDamagedBecause, "record-damaged-because")                   \
  X(RecordCannotBeRead, "record-cannot-be-read")                      \
  X(RecordCannotBeReadBecause, "record-cannot-be-read-because")       \
  X(OldRecordCannotBeRead, "old-record-cannot-be-read")              \
  X(OldRecordCannotBeReadBecause, "old-record-cannot-be-read-because") \
  X(RecordHasNoData, "record-has-no-data")                            \
  X(RecordHasNoStream, "record-has-no-stream")                        \
  X(NoNtfsVolumeOpen, "no-ntfs-volume-open")                          \
  X(WofNotInThisBuild, "wof-not-in-this-build")                       \
  X(WofStreamMissing, "wof-stream-missing")                           \
  X(ReparseNotRead, "reparse-not-read")                               \
  X(Encrypted, "encrypted")                                           \
  X(ReadError, "read-error")                                          \
  X(ReadErrorBecause, "read-error-because")                           \
  X(CompressionUnitBroken, "compression-unit-broken")                 \
  /* How the volume was read, shown above the results. */             \
  X(MirrorRecordUsed, "mirror-record-used")                           \
  X(NtfsBitmapUnreadable, "ntfs-bitmap-unreadable")                   \
  X(AllocationBitmapUnreadable, "allocation-bitmap-unreadable")       \
  X(NoFatCopyReadable, "no-fat-copy-readable")                        \
  X(FatCopiesPartlyUnreadable, "fat-copies-partly-unreadable")        \
  X(VolumeReadRaw, "volume-read-raw")                                 \
  X(VolumeNotListed, "volume-not-listed")                             \
  X(NoFileSystemBecause, "no-file-system-because")                    \
  X(NoFileSystem, "no-file-system")                                   \
  X(FormerFilesListed, "former-files-listed")                         \
  X(FormerVolumeGeometry, "former-volume-geometry")                   \
  X(MapOfCopyUsed, "map-of-copy-used")                                \
  X(FileSystemBeforeFormat, "file-system-before-format")              \
  X(VolumeWithoutBootSectors, "volume-without-boot-sectors")          \
  X(FormerGroupsLeftOut, "former-groups-left-out")                    \
  X(FormerRecordsLeftOut, "former-records-left-out")                  \
  X(GeometryFromStructures, "geometry-from-structures")               \
  X(BootSectorNamesNothing, "boot-sector-names-nothing")              \
  X(BootSectorUnusable, "boot-sector-unusable")                       \
  X(ReadThroughBackupBoot, "read-through-backup-boot")                \
  X(Decode, "decode")                                                 \
  X(DecodeField, "decode-field")                                      \
  X(DecodeExpected, "decode-expected")                                \
  X(DecodeFieldExpected, "decode-field-expected")                     \
  /* Copies of a drive to an image file. */                           \
  X(ImageOnSourceDisk, "image-on-source-disk")                        \
  X(ImageOnSource, "image-on-source")                                 \
  X(ImageExistsWithoutMap, "image-exists-without-map")                \
  X(DriveCannotBeOpened, "drive-cannot-be-opened")                    \
  X(DriveSizeUnreadable, "drive-size-unreadable")                     \
  X(DriveSizeUnreadableBecause, "drive-size-unreadable-because")      \
  X(MapUnusable, "map-unusable")                                      \
  X(ImageNotWritable, "image-not-writable")                           \
  X(ImageCannotGrow, "image-cannot-grow")                             \
  X(ImageWriteFailed, "image-write-failed")                           \
  X(ImageFlushFailed, "image-flush-failed")                           \
  X(MapNotSaved, "map-not-saved")                                     \
  X(MapNotSavedBecause, "map-not-saved-because")                      \
  X(DriveStoppedAnswering, "drive-stopped-answering")                 \
  /* Scans saved and gone on with. */                                 \
  X(SaveOnScannedDrive, "save-on-scanned-drive")                      \
  X(ScanSavedPartWay, "scan-saved-part-way")                          \
  X(SavedScanMisfits, "saved-scan-misfits")                           \
  X(SavedScanEnded, "saved-scan-ended")                               \
  X(SavedScanWithoutCheckpoint, "saved-scan-without-checkpoint")      \
  /* The checks of a file's content against its format. */           \
  X(NoStructureCheck, "no-structure-check")                           \
  X(NoJpegDecoder, "no-jpeg-decoder")                                 \
  X(ContainerNotOnWindows, "container-not-on-windows")                \
  X(JpegDecoderSays, "jpeg-decoder-says")                             \
  X(SystemJpegDecoderSays, "system-jpeg-decoder-says")                \
  X(PdfEndGuessed, "pdf-end-guessed")                                 \
  X(TextEndGuessed, "text-end-guessed")                               \
  X(LastBoxToEnd, "last-box-to-end")                                  \
  X(StructureBreaksAt, "structure-breaks-at")                         \
  X(StructureNeedsMore, "structure-needs-more")                       \
  X(StructureBreaks, "structure-breaks")                              \
  X(NotPng, "not-png")                                                \
  X(ChunkCutOff, "chunk-cut-off")                                     \
  X(ChunkPastEnd, "chunk-past-end")                                   \
  X(ChunkCrc, "chunk-crc")                                            \
  X(NoOggPage, "no-ogg-page")                                         \
  X(OggPageCutOff, "ogg-page-cut-off")                                \
  X(OggPageCrc, "ogg-page-crc")                                       \
  X(NotZip, "not-zip")                                                \
  X(Zip64, "zip64")                                                   \
  X(NoZipEndInTail, "no-zip-end-in-tail")                             \
  X(NoZipEnd, "no-zip-end")                                           \
  X(ZipDirectoryOverlapsEnd, "zip-directory-overlaps-end")            \
  X(ZipCentralHeaderMissing, "zip-central-header-missing")            \
  X(ZipCentralHeaderIntoEnd, "zip-central-header-into-end")           \
  X(NoMemberChecked, "no-member-checked")                             \
  X(MembersTooLarge, "members-too-large")                             \
  X(ZlibCannotStart, "zlib-cannot-start")                             \
  X(MemberNotReadable, "member-not-readable")                         \
  X(MemberNoLocalHeader, "member-no-local-header")                    \
  X(MemberPastEnd, "member-past-end")                                 \
  X(MemberDeflateBroken, "member-deflate-broken")                     \
  X(MemberDeflateBrokenBecause, "member-deflate-broken-because")      \
  X(MemberCrc, "member-crc")                                          \
  X(MemberSize, "member-size")                                        \
  /* Writing to the target. */                                        \
  X(CannotCreate, "cannot-create")                                    \
  X(CannotWrite, "cannot-write")                                      \
  X(WrittenNotReadBack, "written-not-read-back")                      \
  X(NotAFolder, "not-a-folder")                                       \
  /* Opening a drive or an image. */                                  \
  X(NotImageOrDevice, "not-image-or-device")                          \
  X(NotDeviceOrFile, "not-device-or-file")                            \
  X(EwfSegmentsMissing, "ewf-segments-missing")                       \
  X(EwfIncomplete, "ewf-incomplete")                                  \
  X(ContainerCannotBeOpened, "container-cannot-be-opened")            \
  X(UnknownContainer, "unknown-container")                            \
  X(BootSectorUnreadable, "boot-sector-unreadable")                   \
  X(NoDevice, "no-device")                                            \
  X(MftUnreadable, "mft-unreadable")                                  \
  X(RecordUnreadable, "record-unreadable")                            \
  X(RecordHoldsNoData, "record-holds-no-data")                        \
  X(FirstSectorUnreadable, "first-sector-unreadable")                 \
  X(FatGeometryInferred, "fat-geometry-inferred")                     \
  X(FatGeometryInferredWithRoot, "fat-geometry-inferred-with-root")   \
  X(TooFewFreeClusters, "too-few-free-clusters")                      \
  X(SectorReadError, "sector-read-error")                             \
  X(ContentUnreadableAt, "content-unreadable-at")                     \
  X(HiddenAsOverwritten, "hidden-as-overwritten")                     \
  X(EveryNameTaken, "every-name-taken")                               \
  X(MapUnreadable, "map-unreadable")                                  \
  X(ImageSizeForMapUnreadable, "image-size-for-map-unreadable")       \
  X(NoScanFileOfThisVersion, "no-scan-file-of-this-version")          \
  X(ScanFromAnotherDrive, "scan-from-another-drive")                  \
  X(CannotOpen, "cannot-open")                                        \
  X(CannotPutInPlace, "cannot-put-in-place")                          \
  X(NoDriveOpen, "no-drive-open")                                     \
  X(SavedDriveMissing, "saved-drive-missing")                         \
  X(NoSqliteToOpen, "no-sqlite-to-open")                              \
  X(NoSqliteToSave, "no-sqlite-to-save")                              \
  X(SavedFileOfUnknownKind, "saved-file-of-unknown-kind")             \
  X(SavedCarvedWithoutReader, "saved-carved-without-reader")          \
  X(SavedPiecesUnknown, "saved-pieces-unknown")                       \
  X(SavedCarvedEndsBeforeStart, "saved-carved-ends-before-start")     \
  X(SavedTooManyStructures, "saved-too-many-structures")              \
  X(SavedGeometryImpossible, "saved-geometry-impossible")             \
  X(SavedRunsMissing, "saved-runs-missing")                           \
  X(DriveStartUnreadable, "drive-start-unreadable")                   \
  X(DriveEndUnreadable, "drive-end-unreadable")                       \
  X(OfPath, "of-path")                                                \
  X(LogicalChainLoops, "logical-chain-loops")                         \
  X(ExtendedRecordUnreadable, "extended-record-unreadable")           \
  X(ExtendedRecordSignature, "extended-record-signature")             \
  X(TooManyLogicalPartitions, "too-many-logical-partitions")          \
  X(GptHeaderUnreadable, "gpt-header-unreadable")                     \
  X(GptHeaderUnsigned, "gpt-header-unsigned")                         \
  X(GptHeaderSize, "gpt-header-size")                                 \
  X(GptHeaderChecksum, "gpt-header-checksum")                         \
  X(GptEntrySizes, "gpt-entry-sizes")                                 \
  X(GptEntriesUnreadable, "gpt-entries-unreadable")                   \
  X(GptEntriesChecksum, "gpt-entries-checksum")                       \
  X(GptEntryBackwards, "gpt-entry-backwards")                         \
  X(GptBackupUsed, "gpt-backup-used")                                 \
  X(GptBothUnusable, "gpt-both-unusable")                             \
  X(DiskSizeUnreadable, "disk-size-unreadable")                       \
  X(GptUnreadable, "gpt-unreadable")                                  \
  X(TwoNotes, "two-notes")                                            \
  X(PartitionPastDisk, "partition-past-disk")                         \
  X(JpegStartFault, "jpeg-start-fault")                               \
  X(JpegStrayMarker, "jpeg-stray-marker")                             \
  X(JpegNoMarker, "jpeg-no-marker")                                   \
  X(JpegShortSegment, "jpeg-short-segment")                           \
  X(JpegCutOff, "jpeg-cut-off")                                       \
  X(MapLineFault, "map-line-fault")                                   \
  X(MapExpectedCurrent, "map-expected-current")                       \
  X(MapExpectedBlock, "map-expected-block")                           \
  X(MapBlockGap, "map-block-gap")                                     \
  X(MapBlockSize, "map-block-size")                                   \
  X(MapBlockPastDevice, "map-block-past-device")                      \
  X(MapNoCurrentLine, "map-no-current-line")                          \
  X(DigestCannotStart, "digest-cannot-start")                         \
  X(HashProviderUnavailable, "hash-provider-unavailable")             \
  X(NoVideoDecoder, "no-video-decoder")                               \
  X(NoHeifDecoder, "no-heif-decoder")                                 \
  X(MediaNotDecoded, "media-not-decoded")                             \
  /* The system's words for the faults met most. */                   \
  X(NoSpace, "no-space")                                              \
  X(QuotaExceeded, "quota-exceeded")                                  \
  X(PermissionDenied, "permission-denied")                            \
  X(ReadOnlyFileSystem, "read-only-file-system")                      \
  X(InputOutputError, "input-output-error")                           \
  X(NameTooLong, "name-too-long")                                     \
  X(FileExists, "file-exists")                                        \
  X(NoSuchFile, "no-such-file")                                       \
  X(FileTooLarge, "file-too-large")                                   \
  X(IsAFolder, "is-a-folder")

// Count comes after the last code, so it equals the number of codes. It sizes the name table in
// Reason.cpp and means "no code" in ReasonParts, and it must fit in uint16_t.
enum class ReasonCode : uint16_t {
// Keeps only the first argument, so each X(code, name) becomes one enumerator in list order. A
// name must be unique, because CodeNamed returns the first match. It must also hold no value mark,
// because ReadReason ends the name at the first one.
#define MAROVI_REASON_ENUM(code, name) code,
  // The block comments inside the list only group the entries and expand to nothing.
  MAROVI_REASON_CODES(MAROVI_REASON_ENUM)
#undef MAROVI_REASON_ENUM
      Count
};

// The reason with its values, each a number, a name, a library's message or
// a reason of its own, as text.
std::string Said(ReasonCode code, std::initializer_list<std::string_view> values = {});

// What ReadReason returns: the code and each value copied out of the string as its own
// std::string, in the order the values were given to Said.
struct ReasonParts {
  // Count until ReadReason sets it, and ReasonCodeName gives an empty name for it.
  ReasonCode code = ReasonCode::Count;
  // A value that is itself a reason keeps its packed form here, so it can be passed to ReadReason
  // again; ReasonForLog unfolds nested values this way.
  std::vector<std::string> values;
};
// The code and values of a reason; none for a string not in that form,
// or one damaged (a saved scan is read from a drive like any other).
std::optional<ReasonParts> ReadReason(std::string_view said);
// True for any non-empty string whose first byte is the reason mark. It checks nothing more, so
// ReadReason can still refuse a string that passes.
bool IsSaid(std::string_view text);

// The stable name of a code, as written into reason strings. The view points into the constant
// name table, so it stays valid after the call, and an out-of-range code gives an empty view.
std::string_view ReasonCodeName(ReasonCode code);

// The system's error number as a reason where the catalogue knows it, and
// otherwise as the system says it.
std::string ErrnoReason(int errnum);

// A reason for the diagnostic stream, without a catalogue: its code's name
// and its values, "name(value, value)".
std::string ReasonForLog(std::string_view said);
