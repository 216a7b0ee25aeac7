#define _GNU_SOURCE
/* Reads every card of a vCard file with the evolution-data-server vCard
 * parser and every attribute's decoded values; prints the counts.  Cards are
 * cut at their BEGIN:VCARD lines and each one parsed on its own. */
#include <libebook-contacts/libebook-contacts.h>
#include <stdio.h>
#include <string.h>

static char *next_card(char *p, char *end) {
  char *hit = memmem(p + 1, (size_t)(end - p - 1), "\nBEGIN:VCARD", 12);
  return hit == NULL ? end : hit + 1;
}

int main(int argc, char **argv) {
  gchar *text = NULL;
  gsize length = 0;
  GError *error = NULL;
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  if (!g_file_get_contents(argv[1], &text, &length, &error)) {
    fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  char *end = text + length;
  unsigned long cards = 0, attrs = 0, bytes = 0;
  char *p = text;
  while (p < end) {
    char *q = next_card(p, end);
    const char saved = *q; /* the text ends in a zero byte */
    *q = '\0';
    EVCard *card = e_vcard_new_from_string(p);
    *q = saved;
    for (GList *a = e_vcard_get_attributes(card); a != NULL; a = a->next) {
      EVCardAttribute *attr = a->data;
      ++attrs;
      bytes += strlen(e_vcard_attribute_get_name(attr));
      GList *values = e_vcard_attribute_get_values_decoded(attr);
      for (GList *v = values; v != NULL; v = v->next) bytes += ((GString *)v->data)->len;
      for (GList *pa = e_vcard_attribute_get_params(attr); pa != NULL; pa = pa->next) {
        for (GList *pv = e_vcard_attribute_param_get_values(pa->data); pv != NULL; pv = pv->next)
          bytes += strlen(pv->data);
      }
    }
    g_object_unref(card);
    ++cards;
    p = q;
  }
  printf("cards %lu attributes %lu value-bytes %lu\n", cards, attrs, bytes);
  g_free(text);
  return 0;
}
