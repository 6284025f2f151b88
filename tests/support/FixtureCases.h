#pragma once

#include <ostream>
#include <string>

#include "app/ScanSession.h"
#include "filetypes/FormatCheck.h"

// The fixture images, each with the mode it is scanned in and the result
// source it gives; for a whole disk, which partition, and whose manifest
// lists its files (the raw disk's, for the same disk in a container).
struct FixtureCase {
  const char* what;
  const char* image;
  int32_t mode;
  int32_t source;
  int partition = -1;
  const char* manifest = nullptr;

  std::string Manifest() const {
    if (manifest != nullptr) return manifest;
    return partition < 0 ? image : std::string(image) + ".p" + std::to_string(partition);
  }
};

inline void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.what; }

inline const FixtureCase kFixtureCases[] = {
    {"ntfs_deleted", "ntfs-sample.img", ModeDeletedFiles, SourceNtfs},
    {"ntfs_universal", "ntfs-sample.img", ModeUniversal, SourceNtfs},
    {"ntfs_fragmented", "ntfs-fragmented.img", ModeDeletedFiles, SourceNtfs},
    {"ntfs_compressed_files_and_streams", "ntfs-streams.img", ModeDeletedFiles, SourceNtfs},
    {"fat32", "fat32-sample.img", ModeDeletedFiles, SourceFat32},
    {"raw", "raw-carve.img", ModeDeletedFiles, SourceOther},
    {"ntfs_4k_sectors", "ntfs-4k.img", ModeUniversal, SourceNtfs},
    {"fat32_2k_sectors", "fat32-2k.img", ModeDeletedFiles, SourceFat32},
    {"fat32_4k_sectors", "fat32-4k.img", ModeDeletedFiles, SourceFat32},
    {"fat32_full_to_the_last_cluster", "fat32-full.img", ModeDeletedFiles, SourceFat32},
    {"fat12_floppy", "fat12.img", ModeDeletedFiles, SourceFat12},
    {"fat16_with_a_folder_of_many_clusters", "fat16.img", ModeDeletedFiles, SourceFat16},
    {"fat32_deleted_as_they_really_are", "fat32-edge.img", ModeDeletedFiles, SourceFat32},
    {"exfat", "exfat.img", ModeDeletedFiles, SourceExfat},
    {"pictures_and_videos", "media-carve.img", ModeDeletedFiles, SourceOther},
    {"documents_audio_and_archives", "docs-carve.img", ModeDeletedFiles, SourceOther},
    // Windows Media, Flash, MPEG program and transport streams, AIFF, ADTS and 3GPP2, each followed at once by the next.
    {"streams_and_forms", "stream-carve.img", ModeDeletedFiles, SourceOther},
    // MP3 tagged as writers tag it: ID3v2.2, padding after a tag, APE without a header, Lyrics3.
    {"mp3_tag_variants", "mp3-carve.img", ModeDeletedFiles, SourceOther},
    // ZIP as zip writes it: piped (data descriptors), ZIP64, a comment, nested; Office, Visio and XPS packages.
    {"zip_variants", "zip-carve.img", ModeDeletedFiles, SourceOther},
    // Chained and multiplexed Ogg, Opus, FLAC in Ogg; FLAC with a picture, an application block, short blocks.
    {"ogg_and_flac_variants", "ogg-flac-carve.img", ModeDeletedFiles, SourceOther},
    // Raw DV at 625 and 525 lines, and MXF, as ffmpeg writes them.
    {"camcorder_dv_and_mxf", "camcorder-carve.img", ModeDeletedFiles, SourceOther},
    // Camera videos written two at a time, their units interleaved: each in two to eight pieces.
    {"camera_videos_in_pieces", "video-pieces.img", ModeDeletedFiles, SourceOther},
    // Phones' pictures with their videos: motion photos (XMP container, MicroVideoOffset), a Samsung trailer.
    {"phone_photos_with_their_videos", "phone-photos.img", ModeDeletedFiles, SourceOther},
    // The same on a camera's FAT16 card of 16 KiB clusters, deleted.
    {"camera_card_of_videos_in_pieces", "video-card.img", ModeUniversal, SourceFat16},
    // Text with a header of its own: XML, SVG, HTML, an e-mail message, an mbox folder, a script.
    {"text_with_headers", "text-carve.img", ModeDeletedFiles, SourceOther},
    // Icons from ImageMagick, bitmap and PNG images, and a cursor.
    {"icons_and_a_cursor", "icon-carve.img", ModeDeletedFiles, SourceOther},
    {"used_card_after_a_quick_format", "used-card.img", ModeUniversal, SourceFat16},
    // Photos deleted on a camera: short names only, the lost first letters given back where plain.
    {"camera_card_with_short_names", "camera-card.img", ModeDeletedFiles, SourceFat16},
    // Quick-formatted NTFS: the old files found from the old MFT's records after the new one.
    {"ntfs_quick_formatted_found_from_old_records", "ntfs-formatted.img", ModeUniversal, SourceNtfs},
    // The same with 64 KiB clusters before and 4 KiB after: the old geometry from the old record 0.
    {"ntfs_reformatted_with_other_clusters", "ntfs-reformatted.img", ModeUniversal, SourceNtfs},
    // No boot sector and no backup: the files, in use and deleted, found from their records.
    {"ntfs_without_any_boot_sector", "ntfs-noboot.img", ModeDeletedFiles, SourceOther},
    // Quick-formatted: the old folders found in free space, a sub-folder met before its parent named and listed once.
    {"fat32_quick_formatted_with_its_old_folders", "fat32-formatted.img", ModeDeletedFiles, SourceFat32},
    {"exfat_quick_formatted_with_its_old_folders", "exfat-formatted.img", ModeDeletedFiles, SourceExfat},
    // Boot sectors zeroed (RAW volumes): read through the backups their file systems keep.
    {"ntfs_raw_read_through_its_last_sector", "ntfs-raw.img", ModeDeletedFiles, SourceNtfs, -1, "ntfs-sample.img"},
    {"fat32_raw_read_through_sector_6", "fat32-raw.img", ModeDeletedFiles, SourceFat32, -1, "fat32-sample.img"},
    {"exfat_raw_read_through_its_backup_region", "exfat-raw.img", ModeDeletedFiles, SourceExfat, -1, "exfat.img"},
    // No boot sector and no backup: the geometry from the FAT copies and the folders.
    {"fat12_without_any_boot_sector", "fat12-noboot.img", ModeDeletedFiles, SourceFat12, -1, "fat12.img"},
    {"fat16_without_any_boot_sector", "fat16-noboot.img", ModeDeletedFiles, SourceFat16, -1, "fat16.img"},
    {"fat32_without_any_boot_sector", "fat32-noboot.img", ModeDeletedFiles, SourceFat32, -1, "fat32-sample.img"},
    // Its first 16 MFT records overwritten: the first four from $MFTMirr, every cluster searched
    // without $Bitmap, and the MFT's own records met there not listed twice.
    {"ntfs_first_mft_records_overwritten", "ntfs-mft-damaged.img", ModeUniversal, SourceNtfs, -1, "ntfs-sample.img"},
};

