// The host's output routines: one per slot the filter calls, each handing
// the call to the stream's sink and answering OutBreak kind 1 as the stream
// says.  The driver registers them; so do the fuzz targets, which call the
// filter themselves, so that every host of the filter records and answers
// through one set of routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/vcfhost.h"
#include "vcfilter.h"

namespace vcfhost {

// What the routines keep for one stream, reached from the stream's sink,
// whose address the two user values are.
struct StreamContext {
  OutputSink *sink = nullptr;
  OutputSink *side = nullptr;  // object bytes, save points
  int stopEvery = 0;           // answer 1 to every Nth OutBreak kind 1 (0: ask the sink)
  int paragraphBreaks = 0;     // OutBreak kind 1 since the start (or the last kept stop)
  int objectContexts = 0;      // GetObjectContext calls so far
  int nextObjectNumber = 1;    // number of the next object announced
  // Set during one VwStreamRead; BeginRead clears them before the next.
  bool stopAnswered = false;
  bool cardEnded = false;
  bool documentEnded = false;
  std::vector<AnnouncedObject> announced;  // objects announced during this read
  // From the last OutCommand 193, until an OutEmbeddedObject takes it.
  bool rangePending = false;
  std::int32_t rangeStart = -1;
  std::int32_t rangeEnd = -1;
  // The filter handed back user values other than the ones registered.
  bool userMismatch = false;
  // Calls so far, output and host, but for the plain characters a sink
  // took in place (OutputSink::plainAt): those are not calls of its own.
  std::size_t count = 0;

  void BeginRead() {
    stopAnswered = cardEnded = documentEnded = false;
    announced.clear();
  }
};

// Registers the host's routine in every slot the filter calls, and the
// address of `c`'s sink as both user values, through the filter's own
// VwSetSoRtn and VwSetUser.  The sink is set and stays for the stream.
void RegisterHostRoutines(VwSetSoRtnFn setSoRtn, VwSetUserFn setUser, VwProcBlock *block,
                          StreamContext *c);

}  // namespace vcfhost
