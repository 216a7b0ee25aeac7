// The host's output routines registered for any sink: through its virtual
// functions, unless the sink registers a table of its own.
#include "host/routines.h"

#include "host/routine_table.h"

namespace vcfhost {

void RegisterHostRoutines(VwSetSoRtnFn setSoRtn, VwSetUserFn setUser, VwProcBlock *block,
                          StreamContext *c) {
  c->sink->stream = c;
  if (!c->sink->RegisterOwnRoutines(setSoRtn, block))
    routine_table::RegisterSlots<OutputSink>(setSoRtn, block);
  const VwUser self = reinterpret_cast<VwUser>(c->sink);
  setUser(self, self, block);
}

}  // namespace vcfhost
