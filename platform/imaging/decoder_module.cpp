/*
 * Loads a decoder family's shared library at most once per process and hands its table to callers.
 * Get finds the family in a map under a mutex, or runs Load, which looks through Folders with
 * FindKitFile, opens the library, calls its entry and checks the interface string the table starts
 * with. A failure is kept in the map just like a success, so the same problem comes back on every
 * later call. After ForbidModuleLoading, a family asked for the first time gets a problem instead
 * of being opened.
 */
#include "platform/imaging/decoder_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace quenmoor::imaging {

namespace {

// A module's state in this process: tried once, kept loaded to the end.
struct Loaded {
  const void* table = nullptr;  // the module's table, a struct that starts with TableHead
  std::string problem;          // why it is not loaded; empty when it is
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, Loaded>& Modules() {
  static std::map<std::string, Loaded> modules;
  return modules;
}

std::string ExecutableFolder() {
  char path[PATH_MAX];
  // readlink does not end the text with a null, so only `n` bytes are used; a failure gives no
  // folder, and so no module can be found.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string exe(path, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// Where modules are looked for, in order.
std::vector<std::string> Folders() {
  std::vector<std::string> folders;
  const std::string exe = ExecutableFolder();
  if (exe.empty()) return folders;
  folders.push_back(exe);
  folders.push_back(exe + "/" QUENMOOR_MODULE_DIR_FROM_BIN);
  // A program of the build tree (a test) finds the modules the build made.
  const std::string tree = QUENMOOR_BUILD_TREE "/";
  // The trailing slash keeps a sibling folder from matching: a tree of "/b/" does not match the
  // program folder "/b2".
  if ((exe + "/").compare(0, tree.size(), tree) == 0) folders.push_back(QUENMOOR_MODULE_BUILD_DIR);
  return folders;
}

bool& Forbidden() {
  static bool forbidden = false;
  return forbidden;
}

// Every module's table starts with the interface it was built with.
struct TableHead {
  const char* interface;
};

Loaded Load(const std::string& family, const char* entryName) {
  Loaded loaded;
  const std::string file = "quenmoor-" + family + ".so";
  // Load runs under the lock in Get, and the problem it returns here is kept in the map like any
  // other.
  if (Forbidden()) {
    loaded.problem = "the " + family + " decoder module is not loaded in this decoder process";
    return loaded;
  }
  std::string looked;
  const std::string path = FindKitFile(file, &looked);
  if (!path.empty()) {
    // RTLD_NOW resolves every symbol now, so a missing one fails here rather than partway through
    // a later decode; RTLD_LOCAL keeps one module's symbols from resolving another's.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      loaded.problem = "the " + family + " decoder module could not be loaded (" +
                       (why != nullptr ? why : path) + ")";
      return loaded;
    }
    const auto entry = reinterpret_cast<const void* (*)()>(dlsym(handle, entryName));
    const auto* table = static_cast<const TableHead*>(entry != nullptr ? entry() : nullptr);
    if (table == nullptr || table->interface == nullptr ||
        std::strcmp(table->interface, QUENMOOR_MODULE_INTERFACE) != 0) {
      // A table from another build is not kept, so its library is closed before the problem is
      // recorded.
      dlclose(handle);
      loaded.problem =
          "the " + family + " decoder module " + path + " belongs to another build of the program";
      return loaded;
    }
    loaded.table = table;  // the handle stays open to the end of the process
    return loaded;
  }
  loaded.problem = "the " + family + " decoder is not installed (" + file +
                   " is in none of: " + (looked.empty() ? std::string("no folder") : looked) + ")";
  return loaded;
}

const Loaded& Get(const char* family, const char* entry = kModuleEntry) {
  const std::lock_guard<std::mutex> guard(Lock());
  auto found = Modules().find(family);
  // Load runs while the lock is held, so two threads asking for the same new family open its
  // library only once.
  if (found == Modules().end()) found = Modules().emplace(family, Load(family, entry)).first;
  return found->second;  // map nodes stay put
}

}  // namespace

std::string FindKitFile(const std::string& name, std::string* looked) {
  for (const std::string& folder : Folders()) {
    const std::string path = folder + "/" + name;
    if (access(path.c_str(), F_OK) == 0) return path;
    // Builds a list such as "a, b" of the folders that lacked the file, for the not-installed
    // message.
    if (looked != nullptr) *looked += (looked->empty() ? "" : ", ") + folder;
  }
  return {};
}

bool PreloadModule(const char* family, std::string& problem) {
  const Loaded& loaded = Get(family);
  problem = loaded.problem;
  return loaded.table != nullptr;
}

void ForbidModuleLoading() {
  const std::lock_guard<std::mutex> guard(Lock());
  Forbidden() = true;
}

DecodeResult DecodeInModule(const ModuleDecoder& decoder, ByteSource& source, RowSink& sink,
                            const DecodeOptions& options) {
  const Loaded& loaded = Get(decoder.family, kModuleEntry);
  if (loaded.table == nullptr) return DecodeFail(loaded.problem);
  return static_cast<const ModuleTable*>(loaded.table)->Decode(decoder.type, source, sink, options);
}

const void* LoadModuleTable(const char* family, const char* entry, std::string& problem) {
  const Loaded& loaded = Get(family, entry);
  // `problem` is written only on failure; PreloadModule, by contrast, always overwrites it.
  if (loaded.table == nullptr) problem = loaded.problem;
  return loaded.table;
}

bool ModuleLoaded(const char* family) {
  // Only looks in the map and never loads a module: a family that was never asked for counts as
  // not loaded.
  const std::lock_guard<std::mutex> guard(Lock());
  const auto found = Modules().find(family);
  return found != Modules().end() && found->second.table != nullptr;
}

}  // namespace quenmoor::imaging
