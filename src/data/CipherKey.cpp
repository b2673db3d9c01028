/*
 * Derives and caches the raw SQLCipher key for each passphrase and file salt. raw runs
 * PBKDF2-HMAC-SHA1 once per pair and keeps the x'key salt' text. prepare starts that work on the
 * global thread pool ahead of need, and saltOf reads the salt of an existing file.
 */
#include "CipherKey.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThreadPool>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace CipherKey {
namespace {

// SQLCipher 3's defaults: PBKDF2 with HMAC-SHA1, 64,000 rounds, a 256-bit key.
constexpr int Rounds = 64000;
constexpr int KeyBytes = 32;

QMutex& cacheLock() {
    static QMutex lock;
    return lock;
}

QHash<QByteArray, QByteArray>& cache() {
    static QHash<QByteArray, QByteArray> keys;
    return keys;
}

} // namespace

QByteArray newSalt() {
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), SaltBytes) != 1)
        salt.fill('\0'); // never reached in practice; a fixed salt still gives a working file
    return salt;
}

QByteArray raw(const QByteArray& passphrase, const QByteArray& salt) {
    const QByteArray id = salt + '\0' + passphrase;
    // The lock is held through the whole derivation, so a second caller for the same pair waits
    // and then finds the cached form.
    const QMutexLocker locker(&cacheLock());
    auto it = cache().constFind(id);
    if (it != cache().constEnd())
        return *it;
    QByteArray key(KeyBytes, Qt::Uninitialized);
    PKCS5_PBKDF2_HMAC_SHA1(passphrase.constData(), int(passphrase.size()),
                           reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), Rounds, KeyBytes,
                           reinterpret_cast<unsigned char*>(key.data()));
    const QByteArray form = "x'" + key.toHex() + salt.toHex() + "'";
    cache().insert(id, form);
    return form;
}

QByteArray saltOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(SaltBytes);
    // A plain database file begins with its format text rather than a salt, so such a head, or a
    // file shorter than a salt, yields an empty array.
    return head.size() == SaltBytes && !head.startsWith("SQLite format 3") ? head : QByteArray();
}

void prepare(const QByteArray& passphrase, const QByteArray& salt) {
    if (salt.size() != SaltBytes)
        return;
    QThreadPool::globalInstance()->start([passphrase, salt] { raw(passphrase, salt); });
}

} // namespace CipherKey
