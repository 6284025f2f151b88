/*
 * Builds a DFXML document listing each recoverable found file of a results model, with the
 * volume's geometry and each file's byte runs, and writes it as a text file. DfxmlText walks every
 * tree node and turns each found file into FileFacts. FileObject then adds the runs it takes from
 * the file's layout under the session's read lock. Elements in the marovi namespace carry what the
 * listing has no field for: origin, condition and compression.
 */
#include "app/Dfxml.h"

#include <cstdio>
#include <mutex>

#include "app/ResultsModel.h"
#include "platform/Time.h"
#include "scan/FileSystems.h"
#include "volume/FileWriter.h"
#include "volume/VolumeAccess.h"

namespace {

constexpr const char* kOwnNamespace = "urn:marovi:dfxml";

// Text for element content and attributes. Characters XML 1.0 cannot hold
// at all (control characters) become U+FFFD.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 names keep their characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string Element(const char* name, const std::string& value) {
  return std::string("<") + name + ">" + Escape(value) + "</" + name + ">";
}
std::string Element(const char* name, uint64_t value) { return Element(name, std::to_string(value)); }

// A UTC FILETIME as ISO 8601; empty when there is none.
std::string IsoTime(uint64_t utc) {
  SystemTime t;
  // A zero FILETIME, or one the conversion rejects, gives no text, and FileObject then leaves
  // mtime out.
  if (utc == 0 || !FileTimeToSystemTime(utc, &t)) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

// A FAT entry's last write, as stored: local time, so without a zone.
struct FileFacts {
  std::string path;
  uint64_t size = 0;
  bool carved = false;
  uint64_t inode = 0;  // the MFT record; 0 for none
  std::string mtime;
  FileCondition condition = FileCondition::Pending;
};

std::string FileObject(CDelFile& file, const FileFacts& facts, uint64_t volumeOffset, std::mutex& readLock) {
  ContentLayout layout;
  {
    // The layout is taken under the session's read lock, and the lock is released before any XML
    // is built.
    std::lock_guard<std::mutex> lock(readLock);
    layout = file.Layout();
  }
  std::string xml = "    <fileobject>\n      " + Element("filename", facts.path) + "\n      " +
                    Element("filesize", facts.size) + "\n      " + Element("alloc", uint64_t{0}) + "\n      " +
                    Element("unalloc", uint64_t{1}) + "\n";
  if (facts.inode != 0) xml += "      " + Element("inode", facts.inode) + "\n";
  if (!facts.mtime.empty()) xml += "      " + Element("mtime", facts.mtime) + "\n";
  // Resident content lies in no cluster run, so a single run covers its whole size with no
  // offsets. An empty file gets no byte_runs unless its layout has runs.
  if (layout.place == ContentPlace::Resident && facts.size != 0) {
    xml += "      <byte_runs><byte_run file_offset=\"0\" len=\"" + std::to_string(facts.size) + "\" type=\"resident\"/></byte_runs>\n";
  } else if (!layout.runs.empty()) {
    xml += "      <byte_runs>\n";
    for (const ContentRun& run : layout.runs) {
      xml += "        <byte_run file_offset=\"" + std::to_string(run.fileOffset) + "\" fs_offset=\"" +
             std::to_string(run.volumeOffset) + "\" img_offset=\"" + std::to_string(run.volumeOffset + volumeOffset) +
             "\" len=\"" + std::to_string(run.length) + "\"/>\n";
    }
    xml += "      </byte_runs>\n";
  }
  // The runs of a compressed stream hold its LZNT1 chunks, not its bytes.
  if (layout.compressed) xml += "      <marovi:compressed>lznt1</marovi:compressed>\n";
  xml += std::string("      <marovi:origin>") + (facts.carved ? "carved" : "deleted") + "</marovi:origin>\n";
  xml += std::string("      <marovi:condition>") + ConditionName(facts.condition) + "</marovi:condition>\n";
  return xml + "    </fileobject>\n";
}

}  // namespace

std::string DfxmlText(CResultsModel& model, const DfxmlSource& source) {
  ScanSession& session = model.Session();
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<dfxml xmlns=\"http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:marovi=\"" + std::string(kOwnNamespace) +
         "\" version=\"1.2.0\">\n";
  xml += "  <metadata><dc:type>Deleted and carved files</dc:type></metadata>\n";
  xml += "  <creator><program>Marovi</program><version>1.0</version></creator>\n";
  xml += "  <source>\n    " + Element("image_filename", source.imageArgument.empty() ? source.device : source.imageArgument) +
         "\n    " + Element("device", source.device) + "\n  </source>\n";
  CVolumeAccess* access = session.volumeAccess.get();
  xml += "  <volume offset=\"" + std::to_string(source.volumeOffset) + "\">\n    " +
         Element("partition_offset", source.volumeOffset) + "\n    " +
         Element("ftype_str", ResultSourceName(session.resultSource)) + "\n";
  const FileSystemEntry* system = session.fileSystemEntry;
  // The file system's own geometry comes first. Otherwise the volume access gives the sizes and a
  // block count; with neither, no geometry is written.
  if (const std::optional<VolumeGeometry> own = system && system->geometry ? system->geometry(session) : std::nullopt) {
    xml += "    " + Element("sector_size", own->sectorSize) + "\n    " + Element("block_size", own->clusterSize) + "\n";
  } else if (access != nullptr) {
    xml += "    " + Element("sector_size", access->GetSectorSize()) + "\n    " +
           Element("block_size", access->GetClusterSize()) + "\n    " + Element("block_count", access->GetClusterCount()) +
           "\n";
  }
  const CFileConditions& conditions = model.Conditions();
  // Files are listed node by node, each under its folder's path in the tree.
  for (const CTreeNode* node : model.Tree().AllNodes()) {
    const std::string folder = CFolderTree::PathOf(node);
    for (size_t i : model.FilesOfNode(node)) {
      const FoundFile& found = session.foundFiles[i];
      std::shared_ptr<CDelFile> file = model.MakeRecoverable(found);
      // A found file that cannot be made recoverable is left out of the listing.
      if (!file) continue;
      const bool carved = found.kind == FoundKind::Carved;
      // A carved file has no record number: inode 0, which FileObject leaves out.
      FileFacts facts{folder + "/" + found.name, found.size, carved, carved ? 0 : found.id, IsoTime(found.utcTime),
                      conditions.OfFound(i)};
      // A file system that tells its own facts keeps its own time, and no record number.
      if (const std::optional<RowFacts> own = model.RowFactsOf(found)) {
        facts.inode = 0;
        facts.mtime = own->isoTime;
      }
      xml += FileObject(*file, facts, source.volumeOffset, session.readLock);
    }
  }
  return xml + "  </volume>\n</dfxml>\n";
}

bool WriteDfxml(CResultsModel& model, const DfxmlSource& source, const std::string& path, std::string* error) {
  return WriteTextFile(path, DfxmlText(model, source), error);
}
