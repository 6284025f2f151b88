// The POSIX side of the drive table: block devices from sysfs, file systems
// by libblkid, devices opened read-only.

#include <blkid/blkid.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Reason.h"
#include "platform/SystemDrives.h"
#include "platform/posix/PosixDevice.h"

namespace {

// Returns the first line without its newline, or an empty string if the file cannot be read.
// Callers read empty as unknown: an empty size skips the device, and an empty removable flag
// counts as fixed.
std::string ReadSysfsLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Maps libblkid's names to the names Windows gives the same file systems.
std::string WindowsFileSystemName(const std::string& type, const std::string& version) {
  if (type == "ntfs") return "NTFS";
  if (type == "exfat") return "exFAT";
  // vfat reports FAT32 in VERSION; any other vfat version is shown as FAT.
  if (type == "vfat") return version == "FAT32" ? "FAT32" : "FAT";
  // Any other type, and no type at all, gives an empty name.
  return "";
}

std::string ProbeWithBlkid(const std::string& path) {
  blkid_probe probe = blkid_new_probe_from_filename(path.c_str());
  if (probe == nullptr) return "";
  blkid_probe_enable_superblocks(probe, 1);
  // Only the type and version are asked of the superblock probe.
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
  std::string type, version;
  // Any result but 0 leaves both type and version empty, so the name comes out empty.
  if (blkid_do_safeprobe(probe) == 0) {
    const char* value = nullptr;
    if (blkid_probe_lookup_value(probe, "TYPE", &value, nullptr) == 0 && value) type = value;
    if (blkid_probe_lookup_value(probe, "VERSION", &value, nullptr) == 0 && value) version = value;
  }
  blkid_free_probe(probe);
  return WindowsFileSystemName(type, version);
}

bool IsSkippedDeviceName(const std::string& name) {
  // This is a prefix match: "sr0" and "loop12" are skipped, and so is any other name starting with
  // these letters.
  static const char* const kPrefixes[] = {"loop", "ram", "zram", "sr", "fd"};
  return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                     [&](const char* p) { return name.rfind(p, 0) == 0; });
}

// Whole disks and partitions from sysfs, without the device types a user never recovers from.
std::vector<DriveInfo> SystemBlockDevices() {
  std::vector<DriveInfo> out;
  std::error_code ec;
  std::vector<std::string> names;
  // If sysfs cannot be listed, ec is set and no entries follow, with no exception thrown.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/block", ec)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorting gives a stable name order: sda, then sda1, then sdb.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (IsSkippedDeviceName(name)) continue;
    const std::filesystem::path sys = std::filesystem::path("/sys/class/block") / name;
    const std::string sizeText = ReadSysfsLine(sys / "size");
    if (sizeText.empty() || sizeText == "0") continue;
    // A partition's removable flag lives on its parent disk.
    std::filesystem::path disk = sys;
    if (std::filesystem::exists(sys / "partition")) {
      // canonical resolves the sysfs link to the device's real directory, and that directory's
      // parent is the whole disk.
      disk = std::filesystem::canonical(sys, ec).parent_path();
    }
    DriveInfo info;
    info.devicePath = "/dev/" + name;
    info.type = ReadSysfsLine(disk / "removable") == "1" ? DriveType::Removable : DriveType::Fixed;
    // sysfs counts 512-byte units whatever the device's sector size.
    info.totalSize = std::stoull(sizeText) * 512ULL;
    info.fileSystem = ProbeWithBlkid(info.devicePath);
    out.push_back(info);
  }
  return out;
}

}  // namespace

namespace system_drives {

std::vector<DriveInfo> List() { return SystemBlockDevices(); }

// There are no drive letters here, so no letter is ever in use and none is ever unlisted.
bool LetterInUse(char) { return false; }

bool Unlisted(char, DriveInfo*) { return false; }

bool InspectImagePath(const std::string& path, bool* isRegularFile, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (error) *error = ErrnoReason(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
    if (error) *error = Said(ReasonCode::NotImageOrDevice);
    return false;
  }
  *isRegularFile = S_ISREG(st.st_mode);
  return true;
}

std::shared_ptr<CDevice> OpenPath(const std::string& path, std::string* error) {
  return CPosixDevice::Open(path, error);
}

std::string ProbeFileSystem(const std::string& path) { return ProbeWithBlkid(path); }

}  // namespace system_drives
