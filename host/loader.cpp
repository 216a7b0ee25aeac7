// Loading the filter library by name: every exported entry point is looked up
// by its name, then the routine table is filled through VwGetRtns and checked
// against the names.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/vcfhost.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vcfhost {
namespace {

// Every name the filter exports, with where the routine table holds it.  A
// library that lacks one is not the filter.
constexpr std::size_t kNotInTable = SIZE_MAX;
struct Export {
  const char *name;
  std::size_t tableOffset;  // offset of its routine table entry, or kNotInTable
  bool empty;               // a name of the empty routine
};
constexpr Export kExports[] = {
#define VW_ENTRY(name, member) {#name, offsetof(VwRoutineTable, member), false},
#define VW_EXPORT(name) {#name, kNotInTable, false},
#define VW_EMPTY(name) {#name, kNotInTable, true},
#include "vcfilter_exports.h"
#undef VW_ENTRY
#undef VW_EXPORT
#undef VW_EMPTY
};
constexpr std::size_t kEntryCount = sizeof kExports / sizeof kExports[0];

constexpr std::size_t EmptyNames() {
  std::size_t n = 0;
  for (const Export &e : kExports) n += e.empty ? 1 : 0;
  return n;
}
static_assert(EmptyNames() == sizeof FilterApi{}.NoOp / sizeof(VwRoutine));

#if defined(_WIN32)
void *OpenLibrary(const std::string &path, std::string *why) {
  HMODULE h = LoadLibraryA(path.c_str());
  if (h == nullptr) *why = "error " + std::to_string(GetLastError());
  return reinterpret_cast<void *>(h);
}
VwRoutine FindEntry(void *lib, const char *name) {
  return reinterpret_cast<VwRoutine>(GetProcAddress(reinterpret_cast<HMODULE>(lib), name));
}
void CloseLibrary(void *lib) { FreeLibrary(reinterpret_cast<HMODULE>(lib)); }
#else
void *OpenLibrary(const std::string &path, std::string *why) {
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char *e = dlerror();
    *why = e != nullptr ? e : "unknown error";
  }
  return h;
}
VwRoutine FindEntry(void *lib, const char *name) {
  // A data pointer to a routine pointer: the one conversion dlsym requires.
  void *p = dlsym(lib, name);
  VwRoutine r = nullptr;
  static_assert(sizeof p == sizeof r);
  __builtin_memcpy(&r, &p, sizeof r);
  return r;
}
void CloseLibrary(void *lib) { dlclose(lib); }
#endif

// The routine that the library exports as `name`, of those found.
VwRoutine Named(const VwRoutine *found, const char *name) {
  for (std::size_t i = 0; i < kEntryCount; ++i)
    if (std::strcmp(kExports[i].name, name) == 0) return found[i];
  return nullptr;
}

// The routine table entry at `offset`, as VwGetRtns left it.
VwRoutine TableEntry(const VwRoutineTable &table, std::size_t offset) {
  VwRoutine r = nullptr;
  std::memcpy(&r, reinterpret_cast<const unsigned char *>(&table) + offset, sizeof r);
  return r;
}

// VwGetRtns writes the entries from VwDoSpecial on for newer interfaces only.
bool Written(std::size_t offset, int interfaceVersion) {
  return offset < offsetof(VwRoutineTable, DoSpecial) || interfaceVersion >= 19;
}

}  // namespace

bool LoadFilterLibrary(const std::string &path, int interfaceVersion, FilterApi *api,
                       std::string *error) {
  std::string why;
  void *lib = OpenLibrary(path, &why);
  if (lib == nullptr) {
    *error = "cannot load the filter library " + path + ": " + why;
    return false;
  }
  VwRoutine found[kEntryCount] = {};
  for (std::size_t i = 0; i < kEntryCount; ++i) {
    found[i] = FindEntry(lib, kExports[i].name);
    if (found[i] == nullptr) {
      *error = path + " is not the vCard filter: it does not export " + kExports[i].name;
      CloseLibrary(lib);
      return false;
    }
  }
  FilterApi loaded;
  loaded.library = lib;
  loaded.GetRtns = reinterpret_cast<VwGetRtnsFn>(Named(found, "VwGetRtns"));
  std::size_t empties = 0;
  for (std::size_t i = 0; i < kEntryCount; ++i)
    if (kExports[i].empty) loaded.NoOp[empties++] = found[i];
  if (loaded.GetRtns(&loaded.table, interfaceVersion) != &loaded.table) {
    *error = path + ": VwGetRtns did not hand back the routine table";
    CloseLibrary(lib);
    return false;
  }
  // The table must hold the routines the library exports under their names.
  for (std::size_t i = 0; i < kEntryCount; ++i) {
    const Export &e = kExports[i];
    if (e.tableOffset == kNotInTable || !Written(e.tableOffset, interfaceVersion)) continue;
    if (TableEntry(loaded.table, e.tableOffset) != found[i]) {
      *error = path + ": the routine table does not hold " + e.name;
      CloseLibrary(lib);
      return false;
    }
  }
  *api = loaded;
  return true;
}

}  // namespace vcfhost