// The partitions of whole disks.
inline const FixtureCase kPartitionCases[] = {
    {"mbr_primary_ntfs", "disk-fs.img", ModeDeletedFiles, SourceNtfs, 1},
    {"mbr_logical_fat32", "disk-fs.img", ModeDeletedFiles, SourceFat32, 5},
    {"mbr_logical_ntfs", "disk-fs.img", ModeUniversal, SourceNtfs, 6},
    {"gpt_fat32", "disk-fs-gpt.img", ModeDeletedFiles, SourceFat32, 1},
    {"gpt_ntfs", "disk-fs-gpt.img", ModeDeletedFiles, SourceNtfs, 2},
    // The same MBR disk with its table zeroed: its volumes found by their boot sectors.
    {"wiped_mbr_found_ntfs", "disk-wiped.img", ModeDeletedFiles, SourceNtfs, 1, "disk-fs.img.p1"},
    {"wiped_mbr_found_fat32", "disk-wiped.img", ModeDeletedFiles, SourceFat32, 2, "disk-fs.img.p5"},
    {"wiped_mbr_found_ntfs_after_them", "disk-wiped.img", ModeUniversal, SourceNtfs, 3, "disk-fs.img.p6"},
    // Its extended partition's entry zeroed: the logical volumes found in the space the table leaves.
    {"deleted_extended_found_fat32", "disk-lost.img", ModeDeletedFiles, SourceFat32, 2, "disk-fs.img.p5"},
    {"deleted_extended_found_ntfs", "disk-lost.img", ModeDeletedFiles, SourceNtfs, 3, "disk-fs.img.p6"},
};

// The same disks in image containers, read through libraries the Windows build leaves out.
inline const FixtureCase kContainerCases[] = {
    {"vhdx_fat32", "disk-fs.vhdx", ModeDeletedFiles, SourceFat32, 5, "disk-fs.img.p5"},
    {"vhd_ntfs", "disk-fs.vhd", ModeDeletedFiles, SourceNtfs, 1, "disk-fs.img.p1"},
    {"vmdk_ntfs", "disk-fs.vmdk", ModeDeletedFiles, SourceNtfs, 6, "disk-fs.img.p6"},
    {"qcow2_fat32", "disk-fs.qcow2", ModeDeletedFiles, SourceFat32, 5, "disk-fs.img.p5"},
    {"ewf_split_fat32", "disk-fs-ewf.E01", ModeDeletedFiles, SourceFat32, 5, "disk-fs.img.p5"},
    {"ewf_split_ntfs", "disk-fs-ewf.E01", ModeDeletedFiles, SourceNtfs, 1, "disk-fs.img.p1"},
    {"ewf_gpt_ntfs", "disk-fs-gpt.E01", ModeDeletedFiles, SourceNtfs, 2, "disk-fs-gpt.img.p2"},
};

// Volumes past 2 TiB, sparse: listed and recovered like the others, but
// never read whole (the read-only test compares every byte of an image).
inline const FixtureCase kLargeFixtureCases[] = {
    {"ntfs_past_2_tib", "ntfs-2tib.img", ModeUniversal, SourceNtfs},
};

// Whether a manifest entry is expected in a scan of this mode: carved files,
// whole or in pieces, only where the signature scan runs.
inline bool Expected(const std::string& state, const FixtureCase& c) {
  if (state == "deleted" || state == "overwritten") return true;
  return (state == "carved" || state == "pieces") && (c.mode == ModeUniversal || c.source != SourceNtfs);
}

// A JPEG in pieces is put together only where libjpeg can check the joins
// (the Windows build has none): there it is listed with what was found.
inline bool NeedsTheDecoder(const std::string& state, const std::string& path) {
  return state == "pieces" && path.size() >= 4 && path.compare(path.size() - 4, 4, "/JPG") == 0;
}
inline bool ExpectedWhole(const std::string& state, const std::string& path, const FixtureCase& c) {
  return Expected(state, c) && (CanJoinJpegPieces() || !NeedsTheDecoder(state, path));
}
inline bool ListedInPart(const std::string& state, const std::string& path, const FixtureCase& c) {
  return Expected(state, c) && !CanJoinJpegPieces() && NeedsTheDecoder(state, path);
}
