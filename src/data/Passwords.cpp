/*
 * Hashes passwords with OpenSSL's PBKDF2-HMAC-SHA256 and checks them against stored text of four
 * '$'-separated fields: the prefix, the iteration count, a base64 salt and a base64 hash. hash
 * draws a fresh 16-byte salt for each call, so one password hashed twice gives two different
 * texts. verify parses that form, derives again with the stored count and salt, and compares the
 * results. isHash checks only the form, and lengthError is separate from hashing.
 */
#include "Passwords.h"

#include "DbError.h"
#include "Format.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace Passwords {
namespace {

constexpr int Iterations = 120000;
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray pw = password.toUtf8();
    QByteArray out(HashBytes, '\0');
    // The password is fed as its UTF-8 bytes. A failure reported by OpenSSL throws DbError, so the
    // result always has HashBytes bytes.
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), HashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw DbError(QStringLiteral("无法计算密码摘要。"));
    return out;
}

} // namespace

QString lengthError(const QString& password) {
    const qsizetype n = Format::characters(password.trimmed());
    if (n <= MaxLength)
        return {};
    return QStringLiteral("密码太长：最多 %1 个字符，输入的有 %2 个。密码没有修改，请输入短一些的密码。")
        .arg(MaxLength)
        .arg(n);
}

QString hash(const QString& password) {
    QByteArray salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), SaltBytes) != 1)
        throw DbError(QStringLiteral("无法生成随机数。"));
    return QStringLiteral("pbkdf2_sha256$%1$%2$%3")
        .arg(Iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(password, salt, Iterations).toBase64()));
}

bool isHash(const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool ok = false;
    // The && chain runs left to right, so toInt has set ok before ok is read. The salt field is
    // not checked here.
    return parts.size() == 4 && parts[0] == QLatin1String("pbkdf2_sha256") && parts[1].toInt(&ok) > 0 && ok &&
           QByteArray::fromBase64(parts[3].toLatin1()).size() == HashBytes;
}

bool verify(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2_sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // A stored count outside 1 to 10,000,000 never matches, so a stored value cannot make one
    // check run unbounded work. For example, "pbkdf2_sha256$0$..." returns false.
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    if (expected.size() != HashBytes)
        return false;
    const QByteArray actual = derive(password, salt, iterations);
    // Both buffers hold exactly HashBytes bytes here, and CRYPTO_memcmp takes the same time
    // wherever they differ.
    return CRYPTO_memcmp(actual.constData(), expected.constData(), HashBytes) == 0;
}

} // namespace Passwords
