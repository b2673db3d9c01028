#pragma once

#include <QString>

// Passwords are stored as salted PBKDF2-HMAC-SHA256 hashes: "pbkdf2_sha256$iterations$salt$hash" (base64).
namespace Passwords {

// The longest password accepted, in characters. A longer one is refused whole, never cut.
constexpr int MaxLength = 200;
// Why a password (as typed, blanks trimmed) cannot be set, or an empty text when it can.
QString lengthError(const QString& password);

QString hash(const QString& password);

// True when password matches the stored hash. A stored value that is not a hash never matches.
bool verify(const QString& password, const QString& stored);

// True when a stored value has the form hash() gives (a value typed by a user has not).
bool isHash(const QString& stored);

} // namespace Passwords
