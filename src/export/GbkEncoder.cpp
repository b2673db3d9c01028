/*
 * Converts a QString to GBK bytes through one iconv descriptor, opened in the constructor and
 * closed in the destructor. encode resets the descriptor's state on each call and grows its output
 * buffer as needed. A character that cannot be converted becomes '?' and conversion goes on.
 */
#include "GbkEncoder.h"

#include "DbError.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>

namespace {
// iconv_open signals failure with (iconv_t)-1, not null.
const iconv_t Failed = reinterpret_cast<iconv_t>(-1);
}

GbkEncoder::GbkEncoder() : m_cd(iconv_open("GBK", "WCHAR_T")) {
    if (m_cd == Failed)
        throw DbError(
            QStringLiteral("系统缺少 GBK 字符转换（iconv）：%1").arg(QString::fromLocal8Bit(strerror(errno))));
}

GbkEncoder::~GbkEncoder() {
    iconv_close(static_cast<iconv_t>(m_cd));
}

QByteArray GbkEncoder::encode(const QString& text) {
    static_assert(sizeof(wchar_t) == 4, "WCHAR_T input is read as one code point per wchar_t");
    std::wstring wide = text.toStdWString();
    // Starts at two bytes per code point plus 8, so 10 characters get 28 bytes, and grow() doubles
    // the buffer when that is short.
    QByteArray out(qsizetype(wide.size() * 2 + 8), Qt::Uninitialized);
    auto cd = static_cast<iconv_t>(m_cd);
    // Clears any shift state left over from a previous call.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    char* in = reinterpret_cast<char*>(wide.data());
    size_t inLeft = wide.size() * sizeof(wchar_t);
    char* dst = out.data();
    size_t outLeft = size_t(out.size());
    // resize may move the buffer, so the write position is kept as an offset from its start.
    auto grow = [&] {
        const qsizetype used = dst - out.data();
        out.resize(out.size() * 2);
        dst = out.data() + used;
        outLeft = size_t(out.size() - used);
    };
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            grow();
        } else if (errno == EILSEQ || errno == EINVAL) {
            // Skips exactly one wchar_t, which is one code point, and writes '?' in its place.
            if (outLeft == 0)
                grow();
            *dst++ = '?';
            --outLeft;
            in += sizeof(wchar_t);
            inLeft -= sizeof(wchar_t);
        } else {
            throw DbError(QStringLiteral("文字无法转换为 GBK：%1").arg(QString::fromLocal8Bit(strerror(errno))));
        }
    }
    // Trims the buffer to the bytes actually written.
    out.resize(dst - out.data());
    return out;
}
