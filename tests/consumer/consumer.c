/*
 * A host program as an integrator writes it against the installed package:
 * links the filter (pkg-config or find_package), reads one card from memory
 * through the entry points and checks the text it was given.
 *
 * Exit status 0 when the card's name and e-mail address came out and the
 * document ended; 1 otherwise, with the reason on stderr.
 */
#include <stdio.h>
#include <string.h>

#include "vcfilter.h"

static const char kCard[] =
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N:Doe;Jane\r\n"
    "FN:Jane Doe\r\n"
    "EMAIL;INTERNET:jane@example.org\r\n"
    "END:VCARD\r\n";

/* ---- The card as an I/O object over memory -------------------------------- */

typedef struct {
  IoObject io; /* first, so that the filter's IoObject * is this record */
  uint32_t pos;
} MemoryIo;

static int32_t VW_CALL MemClose(IoObject *self) {
  (void)self;
  return 0;
}
static int32_t VW_CALL MemRead(IoObject *self, void *buffer, uint32_t size, uint32_t *count) {
  MemoryIo *m = (MemoryIo *)self;
  uint32_t left = (uint32_t)(sizeof kCard - 1) - m->pos;
  uint32_t n = size < left ? size : left;
  memcpy(buffer, kCard + m->pos, n);
  m->pos += n;
  *count = n;
  return 0;
}
static int32_t VW_CALL MemWrite(IoObject *self, const void *buffer, uint32_t size,
                                uint32_t *count) {
  (void)self, (void)buffer, (void)size;
  *count = 0;
  return VW_FAILURE;
}
static int32_t VW_CALL MemSeek(IoObject *self, int32_t mode, int32_t position) {
  MemoryIo *m = (MemoryIo *)self;
  int64_t base = mode == 0 ? 0 : mode == 1 ? (int64_t)m->pos : (int64_t)(sizeof kCard - 1);
  int64_t to = mode == 2 ? base - position : base + position;
  if (to < 0 || to > (int64_t)(sizeof kCard - 1)) return VW_FAILURE;
  m->pos = (uint32_t)to;
  return 0;
}
static int32_t VW_CALL MemTell(IoObject *self, int32_t *position) {
  *position = (int32_t)((MemoryIo *)self)->pos;
  return 0;
}
static int32_t VW_CALL MemGetInfo(IoObject *self, int32_t type, void *out) {
  (void)self, (void)type, (void)out;
  return VW_NO_INFO;
}

/* ---- Output routines: the characters, and where the document ends --------- */

typedef struct {
  char text[4096];
  size_t length;
  int documentEnded;
} Collected;

static int32_t VW_CALL OnChar(int32_t ch, VwUser u1, VwUser u2) {
  Collected *c = (Collected *)u1;
  (void)u2;
  if (c->length + 1 < sizeof c->text) c->text[c->length++] = ch < 128 ? (char)ch : '?';
  return 0;
}
static int32_t VW_CALL OnSpecial(int32_t code, VwUser u1, VwUser u2) {
  (void)code;
  return OnChar('\n', u1, u2);
}
static int32_t VW_CALL OnBreak(int32_t kind, int32_t zero, VwUser u1, VwUser u2) {
  (void)zero, (void)u2;
  if (kind == VW_BREAK_DOCUMENT) ((Collected *)u1)->documentEnded = 1;
  return 0; /* never asks for a stop */
}
/* The other slots: called with their own arguments, answered with 0, which
 * the C calling convention allows (the caller removes the arguments). */
static int32_t VW_CALL OnOther(void) { return 0; }

int main(void) {
  VwRoutineTable table;
  MemoryIo io = {{MemClose, MemRead, MemWrite, MemSeek, MemTell, MemGetInfo, NULL}, 0};
  Collected out;
  VwInputBlock *input = NULL;
  IoObject *back = NULL;
  VwProcBlock *block;
  int slot, reads = 0, ok;

  memset(&out, 0, sizeof out);
  if (VwGetRtns(&table, VW_ROUTINE_COUNT) != &table) {
    fprintf(stderr, "consumer: VwGetRtns did not fill the table\n");
    return 1;
  }
  block = table.AllocProc();
  if (block == NULL) {
    fprintf(stderr, "consumer: VwAllocProc failed\n");
    return 1;
  }
  table.LocalUp(&io.io, &input, block);
  for (slot = 1; slot <= VW_SLOT_COUNT; ++slot) table.SetSoRtn(slot, (VwRoutine)OnOther, block);
  table.SetSoRtn(VW_SO_CHAR, (VwRoutine)OnChar, block);
  table.SetSoRtn(VW_SO_SPECIAL, (VwRoutine)OnSpecial, block);
  table.SetSoRtn(VW_SO_BREAK, (VwRoutine)OnBreak, block);
  table.SetUser((VwUser)&out, 0, block);

  ok = input != NULL && table.StreamOpen(input, VW_FILE_TYPE_VCARD, 0, NULL, block) == VW_OK;
  while (ok && !out.documentEnded && reads++ < 100) {
    table.StreamSection(NULL, block);
    table.StreamTell(NULL, block);
    table.StreamRead(NULL, block);
  }
  if (input != NULL) table.LocalDown(input, &back);
  table.FreeProc(block);
  out.text[out.length] = '\0';

  if (!ok) {
    fprintf(stderr, "consumer: VwStreamOpen refused the card\n");
    return 1;
  }
  if (!out.documentEnded || strstr(out.text, "Jane Doe") == NULL ||
      strstr(out.text, "jane@example.org") == NULL) {
    fprintf(stderr, "consumer: unexpected output (%s):\n%s\n",
            out.documentEnded ? "document ended" : "document did not end", out.text);
    return 1;
  }
  printf("consumer: read the card of Jane Doe in %d read(s)\n", reads);
  return 0;
}
