/*
 * Keeps a tree of files and directories in memory behind the runtime's file system interface,
 * answering with errno values, 0 for success. One shared state maps normalised absolute paths to
 * nodes, so a folder handle and a name in it are first turned into such a path and then looked up.
 * Most operations begin by counting themselves, which records the call, runs an action planned for
 * it and yields a planned failure before the operation's own work. A test therefore plans files,
 * failures and short writes first, runs the code under test, and then reads contents, history and
 * transfers.
 */
#include "testing/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>
#include <utility>

#include "runtime/files/file_name.h"

namespace kelda::testing {

using runtime::FileHandle;
using runtime::OpenMode;

namespace {

// Shared by the path map and the open handles, so a file that is removed or replaced while open
// stays usable through its handle. A directory node does not list its children; they are found by
// their paths.
struct Node {
  bool is_directory = false;
  std::string content;
  bool deny_reading = false;
  // A node starts durable, so a file that was only added or created counts as synced until its
  // first write.
  bool durable = true;  // nothing written since the last sync
};

std::shared_ptr<Node> Directory() {
  auto node = std::make_shared<Node>();
  node->is_directory = true;
  return node;
}

// Each open has its own position, which reads and writes through that handle share.
struct OpenFile {
  std::shared_ptr<Node> node;
  std::size_t position = 0;
};

// Joins `path` to `base` unless it is absolute, and folds ".", ".." and
// repeated slashes away.
std::string Normalised(const std::string& base, const std::string& path) {
  // With base "/work", the path "../a//b/." becomes "/work/../a//b/." and ends as "/a/b".
  const std::string whole = !path.empty() && path[0] == '/' ? path : base + "/" + path;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= whole.size()) {
    std::size_t slash = whole.find('/', start);
    if (slash == std::string::npos) slash = whole.size();
    const std::string part = whole.substr(start, slash - start);
    if (part == "..") {
      // At the root ".." has nothing to remove and stays at the root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

// Needs a normalised path, which has at least one slash: "/work/a" gives "/work", "/work" gives
// "/", and "/" is its own parent.
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

struct MemoryFileSystem::State {
  std::string current_directory = "/work";
  // The map is ordered by path, so listings come out in the same sorted order on every run.
  std::map<std::string, std::shared_ptr<Node>> nodes{{"/", Directory()}, {"/work", Directory()}};
  std::map<FileHandle, OpenFile> handles;
  std::map<runtime::FolderHandle, std::string> folders;
  // Files and folders draw from this one counter and no number is used twice, so a closed handle,
  // or one of the wrong kind, finds no entry and gives EBADF.
  FileHandle next_handle = 3;
  std::map<Call, int> calls;
  std::vector<Call> history;
  // The key is the kind of call and its number among calls of that kind, counted from 1.
  std::map<std::pair<Call, int>, int> failures;
  std::map<std::pair<Call, int>, std::function<void()>> actions;
  std::map<int, std::size_t> short_writes;
  std::vector<std::string> transfers;

  std::string Absolute(const std::string& path) const {
    return Normalised(current_directory, path);
  }

  // The absolute path of `path` in the folder; nothing for a folder that is
  // not open.
  bool InFolder(runtime::FolderHandle folder, const std::string& path,
                std::string& absolute) const {
    const auto open = folders.find(folder);
    if (open == folders.end()) return false;
    absolute = Normalised(open->second, path);
    return true;
  }

  // Counts the call and runs what is to happen before it; the errno value it
  // is set to fail with, or 0.
  int Count(Call call) {
    const int nth = ++calls[call];
    history.push_back(call);
    const auto action = actions.find({call, nth});
    // The action runs before the failure is looked up, so it can still plan a failure for this
    // very call. The number is already fixed, so calls the action makes itself do not shift it.
    if (action != actions.end()) action->second();
    const auto failure = failures.find({call, nth});
    return failure == failures.end() ? 0 : failure->second;
  }

  Node* Find(const std::string& absolute) const {
    const auto node = nodes.find(absolute);
    return node == nodes.end() ? nullptr : node->second.get();
  }

  // 0 when the directory that would hold `absolute` exists.
  int CheckParent(const std::string& absolute) const {
    // Looks one level up only: with a file "/f", the path "/f/x" gives ENOTDIR, but "/f/x/y" gives
    // ENOENT because "/f/x" has no node.
    const Node* parent = Find(ParentOf(absolute));
    if (parent == nullptr) return ENOENT;
    return parent->is_directory ? 0 : ENOTDIR;
  }

  int OpenExisting(const std::string& absolute) const {
    if (const int refusal = CheckParent(absolute)) return refusal;
    const Node* node = Find(absolute);
    if (node == nullptr) return ENOENT;
    if (node->is_directory) return EISDIR;
    return node->deny_reading ? EACCES : 0;
  }

  // Any node at the path, a directory too, refuses the creation.
  int CreateNew(const std::string& absolute) {
    if (const int refusal = CheckParent(absolute)) return refusal;
    if (nodes.count(absolute) != 0) return EEXIST;
    nodes[absolute] = std::make_shared<Node>();
    return 0;
  }

  OpenFile* Handle(FileHandle handle) {
    const auto open = handles.find(handle);
    return open == handles.end() ? nullptr : &open->second;
  }

  // 0 when `absolute` names a file that can be renamed or removed.
  int CheckFile(const std::string& absolute) const {
    if (const int refusal = CheckParent(absolute)) return refusal;
    const Node* node = Find(absolute);
    if (node == nullptr) return ENOENT;
    return node->is_directory ? EISDIR : 0;
  }
};

MemoryFileSystem::MemoryFileSystem() : state_(std::make_unique<State>()) {}
// Defined here because the unique_ptr needs the complete State to delete it.
MemoryFileSystem::~MemoryFileSystem() = default;

// Puts a fresh node at the path, so handles open on an earlier file keep the old content. The
// parent is not checked: a file added under a missing directory exists, yet opening it gives
// ENOENT.
void MemoryFileSystem::AddFile(const std::string& path, std::string content) {
  auto node = std::make_shared<Node>();
  node->content = std::move(content);
  state_->nodes[state_->Absolute(path)] = std::move(node);
}

void MemoryFileSystem::AddDirectory(const std::string& path) {
  state_->nodes[state_->Absolute(path)] = Directory();
}

void MemoryFileSystem::DenyReading(const std::string& path) {
  // Throws std::out_of_range when nothing stands at the path. The mark is checked on opening and
  // listing, so handles already open go on reading.
  state_->nodes.at(state_->Absolute(path))->deny_reading = true;
}

void MemoryFileSystem::SetCurrentDirectory(const std::string& path) {
  state_->current_directory = state_->Absolute(path);
}

bool MemoryFileSystem::Exists(const std::string& path) const {
  return state_->Find(state_->Absolute(path)) != nullptr;
}

std::string MemoryFileSystem::Content(const std::string& path) const {
  const Node* node = state_->Find(state_->Absolute(path));
  if (node == nullptr || node->is_directory) throw std::invalid_argument("no such file: " + path);
  return node->content;
}

std::vector<std::string> MemoryFileSystem::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, node] : state_->nodes) {
    if (path != "/") paths.push_back(path);
  }
  return paths;
}

bool MemoryFileSystem::IsDurable(const std::string& path) const {
  const Node* node = state_->Find(state_->Absolute(path));
  if (node == nullptr || node->is_directory) throw std::invalid_argument("no such file: " + path);
  return node->durable;
}

void MemoryFileSystem::FailCall(Call call, int nth, int error) {
  state_->failures[{call, nth}] = error;
}

void MemoryFileSystem::ShortenWrite(int nth, std::size_t accepted) {
  state_->short_writes[nth] = accepted;
}

void MemoryFileSystem::BeforeCall(Call call, int nth, std::function<void()> action) {
  state_->actions[{call, nth}] = std::move(action);
}

int MemoryFileSystem::calls(Call call) const {
  const auto count = state_->calls.find(call);
  return count == state_->calls.end() ? 0 : count->second;
}

const std::vector<MemoryFileSystem::Call>& MemoryFileSystem::history() const {
  return state_->history;
}

const std::vector<std::string>& MemoryFileSystem::transfers() const {
  return state_->transfers;
}

int MemoryFileSystem::open_handles() const {
  return static_cast<int>(state_->handles.size());
}

int MemoryFileSystem::open_folders() const {
  return static_cast<int>(state_->folders.size());
}

int MemoryFileSystem::OpenCurrentFolder(runtime::FolderHandle& folder) {
  if (const int failure = state_->Count(Call::kOpenFolder)) return failure;
  const Node* node = state_->Find(state_->current_directory);
  if (node == nullptr) return ENOENT;
  if (!node->is_directory) return ENOTDIR;
  folder = state_->next_handle++;
  // The folder is held by its path, so a later change of the current directory does not move it.
  state_->folders[folder] = state_->current_directory;
  return 0;
}

int MemoryFileSystem::CloseFolder(runtime::FolderHandle folder) {
  return state_->folders.erase(folder) == 0 ? EBADF : 0;
}

int MemoryFileSystem::ListDirectory(runtime::FolderHandle folder, const std::string& directory,
                                    std::vector<std::string>& names) {
  if (const int failure = state_->Count(Call::kListDirectory)) return failure;
  std::string absolute;
  if (!state_->InFolder(folder, directory, absolute)) return EBADF;
  const Node* node = state_->Find(absolute);
  // A missing node below a file gives ENOTDIR, which ProbeByListing relies on to look further.
  if (node == nullptr) return state_->CheckParent(absolute) == ENOTDIR ? ENOTDIR : ENOENT;
  if (!node->is_directory) return ENOTDIR;
  if (node->deny_reading) return EACCES;
  names.clear();
  for (const auto& [path, entry] : state_->nodes) {
    // Takes direct children only: for "/work" it keeps "/work/a" but not "/work/a/b". The root is
    // left out because it is its own parent.
    if (path != "/" && path != absolute && ParentOf(path) == absolute) {
      names.push_back(path.substr(path.find_last_of('/') + 1));
    }
  }
  return 0;
}

int MemoryFileSystem::Open(runtime::FolderHandle folder, const std::string& path, OpenMode mode,
                           FileHandle& handle) {
  if (const int failure = state_->Count(Call::kOpen)) return failure;
  std::string absolute;
  if (!state_->InFolder(folder, path, absolute)) return EBADF;
  if (const int refusal = mode == OpenMode::kCreateNew ? state_->CreateNew(absolute)
                                                       : state_->OpenExisting(absolute)) {
    return refusal;
  }
  handle = state_->next_handle++;
  state_->handles[handle] = OpenFile{state_->nodes.at(absolute)};
  return 0;
}

int MemoryFileSystem::Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& count) {
  if (const int failure = state_->Count(Call::kRead)) return failure;
  OpenFile* open = state_->Handle(handle);
  if (open == nullptr) return EBADF;
  const std::string& content = open->node->content;
  // With 10 bytes of content, position 8 and size 4, the count is 2; at the end it is 0 with
  // success. The inner min keeps the unsigned subtraction from wrapping.
  count = std::min(size, content.size() - std::min(open->position, content.size()));
  content.copy(buffer, count, open->position);
  open->position += count;
  return 0;
}

