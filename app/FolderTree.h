#pragma once
// The results tree: the drive node with the deleted-files, found-files and
// by-type nodes, and the directories of the scan below them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ScanSession.h"

enum class NodeKind { Drive, DeletedFiles, FoundFiles, ByType, Directory, TypeFolder };

// Image indices of the tree's image list.
enum TreeImage : int { kImageFolder = 2, kImageDrive = 3 };

struct CTreeNode {
  std::string caption;
  // Where the caption was partly guessed (a FAT folder's lost first letter):
  // the name its entry holds; empty otherwise.
  std::string storedCaption;
  // Listed again by its file system when the volume is read again: not saved.
  bool relisted = false;
  uint32_t id = 0;  // the directory id of the node
  NodeKind kind = NodeKind::Directory;
  int image = kImageFolder;
  bool checked = false;
  CTreeNode* parent = nullptr;
  std::vector<std::unique_ptr<CTreeNode>> children;

  CTreeNode* AddChild(std::string caption, uint32_t id, NodeKind kind);
  CTreeNode* FirstChild() const { return children.empty() ? nullptr : children.front().get(); }
};

class CFolderTree {
 public:
  // The directory map the tree was built from, as far as its nodes keep it
  // (a folder's deleted flag is not kept): for findings saved once the tree
  // has emptied the session's.
  std::map<uint64_t, DirectoryInfo> Directories() const;
  // Builds the tree from the session, then empties its directory map.
  void BuildFolderTree(ScanSession& session);

  CTreeNode* GetDriveNode() const { return m_drive.get(); }
  CTreeNode* GetDeletedNode() const { return m_deleted; }
  CTreeNode* GetFoundNode() const { return m_found; }
  CTreeNode* GetByTypeNode() const { return m_byType; }
  // The node reached by captions joined with "/" below the drive node.
  CTreeNode* FindByPath(const std::string& path) const;
  // Captions from the drive node's child down to node, joined with "/".
  static std::string PathOf(const CTreeNode* node);
  // The same with the names the entries hold where a caption was guessed.
  static std::string StoredPathOf(const CTreeNode* node);
  // Every node, parents before children, siblings in tree order.
  std::vector<CTreeNode*> AllNodes() const;

  // Deeper chains are not followed; no file system nests folders this deep.
  static constexpr int kMaxDepth = 1024;

 private:
  void AddDirectoryChildren(CTreeNode* node, const std::multimap<uint32_t, uint64_t>& children,
                            const ScanSession& session, int depth);

  std::unique_ptr<CTreeNode> m_drive;
  CTreeNode* m_deleted = nullptr;
  CTreeNode* m_found = nullptr;
  CTreeNode* m_byType = nullptr;
};
