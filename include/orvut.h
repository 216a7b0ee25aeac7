/*
 * orvut.h -- the host utility library's byte store.
 *
 * IOCreate makes an I/O object (see vcfilter.h) that starts empty: a caller
 * appends to it (Seek mode 2 with position 0, then Write), reads back from any
 * position written (Seek mode 0, then Read) and finally closes it, which
 * releases it.  The filter's base64 stream keeps decoded data there once it
 * no longer fits its window.
 */
#ifndef ORVUT_H
#define ORVUT_H

#include "vcfilter.h"

#if defined(VW_BUILDING_ORVUT) && !defined(_WIN32)
#define ORVUT_API __attribute__((visibility("default")))
#elif defined(VW_BUILDING_ORVUT) && defined(_WIN32)
#define ORVUT_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(ORVUT_STATIC)
#define ORVUT_API __declspec(dllimport)
#else
#define ORVUT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Creates an empty store in *object.  The filter calls it as
 * IOCreate(&object, 7, "ZKTA", 7); the other arguments are accepted and
 * not used.  Result 0 on success; any other result is a failure and leaves
 * *object untouched. */
ORVUT_API int32_t VW_CALL IOCreate(IoObject **object, int32_t kind, const char *tag, int32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* ORVUT_H */
