#pragma once

#include <QByteArray>
#include <QString>

// Text in GBK (code page 936), through glibc's iconv. A character GBK has no code for becomes "?", so
// one odd character never spoils the rest of a text.
class GbkEncoder {
public:
    GbkEncoder(); // throws DbError when the system has no GBK converter
    ~GbkEncoder();
    GbkEncoder(const GbkEncoder&) = delete;
    GbkEncoder& operator=(const GbkEncoder&) = delete;

    QByteArray encode(const QString& text);

private:
    void* m_cd; // iconv_t
};
