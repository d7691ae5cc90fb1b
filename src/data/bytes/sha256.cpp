/*
 * Hashes in one call; toHex gives two lower-case digits per byte.
 */
#include "data/bytes/sha256.h"

#include <QCryptographicHash>

namespace nivora {

QString sha256Hex(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace nivora