int MemoryFileSystem::Write(FileHandle handle, const char* data, std::size_t size,
                            std::size_t& count) {
  // Taken before Count raises the number, so it matches this write even if the planned action
  // writes too.
  const int nth_write = calls(Call::kWrite) + 1;
  if (const int failure = state_->Count(Call::kWrite)) return failure;
  OpenFile* open = state_->Handle(handle);
  if (open == nullptr) return EBADF;
  const auto shortened = state_->short_writes.find(nth_write);
  count = shortened == state_->short_writes.end() ? size : std::min(size, shortened->second);
  std::string& content = open->node->content;
  // Growing first lets the replacement overwrite in place: at position 4 of 6 bytes, a write of 4
  // extends the content to 8.
  if (content.size() < open->position + count) content.resize(open->position + count);
  content.replace(open->position, count, data, count);
  open->position += count;
  open->node->durable = false;
  // Only the accepted bytes are recorded, so a shortened write shows its shortened part.
  state_->transfers.emplace_back(data, count);
  return 0;
}

int MemoryFileSystem::Sync(FileHandle handle) {
  if (const int failure = state_->Count(Call::kSync)) return failure;
  OpenFile* open = state_->Handle(handle);
  if (open == nullptr) return EBADF;
  open->node->durable = true;
  return 0;
}

