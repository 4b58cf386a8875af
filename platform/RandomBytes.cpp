/*
 * Fills a zeroed array from OpenSSL's generator and returns it only when RAND_bytes reports 1.
 */
#include "platform/RandomBytes.h"

#include <openssl/rand.h>

namespace zuno::platform {

QByteArray secureRandomBytes(int count)
{
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        return {};
    return bytes;
}

} // namespace zuno::platform
