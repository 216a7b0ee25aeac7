// Set-up entry points: routine table, information items, block lifetime,
// output slots, user values, the save area and input positions.
#include <cstring>
#include <type_traits>

#include "filter/block.h"
#include "filter/host_calls.h"
#include "input/input_stream.h"

namespace {

// The filter's only global: the module handle recorded at process attach.
// Nothing reads it.
void *gModule = nullptr;

// Only the low 16 bits of the host's numeric arguments count.
std::uint16_t Low16(std::int32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

constexpr std::uint16_t kFileTypes[] = {VW_FILE_TYPE_VCARD};

// The build's date and time, in the compiler's formats: "Mmm dd yyyy" and
// "hh:mm:ss", each with its terminator.
constexpr char kBuildDate[12] = __DATE__;
constexpr char kBuildTime[9] = __TIME__;

void Put16(void *out, std::uint16_t v) { std::memcpy(out, &v, sizeof v); }
void Put32(void *out, std::uint32_t v) { std::memcpy(out, &v, sizeof v); }

}  // namespace

extern "C" {

// One empty routine: any arguments, no effect.  It stands in routine table
// entries 15 and 18, in every output slot the host has not set, and is
// exported under four names.
void VW_CALL NoOpRoutine(void) {}

// The names of the export list.  On Windows the module definition file
// made from it gives NoOpRoutine its names; elsewhere they are aliases.
// Every entry point of the list must be declared, and one that the routine
// table holds must have the type of its entry there.
#define VW_ENTRY(name, member) \
  static_assert(std::is_same_v<decltype(&name), decltype(VwRoutineTable::member)>);
#define VW_EXPORT(name) static_assert(sizeof(&name) == sizeof(VwRoutine));
#if defined(_WIN32)
#define VW_EMPTY(name) static_assert(sizeof(&name) == sizeof(VwRoutine));
#else
#define VW_EMPTY(name) VW_API void VW_CALL name(void) __attribute__((alias("NoOpRoutine")));
#endif
#include "vcfilter_exports.h"
#undef VW_ENTRY
#undef VW_EXPORT
#undef VW_EMPTY

#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) gModule = module;
  return TRUE;
}
#else
// The library entry routine of other platforms: the module handle is this
// library's own address.
__attribute__((constructor)) static void VwLibraryAttach() {
  gModule = reinterpret_cast<void *>(&NoOpRoutine);
}
#endif

VW_API VwRoutineTable *VW_CALL VwGetRtns(VwRoutineTable *table, std::int32_t version) {
  const std::uint16_t v = Low16(version);
  table->StreamOpen = VwStreamOpen;
  table->StreamSection = VwStreamSection;
  table->StreamRead = VwStreamRead;
  table->StreamTell = VwStreamTell;
  table->StreamSeek = VwStreamSeek;
  table->GetInfo = VwGetInfo;
  table->GetData = VwGetData;
  table->SetData = VwSetData;
  table->LocalUp = VwLocalUp;
  table->LocalDown = VwLocalDown;
  table->AllocProc = VwAllocProc;
  table->FreeProc = VwFreeProc;
  table->SetUser = VwSetUser;
  table->SetSoRtn = VwSetSoRtn;
  table->Entry15 = NoOpRoutine;
  table->Entry16 = nullptr;
  table->Entry17 = nullptr;
  table->Entry18 = NoOpRoutine;
  if (v >= 19) table->DoSpecial = VwDoSpecial;
  if (v >= 22) {
    table->Entry20 = nullptr;
    table->Entry21 = nullptr;
    table->Entry22 = nullptr;
  }
  return table;
}

VW_API std::int32_t VW_CALL VwGetInfo(void *out, std::int32_t type) {
  switch (Low16(type)) {
    case 1:
      Put16(out, VW_SAVE_AREA_SIZE);
      break;
    case 2:
      Put16(out, VW_CLEARED_SIZE);
      break;
    case 3:
      Put16(out, 1596);
      break;
    case 4:
      Put16(out, 400);
      break;
    case 5:
      Put16(out, 440);
      break;
    case 6:
      Put16(out, 1);
      break;
    case 7:
      std::memcpy(out, kFileTypes, sizeof kFileTypes);
      break;
    case 8:
      std::memcpy(out, kBuildDate, sizeof kBuildDate);
      break;
    case 9:
      std::memcpy(out, kBuildTime, sizeof kBuildTime);
      break;
    case 10:
      Put16(out, 0);
      break;
    case 11:
      Put16(out, 0);
      break;
    case 12:
      Put32(out, VW_INFO_MARKER);
      break;
    case 13:
      Put32(out, 0);
      break;
    default:
      return 0;
  }
  return 1;
}

VW_API VwProcBlock *VW_CALL VwAllocProc(void) {
  HGLOBAL handle = nullptr;
  auto *b = static_cast<ProcBlock *>(AllocLocked(GMEM_ZEROINIT, sizeof(ProcBlock), &handle));
  if (b == nullptr) return nullptr;
  b->host.ownHandle = handle;
  return reinterpret_cast<VwProcBlock *>(b);
}

VW_API void VW_CALL VwFreeProc(VwProcBlock *block) {
  if (block == nullptr) return;
  HGLOBAL handle = Block(block)->host.ownHandle;
  if (handle != nullptr) FreeLocked(handle);
}

VW_API void VW_CALL VwLocalUp(IoObject *io, VwInputBlock **inputOut, VwProcBlock *block) {
  *inputOut = reinterpret_cast<VwInputBlock *>(CreateInputBlock(io));
  ProcBlock *b = Block(block);
  for (VwRoutine &slot : b->host.slots) slot = NoOpRoutine;
}

VW_API void VW_CALL VwLocalDown(VwInputBlock *input, IoObject **ioOut) {
  IoObject *io = input != nullptr ? ReleaseInputBlock(Input(input)) : nullptr;
  if (ioOut != nullptr) *ioOut = io;
}

VW_API VwRoutine VW_CALL VwSetSoRtn(std::int32_t slot, VwRoutine routine, VwProcBlock *block) {
  if (routine == nullptr) routine = NoOpRoutine;
  const auto n = static_cast<std::int16_t>(Low16(slot));
  if (n >= 1 && n <= VW_SLOT_COUNT) Block(block)->host.slots[n - 1] = routine;
  return routine;
}

VW_API void VW_CALL VwSetUser(VwUser value1, VwUser value2, VwProcBlock *block) {
  Block(block)->host.user1 = value1;
  Block(block)->host.user2 = value2;
}

VW_API void VW_CALL VwGetData(void *dest, VwProcBlock *block) {
  std::memcpy(dest, block, kSaveAreaSize);
}

VW_API void VW_CALL VwSetData(const void *src, VwProcBlock *block) {
  std::memcpy(block, src, kSaveAreaSize);
}

VW_API std::int16_t VW_CALL VwStreamTell(void *, VwProcBlock *block) {
  ProcBlock *b = Block(block);
  if (b->work.input == nullptr) return VW_FAILURE;  // no stream opened
  b->save.savedPos = static_cast<Position>(TellInput(b->work.input));
  return 0;
}

VW_API std::int16_t VW_CALL VwStreamSeek(void *, VwProcBlock *block) {
  ProcBlock *b = Block(block);
  if (b->work.input == nullptr) return VW_FAILURE;  // no stream opened
  return SeekInput(b->work.input, static_cast<std::uint32_t>(b->save.savedPos));
}

}  // extern "C"