int MemoryFileSystem::Close(FileHandle handle) {
  // A planned failure is returned only after the handle is released; a failing close still closes,
  // and EBADF takes precedence.
  const int failure = state_->Count(Call::kClose);
  if (state_->handles.erase(handle) == 0) return EBADF;
  return failure;
}

int MemoryFileSystem::RenameNoReplace(runtime::FolderHandle folder, const std::string& from,
                                      const std::string& to) {
  if (const int failure = state_->Count(Call::kRename)) return failure;
  std::string source;
  std::string target;
  if (!state_->InFolder(folder, from, source) || !state_->InFolder(folder, to, target)) {
    return EBADF;
  }
  if (const int refusal = state_->CheckFile(source)) return refusal;
  if (const int refusal = state_->CheckParent(target)) return refusal;
  // Renaming a file to its own path also ends here, with EEXIST.
  if (state_->nodes.count(target) != 0) return EEXIST;
  // The node itself moves, so open handles and the durable state go with it.
  state_->nodes[target] = std::move(state_->nodes.at(source));
  state_->nodes.erase(source);
  return 0;
}

int MemoryFileSystem::Remove(runtime::FolderHandle folder, const std::string& path) {
  if (const int failure = state_->Count(Call::kRemove)) return failure;
  std::string absolute;
  if (!state_->InFolder(folder, path, absolute)) return EBADF;
  if (const int refusal = state_->CheckFile(absolute)) return refusal;
  state_->nodes.erase(absolute);
  return 0;
}

