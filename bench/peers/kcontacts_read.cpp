// Reads every card of a vCard file with KDE KContacts
// (VCardConverter::parseVCards) and every field of every addressee; prints
// the counts.
#include <KContacts/Addressee>
#include <KContacts/VCardConverter>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const QByteArray data = file.readAll();
  KContacts::VCardConverter converter;
  const KContacts::Addressee::List list = converter.parseVCards(data);
  unsigned long chars = 0;
  for (const KContacts::Addressee &a : list) {
    chars += a.formattedName().size() + a.familyName().size() + a.givenName().size() +
             a.additionalName().size() + a.prefix().size() + a.suffix().size() +
             a.organization().size() + a.department().size() + a.title().size() + a.role().size() +
             a.uid().size() + a.mailer().size();
    for (const KContacts::PhoneNumber &p : a.phoneNumbers()) chars += p.number().size() + p.type();
    for (const QString &e : a.emails()) chars += e.size();
    for (const KContacts::Address &ad : a.addresses()) {
      chars += ad.street().size() + ad.locality().size() + ad.region().size() +
               ad.postalCode().size() + ad.country().size() + ad.label().size();
    }
    chars += a.note().size() + a.url().url().toString().size() + a.photo().rawData().size() +
             a.revision().toString().size() + a.birthday().toString().size();
    for (const QString &c : a.customs()) chars += c.size();
  }
  std::printf("cards %lld value-chars %lu\n", static_cast<long long>(list.size()), chars);
  return 0;
}
