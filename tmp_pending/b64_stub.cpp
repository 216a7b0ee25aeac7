// Temporary stand-ins until the base64 stream lands.
#include "filter/block.h"
extern "C" {
VW_API int32_t VW_CALL IOB64Init(IoObject *, int32_t, int32_t, VwProcBlock *) { return -1; }
VW_API int32_t VW_CALL IOB64CompressRead(IoObject *, void *, uint32_t, uint32_t *) { return -9; }
VW_API int32_t VW_CALL IOB64CompressSeek(IoObject *, int32_t, int32_t) { return -9; }
VW_API int32_t VW_CALL IOB64CompressTell(IoObject *, int32_t *) { return 0; }
VW_API int32_t VW_CALL IOB64CompressClose(IoObject *) { return 0; }
VW_API int32_t VW_CALL IOB64CompressGetInfo(IoObject *, int32_t, void *) { return -7; }
}
