// kcontacts_read [--whole] FILE: reads every card of a vCard file with KDE
// KContacts and every field of every addressee; prints the counts.
//
// By default the file is read line by line and each card is handed to
// VCardConverter::parseVCard as soon as its END:VCARD line has been read, so
// that one card is held at a time.  With --whole the file is read into memory
// and handed to VCardConverter::parseVCards at once.
#include <KContacts/Addressee>
#include <KContacts/VCardConverter>
#include <QFile>
#include <cstdio>
#include <cstring>

namespace {

unsigned long FieldChars(const KContacts::Addressee &a) {
  unsigned long chars = a.formattedName().size() + a.familyName().size() + a.givenName().size() +
                        a.additionalName().size() + a.prefix().size() + a.suffix().size() +
                        a.organization().size() + a.department().size() + a.title().size() +
                        a.role().size() + a.uid().size() + a.mailer().size();
  for (const KContacts::PhoneNumber &p : a.phoneNumbers()) chars += p.number().size() + p.type();
  for (const QString &e : a.emails()) chars += e.size();
  for (const KContacts::Address &ad : a.addresses()) {
    chars += ad.street().size() + ad.locality().size() + ad.region().size() +
             ad.postalCode().size() + ad.country().size() + ad.label().size();
  }
  chars += a.note().size() + a.url().url().toString().size() + a.photo().rawData().size() +
           a.revision().toString().size() + a.birthday().toString().size();
  for (const QString &c : a.customs()) chars += c.size();
  return chars;
}

// Nested cards (AGENT) stay inside their card: depth counts BEGIN and END.
int DepthChange(const QByteArray &line) {
  if (line.left(11).toUpper() == "BEGIN:VCARD") return 1;
  if (line.left(9).toUpper() == "END:VCARD") return -1;
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const bool whole = argc == 3 && std::strcmp(argv[1], "--whole") == 0;
  if (argc != 2 && !whole) {
    std::fprintf(stderr, "usage: %s [--whole] FILE\n", argv[0]);
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[argc - 1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot open %s\n", argv[argc - 1]);
    return 1;
  }
  KContacts::VCardConverter converter;
  unsigned long cards = 0, chars = 0;
  if (whole) {
    const KContacts::Addressee::List list = converter.parseVCards(file.readAll());
    for (const KContacts::Addressee &a : list) chars += FieldChars(a);
    cards = list.size();
  } else {
    QByteArray card;
    int depth = 0;
    while (!file.atEnd()) {
      const QByteArray line = file.readLine();
      depth = qMax(0, depth + DepthChange(line));
      card += line;
      if (depth != 0) continue;
      if (DepthChange(line) < 0) {
        chars += FieldChars(converter.parseVCard(card));
        ++cards;
      }
      card.truncate(0);
    }
  }
  std::printf("cards %lu value-chars %lu\n", cards, chars);
  return 0;
}
