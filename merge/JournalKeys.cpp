/*
 * Encodes keys as the differences between sorted neighbours, each zigzag-mapped to an unsigned
 * value and written low 7 bits first, with the high bit set on every byte but the last. The keys 5
 * and 3 sort to 3, 5, giving differences 3 and 2, zigzag values 6 and 4, and the bytes 0x06 0x04.
 * UnpackKeys returns the keys sorted, not in the order they were passed.
 */
#include "merge/JournalKeys.h"

#include <algorithm>

namespace {

// Zigzag: small distances of either sign take few bytes.
quint64 zigzag(qint64 value)
{
    // The arithmetic shift by 63 is all ones for a negative value, so -1 maps to 1 and 1 maps to
    // 2.
    return (quint64(value) << 1) ^ quint64(value >> 63);
}

qint64 unzigzag(quint64 value)
{
    // Reverses zigzag: 3 becomes -(1) XOR 1, which is -2.
    return qint64(value >> 1) ^ -qint64(value & 1);
}

} // namespace

QByteArray PackKeys(QList<qint64> keys)
{
    std::sort(keys.begin(), keys.end());
    QByteArray packed;
    packed.reserve(keys.size() * 2);
    qint64 previous = 0;
    for (qint64 key : std::as_const(keys)) {
        quint64 rest = zigzag(key - previous);
        previous = key;
        while (rest >= 0x80) {
            packed.append(char((rest & 0x7f) | 0x80));
            rest >>= 7;
        }
        packed.append(char(rest));
    }
    return packed;
}

QList<qint64> UnpackKeys(const QByteArray &packed)
{
    QList<qint64> keys;
    qint64 previous = 0;
    quint64 value = 0;
    int shift = 0;
    for (char byte : packed) {
        value |= quint64(byte & 0x7f) << shift;
        if (byte & 0x80) {
            shift += 7;
            continue;
        }
        // A final byte with the high bit still set never reaches this point, so its partial value
        // is not added.
        previous += unzigzag(value);
        keys.append(previous);
        value = 0;
        shift = 0;
    }
    return keys;
}