// Changes no state: durability is tracked for files only, and the history shows that the directory
// was synced.
int MemoryFileSystem::SyncDirectory(runtime::FolderHandle folder, const std::string& directory) {
  if (const int failure = state_->Count(Call::kSyncDirectory)) return failure;
  std::string absolute;
  if (!state_->InFolder(folder, directory, absolute)) return EBADF;
  const Node* node = state_->Find(absolute);
  if (node == nullptr) return ENOENT;
  return node->is_directory ? 0 : ENOTDIR;
}

int MemoryFileSystem::ProbeFolder(runtime::FolderHandle folder, const std::string& path) {
  // Counts as one or two kListDirectory calls, so failures planned for listings reach the probe.
  return ProbeByListing(*this, folder, path);
}

int ProbeByListing(runtime::FileSystem& files, runtime::FolderHandle folder,
                   const std::string& path) {
  std::vector<std::string> names;
  const int failure = files.ListDirectory(folder, path, names);
  if (failure != ENOTDIR) return failure;
  // Something else in its place, or nothing: the parent's listing tells.
  const std::size_t slash = path.find_last_of('/');
  // "a" has the parent ".", "/a" has "/", and "x/a" has "x".
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Whatever the reason the parent cannot be listed, the answer is ENOENT.
  if (files.ListDirectory(folder, parent, names) != 0) return ENOENT;
  const bool there = std::any_of(names.begin(), names.end(), [&](const std::string& entry) {
    // ASCII case is ignored here, although the path map above tells case apart.
    return runtime::SameIgnoringAsciiCase(entry, name);
  });
  return there ? ENOTDIR : ENOENT;
}

}  // namespace kelda::testing
