#include "testing/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>
#include <utility>

namespace kelda::testing {

using runtime::FileHandle;
using runtime::OpenMode;

namespace {

struct Node {
  bool is_directory = false;
  std::string content;
  bool deny_reading = false;
  bool deny_writing = false;
};

Node Directory() {
  Node node;
  node.is_directory = true;
  return node;
}

Node File(std::string content) {
  Node node;
  node.content = std::move(content);
  return node;
}

struct OpenFile {
  std::string path;
  std::size_t position = 0;
};

// Joins `path` to `base` unless it is absolute, and folds ".", ".." and
// repeated slashes away.
std::string Normalised(const std::string& base, const std::string& path) {
  const std::string whole = !path.empty() && path[0] == '/' ? path : base + "/" + path;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= whole.size()) {
    std::size_t slash = whole.find('/', start);
    if (slash == std::string::npos) slash = whole.size();
    const std::string part = whole.substr(start, slash - start);
    if (part == "..") {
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

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

struct MemoryFileSystem::State {
  std::string current_directory = "/work";
  std::map<std::string, Node> nodes{{"/", Directory()}, {"/work", Directory()}};
  std::map<FileHandle, OpenFile> handles;
  FileHandle next_handle = 3;
  std::map<Call, int> calls;
  std::map<std::pair<Call, int>, int> failures;
  std::map<int, std::size_t> short_writes;
  std::vector<std::string> transfers;

  std::string Absolute(const std::string& path) const {
    return Normalised(current_directory, path);
  }

  // Counts the call; the errno value it is set to fail with, or 0.
  int Count(Call call) {
    const int nth = ++calls[call];
    const auto failure = failures.find({call, nth});
    return failure == failures.end() ? 0 : failure->second;
  }

  const Node* Find(const std::string& absolute) const {
    const auto node = nodes.find(absolute);
    return node == nodes.end() ? nullptr : &node->second;
  }

  // 0 when the directory that would hold `absolute` exists.
  int CheckParent(const std::string& absolute) const {
    const Node* parent = Find(ParentOf(absolute));
    if (parent == nullptr) return ENOENT;
    return parent->is_directory ? 0 : ENOTDIR;
  }

  int OpenExisting(const std::string& absolute, OpenMode mode) const {
    if (const int refusal = CheckParent(absolute)) return refusal;
    const Node* node = Find(absolute);
    if (node == nullptr) return ENOENT;
    if (node->is_directory) return EISDIR;
    const bool denied = mode == OpenMode::kReadOnly ? node->deny_reading : node->deny_writing;
    return denied ? EACCES : 0;
  }

  int Create(const std::string& absolute, OpenMode mode) {
    if (const int refusal = CheckParent(absolute)) return refusal;
    const auto existing = nodes.find(absolute);
    if (existing == nodes.end()) {
      nodes[absolute] = Node{};
      return 0;
    }
    if (mode == OpenMode::kCreateNew) return EEXIST;
    if (existing->second.is_directory) return EISDIR;
    if (existing->second.deny_writing) return EACCES;
    existing->second.content.clear();
    return 0;
  }

  OpenFile* Handle(FileHandle handle) {
    const auto open = handles.find(handle);
    return open == handles.end() ? nullptr : &open->second;
  }
};

MemoryFileSystem::MemoryFileSystem() : state_(std::make_unique<State>()) {}
MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::AddFile(const std::string& path, std::string content) {
  state_->nodes[state_->Absolute(path)] = File(std::move(content));
}

void MemoryFileSystem::AddDirectory(const std::string& path) {
  state_->nodes[state_->Absolute(path)] = Directory();
}

void MemoryFileSystem::DenyReading(const std::string& path) {
  state_->nodes.at(state_->Absolute(path)).deny_reading = true;
}

void MemoryFileSystem::DenyWriting(const std::string& path) {
  state_->nodes.at(state_->Absolute(path)).deny_writing = true;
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

void MemoryFileSystem::FailCall(Call call, int nth, int error) {
  state_->failures[{call, nth}] = error;
}

void MemoryFileSystem::ShortenWrite(int nth, std::size_t accepted) {
  state_->short_writes[nth] = accepted;
}

int MemoryFileSystem::calls(Call call) const {
  const auto count = state_->calls.find(call);
  return count == state_->calls.end() ? 0 : count->second;
}

const std::vector<std::string>& MemoryFileSystem::transfers() const {
  return state_->transfers;
}

int MemoryFileSystem::open_handles() const {
  return static_cast<int>(state_->handles.size());
}

int MemoryFileSystem::CurrentDirectory(std::string& path) {
  if (const int failure = state_->Count(Call::kCurrentDirectory)) return failure;
  path = state_->current_directory;
  return 0;
}

int MemoryFileSystem::ListDirectory(const std::string& directory, std::vector<std::string>& names) {
  if (const int failure = state_->Count(Call::kListDirectory)) return failure;
  const std::string absolute = state_->Absolute(directory);
  const Node* node = state_->Find(absolute);
  if (node == nullptr) return state_->CheckParent(absolute) == ENOTDIR ? ENOTDIR : ENOENT;
  if (!node->is_directory) return ENOTDIR;
  names.clear();
  for (const auto& [path, entry] : state_->nodes) {
    if (path != "/" && path != absolute && ParentOf(path) == absolute) {
      names.push_back(path.substr(path.find_last_of('/') + 1));
    }
  }
  return 0;
}

int MemoryFileSystem::Open(const std::string& path, OpenMode mode, FileHandle& handle) {
  if (const int failure = state_->Count(Call::kOpen)) return failure;
  const std::string absolute = state_->Absolute(path);
  const bool creates = mode == OpenMode::kCreate || mode == OpenMode::kCreateNew;
  if (const int refusal =
          creates ? state_->Create(absolute, mode) : state_->OpenExisting(absolute, mode)) {
    return refusal;
  }
  handle = state_->next_handle++;
  state_->handles[handle] = OpenFile{absolute};
  return 0;
}

int MemoryFileSystem::Read(FileHandle handle, char* buffer, std::size_t size, std::size_t& count) {
  if (const int failure = state_->Count(Call::kRead)) return failure;
  OpenFile* open = state_->Handle(handle);
  if (open == nullptr) return EBADF;
  const std::string& content = state_->nodes.at(open->path).content;
  count = std::min(size, content.size() - std::min(open->position, content.size()));
  content.copy(buffer, count, open->position);
  open->position += count;
  return 0;
}

int MemoryFileSystem::Write(FileHandle handle, const char* data, std::size_t size,
                            std::size_t& count) {
  const int nth_write = calls(Call::kWrite) + 1;
  if (const int failure = state_->Count(Call::kWrite)) return failure;
  OpenFile* open = state_->Handle(handle);
  if (open == nullptr) return EBADF;
  const auto shortened = state_->short_writes.find(nth_write);
  count = shortened == state_->short_writes.end() ? size : std::min(size, shortened->second);
  std::string& content = state_->nodes.at(open->path).content;
  if (content.size() < open->position + count) content.resize(open->position + count);
  content.replace(open->position, count, data, count);
  open->position += count;
  state_->transfers.emplace_back(data, count);
  return 0;
}

int MemoryFileSystem::TruncateHere(FileHandle handle) {
  if (const int failure = state_->Count(Call::kTruncate)) return failure;
  OpenFile* open = state_->Handle(handle);
  if (open == nullptr) return EBADF;
  std::string& content = state_->nodes.at(open->path).content;
  content.resize(std::min(content.size(), open->position));
  state_->transfers.emplace_back();
  return 0;
}

int MemoryFileSystem::Close(FileHandle handle) {
  const int failure = state_->Count(Call::kClose);
  if (state_->handles.erase(handle) == 0) return EBADF;
  return failure;
}

}  // namespace kelda::testing
