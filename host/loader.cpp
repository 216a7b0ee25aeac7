// Loading the filter library by name: every exported entry point is looked up
// by its name, then the routine table is filled through VwGetRtns and checked
// against the names.
#include <cstddef>

#include "host/vcfhost.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vcfhost {
namespace {

// Every name the filter exports.  A library that lacks one is not the filter.
constexpr const char *kEntryNames[] = {
    "VwGetRtns",          "VwGetInfo",           "VwAllocProc",       "VwFreeProc",
    "VwLocalUp",          "VwLocalDown",         "VwSetSoRtn",        "VwSetUser",
    "VwGetData",          "VwSetData",           "VwStreamTell",      "VwStreamSeek",
    "VwStreamOpen",       "VwStreamRead",        "VwStreamSection",   "VwDoSpecial",
    "VwStreamClose",      "VwStreamReadRecord",  "VwGetSectionData",  "VwSetSectionData",
    "IOB64Init",          "IOB64CompressRead",   "IOB64CompressSeek", "IOB64CompressTell",
    "IOB64CompressClose", "IOB64CompressGetInfo"};
constexpr std::size_t kEntryCount = sizeof kEntryNames / sizeof kEntryNames[0];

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

template <typename Fn>
bool Same(Fn inTable, VwRoutine byName) {
  return reinterpret_cast<VwRoutine>(inTable) == byName;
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
    found[i] = FindEntry(lib, kEntryNames[i]);
    if (found[i] == nullptr) {
      *error = path + " is not the vCard filter: it does not export " + kEntryNames[i];
      CloseLibrary(lib);
      return false;
    }
  }
  FilterApi loaded;
  loaded.library = lib;
  loaded.GetRtns = reinterpret_cast<VwGetRtnsFn>(found[0]);
  for (int i = 0; i < 4; ++i) loaded.NoOp[i] = found[16 + i];
  if (loaded.GetRtns(&loaded.table, interfaceVersion) != &loaded.table) {
    *error = path + ": VwGetRtns did not hand back the routine table";
    CloseLibrary(lib);
    return false;
  }
  // The table must hold the routines the library exports under their names.
  const VwRoutineTable &t = loaded.table;
  struct Check {
    bool same;
    const char *name;
  } checks[] = {
      {Same(t.StreamOpen, found[12]), "VwStreamOpen"},
      {Same(t.StreamSection, found[14]), "VwStreamSection"},
      {Same(t.StreamRead, found[13]), "VwStreamRead"},
      {Same(t.StreamTell, found[10]), "VwStreamTell"},
      {Same(t.StreamSeek, found[11]), "VwStreamSeek"},
      {Same(t.GetInfo, found[1]), "VwGetInfo"},
      {Same(t.GetData, found[8]), "VwGetData"},
      {Same(t.SetData, found[9]), "VwSetData"},
      {Same(t.LocalUp, found[4]), "VwLocalUp"},
      {Same(t.LocalDown, found[5]), "VwLocalDown"},
      {Same(t.AllocProc, found[2]), "VwAllocProc"},
      {Same(t.FreeProc, found[3]), "VwFreeProc"},
      {Same(t.SetUser, found[7]), "VwSetUser"},
      {Same(t.SetSoRtn, found[6]), "VwSetSoRtn"},
      {interfaceVersion < 19 || Same(t.DoSpecial, found[15]), "VwDoSpecial"},
  };
  for (const Check &c : checks) {
    if (!c.same) {
      *error = path + ": the routine table does not hold " + c.name;
      CloseLibrary(lib);
      return false;
    }
  }
  *api = loaded;
  return true;
}

}  // namespace vcfhost
