#define _GNU_SOURCE
/* ebook_read [--whole] FILE: reads every card of a vCard file with the
 * evolution-data-server vCard parser and every attribute's decoded values
 * and parameters; prints the counts.
 *
 * By default the file is read line by line and each card is parsed as soon
 * as its END:VCARD line has been read, so that one card is held at a time,
 * the way a reader of a large file uses the library.  With --whole the file
 * is read into memory at once and cut at its BEGIN:VCARD lines. */
#include <libebook-contacts/libebook-contacts.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

struct tally {
  unsigned long cards, attrs, bytes;
};

static void read_card(const char *text, struct tally *t) {
  EVCard *card = e_vcard_new_from_string(text);
  for (GList *a = e_vcard_get_attributes(card); a != NULL; a = a->next) {
    EVCardAttribute *attr = a->data;
    ++t->attrs;
    t->bytes += strlen(e_vcard_attribute_get_name(attr));
    GList *values = e_vcard_attribute_get_values_decoded(attr);
    for (GList *v = values; v != NULL; v = v->next) t->bytes += ((GString *)v->data)->len;
    for (GList *pa = e_vcard_attribute_get_params(attr); pa != NULL; pa = pa->next) {
      for (GList *pv = e_vcard_attribute_param_get_values(pa->data); pv != NULL; pv = pv->next)
        t->bytes += strlen(pv->data);
    }
  }
  g_object_unref(card);
  ++t->cards;
}

/* Nested cards (AGENT) stay inside their card: depth counts BEGIN and END. */
static int depth_change(const char *line) {
  if (strncasecmp(line, "BEGIN:VCARD", 11) == 0) return 1;
  if (strncasecmp(line, "END:VCARD", 9) == 0) return -1;
  return 0;
}

static int read_streaming(const char *path, struct tally *t) {
  FILE *f = fopen(path, "rb");
  if (f == NULL) {
    perror(path);
    return 1;
  }
  GString *card = g_string_sized_new(8192);
  char *line = NULL;
  size_t capacity = 0;
  ssize_t n;
  int depth = 0;
  while ((n = getline(&line, &capacity, f)) > 0) {
    depth += depth_change(line);
    if (depth < 0) depth = 0;
    g_string_append_len(card, line, n);
    if (depth == 0) {
      if (strncasecmp(line, "END:VCARD", 9) == 0) read_card(card->str, t);
      g_string_truncate(card, 0);
    }
  }
  if (card->len != 0) read_card(card->str, t); /* a last card without its END */
  free(line);
  g_string_free(card, TRUE);
  fclose(f);
  return 0;
}

static char *next_card(char *p, char *end) {
  char *hit = memmem(p + 1, (size_t)(end - p - 1), "\nBEGIN:VCARD", 12);
  return hit == NULL ? end : hit + 1;
}

static int read_whole(const char *path, struct tally *t) {
  gchar *text = NULL;
  gsize length = 0;
  GError *error = NULL;
  if (!g_file_get_contents(path, &text, &length, &error)) {
    fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  char *end = text + length;
  for (char *p = text; p < end;) {
    char *q = next_card(p, end);
    const char saved = *q; /* the text ends in a zero byte */
    *q = '\0';
    read_card(p, t);
    *q = saved;
    p = q;
  }
  g_free(text);
  return 0;
}

int main(int argc, char **argv) {
  const int whole = argc == 3 && strcmp(argv[1], "--whole") == 0;
  if (argc != 2 && !whole) {
    fprintf(stderr, "usage: %s [--whole] FILE\n", argv[0]);
    return 2;
  }
  struct tally t = {0, 0, 0};
  const int rc = whole ? read_whole(argv[2], &t) : read_streaming(argv[1], &t);
  if (rc == 0) printf("cards %lu attributes %lu value-bytes %lu\n", t.cards, t.attrs, t.bytes);
  return rc;
}
