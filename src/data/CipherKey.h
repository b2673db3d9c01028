#pragma once

#include <QByteArray>
#include <QString>

// The key every handle on an encrypted file is opened with. The engine would derive the page key from the
// passphrase again for each handle (tens of thousands of hash rounds, 30-300 ms); it is derived here once
// per process and file salt, and each handle gets it raw.
namespace CipherKey {

// The engine's file salt: the first bytes of an encrypted file, stored in clear.
constexpr int SaltBytes = 16;

// A fresh random salt for a file about to be made.
QByteArray newSalt();

// The form the engine takes for a raw key with its salt, x'<key hex><salt hex>', the key being the engine's
// own derivation of passphrase with salt. The first call for a passphrase and salt derives; later calls,
// from any thread, reuse it. A new file keyed with it gets that salt.
QByteArray raw(const QByteArray& passphrase, const QByteArray& salt);

// The salt at the head of an existing encrypted file, or an empty array. Only before the engine has the
// file open in this process: closing this read's descriptor would drop the engine's locks on it.
QByteArray saltOf(const QString& path);
// Starts raw() in another thread, so that the derivation runs while the windows are built; a raw() for the
// same pair meanwhile waits for it instead of deriving again.
void prepare(const QByteArray& passphrase, const QByteArray& salt);

} // namespace CipherKey
