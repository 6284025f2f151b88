/*
 * Builds the results tree from the session's directory map and answers path and traversal
 * questions over it. BuildFolderTree groups directory keys by the low 32 bits of their parent
 * reference and hangs fixed nodes under a drive node. The by-type node is added only when free
 * space was searched or the mode is universal. Each fixed node is then filled recursively with the
 * directories whose parent matches its id, after which the session's map is emptied, and
 * Directories can rebuild a map from the nodes. Nodes own their children through unique_ptr and
 * point back to their parent, which PathOf, StoredPathOf and FindByPath walk.
 */
#include "app/FolderTree.h"

#include <map>


CTreeNode* CTreeNode::AddChild(std::string childCaption, uint32_t childId, NodeKind childKind) {
  auto node = std::make_unique<CTreeNode>();
  node->caption = std::move(childCaption);
  node->id = childId;
  node->kind = childKind;
  node->parent = this;
  children.push_back(std::move(node));
  return children.back().get();
}

void CFolderTree::BuildFolderTree(ScanSession& session) {
  // Children of each directory id, in ascending key order, so that each
  // node finds its children without walking the whole map again.
  std::multimap<uint32_t, uint64_t> children;
  // Grouping by the low 32 bits lets a node's 32-bit id alone find its children with one
  // equal_range.
  for (const auto& [key, dir] : session.directories) children.emplace(Low32(dir.parentRef), key);

  m_drive = std::make_unique<CTreeNode>();
  m_drive->caption = std::string(1, session.selectedDrive) + "盘";
  m_drive->id = 0;
  m_drive->kind = NodeKind::Drive;
  m_drive->image = kImageDrive;

  // Every file system's folders, and an old NTFS volume's found on any, by directory ids.
  m_deleted = m_drive->AddChild("删除的文件", kRootDirectoryId, NodeKind::DeletedFiles);
  // Each fixed node's id is the parent id its top-level directories carry, so the same recursive
  // step fills every one of them.
  AddDirectoryChildren(m_deleted, children, session, 1);
  m_found = m_drive->AddChild("找到的文件", kPlaceholderParentId, NodeKind::FoundFiles);
  AddDirectoryChildren(m_found, children, session, 1);
  m_byType = nullptr;
  if (session.freeSpaceSearched || session.recoveryMode == ModeUniversal) {
    m_byType = m_drive->AddChild("按类型分类的文件", Low32(kTypeFoldersParentId), NodeKind::ByType);
    AddDirectoryChildren(m_byType, children, session, 1);
  }
  // The map is cleared only after all subtrees are built, because AddDirectoryChildren looks each
  // child up in it with at().
  session.directories.clear();
}

std::map<uint64_t, DirectoryInfo> CFolderTree::Directories() const {
  std::map<uint64_t, DirectoryInfo> directories;
  for (CTreeNode* node : AllNodes()) {
    // The drive node and the fixed nodes are not directories and stay out of the rebuilt map.
    if ((node->kind != NodeKind::Directory && node->kind != NodeKind::TypeFolder) || node->parent == nullptr) continue;
    DirectoryInfo& directory = directories[node->id];
    // The key is the node's 32-bit id, so any high bits of the original 64-bit key are not
    // restored; fields the nodes do not keep are zero.
    directory = DirectoryInfo{0, node->parent->id, node->caption, 0};
    directory.storedName = node->storedCaption;
    directory.relisted = node->relisted ? 1 : 0;
  }
  return directories;
}

void CFolderTree::AddDirectoryChildren(CTreeNode* node,
                                       const std::multimap<uint32_t, uint64_t>& children,
                                       const ScanSession& session, int depth) {
  // Type folders hold carved files only; their ids are also directory ids.
  if (node->kind == NodeKind::TypeFolder || depth > kMaxDepth) return;
  auto [first, last] = children.equal_range(node->id);
  for (auto it = first; it != last; ++it) {
    const uint64_t key = it->second;
    // The placeholder for reference 0 is its own parent: shown once, not inside itself.
    if (node->kind == NodeKind::Directory && Low32(key) == node->id) continue;
    const DirectoryInfo& dir = session.directories.at(key);
    // Children of the by-type node become type folders, which the first check then leaves
    // childless; all others become directories.
    const NodeKind kind = node->kind == NodeKind::ByType ? NodeKind::TypeFolder : NodeKind::Directory;
    CTreeNode* child = node->AddChild(dir.name, Low32(key), kind);
    child->storedCaption = dir.storedName;
    child->relisted = dir.relisted != 0;
    AddDirectoryChildren(child, children, session, depth + 1);
  }
}

CTreeNode* CFolderTree::FindByPath(const std::string& path) const {
  CTreeNode* node = m_drive.get();
  size_t start = 0;
  // Empty parts are skipped, so "a//b/" and "a/b" reach the same node, and an empty path returns
  // the drive node. The first sibling with a matching caption wins, and a part that matches none
  // ends the walk with null.
  while (node && start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty()) {
      CTreeNode* next = nullptr;
      for (const auto& child : node->children) {
        if (child->caption == part) {
          next = child.get();
          break;
        }
      }
      node = next;
    }
    start = end + 1;
  }
  return node;
}

std::string CFolderTree::PathOf(const CTreeNode* node) {
  std::string path;
  // The loop stops before the drive node, whose caption is never part of a path.
  for (; node && node->parent; node = node->parent) {
    path = path.empty() ? node->caption : node->caption + "/" + path;
  }
  return path;
}

std::string CFolderTree::StoredPathOf(const CTreeNode* node) {
  std::string path;
  for (; node && node->parent; node = node->parent) {
    const std::string& caption = node->storedCaption.empty() ? node->caption : node->storedCaption;
    path = path.empty() ? caption : caption + "/" + path;
  }
  return path;
}

std::vector<CTreeNode*> CFolderTree::AllNodes() const {
  std::vector<CTreeNode*> out;
  if (!m_drive) return out;
  std::vector<CTreeNode*> stack{m_drive.get()};
  while (!stack.empty()) {
    CTreeNode* node = stack.back();
    stack.pop_back();
    out.push_back(node);
    // Children are pushed in reverse so the first child pops first, giving preorder with siblings
    // in tree order.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}
