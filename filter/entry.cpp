// Set-up entry points: routine table, information items, block lifetime,
// output slots, user values, the save area and input positions.
#include <cstring>
#include <type_traits>

#include "block/block.h"
#include "input/input_stream.h"
#include "output/host_calls.h"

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

// One information item: what VwGetInfo writes for its type, a 16-bit or
// 32-bit number in the machine's byte order, or bytes.
struct InfoItem {
  std::uint16_t type;
  std::size_t size;      // bytes written
  std::uint32_t number;  // when `bytes` is null
  const void *bytes;
};

constexpr InfoItem Number16(std::uint16_t type, std::uint16_t v) { return {type, 2, v, nullptr}; }
constexpr InfoItem Number32(std::uint16_t type, std::uint32_t v) { return {type, 4, v, nullptr}; }
template <typename T, std::size_t N>
constexpr InfoItem Bytes(std::uint16_t type, const T (&v)[N]) {
  return {type, sizeof v, 0, v};
}

constexpr InfoItem kInfoItems[] = {
    Number16(VW_ITEM_SAVE_AREA_SIZE, VW_SAVE_AREA_SIZE),
    Number16(VW_ITEM_CLEARED_SIZE, VW_CLEARED_SIZE),
    Number16(VW_ITEM_HOST_CONSTANT_3, VW_HOST_CONSTANT_3),
    Number16(VW_ITEM_HOST_CONSTANT_4, VW_HOST_CONSTANT_4),
    Number16(VW_ITEM_HOST_CONSTANT_5, VW_HOST_CONSTANT_5),
    Number16(VW_ITEM_HOST_CONSTANT_6, VW_HOST_CONSTANT_6),
    Bytes(VW_ITEM_FILE_TYPES, kFileTypes),
    Bytes(VW_ITEM_BUILD_DATE, kBuildDate),
    Bytes(VW_ITEM_BUILD_TIME, kBuildTime),
    Number16(VW_ITEM_HOST_CONSTANT_10, VW_HOST_CONSTANT_10),
    Number16(VW_ITEM_HOST_CONSTANT_11, VW_HOST_CONSTANT_11),
    Number32(VW_ITEM_MARKER, VW_INFO_MARKER),
    Number32(VW_ITEM_HOST_CONSTANT_13, VW_HOST_CONSTANT_13),
};

void WriteItem(void *out, const InfoItem &item) {
  if (item.bytes != nullptr) {
    std::memcpy(out, item.bytes, item.size);
  } else if (item.size == 2) {
    const auto v = static_cast<std::uint16_t>(item.number);
    std::memcpy(out, &v, sizeof v);
  } else {
    std::memcpy(out, &item.number, sizeof item.number);
  }
}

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
  for (const InfoItem &item : kInfoItems) {
    if (item.type == Low16(type)) {
      WriteItem(out, item);
      return 1;
    }
  }
  return 0;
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
