// Stored password hashes: verified by the parameters they carry, not by today's defaults.
#include "Passwords.h"

#include <QtTest>

// TestPasswords is a data-driven test: each row gives a password, a stored string and whether
// verify() must accept the password.
class TestPasswords : public QObject {
    Q_OBJECT
private slots:
    void storedHashes_data();
    void storedHashes();
};

// Digests computed outside this program (PBKDF2-HMAC-SHA256, 32 bytes): the first is RFC 7914's vector.
void TestPasswords::storedHashes_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("matches");
    // The stored string is built as the scheme name, the iteration count, the base64 salt and the
    // base64 digest, joined by '$'. Here the count is 1 and the salt is the four bytes of "salt".
    const QString one = "pbkdf2_sha256$1$" + QString::fromLatin1(QByteArray("salt").toBase64()) + '$' +
                        QString::fromLatin1(QByteArray::fromHex("55ac046e56e3089fec1691c22544b605"
                                                                "f94185216dde0465e68b9d57c20dacbc")
                                                .toBase64());
    const QString thousand = "pbkdf2_sha256$1000$" + QString::fromLatin1(QByteArray("NaCl").toBase64()) + '$' +
                             QString::fromLatin1(QByteArray::fromHex("c27dad0abae39af4ebb9965719d584e8"
                                                                     "b4eb2ee69e1fc9f8f4784d1ca68696e2")
                                                     .toBase64());
    QTest::newRow("1 iteration") << "passwd" << one << true;
    QTest::newRow("1 iteration, wrong password") << "passwd2" << one << false;
    QTest::newRow("1000 iterations") << "Password" << thousand << true;
    QTest::newRow("1000 iterations, wrong password") << "password" << thousand << false;
    QString other = thousand;
    // Only the count changes, from 1000 to 1001. Salt and digest stay, so a verify that recomputes
    // with the count it reads gets another digest and must refuse even the right password.
    other.replace("$1000$", "$1001$");
    QTest::newRow("count changed") << "Password" << other << false;
    // This row is a round trip: whatever parameters hash() writes into the string, verify() must
    // read them back and accept the same password.
    QTest::newRow("fresh hash") << "807254" << Passwords::hash("807254") << true;
}

void TestPasswords::storedHashes() {
    QFETCH(QString, password);
    QFETCH(QString, stored);
    QFETCH(bool, matches);
    // verify() gets everything beyond the password from the stored string, so each row checks both
    // acceptance and refusal.
    QCOMPARE(Passwords::verify(password, stored), matches);
}

QTEST_GUILESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
